/*
 * Turns each judged result into one lit lamp and a hold time. From stIdle, `evResult` passes the
 * guards to a lamp state, which either lights its lamp and waits for the outputs' `evRsp`, or,
 * with that lamp lit already, goes straight back to idle; both ways arm the hold anew. Its expiry
 * raises `evTimer`, which puts the lamps out.
 */
#include "plugins/common/lamps/lamp_alarm.hpp"

LampAlarm::LampAlarm(const char* name, TrafficLamps::Names outputs, const vorn::Str& lampsOn)
    : lamps(this, std::move(outputs), raise(evRsp)),
      StateDsp(this, "StateDsp", {.onGetValue = on(&LampAlarm::StateDsp_onGetValue)}),
      JobDataBase(this, "JobDataBase"),
      LampsOn(this, lampsOn, {.init = false}),
      Holding(this, "Holding", {.init = 10, .min = 1, .max = 100000}),
      hold([this] {
          diagn(".%s_timer()\n", name_);
          fsm_event(evTimer);
      }),
      name_(name) {}

void LampAlarm::followSwitch() {
    hold.disarm();
    if (!*LampsOn)
        set_all_lamps_off();
}

vorn::Str LampAlarm::StateDsp_onGetValue() {
    const vorn::Str value = lamps.text();
    diagn(".StateDsp_onGetValue() val=%s\n", value);
    return value;
}

// True while the OK lamp still has to be lit, which sends the machine to stWaitRsp. With the lamp
// lit already nothing is sent, so no `evRsp` would come to wait for.
bool LampAlarm::check_ok_lamp() {
    diagn(".check_ok_lamp() \n");
    return lamps.lit() != Lamp::Ok;
}

bool LampAlarm::check_wrn_lamp() {
    diagn(".check_wrn_lamp() \n");
    return lamps.lit() != Lamp::Warning;
}

bool LampAlarm::check_err_lamp() {
    diagn(".check_err_lamp() \n");
    return lamps.lit() != Lamp::Error;
}

// `lit()` changes at once and not with the outputs' answers, so the display update already reads
// the new lamp.
void LampAlarm::light(Lamp lamp, const char* trace) {
    diagn(trace);
    lamps.light(lamp);
    StateDsp.update();
}

void LampAlarm::set_ok_lamp() {
    light(Lamp::Ok, ".set_ok_lamp() \n");
}

void LampAlarm::set_wrn_lamp() {
    light(Lamp::Warning, ".set_wrn_lamp() \n");
}

void LampAlarm::set_err_lamp() {
    light(Lamp::Error, ".set_err_lamp() \n");
}

void LampAlarm::set_all_lamps_off() {
    light(Lamp::Off, ".set_all_lamps_off() \n");
}

// The hold counts from the latest result, hence the disarming. `Holding` is in seconds: its
// default 10 arms the timer with 10000.
void LampAlarm::arm_timer() {
    diagn(".%s_arm_timer()\n", name_);
    hold.disarm();
    hold.arm(int64_t(*Holding) * 1000);
}

void LampAlarm::enter_stOperational() {
    diagn(".enter_stOperational() \n");
    svrp_open();
}

// The hold stops first, so that no expiry follows once operation is left.
void LampAlarm::leave_stOperational() {
    diagn(".leave_stOperational() \n");
    hold.disarm();
    set_all_lamps_off();
    svrp_close();
}

void LampAlarm::enter_stIdle() {
    diagn(".enter_stIdle() \n");
}

vorn::Tables LampAlarm::tables() {
    using namespace vorn::rows;
    using T = LampAlarm;
    // clang-format off
    static constexpr StateRow<T, State> states[] = {
        {stIni},
        {stFault},
        {stReady,       top,           initial(stOperational)},
        {stOperational, stReady,       initial(stIdle), &T::enter_stOperational, &T::leave_stOperational},
        {stIdle,        stOperational, leaf,            &T::enter_stIdle},
        {stAllOffIsp,   stOperational, leaf,            &T::set_all_lamps_off},
        {stOk,          stOperational},
        {stWaitRsp,     stOperational},
        {stWrn,         stOperational},
        {stErr,         stOperational},
    };
    // Among rows of one state and event the order decides: the unguarded row is the fallback, so a
    // result that no guard claims goes to stOk. With the warning lamp lit, such a result runs
    // stIdle, stOk, stWaitRsp and, on `evRsp`, stIdle with the hold armed. stAllOffIsp returns
    // without arming, as no lamp is left to time.
    static constexpr Transition<T, State> transitions[] = {
        {stIni,         evTrans,     stReady,       when(&T::rsc_check)},
        {stIni,         evTrans,     stFault},
        {stFault,       evRscReady,  stReady},
        {stReady,       evRscFault,  stFault},
        {stOperational, evRscChange, stOperational},
        {stIdle,        evResult,    stAllOffIsp,   when(&T::check_result_nocorr)},
        {stIdle,        evResult,    stErr,         when(&T::check_result_err)},
        {stIdle,        evResult,    stWrn,         when(&T::check_result_wrn)},
        {stIdle,        evResult,    stOk},
        {stIdle,        evTimer,     stAllOffIsp},
        {stOk,          evTrans,     stWaitRsp,     when(&T::check_ok_lamp),  then(&T::set_ok_lamp)},
        {stOk,          evTrans,     stIdle,        then(&T::arm_timer)},
        {stWrn,         evTrans,     stWaitRsp,     when(&T::check_wrn_lamp), then(&T::set_wrn_lamp)},
        {stWrn,         evTrans,     stIdle,        then(&T::arm_timer)},
        {stErr,         evTrans,     stWaitRsp,     when(&T::check_err_lamp), then(&T::set_err_lamp)},
        {stErr,         evTrans,     stIdle,        then(&T::arm_timer)},
        {stWaitRsp,     evRsp,       stIdle,        then(&T::arm_timer)},
        {stAllOffIsp,   evRsp,       stIdle},
    };
    // clang-format on
    return tablesOf<states, transitions>(this);
}

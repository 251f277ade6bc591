#include "platform/vorn/interfaces/iresult.hpp"
#include "platform/vorn/loop/timer.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/barcode_plugin/classes.hpp"
#include "plugins/common/lamps/traffic_lamps.hpp"

namespace {

using vorn::Str;
using Lamp = TrafficLamps::Lamp;

/// The traffic lamp of the barcode grades: each result lights the lamp of its class, error at or below `ErrTol`,
/// warning at or below `WrnTol`, else OK, and all go off `Holding` seconds after the last result.
class bcalarm : public vorn::applobjct {
    enum State { stIni, stFault, stReady, stOperational, stIdle, stAllOffIsp, stOk, stWaitRsp, stWrn, stErr };
    enum Event { evResult = vorn::firstClassEvent, evRsp, evTimer };

    Attr<double> WrnTol{this, "WrnTol", {.init = 4.0, .min = 0.0, .max = 100.0}};
    Attr<double> ErrTol{this, "ErrTol", {.init = 4.0, .min = 0.0, .max = 100.0}};
    Attr<int32_t> Holding{this, "Holding", {.init = 10, .min = 1, .max = 100000}}; // s
    TrafficLamps lamps{this, {"OkPort", "WrnPort", "ErrPort"}, raise(evRsp)};
    Port<iresult::Client> ResultPort{this, "ResultPort", required, {.cbResult = on(&bcalarm::ResultPort_cbResult)}};
    vorn::StrDisplay StateDsp{this, "StateDsp", {.onGetValue = on(&bcalarm::StateDsp_onGetValue)}};
    Attr<Str> JobDataBase{this, "JobDataBase"};
    Attr<bool> TrafficLampOn{this, "TrafficLampOn", {.init = false}};

    double lastResult = 0;
    vorn::Timer hold{[this] {
        diagn(".bcalarm_timer()\n");
        fsm_event(evTimer);
    }};

    void ResultPort_cbResult() {
        const auto result = ResultPort.getResult();
        lastResult = result ? result->Value : -1.0;
        diagn(".ResultPort_cbResult %f\n", lastResult);
        if (lastResult >= 0.0 && TrafficLampOn)
            fsm_event(evResult);
    }

    Str StateDsp_onGetValue() {
        const Str value = lamps.text();
        diagn(".StateDsp_onGetValue() val=%s\n", value);
        return value;
    }

    bool check_result_err() {
        diagn(".check_result_err() ErrorTol: %f Result: %f\n", *ErrTol, lastResult);
        const bool err = TrafficLamps::judge(lastResult, ErrTol, WrnTol) == Lamp::Error;
        diagn(err ? ".check_result_err() return true \n" : ".check_result_err() return false \n");
        return err;
    }
    bool check_result_wrn() {
        diagn(".check_result_wrn() WarningTol: %f Result: %f\n", *WrnTol, lastResult);
        const bool wrn = WrnTol >= lastResult;
        diagn(wrn ? ".check_result_wrn() return true \n" : ".check_result_wrn() return false \n");
        return wrn;
    }
    bool check_ok_lamp() {
        diagn(".check_ok_lamp() \n");
        return lamps.lit() != Lamp::Ok;
    }
    bool check_wrn_lamp() {
        diagn(".check_wrn_lamp() \n");
        return lamps.lit() != Lamp::Warning;
    }
    bool check_err_lamp() {
        diagn(".check_err_lamp() \n");
        return lamps.lit() != Lamp::Error;
    }

    void light(Lamp lamp, const char* trace) {
        diagn(trace);
        lamps.light(lamp);
        StateDsp.update();
    }
    void set_ok_lamp() { light(Lamp::Ok, ".set_ok_lamp() \n"); }
    void set_wrn_lamp() { light(Lamp::Warning, ".set_wrn_lamp() \n"); }
    void set_err_lamp() { light(Lamp::Error, ".set_err_lamp() \n"); }
    void set_all_lamps_off() { light(Lamp::Off, ".set_all_lamps_off() \n"); }

    void bcalarm_arm_timer() {
        diagn(".bcalarm_arm_timer()\n");
        hold.arm(int64_t(Holding) * 1000);
    }

    void attr_postupd() override {
        hold.disarm();
        if (!TrafficLampOn)
            set_all_lamps_off();
        if (TrafficLampOn && JobDataBase.changed())
            rsc_change();
    }

    void enter_stOperational() {
        diagn(".enter_stOperational() \n");
        svrp_open();
    }
    void leave_stOperational() {
        diagn(".leave_stOperational() \n");
        hold.disarm();
        set_all_lamps_off();
        svrp_close();
    }
    void enter_stIdle() { diagn(".enter_stIdle() \n"); }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = bcalarm;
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
        static constexpr Transition<T, State> transitions[] = {
            {stIni,         evTrans,     stReady,       when(&T::rsc_check)},
            {stIni,         evTrans,     stFault},
            {stFault,       evRscReady,  stReady},
            {stReady,       evRscFault,  stFault},
            {stOperational, evRscChange, stOperational},
            {stIdle,        evResult,    stErr,         when(&T::check_result_err)},
            {stIdle,        evResult,    stWrn,         when(&T::check_result_wrn)},
            {stIdle,        evResult,    stOk},
            {stIdle,        evTimer,     stAllOffIsp},
            {stAllOffIsp,   evRsp,       stIdle},
            {stOk,          evTrans,     stWaitRsp,     when(&T::check_ok_lamp),  then(&T::set_ok_lamp)},
            {stOk,          evTrans,     stIdle,        then(&T::bcalarm_arm_timer)},
            {stWaitRsp,     evRsp,       stIdle,        then(&T::bcalarm_arm_timer)},
            {stWrn,         evTrans,     stWaitRsp,     when(&T::check_wrn_lamp), then(&T::set_wrn_lamp)},
            {stWrn,         evTrans,     stIdle,        then(&T::bcalarm_arm_timer)},
            {stErr,         evTrans,     stWaitRsp,     when(&T::check_err_lamp), then(&T::set_err_lamp)},
            {stErr,         evTrans,     stIdle,        then(&T::bcalarm_arm_timer)},
        };
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_bcalarm = vorn::applclass<bcalarm>("bcalarm");

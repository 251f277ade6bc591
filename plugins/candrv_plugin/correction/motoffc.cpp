/*
 * Runs one step motor by CANopen messages and takes start and end of each move from the unit's
 * reports, so the base class's simulated time is not used. Opening attaches to PDO 1, enables
 * reception and writes two objects before the ports open. A move then sends its steps, waits for
 * the confirmed write and the start report, and lasts until the stop report. Since motors share
 * the PDO, each report is checked for its address before it becomes an event.
 */
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/candrv_plugin/correction/correction_motor.hpp"
#include "plugins/common/canopen/canopen_client.hpp"
#include "plugins/common/canopen/prelude.hpp"

#include <cmath>

namespace {

using namespace canmotor;

/// The reports of the unit (byte 0 of PDO 1).
constexpr std::uint8_t startReport = 0xA1;
constexpr std::uint8_t stopReport = 0xA0;
// Used for moves and stops alike; a stop is this command with 0 steps.
constexpr std::uint8_t moveCommand = 0x10;

/// One step motor of a register adjustment unit over CANopen. Several motors share the node and its PDO 1: every
/// command carries the motor's address (`RegTyp`, `PuInd`), and each motor takes the reports addressed to it or to
/// all. A move sends its steps and runs from the unit's start report to its stop report.
class motoffc : public CorrectionMotor {
    enum State { stConfigUnit, stWaitAnsStart, stWaitAnsStop };
    enum Event { evEmcError, evEmcRecover, evAnsStart };

    Attr<int16_t> PuInd{this, "PuInd", {.init = 1, .min = 1, .max = 8}, restarts};
    Attr<int16_t> RegTyp{this, "RegTyp", {.init = 1, .min = 1, .max = 2}, restarts};
    Attr<int16_t> Dir{this, "Dir", {.init = 1, .min = -1, .max = 1}, restarts};
    Attr<double> Speed{this, "Speed", {.init = 250.0, .min = 1.0, .max = 10000.0}, restarts};
    canbus::CanopenClient CANopen{this,
                                  "CANopen",
                                  required,
                                  {.cbRespond = traced(".CANopen_cbRespond()   %d\n", raise(evRspOk, evRspFail)),
                                   .pdo = on(&motoffc::CANopen_cbPdoReceive),
                                   .emergency = on(&motoffc::CANopen_cbEmcReceive)}};

    bool openOk = false;
    // Counts the configuration writes of one opening; `enter_PdoAttach` sets it back to 0.
    std::int16_t step = 0;
    std::int16_t puInd = 1;
    std::int16_t regTyp = 1;

    void CANopen_cbPdoReceive(const icanopen::Received& record) {
        const candata& d = record.Data;
        // Type and index both 0 address all motors on the node.
        const bool forAll = d[2] == 0 && d[3] == 0;
        // Only the low four bits of the type byte are compared, because commands carry 0x10 in the
        // upper part: 0x12 and 0x02 both match `regTyp` 2.
        const bool forMe = (d[2] & 0x0F) == regTyp && d[3] == puInd;
        if ((!forAll && !forMe) || d[1] != 0)
            return;
        if (d[0] == startReport) {
            diagn(".CANopen_cbPdoReceive():  START\n");
            fsm_event(evAnsStart);
        } else if (d[0] == stopReport) {
            diagn(".CANopen_cbPdoReceive():  STOP\n");
            fsm_event(evAnsStop);
        }
    }

    void CANopen_cbEmcReceive(const canbus::Emergency& emergency) {
        diagn(".CANopen_cbEmcReceive()  Error Code: %x\n", emergency.code);
        // Only these two codes close the control port, through `stEmcError`. Code 0 opens it
        // again, and other codes are just logged.
        if (emergency.code == 0x1000 || emergency.code == 0xFF00)
            fsm_event(evEmcError);
        else if (emergency.code == 0)
            fsm_event(evEmcRecover);
    }

    void enter_PdoAttach() {
        // The attributes are read once for each opening, so commands, configuration and report
        // filter work with the same address until the next one.
        speed = *Speed;
        puInd = *PuInd;
        regTyp = *RegTyp;
        dir = *Dir;
        // Without this reset a reopened motor would start past step 1, never write its speed and
        // never meet `guard_ConfigReady`.
        step = 0;
        moving = false;
        offset = 0;
        CANopen.attach({1});
    }
    void enter_RcvEnable() { CANopen.enableReception(); }
    void enter_ConfigUnit() {
        // Raised before the write, so `step` names the write in progress when its answer comes.
        // `stConfigUnit` re-enters itself after the first answer, which brings the second write.
        ++step;
        // The type picks the object and the index its subindex. With type 2, index 3 and a speed
        // of 250.7, the first write puts 250 into 0x2200 sub 3 and the second puts 0 into 0x2201
        // sub 3.
        const auto object = static_cast<std::uint16_t>(regTyp == 1 ? 0x2100 : 0x2200);
        const auto sub = static_cast<std::uint8_t>(puInd);
        if (step == 1)
            CANopen.perform({object, sub, 4, static_cast<std::uint32_t>(std::trunc(speed))}, nullptr);
        else
            CANopen.perform({static_cast<std::uint16_t>(object + 1), sub, 4, 0}, nullptr);
    }
    // True only for the answer to the second write; the first leaves `step` at 1 and falls to the
    // plain row.
    bool guard_ConfigReady() const { return step == 2; }
    void action_InitOk() { openOk = true; }
    bool open_check() const { return openOk; }
    void close_rsc() {
        CANopen.abort();
        // The next opening has to complete both writes again before `open_check` lets it reach
        // `stReady`.
        openOk = false;
    }

    void command(std::int32_t steps) {
        // The address travels in bytes 2 and 3. Type 1, index 3 and 500 steps give 10 00 11 03 F4
        // 01 00 00.
        candata bytes{moveCommand, 0, static_cast<std::uint8_t>(0x10 | (regTyp & 0x0F)),
                      static_cast<std::uint8_t>(puInd)};
        // The steps go out low byte first. The unsigned cast keeps the bit pattern of a negative
        // count, so -2 becomes FE FF FF FF.
        for (std::size_t i = 0; i < 4; ++i)
            bytes[4 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(steps) >> (8 * i));
        CANopen.pdo_write(1, bytes);
    }
    void mot_Goto() {
        diagn(".mot_Goto()\n");
        // Taking the count empties `offset`, so counts added from now on wait for the stop report
        // and go out as one further command.
        command(takeCount());
    }
    void mot_Stop() {
        diagn(".mot_Stop()\n");
        // Steps still waiting are dropped with the stop, so they cannot go out after it.
        offset = 0;
        command(0);
    }

    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = motoffc;
        using St = CorrectionStates<State>;
        using S = StateRow<T, St>;
        using R = Transition<T, St>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, St>({.names = formA<St>, .first = stInitRsc}), rowsOf<S>({
            {stInitRsc,      stRscCntOk,    initial(stPdoAttach)},
            {stFailure,      stRscCntOk},
            {stReady,        stRscCntOk,    initial(stOperational), none,                    &T::close_rsc},
            {stPdoAttach,    stInitRsc,     leaf,                   &T::enter_PdoAttach},
            {stRcvEnable,    stInitRsc,     leaf,                   &T::enter_RcvEnable},
            {stOperational,  stReady,       initial(stIdleStop),    &T::enter_stOperational, &T::leave_stOperational},
            {stIdleStop,     stOperational, leaf,                   &T::enter_Idle,          &T::leave_Idle},
            {stWaitRspGoto,  stOperational, leaf,                   &T::mot_Goto},
            {stIdleGoto,     stOperational, leaf,                   &T::enter_Idle,          &T::leave_Idle},
            {stWaitRspStop,  stOperational, leaf,                   &T::mot_Stop},
            {stConfigUnit,   stInitRsc,     leaf,                   &T::enter_ConfigUnit},
            {stInitOk,       stInitRsc},
            {stEmcError,     stReady},
            {stWaitAnsStart, stOperational},
            {stWaitAnsStop,  stOperational},
        }));
        // A confirmed write only leads to `stWaitAnsStart`; the requester is answered at the start
        // report. In `stIdleGoto` the guarded `evAnsStop` row comes first, so waiting steps are
        // sent and the motor keeps counting as moving between the two commands. `stEmcError` lies
        // outside `stOperational`, so an error runs `leave_stOperational`, which drops the request
        // and the waiting steps; after recovery the motor begins again in `stIdleStop`.
        static constexpr auto transitions = join(resourceRows<T, St>(formA<St>), rowsOf<R>({
            {stInitRsc,      evRspFail,         stFailure},
            {stFailure,      vorn::evRscChange, stInitRsc},
            {stPdoAttach,    evRspOk,           stRcvEnable},
            {stRcvEnable,    evRspOk,           stConfigUnit},
            {stConfigUnit,   evRspOk,           stInitOk,      when(&T::guard_ConfigReady), then(&T::action_InitOk)},
            {stConfigUnit,   evRspOk,           stConfigUnit},
            {stInitOk,       evTrans,           stReady,       when(&T::open_check), leaving(stInitRsc)},
            {stInitOk,       evTrans,           stFailure,     leaving(stInitRsc)},
            {stReady,        vorn::evRscChange, stInitRsc},
            {stReady,        evRspFail,         stFailure},
            {stOperational,  evEmcError,        stEmcError},
            {stEmcError,     evEmcRecover,      stOperational},
            {stIdleStop,     evGoto,            stWaitRspGoto},
            {stWaitRspGoto,  evRspOk,           stWaitAnsStart},
            {stWaitAnsStart, evAnsStart,        stIdleGoto,    then(&T::action_RespondGoto)},
            {stIdleGoto,     evStop,            stWaitRspStop},
            {stIdleGoto,     evAnsStop,         stWaitRspGoto, when(&T::guard_GotoCmd)},
            {stIdleGoto,     evAnsStop,         stIdleStop,    then(&T::action_AnsStop)},
            {stIdleGoto,     evGoto,            stWaitRspGoto},
            {stWaitRspStop,  evRspOk,           stWaitAnsStop},
            {stWaitAnsStop,  evAnsStop,         stIdleStop,    then(&T::action_AnsStop)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_motoffc = vorn::applclass<motoffc>("motoffc");

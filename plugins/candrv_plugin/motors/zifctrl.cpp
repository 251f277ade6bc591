/*
 * Runs one positioning axis over CANopen with a state machine and serves it as a motor port. Port
 * calls check a request, store its nominal speed and position and raise an event; the entry
 * actions of the states write the control PDO; each received status PDO refreshes the status byte
 * and position and raises evStatus, on which the guards choose the next state. The port opens
 * after the axis is referenced, both limits are read and a preset move, if one applies, has ended.
 * Guards read nomSpeed, runReq and relative, so these are set before the event.
 */
#include "platform/vorn/interfaces/imotor.hpp"
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/candrv_plugin/motors/motor_request.hpp"
#include "plugins/candrv_plugin/motors/user_scale.hpp"
#include "plugins/common/canopen/canopen_client.hpp"
#include "plugins/common/canopen/prelude.hpp"

#include <cmath>

namespace {

using vorn::cltpctxt;

/// Positions on the bus are in 1/10000 units.
constexpr double unitsPerPosition = 10000;

/// Command codes of the control PDO.
namespace code {
// Written on the way back to stInitRsc after an attribute change, so the axis gets this command
// before the PDO is attached anew.
constexpr std::uint8_t Disable = 0x00;
constexpr std::uint8_t Stop = 0x11;
constexpr std::uint8_t ResetFault = 0x81;
constexpr std::uint8_t Run = 0x03;
// GotoRel and GotoAbs are the two codes for which MotSetCtrlword also fills in the position bytes.
constexpr std::uint8_t GotoRel = 0x07;
constexpr std::uint8_t GotoAbs = 0x05;
} // namespace code

/// Bits of the status byte.
namespace bit {
constexpr std::uint16_t Referenced = 1u << 0;
constexpr std::uint16_t ModeError = 1u << 3;
constexpr std::uint16_t Moving = 1u << 4;
constexpr std::uint16_t TargetReached = 1u << 5;
constexpr std::uint16_t Endpoint = 1u << 6;
constexpr std::uint16_t Fault = 1u << 7;
} // namespace bit

/// One positioning axis of a controller node: status and control PDO `Pdo`. The axis references itself; once it
/// reports so, its travel limits are read (objects 0x2n12 and 0x2n13, n = 0x20 + `Pdo`) and become the range. With
/// `DefPreset` the axis first goes to `DefVal`, then the motor port opens.
class zifctrl : public vorn::applobjct {
    // The stPr states repeat the stop, fault reset and goto steps for the preset move. They lie
    // outside stCalibrated, so the port is still closed and no request has to be answered there.
    enum State {
        stMotorDisable,
        stCheckCalib,
        stWaitCalib,
        stReadData,
        stSaveData,
        stCalibrated,
        stStop,
        stWaitStop,
        stStopped,
        stStarting,
        stSwitchMove,
        stRunStart,
        stWaitRun,
        stMovingRun,
        stGotoStart,
        stGotoAbs,
        stWaitGoto,
        stMovingGoto,
        stGotoRel,
        stResetFault,
        stWaitAnsFault,
        stPreset,
        stPrStop,
        stPrWaitStop,
        stPrGotoAbs,
        stPrWaitGoto,
        stPrResetFault,
        stPrWaitAnsFault
    };
    // evRspOk and evRspFail answer the operation the current state started, so the state alone
    // tells which one it was. evStatus comes with each received PDO, even if nothing in it
    // changed.
    enum Event { evRspOk, evRspFail, evEmcError, evEmcRecover, evRun, evGoto, evStop, evStatus };

    Port<imotor::Server> CtrlPort{this,
                                  "CtrlPort",
                                  {.detach = on(&zifctrl::CtrlPort_detach),
                                   .abort = on(&zifctrl::CtrlPort_detach),
                                   .getConstraints = [] { return imotor::Constraints::Limited; },
                                   .getPosRange =
                                       [this] {
                                           return vorn::Dpair{min, max};
                                       },
                                   .getSpeedMax = [this] { return *MaxSpeed; },
                                   .getMove = [this] { return guard_Moving(); },
                                   .getPosition = [this] { return actPos; },
                                   .getSpeed = [this] { return actSpeed; },
                                   .run = on(&zifctrl::CtrlPort_run),
                                   .gotoabs = on(&zifctrl::CtrlPort_gotoabs),
                                   .gotorel = on(&zifctrl::CtrlPort_gotorel),
                                   .stop = on(&zifctrl::CtrlPort_stop)}};
    canbus::CanopenClient CANopen{this,
                                  "CANopen",
                                  required,
                                  {.cbRespond = traced(".CANopen_cbRespond()   %d\n", raise(evRspOk, evRspFail)),
                                   .pdo = on(&zifctrl::CANopen_cbPdoReceive),
                                   .emergency = on(&zifctrl::CANopen_cbEmcReceive)}};
    // The values 1 to 4 select the object groups 0x21xx to 0x24xx in enter_ReadData.
    Attr<int16_t> Pdo{this, "Pdo", {.init = 1, .min = 1, .max = 4}};
    Attr<double> MaxSpeed{this, "MaxSpeed", {.init = 100.0, .min = 1.0, .max = 10000.0}};
    Attr<double> DefVal{this, "DefVal", {.init = 1.0, .min = 0.0, .max = 32767.0}}; // preset position
    Attr<bool> DefPreset{this, "DefPreset"};

    // The value of Pdo at the last attach. Writes and object indices use this copy, so a changed
    // attribute cannot address a PDO that is not attached.
    std::uint16_t pdo = 1;
    bool openOk = false;
    // Filled by the read started in enter_ReadData and decoded in enter_SaveData, so it has to
    // outlive the state that asked for it.
    vorn::mdata sdoBuf;
    // Which limit is being read: 1 for the lower, 2 for the upper, 0 before the first read.
    std::int16_t step = 0;
    bool configReady = false;
    // Kind of the last accepted motion: true for a run, false for a goto. Together with the moving
    // bit it refuses a goto during a run and a run during a goto.
    bool runReq = false;
    bool relative = false;
    // The nominal speed at the last command written, not a measured one.
    double actSpeed = 0;
    // Signed share of MaxSpeed from -1 to 1; the sign is the direction, also for a goto.
    double nomSpeed = 0;
    double actPos = 0;
    // The target of an absolute goto, or the signed offset when relative is set.
    double nomPos = 0;
    double presetPos = 0;
    double min = 0;
    double max = 0;
    std::uint16_t statusByte = 0;
    canmotor::MotorRequest request{CtrlPort};
    cltpctxt stopper; ///< the stop that waits for its answer

    // Tests the last received status byte. Until the first PDO arrives it is 0, which reads as not
    // referenced and not moving.
    bool has(std::uint16_t mask, const char* format) const {
        const bool set = (statusByte & mask) != 0;
        diagn(format, set);
        return set;
    }
    bool guard_RefOk() const { return has(bit::Referenced, ".guard_RefOk()  %d\n"); }
    bool guard_ModeError() const { return has(bit::ModeError, ".guard_ModeError()  %d\n"); }
    bool guard_Moving() const { return has(bit::Moving, ".guard_Moving()  %d\n"); }
    bool guard_StandStill() const { return !has(bit::Moving, ".guard_StandStill()  %d\n"); }
    bool guard_TargetReached() const { return has(bit::TargetReached, ".guard_TargetReached()  %d\n"); }
    bool guard_Endpoint() const { return has(bit::Endpoint, ".guard_Endpoint()  %d\n"); }
    bool guard_Fault() const { return has(bit::Fault, ".guard_Fault()  %d\n"); }
    // Tells whether the axis is at an end and would move further into it. One status bit stands
    // for both ends, so the nearer limit decides which end it is. With limits 0 and 10 and
    // position 9.9, a speed of 0.5 gives true and -0.5 gives false, so the axis can leave the end
    // again. Equal distances count as the upper end, and speed 0 gives false.
    bool guard_EndpointDir() const {
        if (!(statusByte & bit::Endpoint))
            return false;
        const bool nearerUpper = std::abs(max - actPos) <= std::abs(actPos - min);
        return nearerUpper ? nomSpeed > 0 : nomSpeed < 0;
    }
    // Zero with a tolerance: 0.0005 counts as a stop, 0.001 as a run.
    bool guard_SpeedNull() const { return nomSpeed > -0.001 && nomSpeed < 0.001; }
    bool guard_PosMode() const { return !runReq; }
    bool guard_Relative() const { return relative; }
    // True after the lower limit is stored, which sends stSaveData back to read the upper one.
    bool guard_ConfigFail() const { return !configReady; }
    // A preset outside the limits just read is skipped, and the port opens without a move.
    bool guard_Preset() const { return *DefPreset && min <= presetPos && presetPos <= max; }
    bool open_check() const { return openOk; }

    // A client may replace its own pending request; a pending request of another client blocks it.
    bool othersRequest(const cltpctxt& client) const { return request.pending() && !request.is(client); }

    // Serves both detach and abort. A client that does not own the motion leaves it running; for
    // the owner the request is cleared before the axis is told to stop.
    void CtrlPort_detach(const cltpctxt& client) {
        diagn(".CtrlPort_detach\n");
        if (!request.is(client))
            return;
        request.clear();
        fsm_event(evStop);
    }

    // Checks and starts both kinds of goto. The target is the absolute end position and serves the
    // range check, while position is what goes on the bus, for a relative goto the offset. With
    // limits 0 to 10 and actPos 3, an offset of -5 gives target -2 and is refused. The speed must
    // be above 0 and at most 1, because the direction carries the sign. A goto may replace a
    // moving goto but not a moving run.
    void go(const cltpctxt& client, double target, double direction, double speed, double position, bool byOffset) {
        if (othersRequest(client) || target > max || target < min || speed <= 0 || speed > 1 ||
            ((statusByte & bit::Moving) && runReq))
            return client.respond(-1);
        // This answer means that the goto is accepted; its end is reported later through request.
        client.respond(0);
        nomSpeed = direction * speed;
        nomPos = position;
        request.take(client, true);
        runReq = false;
        relative = byOffset;
        fsm_event(evGoto);
    }
    // The direction comes from the last reported position. From 10 to 4 it is -1, so
    // guard_EndpointDir does not end the goto at the upper end it is just leaving. A target equal
    // to actPos also gets -1.
    void CtrlPort_gotoabs(const cltpctxt& client, double position, double speed) {
        diagn(".CtrlPort_gotoabs pos=%f speed=%f\n", position, speed);
        go(client, position, position > actPos ? 1 : -1, speed, position, false);
    }
    void CtrlPort_gotorel(const cltpctxt& client, double offset, double speed) {
        diagn(".CtrlPort_gotorel offset=%f speed=%f\n", offset, speed);
        go(client, actPos + offset, offset > 0 ? 1 : -1, speed, offset, true);
    }

    // The sign of the speed is the direction. Speed 0 is accepted too, and the transitions treat
    // it as a stop through guard_SpeedNull.
    void CtrlPort_run(const cltpctxt& client, double speed) {
        diagn(".CtrlPort_run speed=%f\n", speed);
        if (othersRequest(client) || speed < -1 || speed > 1 || ((statusByte & bit::Moving) && !runReq))
            return client.respond(-1);
        // Has to be set before guard_EndpointDir, which reads the direction from it.
        nomSpeed = speed;
        client.respond(0);
        // A run further into the reached end has been answered with 0 by now, but it takes no
        // request and starts nothing.
        if (guard_EndpointDir())
            return;
        request.take(client, false);
        runReq = true;
        relative = false;
        fsm_event(evRun);
    }

    void CtrlPort_stop(const cltpctxt& client) {
        diagn(".CtrlPort_stop\n");
        if (!request.admitStop(client))
            return;
        // At standstill there is nothing to stop: the stop is answered and the request ends.
        if (fsm_in(stStopped)) {
            request.clear();
            return client.respond(0);
        }
        // Kept until action_StopRsp or leave_Calibrated answers it; this call itself gives no
        // answer while a motion has to be ended.
        stopper = client;
        fsm_event(evStop);
    }

    // Byte 0 is the status and bytes 2 to 5 are the position, low byte first. The members are
    // updated before evStatus is raised, because the guards decide on them.
    void CANopen_cbPdoReceive(const icanopen::Received& record) {
        const candata& d = record.Data;
        // Must be taken before statusByte is overwritten, or a change of the moving bit would go
        // unseen.
        const bool wasMoving = (statusByte & bit::Moving) != 0;
        statusByte = d[0];
        // The top byte is shifted as unsigned, since a value of 0x80 or more shifted by 24 does
        // not fit an int. The hex bytes 50 C3 00 00 give 50000, which is position 5.0.
        const auto raw = static_cast<std::int32_t>(d[2] | d[3] << 8 | d[4] << 16 | std::uint32_t(d[5]) << 24);
        // As long as both limits are still 0, actPos stays 0 whatever the axis reports.
        const double position = std::clamp(raw / unitsPerPosition, min, max);
        if (!canmotor::sameValue(position, actPos)) {
            actPos = position;
            CtrlPort.cbPosition();
        }
        if (wasMoving != ((statusByte & bit::Moving) != 0))
            CtrlPort.cbMove();
        diagn(".CANopen_cbPdoReceive()  State: %x   Pos: %f (%f)(%ld)\n", statusByte, actPos, raw / unitsPerPosition,
              raw);
        fsm_event(evStatus);
    }

    // A code of the form 0x50xx with 1 in the first extra byte moves stOperational to stEmcError,
    // which also closes an open port. Code 0 with a clear error register leads back through
    // stCheckCalib, so the limits are read again before the port reopens.
    void CANopen_cbEmcReceive(const canbus::Emergency& emergency) {
        if ((emergency.code & 0xFF00) == 0x5000 && emergency.more[0] == 1)
            fsm_event(evEmcError);
        else if (emergency.code == 0 && emergency.errorRegister == 0)
            fsm_event(evEmcRecover);
        else
            diagn(".CANopen_cbEmcReceive()  Error Code: %x   Register: %d\n", emergency.code, emergency.errorRegister);
    }

    // Asks for a new set-up when one of these three attributes has changed. presetPos is copied on
    // entry to stOperational, so a new DefVal takes effect only by passing through there again.
    void attr_postupd() override {
        diagn(".attr_postupd\n");
        if (!canmotor::sameValue(MaxSpeed.previous(), *MaxSpeed) || DefVal.changed() || DefPreset.changed())
            rsc_change();
    }

    // Builds the control PDO from nomSpeed and nomPos, so both must be set before the call. Byte 0
    // is the command and byte 1 the speed; bytes 2 to 5 hold the position for a goto and stay 0
    // for other commands.
    void MotSetCtrlword(std::uint8_t command) {
        actSpeed = nomSpeed;
        // With MaxSpeed 100 a nomSpeed of 0.5 gives 2.5, cut to 2, and -1 gives -5, which goes out
        // as the byte 0xFB.
        const auto speed = static_cast<std::int16_t>(std::trunc(*MaxSpeed * nomSpeed / 100 * 5));
        // Cut toward zero: 1.5 becomes 15000, and anything smaller than one bus unit becomes 0.
        const auto position = static_cast<std::int32_t>(std::trunc(nomPos * unitsPerPosition));
        candata bytes{command, static_cast<std::uint8_t>(speed)};
        if (command == code::GotoAbs || command == code::GotoRel) {
            // Low byte first. Shifting the unsigned form keeps the bit pattern of a negative
            // position: -1.0 is -10000 and goes out as F0 D8 FF FF.
            for (std::size_t i = 0; i < 4; ++i)
                bytes[2 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(position) >> (8 * i));
            diagn(command == code::GotoRel ? ".MotSetCtrlword()  MOT_POS_REL  %u\n"
                                           : ".MotSetCtrlword()  MOT_POS_ABS  %u\n",
                  command);
        }
        diagn(".MotSetCtrlword()  pos=%ld  speed=%d\n", position, speed);
        CANopen.pdo_write(pdo, bytes);
    }

    void enter_PdoAttach() {
        pdo = static_cast<std::uint16_t>(*Pdo);
        CANopen.attach({pdo});
    }
    void enter_RcvEnable() { CANopen.enableReception(); }
    void enter_InitOk() { openOk = true; }
    // Exit action of stReady. Clearing openOk makes the next start pass through stInitOk before
    // stReady can be entered again.
    void close_rsc() {
        CANopen.abort();
        openOk = false;
    }
    void enter_MotorDisable() { MotSetCtrlword(code::Disable); }
    void enter_stOperational() { presetPos = *DefVal; }
    // Rewinds the reading of the limits, so that the next enter_ReadData begins with step 1, also
    // after an emergency or a restart.
    void action_ConfigInit() {
        step = 0;
        configReady = false;
    }
    // Reads one limit per entry. With pdo 2 the first entry asks for object 0x2212 and the second
    // for 0x2213. configReady turns true when the second read starts, but it is tested only in
    // stSaveData, after the value is stored.
    void enter_ReadData() {
        ++step;
        configReady = step >= 2;
        const auto index = static_cast<std::uint16_t>((0x20 + pdo) * 0x100 + (step == 1 ? 0x12 : 0x13));
        sdoBuf.clear();
        CANopen.perform({index, 0, 4, {}}, &sdoBuf);
    }
    // Decodes the limit low byte first and then takes it as signed: F0 D8 FF FF is -10000, a limit
    // of -1.0. Bytes missing from a short answer count as 0, and bytes after the fourth are
    // ignored.
    void enter_SaveData() {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < sdoBuf.size() && i < 4; ++i)
            value |= static_cast<std::uint32_t>(sdoBuf[i]) << (8 * i);
        const auto raw = static_cast<std::int32_t>(value);
        if (step == 1) {
            min = raw / unitsPerPosition;
            diagn(".enter_SaveData():  Min Position %f  %ld\n", min, raw);
        } else {
            max = raw / unitsPerPosition;
            diagn(".enter_SaveData():  Max Position %f  %ld\n", max, raw);
        }
    }
    // halt() follows the opening, and the matching run() comes in stStopped, after the initial
    // stop command is answered and the axis stands still.
    void enter_Calibrated() {
        svrp_open();
        halt();
    }
    // Open requests are settled before the port closes. The exchange empties stopper, so the same
    // stop is not answered a second time.
    void leave_Calibrated() {
        request.drop();
        std::exchange(stopper, {}).respond(0);
        svrp_close();
    }
    void enter_Stop() { MotSetCtrlword(code::Stop); }
    void enter_Stopped() {
        // No motion runs any more: a run that ended by itself leaves no request behind.
        request.drop();
        run();
    }
    void enter_RunStart() { MotSetCtrlword(code::Run); }
    void enter_GotoAbs() { MotSetCtrlword(code::GotoAbs); }
    void enter_GotoRel() { MotSetCtrlword(code::GotoRel); }
    void enter_ResetFault() { MotSetCtrlword(code::ResetFault); }
    // Goes at full speed toward the preset. actPos can be used for the direction, because
    // stPrWaitStop has waited for a status PDO after the limits were read.
    void enter_PrGotoAbs() {
        nomSpeed = presetPos > actPos ? 1 : -1;
        nomPos = presetPos;
        runReq = relative = false;
        diagn(".enter_PrGotoAbs() pos=%f speed=%f\n", nomPos, 1.0);
        MotSetCtrlword(code::GotoAbs);
    }
    // Answers when the motion is left, without waiting for standstill. It also runs after a detach
    // or a run with speed 0, which do not set stopper.
    void action_StopRsp() {
        diagn(".action_StopRsp()\n");
        std::exchange(stopper, {}).respond(0);
        request.clear();
    }
    void action_Goto_Ok() { request.done(); }
    void action_Goto_Fault() { request.fault(); }
    // An end reached during a goto is a success if the goto aimed at that limit value. With max
    // 12.5 a target of 12.5 gives 125000 on both sides and is done, while 12.0 gives 120000 and is
    // a fault. Whole bus units are compared instead of doubles.
    void action_Endpoint() {
        const auto target = static_cast<std::int32_t>(std::trunc(nomPos * unitsPerPosition));
        const bool atLimit = target == static_cast<std::int32_t>(std::trunc(max * unitsPerPosition)) ||
                             target == static_cast<std::int32_t>(std::trunc(min * unitsPerPosition));
        diagn(atLimit ? ".action_Endpoint()  Done\n" : ".action_Endpoint()  Fault\n");
        if (atLimit)
            request.done();
        else
            request.fault();
    }
    void enter_run() { run(); }

    // The port is tied to stCalibrated: leaving it on whatever path runs leave_Calibrated. The
    // four states that take client events, stStopped, stMovingRun, stMovingGoto and
    // stWaitAnsFault, call run() on entry and halt() on exit, and a new state with such rows needs
    // the same pair.
    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = zifctrl;
        using S = StateRow<T, States<State>>;
        using R = Transition<T, States<State>>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, States<State>>({.names = formA<States<State>>, .first = stInitRsc}), rowsOf<S>({
            {stInitRsc,        stRscCntOk,    initial(stPdoAttach)},
            {stFailure,        stRscCntOk},
            {stReady,          stRscCntOk,    initial(stOperational), none,                 &T::close_rsc},
            {stPdoAttach,      stInitRsc,     leaf,                   &T::enter_PdoAttach},
            {stRcvEnable,      stInitRsc,     leaf,                   &T::enter_RcvEnable},
            {stInitOk,         stInitRsc,     leaf,                   &T::enter_InitOk},
            {stMotorDisable,   stRscCntOk,    leaf,                   &T::enter_MotorDisable},
            {stOperational,    stReady,       initial(stCheckCalib),  &T::enter_stOperational},
            {stEmcError,       stReady},
            {stCheckCalib,     stOperational},
            {stWaitCalib,      stOperational},
            {stReadData,       stOperational, leaf,                   &T::enter_ReadData},
            {stSaveData,       stOperational, leaf,                   &T::enter_SaveData},
            {stCalibrated,     stOperational, initial(stStop),        &T::enter_Calibrated, &T::leave_Calibrated},
            {stStop,           stCalibrated,  leaf,                   &T::enter_Stop},
            {stWaitStop,       stCalibrated},
            {stStopped,        stCalibrated,  leaf,                   &T::enter_Stopped,    &T::halt},
            {stStarting,       stCalibrated},
            {stSwitchMove,     stCalibrated},
            {stRunStart,       stCalibrated,  leaf,                   &T::enter_RunStart},
            {stWaitRun,        stCalibrated},
            {stMovingRun,      stCalibrated,  leaf,                   &T::enter_run,        &T::halt},
            {stGotoStart,      stCalibrated},
            {stGotoAbs,        stCalibrated,  leaf,                   &T::enter_GotoAbs},
            {stWaitGoto,       stCalibrated},
            {stMovingGoto,     stCalibrated,  leaf,                   &T::enter_run,        &T::halt},
            {stGotoRel,        stCalibrated,  leaf,                   &T::enter_GotoRel},
            {stResetFault,     stCalibrated,  leaf,                   &T::enter_ResetFault},
            {stWaitAnsFault,   stCalibrated,  leaf,                   &T::enter_run,        &T::halt},
            {stPreset,         stOperational, initial(stPrStop)},
            {stPrStop,         stPreset,      leaf,                   &T::enter_Stop},
            {stPrWaitStop,     stPreset},
            {stPrGotoAbs,      stPreset,      leaf,                   &T::enter_PrGotoAbs},
            {stPrWaitGoto,     stPreset},
            {stPrResetFault,   stPreset,      leaf,                   &T::enter_ResetFault},
            {stPrWaitAnsFault, stPreset},
        }));
        // The order of rows for one state and event matters: guarded rows come first and the
        // unguarded one takes the rest. In stWaitGoto a status with both the fault and the target
        // bit is therefore a fault. The waiting states test guard_EndpointDir, because the end bit
        // may still be set while the axis leaves an end; the moving states test the bit alone. An
        // absolute goto from standstill without a fault passes stStarting, stSwitchMove,
        // stGotoStart, stGotoAbs, stWaitGoto, stMovingGoto and stStop back to stStopped.
        static constexpr auto transitions = join(resourceRows<T, States<State>>(formA<States<State>>), rowsOf<R>({
            {stInitRsc,        evRspFail,         stFailure},
            {stFailure,        vorn::evRscChange, stInitRsc},
            {stPdoAttach,      evRspOk,           stRcvEnable},
            {stRcvEnable,      evRspOk,           stInitOk},
            {stInitOk,         evTrans,           stReady,        when(&T::open_check), leaving(stInitRsc)},
            {stInitOk,         evTrans,           stFailure,      leaving(stInitRsc)},
            {stReady,          vorn::evRscChange, stMotorDisable},
            {stReady,          evRspFail,         stFailure},
            {stMotorDisable,   evRspOk,           stInitRsc},
            {stMotorDisable,   evRspFail,         stFailure},
            {stOperational,    evEmcError,        stEmcError},
            {stEmcError,       evEmcRecover,      stOperational},
            {stCheckCalib,     evTrans,           stReadData,     when(&T::guard_RefOk), then(&T::action_ConfigInit)},
            {stCheckCalib,     evTrans,           stWaitCalib},
            {stWaitCalib,      evStatus,          stReadData,     when(&T::guard_RefOk), then(&T::action_ConfigInit)},
            {stReadData,       evRspOk,           stSaveData},
            {stSaveData,       evTrans,           stReadData,     when(&T::guard_ConfigFail)},
            {stSaveData,       evTrans,           stPreset,       when(&T::guard_Preset)},
            {stSaveData,       evTrans,           stCalibrated},
            {stStop,           evRspOk,           stStopped,      when(&T::guard_StandStill)},
            {stStop,           evRspOk,           stWaitStop},
            {stWaitStop,       evStatus,          internal,       when(&T::guard_Moving)},
            {stWaitStop,       evStatus,          stStopped},
            {stStopped,        evRun,             internal,       when(&T::guard_SpeedNull), then(&T::action_StopRsp)},
            {stStopped,        evRun,             stStarting},
            {stStopped,        evGoto,            stStarting},
            {stStarting,       evTrans,           stResetFault,   when(&T::guard_Fault)},
            {stStarting,       evTrans,           stSwitchMove},
            {stSwitchMove,     evTrans,           stGotoStart,    when(&T::guard_PosMode)},
            {stSwitchMove,     evTrans,           stRunStart},
            {stRunStart,       evRspOk,           stWaitRun},
            {stWaitRun,        evStatus,          stStop,         when(&T::guard_ModeError)},
            {stWaitRun,        evStatus,          stStop,         when(&T::guard_Fault)},
            {stWaitRun,        evStatus,          stStop,         when(&T::guard_EndpointDir)},
            {stWaitRun,        evStatus,          stMovingRun,    when(&T::guard_Moving)},
            {stMovingRun,      evStatus,          stStop,         when(&T::guard_Fault)},
            {stMovingRun,      evStatus,          stStop,         when(&T::guard_Endpoint)},
            {stMovingRun,      evRun,             stStop,         when(&T::guard_SpeedNull), then(&T::action_StopRsp)},
            {stMovingRun,      evRun,             stRunStart},
            {stMovingRun,      evStop,            stStop,         then(&T::action_StopRsp)},
            {stGotoStart,      evTrans,           stGotoRel,      when(&T::guard_Relative)},
            {stGotoStart,      evTrans,           stGotoAbs},
            {stGotoAbs,        evRspOk,           stWaitGoto},
            {stWaitGoto,       evStatus,          stStop,         when(&T::guard_ModeError), then(&T::action_Goto_Fault)},
            {stWaitGoto,       evStatus,          stStop,         when(&T::guard_Fault), then(&T::action_Goto_Fault)},
            {stWaitGoto,       evStatus,          stStop,         when(&T::guard_EndpointDir), then(&T::action_Endpoint)},
            {stWaitGoto,       evStatus,          stStop,         when(&T::guard_TargetReached), then(&T::action_Goto_Ok)},
            {stWaitGoto,       evStatus,          internal,       when(&T::guard_StandStill)},
            {stWaitGoto,       evStatus,          stMovingGoto},
            {stMovingGoto,     evStatus,          stStop,         when(&T::guard_Fault), then(&T::action_Goto_Fault)},
            {stMovingGoto,     evStatus,          stStop,         when(&T::guard_TargetReached), then(&T::action_Goto_Ok)},
            {stMovingGoto,     evStatus,          stStop,         when(&T::guard_Endpoint), then(&T::action_Endpoint)},
            {stMovingGoto,     evGoto,            stGotoStart},
            {stMovingGoto,     evStop,            stStop,         then(&T::action_StopRsp)},
            {stGotoRel,        evRspOk,           stWaitGoto},
            {stResetFault,     evRspOk,           stWaitAnsFault},
            {stWaitAnsFault,   evStatus,          internal,       when(&T::guard_Fault)},
            {stWaitAnsFault,   evStatus,          stSwitchMove},
            {stWaitAnsFault,   evStop,            stStop,         then(&T::action_StopRsp)},
            {stPrStop,         evRspOk,           stPrWaitStop},
            {stPrWaitStop,     evStatus,          internal,       when(&T::guard_Moving)},
            {stPrWaitStop,     evStatus,          stPrResetFault, when(&T::guard_Fault)},
            {stPrWaitStop,     evStatus,          stPrGotoAbs},
            {stPrGotoAbs,      evRspOk,           stPrWaitGoto},
            {stPrWaitGoto,     evStatus,          stPrStop,       when(&T::guard_ModeError)},
            {stPrWaitGoto,     evStatus,          stPrStop,       when(&T::guard_Fault)},
            {stPrWaitGoto,     evStatus,          stCalibrated,   when(&T::guard_TargetReached), leaving(stPreset)},
            {stPrWaitGoto,     evStatus,          stCalibrated,   when(&T::guard_EndpointDir), leaving(stPreset)},
            {stPrWaitGoto,     evStatus,          internal},
            {stPrResetFault,   evRspOk,           stPrWaitAnsFault},
            {stPrWaitAnsFault, evStatus,          internal,       when(&T::guard_Fault)},
            {stPrWaitAnsFault, evStatus,          stPrGotoAbs},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_zifctrl = vorn::applclass<zifctrl>("zifctrl");

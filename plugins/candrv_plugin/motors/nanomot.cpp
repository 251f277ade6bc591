/*
 * Turns calls on a calibration and a motor port into a pending command `cmd` and an event, and
 * lets a state table carry the command out with control words and set-points sent by PDO. Status
 * PDOs come back through scpCANopen_cbPdoReceive(), which refreshes status word, mode and position
 * and raises the events that move the table on. After 13 configuration values the drive is
 * switched on, enabled in homing mode and, once homed, changed to profile position mode. Port
 * handlers, receive path and state actions share `cmd`, `mode`, `calState` and `request`, so these
 * are set before the event that acts on them.
 */
#include "ifaces/vistral_ifc/icalibrate.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/candrv_plugin/common/period_timer.hpp"
#include "plugins/candrv_plugin/motors/motor_request.hpp"
#include "plugins/candrv_plugin/motors/user_scale.hpp"
#include "plugins/common/canopen/canopen_client.hpp"
#include "plugins/common/canopen/prelude.hpp"

#include <cmath>
#include <utility>

namespace {

using canbus::SdoItem;
using vorn::cltpctxt;

/// Bits of the drive's status word (CiA 402).
namespace bit {
// The bits are combined into masks by the guards below; a single bit does not always name a drive
// state, as ReadyToSwitchOn stays set in the higher states too.
constexpr std::uint16_t ReadyToSwitchOn = 0x0001;
constexpr std::uint16_t SwitchedOn = 0x0002;
constexpr std::uint16_t OperationEnabled = 0x0004;
constexpr std::uint16_t Fault = 0x0008;
// Active low: the drive performs a quick stop while this bit is clear.
constexpr std::uint16_t QuickStop = 0x0020;
constexpr std::uint16_t SwitchOnDisabled = 0x0040;
// Also reports standstill after a halt, which is why the halt states wait for it as well.
constexpr std::uint16_t TargetReached = 0x0400;
constexpr std::uint16_t Acknowledge = 0x1000; ///< set-point acknowledge; homing attained in homing mode
// Evaluated in followHoming() alone, as the bit has another meaning outside homing mode.
constexpr std::uint16_t HomingError = 0x2000;
} // namespace bit

/// Modes of operation.
constexpr std::uint8_t ProfilePosition = 1;
constexpr std::uint8_t Homing = 6;

/// The pending command (`m_Cmd`).
enum class Cmd { None, CalStart, Stop, Goto, Run };
/// What the drive is being prepared for (`m_Mode`).
enum class Mode { Motor, CalIdle, CalStart };

namespace cal {
// These numbers go to clients unchanged through getState, so they are part of the port's
// interface.
constexpr std::int16_t Calibrated = 0;
constexpr std::int16_t NotCalibrated = 1;
constexpr std::int16_t Running = 2;
} // namespace cal

/// A CiA 402 stepper drive in profile position mode, homed once after every switch-on. `spCalib` is open while the
/// drive is on; `spMotor` only once a homing has ended with the attained bit. Every set-point goes to the drive with
/// the new-set-point handshake. Positions are internal units from 0 to `PosRng`.
class nanomot : public vorn::applobjct {
    // After initialisation the states form three groups: stEstSwitchOnDev brings the drive to
    // switched on, stDevOn covers homing and motion, and stEstStandstill takes the drive down
    // before a new initialisation or a failure.
    enum State {
        stSetDevSwitchOnDis,
        stWaitDevSwitchOnDis,
        stSetConfVal,
        stCalOperational,
        stEstStandstill,
        stCheckCurDevState,
        stEstStandstillReady,
        stSetQuickStop,
        stWaitQuickStopReady,
        stEstSwitchOnDev,
        stCheckDevState,
        stDevOn,
        stEstModeEnableOpDev,
        stModeEnaOpDevSeqStep,
        stWaitModeEnaOpDevSeqStep,
        stSendCalCmd,
        stCalIdle,
        stMotOperational,
        stHaltMov,
        stWaitHaltMov,
        stHaltMovReady,
        stIdle,
        stSetMotCmdPara,
        stSetNewSetPoint,
        stWaitSetPointAckOn,
        stResetNewSetPoint,
        stWaitSetPointAckOff,
        stSetHalt,
        stWaitHalt,
        stHaltReady,
        stSwitchOnDevSeqStep,
        stWaitSwitchOnDevSeqStep,
        stWaitQuickStopOff,
        stWaitResetFaultTrig,
        stResetFault,
        stWaitResetFault,
        stResFaultReset
    };
    // evRspOk and evRspFail answer something sent. evFault, evQuickStop and evStatus come from a
    // received status, evCalReady from a successful homing, evShift from a new user scale and
    // evTimer from faultTimer.
    enum Event {
        evRspOk,
        evRspFail,
        evFault,
        evQuickStop,
        evSendCalCmd,
        evCalReady,
        evSendMotCmd,
        evStatus,
        evShift,
        evTimer
    };

    // Open during the whole of stCalOperational, so a homing can be requested while the drive is
    // still being switched on; enter_stDevOn() then picks the request up.
    Port<icalibrate::Server> spCalib{this,
                                     "spCalib",
                                     {.detach = on(&nanomot::spCalib_detach),
                                      .abort = on(&nanomot::spCalib_detach),
                                      .getState = [this] { return calState; },
                                      .start = on(&nanomot::spCalib_start),
                                      .stop = on(&nanomot::spCalib_stop)}};
    // Positions pass through scale() in both directions. getSpeed returns the commanded fraction
    // of MaxSpeed, not a measured value.
    Port<imotor::Server> spMotor{this,
                                 "spMotor",
                                 {.detach = on(&nanomot::spMotor_detach),
                                  .abort = on(&nanomot::spMotor_detach),
                                  .getConstraints = [] { return imotor::Constraints::Limited; },
                                  .getPosRange = [this] { return scale().userRange(min, max); },
                                  .getSpeedMax = [this] { return *MaxSpeed; },
                                  .getMove = [this] { return moving; },
                                  .getPosition = [this] { return scale().user(actPos); },
                                  .getSpeed = [this] { return actSpeed; },
                                  .run = on(&nanomot::spMotor_run),
                                  .gotoabs = on(&nanomot::spMotor_gotoabs),
                                  .gotorel = on(&nanomot::spMotor_gotorel),
                                  .stop = on(&nanomot::spMotor_stop)}};
    // The outcome of a transmission comes back here as evRspOk or evRspFail, which the sending
    // states wait for.
    canbus::CanopenClient scpCANopen{this,
                                     "scpCANopen",
                                     required,
                                     {.cbRespond = traced(".scpCANopen_cbRespond() = %d\n", raise(evRspOk, evRspFail)),
                                      .pdo = on(&nanomot::scpCANopen_cbPdoReceive)}};
    Attr<int16_t> PosRng{this, "PosRng", {.init = 0, .min = 0, .max = 10000}}; // internal units; the range is 0 to it
    // Tested for -1 alone, so 0 behaves like 1.
    Attr<int16_t> Dir{this, "Dir", {.init = 1, .min = -1, .max = 1}};          // -1 mirrors the drive's position
    Attr<double> MaxSpeed{this, "MaxSpeed", {.init = 1000.0, .min = 1.0, .max = 1000000.0}}; // internal units/s
    Attr<int16_t> SpdHomSrch{this, "SpdHomSrch", {.init = 15, .min = 1, .max = 100}};        // % of MaxSpeed
    Attr<int16_t> SpdHomPos{this, "SpdHomPos", {.init = 5, .min = 1, .max = 100}};           // % of MaxSpeed
    Attr<double> Accel{this, "Accel", {.init = 625.0, .min = 1.0, .max = 1000000.0}};        // internal units/s²
    Attr<double> QspRamp{this, "QspRamp", {.init = 5000.0, .min = 1.0, .max = 1000000.0}};   // internal units/s²
    Attr<int32_t> IncPerRev{this, "IncPerRev", {.init = 1, .min = 1, .max = 1000000}};
    Attr<int16_t> GearNum{this, "GearNum", {.init = 1, .min = 1, .max = 1000}};
    Attr<int16_t> GearDenom{this, "GearDenom", {.init = 1, .min = 1, .max = 1000}};
    Attr<double> FeedConst{this, "FeedConst", {.init = 1.0, .min = 0.001, .max = 10000000.0}}; // per gear revolution
    // Kept for the drive's own set-up: a change re-initialises, but neither is sent.
    Attr<int16_t> HomDir{this, "HomDir", {.init = -1, .min = -1, .max = 1}};
    Attr<int16_t> HomOffs{this, "HomOffs", {.init = 0, .min = 0, .max = 10000}};
    Attr<int16_t> DrvCurr{this, "DrvCurr", {.init = 20, .min = 1, .max = 100}}; // %
    Attr<int16_t> RedCurr{this, "RedCurr", {.init = 20, .min = 1, .max = 100}}; // % at standstill
    Attr<int16_t> Offset{this, "Offset", {.init = 0, .min = 0, .max = 10000}};
    Attr<double> Factor{this, "Factor", {.init = 1.0, .min = -10000000.0, .max = 10000000.0}}; // internal per user

    // `statusWord` and `actMode` are copies of the last status PDO. Several rows test them as soon
    // as a command is answered, so a state that the drive already shows needs no further message.
    std::uint16_t statusWord = 0;
    std::uint8_t actMode = 0;
    int confCnt = 0;
    // Used by two sequences: steps 1 to 3 switch the drive on, steps 3 to 5 choose the mode and
    // enable operation. Each sequence sets its first step itself.
    int seqStep = 0;
    Mode mode = Mode::CalIdle;
    Cmd cmd = Cmd::None;
    std::int16_t calState = cal::NotCalibrated;
    // True once a running homing has shown a status without TargetReached. It tells a homing that
    // has ended from one that has not begun yet.
    bool homingSeen = false;
    // Set when the drive acknowledges a set-point and cleared by motionEnded() or when stDevOn is
    // left.
    bool moving = false;
    // Internal target of the last goto or run, and the base of a relative goto that follows a goto
    // still under way.
    double nomPos = 0;
    double actPos = 0;
    double nomSpeed = 0;
    double actSpeed = 0;
    double min = 0;
    double max = 0;
    double incPerUnit = 1;
    double speedMaxInc = 1;
    // Remembers the change until the drive stands still: stEstStandstillReady goes to stInitRsc
    // with it and to stFailure without it.
    bool rscChanged = false;
    // Set by timeOut() and consumed by the next spCalib_start(), which then reports the state in
    // place of starting a homing.
    bool timedOut = false;
    // The client whose calibration call is still unanswered. It is emptied with std::exchange in
    // the same step that answers it, so no second answer follows.
    cltpctxt calRequest;
    canmotor::MotorRequest request{spMotor};
    // Limits the wait for a fault to clear after a reset and raises an event for the table.
    canbus::PeriodTimer faultTimer{[this] { fsm_event(evTimer); }, 5000};
    // Limits the wait for one step of the two sequences. It raises no event; timeOut() changes the
    // pending command while the state goes on waiting.
    canbus::PeriodTimer stepTimer{[this] { timeOut(); }, 2500};
    // Runs from the moment a homing command is sent until the drive shows that it moves. A homing
    // that never begins is given up here.
    canbus::PeriodTimer calTimer{[this] {
                                     if (calState == cal::Running)
                                         setCalState(cal::NotCalibrated);
                                 },
                                 10000};

    canmotor::UserScale scale() const { return {*Factor, static_cast<double>(*Offset)}; }

    // True when all bits of `mask` are set, not just some of them.
    bool has(std::uint16_t mask) const { return (statusWord & mask) == mask; }
    bool isFault() const { return has(bit::Fault); }
    // Differs from operation enabled by the QuickStop bit: 0x0007 is an active quick stop and
    // 0x0027 is operation enabled.
    bool isQuickStopActive() const {
        return has(bit::ReadyToSwitchOn | bit::SwitchedOn | bit::OperationEnabled) &&
               !(statusWord & (bit::Fault | bit::QuickStop | bit::SwitchOnDisabled));
    }
    bool isOperationEnabled() const {
        return has(bit::ReadyToSwitchOn | bit::SwitchedOn | bit::OperationEnabled | bit::QuickStop) &&
               !(statusWord & (bit::Fault | bit::SwitchOnDisabled));
    }
    // One of the two bits is enough. In both states operation is not enabled, so configuration and
    // take-down can go on.
    bool isSwitchOnDisOrFault() const { return (statusWord & (bit::Fault | bit::SwitchOnDisabled)) != 0; }
    bool isNotFault() const { return !isFault(); }
    bool isNotQuickStopActive() const { return !isQuickStopActive(); }
    bool mustSwitchOnDev() const { return !has(bit::SwitchedOn); }
    bool isTargetReached() const { return has(bit::TargetReached); }
    bool isSetPointAckOn() const { return has(bit::Acknowledge); }
    bool isSetPointAckOff() const { return !has(bit::Acknowledge); }
    // `confCnt` is the number of items sent so far. 13 is the size of configuration(), and the two
    // must be changed together.
    bool moreConfVal() const { return confCnt < 13; }
    bool isRscChanged() const { return rscChanged; }
    bool isMoving() const { return moving; }
    bool isEnableCalModeStartReq() const { return mode == Mode::CalStart; }
    // A stop halts even at standstill, because its answer comes from the end of the halt. A goto
    // or run halts first only when the axis is moving; otherwise its set-point is sent at once.
    bool performHalt() const { return cmd == Cmd::Stop || ((cmd == Cmd::Goto || cmd == Cmd::Run) && moving); }
    // motionEnded() may already have answered and cleared a stop by the time stHaltReady is
    // reached, which leaves no pending request. That case finishes like a stop still open.
    bool haltReadyFinish() const { return !request.pending() || cmd == Cmd::Stop; }
    bool haltReadyContinue() const { return cmd == Cmd::Goto || cmd == Cmd::Run; }
    // The client left while the start command was on its way; the table then sends the homing word
    // once more without the start bit.
    bool abortCal() const { return cmd == Cmd::CalStart && !calRequest; }
    bool abortSwitchOnDevSeq() const { return isFault() || isQuickStopActive(); }
    // A fault or quick stop ends the sequence as well as success does; stCheckDevState sorts out
    // which it was.
    bool endSwitchOnDevSeq() const { return abortSwitchOnDevSeq() || (seqStep == 3 && has(bit::SwitchedOn)); }
    // Step 1 is done when the drive shows switch-on disabled, step 2 when it is ready to switch
    // on. Step 3 is the last and is judged by endSwitchOnDevSeq().
    bool continueSwitchOnDevSeq() const {
        return (seqStep == 1 && has(bit::SwitchOnDisabled)) || (seqStep == 2 && has(bit::ReadyToSwitchOn));
    }

    // Both calibration modes need the homing mode of the drive; they differ in what the table does
    // after operation is enabled.
    std::uint8_t wantedMode() const { return mode == Mode::Motor ? ProfilePosition : Homing; }
    // Step 5 is part of the test because operation may still be enabled from the previous mode
    // when the sequence begins.
    bool modeEnabled(Mode wanted) const { return seqStep == 5 && isOperationEnabled() && mode == wanted; }
    bool motModeEnabled() const { return modeEnabled(Mode::Motor); }
    bool calModeEnabledIdle() const { return modeEnabled(Mode::CalIdle); }
    bool calModeEnabledStart() const { return modeEnabled(Mode::CalStart); }
    bool continueModeEnaOpDevSeq() const {
        return (seqStep == 3 && has(bit::SwitchedOn)) || (seqStep == 4 && actMode == wantedMode());
    }
    /// After switching off operation, step 4 sets the mode unless the drive already shows it.
    int stepAfterSwitchedOn() const { return actMode == wantedMode() ? 5 : 4; }

    /// Drive increments of an internal position, mirrored when `Dir` is -1; below 0 is sent as 0.
    std::int32_t increments(double position) const {
        // With `max` 1000 and `Dir` -1, position 250 lies at 750 for the drive; at 2 increments
        // per unit it is sent as 1500.
        const double drive = *Dir == -1 ? max - position : position;
        const auto count = static_cast<std::int32_t>(std::trunc(drive * incPerUnit));
        return count < 0 ? 0 : count;
    }
    // The speed is a fraction of MaxSpeed. With 80000 increments/s at full speed, -0.5 gives
    // 40000. The sign can be dropped because the target position already sets the direction.
    std::uint32_t velocity(double fraction) const {
        return static_cast<std::uint32_t>(std::floor(std::abs(fraction) * speedMaxInc));
    }

    void sendControl(std::uint16_t word, std::uint8_t modeByte) {
        diagn(".sendControl 0x%04x mode %u\n", word, modeByte);
        // PDO 1 takes the control word low byte first and then the mode: 0x010F with mode 1 goes
        // out as 0F 01 01.
        scpCANopen.pdo_write(1,
                             candata{static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8), modeByte});
    }

    // Reports real changes only. followHoming(), respondCal() and spCalib_start() assign
    // `calState` directly where they want the report in any case.
    void setCalState(std::int16_t state) {
        if (state == calState)
            return;
        calState = state;
        spCalib.cbState();
    }

    // Gives up the client's unanswered request. A running homing is stopped whichever client
    // leaves, as respondCal() has emptied `calRequest` by then and the requester is no longer
    // known.
    void spCalib_detach(const cltpctxt& client) {
        if (calRequest && calRequest == client)
            calRequest = {};
        if (calState != cal::Running)
            return;
        // A stop without a request: enter_stSendCalCmd() sends the homing word without its start
        // bit, and no client waits for it.
        cmd = Cmd::Stop;
        calRequest = {};
        fsm_event(evSendCalCmd);
    }
    // Notes the request and returns; the answer is given by respondCal() once the command has been
    // sent, or with 0 when a fault, a quick stop or the end of stDevOn discards it.
    void spCalib_start(const cltpctxt& client) {
        diagn(".spCalib_start\n");
        // The flag is cleared in the same call, so the start after this one is carried out.
        if (timedOut) {
            // A sequence timed out: the start only reports that the axis is not calibrated.
            timedOut = false;
            client.respond(0);
            calState = cal::NotCalibrated;
            homingSeen = false;
            spCalib.cbState();
            return;
        }
        if (calState == cal::Running)
            return client.respond(0);
        // Both members must be set before the event, as the table's actions read them. If the
        // current state has no row for evSendCalCmd, they stay and enter_stDevOn() finds them.
        cmd = Cmd::CalStart;
        calRequest = client;
        fsm_event(evSendCalCmd);
    }
    void spCalib_stop(const cltpctxt& client) {
        diagn(".spCalib_stop\n");
        // Without a running homing there is nothing to stop and the call is answered at once;
        // otherwise respondCal() answers after the stop word was sent.
        if (calState != cal::Running)
            return client.respond(0);
        cmd = Cmd::Stop;
        calRequest = client;
        fsm_event(evSendCalCmd);
    }

    // Matters only for the client of the current request. Its request is cleared before the event,
    // so the halt that follows ends without a callback to a client that has left.
    void spMotor_detach(const cltpctxt& client) {
        if (!request.is(client))
            return;
        cmd = Cmd::Stop;
        request.clear();
        fsm_event(evSendMotCmd);
    }

    /// Checks and sends a goto to the internal `target`; `byOffset` tells a relative goto.
    void go(const cltpctxt& client, double target, double speed, bool byOffset, double offset) {
        // Refuses a target outside the range, an invalid speed and an absolute goto during a run.
        // The relative case has no test for a run here, because spMotor_gotorel() has already made
        // it.
        if (target > max || target < min || !canmotor::validGotoSpeed(speed) || (!byOffset && cmd == Cmd::Run))
            return client.respond(-1);
        // A goto under way can be replaced only by the client that requested it.
        if (cmd == Cmd::Goto && request.pending() && !request.is(client))
            return client.respond(-1);
        // Nothing to do: a relative goto by 0, or an absolute goto to the target already being
        // approached.
        if (byOffset ? canmotor::sameValue(offset, 0) : cmd == Cmd::Goto && canmotor::sameValue(target, nomPos)) {
            client.respond(0);
            // Nothing moves: a goto that waits for no other end is done at once.
            if (cmd != Cmd::Goto)
                spMotor.cbDone(client);
            return;
        }
        // Target, speed and command are complete before the event, since the states it leads to
        // read them. request.take() lets an earlier goto of the same client end silently.
        nomPos = target;
        nomSpeed = speed;
        cmd = Cmd::Goto;
        request.take(client, true);
        fsm_event(evSendMotCmd);
    }
    void spMotor_gotoabs(const cltpctxt& client, double position, double speed) {
        diagn(".spMotor_gotoabs pos=%f speed=%f\n", position, speed);
        go(client, scale().internal(position), speed, false, 0);
    }
    void spMotor_gotorel(const cltpctxt& client, double offset, double speed) {
        diagn(".spMotor_gotorel offset=%f speed=%f\n", offset, speed);
        if (cmd != Cmd::None && cmd != Cmd::Goto)
            return client.respond(-1);
        // Offsets add to the target of a pending goto, not to the position passed on the way. With
        // Factor 1, a target of 100 and an offset of 20 give 120 even when the axis is still at
        // 60.
        const double base = cmd == Cmd::Goto ? nomPos : actPos;
        // A distance is scaled by Factor alone; Offset moves the zero point and must not enter
        // here.
        go(client, base + *Factor * offset, speed, true, offset);
    }
    void spMotor_run(const cltpctxt& client, double speed) {
        const int direction = scale().internalDirection(speed);
        // A run is carried out as a move to the end of the range in its direction. For direction 0
        // the value is not used.
        const double target = direction > 0 ? max : min;
        diagn(".spMotor_run speed=%f dir=%d actPos=%f min=%f max=%f\n", speed, direction, actPos, min, max);
        // A goto is not interrupted by a run, and a pending run can be changed only by its own
        // client.
        if (!canmotor::validRunSpeed(speed) || cmd == Cmd::Goto ||
            (cmd == Cmd::Run && request.pending() && !request.is(client)))
            return client.respond(-1);
        // At the end of travel there is no way left in this direction. The call is answered with 0
        // and `cmd` stays as it was.
        if ((direction < 0 && actPos <= min) || (direction > 0 && actPos >= max)) {
            diagn("spMotor_run: at trav end\n");
            return client.respond(0);
        }
        if (direction == 0) {
            cmd = Cmd::Stop; // a run is stopped by a run at speed 0
        } else {
            nomPos = target;
            cmd = Cmd::Run;
        }
        // Kept with its sign, which getSpeed reports once the set-point is acknowledged.
        nomSpeed = speed;
        // Marked as not being a goto, so the end of a run brings neither `cbDone` nor `cbFault`.
        request.take(client, false);
        fsm_event(evSendMotCmd);
    }
    void spMotor_stop(const cltpctxt& client) {
        diagn(".spMotor_stop\n");
        // A run is ended by a run at speed 0; this call ends gotos.
        if (cmd == Cmd::Run)
            return client.respond(-1);
        // The command goes through a halt even when the axis stands, and the client is answered
        // when the drive reports standstill.
        cmd = Cmd::Stop;
        request.take(client, false); // another client's goto ends with cbFault
        fsm_event(evSendMotCmd);
    }

    // Covers both halts: the one for a new motor command inside stMotOperational, and the one
    // before a homing or after a change of the user scale.
    bool halting() const {
        return fsm_in(stSetHalt) || fsm_in(stWaitHalt) || fsm_in(stHaltMov) || fsm_in(stWaitHaltMov);
    }

    // Reads a status PDO: bytes 0 and 1 are the status word, byte 2 the active mode, bytes 3 to 6
    // the position in increments. The members are updated first and events raised after, so the
    // guards see the new values.
    void scpCANopen_cbPdoReceive(const icanopen::Received& record) {
        const candata& d = record.Data;
        diagn(".scpCANopen_cbPdoReceive: %02x %02x %02x %02x %02x %02x %02x %02x\n", d[0], d[1], d[2], d[3], d[4], d[5],
              d[6], d[7]);
        // A halt ends the motion that a new command replaces; that command's own end is still to come.
        const bool halted = halting();
        // The old values are kept to tell a change from a repeated message.
        const double previousPos = actPos;
        const std::uint16_t previousStatus = statusWord;
        const std::uint8_t previousMode = actMode;
        statusWord = static_cast<std::uint16_t>(d[0] | d[1] << 8);
        actMode = d[2];
        // Low byte first. The top byte is made unsigned before it is shifted, as it would not fit
        // an int from 0x80 on. FF FF FF FF becomes -1.
        const auto raw = static_cast<std::int32_t>(d[3] | d[4] << 8 | d[5] << 16 | std::uint32_t(d[6]) << 24);
        actPos = raw / incPerUnit;
        // The inverse of the mirroring in increments(): with `max` 1000 a drive position of 750 is
        // reported as 250.
        if (*Dir == -1)
            actPos = max - actPos;
        // Raised with each status that carries the bit, not just when it appears. In stDevOn it
        // leads back to stEstSwitchOnDev.
        if (isFault())
            fsm_event(evFault);
        if (isQuickStopActive())
            fsm_event(evQuickStop);
        // A message in which only the position differs raises no evStatus.
        if (statusWord != previousStatus || actMode != previousMode)
            fsm_event(evStatus);
        if (!canmotor::sameValue(actPos, previousPos))
            spMotor.cbPosition();
        if (actMode == Homing && calState == cal::Running)
            followHoming();
        // `halted` was read before the events above, because evStatus may have moved the machine
        // out of the halt by now. The bit stays set at standstill, so this call repeats and
        // motionEnded() has to cope with that.
        if (actMode == ProfilePosition && isTargetReached())
            motionEnded(halted);
    }

    // Follows a running homing status by status until TargetReached appears, and then settles the
    // result. Both result bits are read at standstill only.
    void followHoming() {
        if (!isTargetReached()) {
            homingSeen = true;
            // The axis is moving, so the time limit for the start has served its purpose.
            calTimer.disarm();
            return;
        }
        // An error outranks the attained bit when both are set.
        if (has(bit::HomingError) || has(bit::Acknowledge)) {
            calState = has(bit::HomingError) ? cal::NotCalibrated : cal::Calibrated;
            if (!homingSeen)
                calTimer.disarm();
        } else if (homingSeen) {
            // The axis has moved and stands again with neither bit set, so the homing was broken
            // off.
            calState = cal::NotCalibrated;
        }
        homingSeen = false;
        // Neither result bit is set and no motion was seen: TargetReached is left from before and
        // the homing has yet to begin. calTimer limits this wait.
        if (calState == cal::Running)
            return;
        spCalib.cbState();
        cmd = Cmd::None;
        // Success takes stCalIdle on to the motor mode. After a failure the drive stays in
        // stCalIdle, where another start is possible.
        if (calState == cal::Calibrated)
            fsm_event(evCalReady);
    }

    /// The drive reports its target reached in profile position mode.
    void motionEnded(bool halted) {
        actSpeed = 0;
        // The flag is cleared as it is read, so repeated messages with TargetReached call cbMove()
        // just once.
        const bool wasMoving = std::exchange(moving, false);
        if (wasMoving)
            spMotor.cbMove();
        // The end belongs to the motion being replaced; the new goto or run keeps its command and
        // its request.
        if (halted && cmd != Cmd::Stop)
            return;
        // `wasMoving` is needed because TargetReached may still be set from the previous motion
        // when the goto has only been requested and not yet acknowledged.
        if (cmd == Cmd::Goto && wasMoving) {
            cmd = Cmd::None;
            request.done();
        } else if (cmd == Cmd::Stop) {
            // motStopped() does the same for a halt that is noticed in the table first. Whichever
            // runs first resets `cmd`, and the other then finds no stop to answer.
            cmd = Cmd::None;
            request.respond(0);
            request.clear();
        } else if (cmd == Cmd::Run && wasMoving) {
            // A run that reached its end leaves no command behind.
            cmd = Cmd::None;
            request.clear();
        }
    }

    // Refuses 0, which lies inside the limits: a user position could no longer be computed from
    // the internal one.
    bool attr_check() override { return Factor.next() != 0; }

    void attr_postupd() override {
        diagn(".__nanomot_attr_postupd\n");
        // Names the attributes that enter_stInitRsc() or configuration() depends on, and two more
        // that are not sent. A new one has to be added here to take effect.
        const bool drive = PosRng.changed() || Dir.changed() || MaxSpeed.changed() || SpdHomSrch.changed() ||
                           SpdHomPos.changed() || Accel.changed() || QspRamp.changed() || IncPerRev.changed() ||
                           GearNum.changed() || GearDenom.changed() || FeedConst.changed() || HomDir.changed() ||
                           HomOffs.changed() || DrvCurr.changed() || RedCurr.changed();
        if (drive) {
            // Set before the change is announced, so that stEstStandstillReady already finds it.
            rscChanged = true;
            rsc_change();
        }
        // The drive needs no new values. evShift halts a moving axis and enters stMotOperational
        // again, which closes and reopens the motor port; a goto under way ends with `cbFault`.
        if (Offset.changed() || Factor.changed())
            fsm_event(evShift);
    }

    // Withdraws a pending homing start. With `mode` back at CalIdle a sequence that completes late
    // ends in stCalIdle and does not start a homing by itself.
    void timeOut() {
        diagn(".nanomot_timeOut\n");
        timedOut = true;
        if (cmd == Cmd::CalStart)
            cmd = Cmd::None;
        if (mode == Mode::CalStart)
            mode = Mode::CalIdle;
    }

    void abort() { scpCANopen.abort(); }

    void enter_stInitRsc() {
        min = 0;
        max = *PosRng;
        // Travel per motor revolution: gear 1 to 4 with a feed of 8 gives 2 units. At 3200
        // increments per revolution one unit is then 1600 increments, and a MaxSpeed of 50 is
        // 80000 increments/s. The lower limits of gear and feed keep the divisors above 0.
        const double feedPerRev = static_cast<double>(*GearNum) / *GearDenom * *FeedConst;
        incPerUnit = *IncPerRev / feedPerRev;
        speedMaxInc = incPerUnit * *MaxSpeed;
        // Changes count anew from here; one that arrives during the initialisation restarts
        // stInitRsc directly.
        rscChanged = false;
    }
    void enter_stPdoAttach() { scpCANopen.attach({1}); }
    void enter_stRcvEnable() { scpCANopen.enableReception(); }
    // A control word of 0 takes the voltage off the drive. It is sent before the configuration is
    // written and again after a fault reset, where it also takes the reset bit back.
    void enter_switchOff() { sendControl(0x0000, 0); }
    void initConf() { confCnt = 0; }

    /// The configuration values, in the order written.
    std::array<SdoItem, 13> configuration() const {
        const auto floored = [](double value) { return static_cast<std::uint32_t>(std::floor(value)); };
        // A row is object, subindex, size in bytes and value. Speeds and ramps are converted to
        // increments: with 80000 increments/s at full speed, a SpdHomSrch of 15 is written as
        // 12000. Accel serves for both acceleration and deceleration.
        return {{
            {0x2000, 0, 1, 0xFF},
            {0x2004, 1, 1, static_cast<std::uint32_t>(*DrvCurr)},
            {0x2004, 2, 1, static_cast<std::uint32_t>(*RedCurr)},
            {0x607E, 0, 1, 0},                                        // polarity
            {0x607C, 0, 4, 0},                                        // home offset
            {0x6099, 1, 4, floored(*SpdHomSrch * speedMaxInc / 100)}, // homing speed, switch search
            {0x6099, 2, 4, floored(*SpdHomPos * speedMaxInc / 100)},  // homing speed, zero search
            {0x6098, 0, 1, 21},                                       // homing method
            {0x6082, 0, 4, 0},                                        // end velocity
            {0x6083, 0, 4, floored(*Accel * incPerUnit)},             // profile acceleration
            {0x6084, 0, 4, floored(*Accel * incPerUnit)},             // profile deceleration
            {0x6085, 0, 4, floored(*QspRamp * incPerUnit)},           // quick stop deceleration
            {0x6086, 0, 2, 1},                                        // motion profile type
        }};
    }
    void enter_stSetConfVal() {
        // Raised before use, so the first entry sends row 0 and the thirteenth row 12; initConf()
        // has to run on the way into the first one.
        ++confCnt;
        diagn(".nanomot_enter_stSetConfVal() confCnt: %d\n", confCnt);
        scpCANopen.perform(configuration()[confCnt - 1], nullptr);
    }

    void enter_stCalOperational() {
        halt();
        spCalib.open();
    }
    void leave_stCalOperational() {
        spCalib.close();
        cmd = Cmd::None;
        timedOut = false;
        calRequest = {};
    }
    // Bit 2 is clear in this word, which requests a quick stop. The table then waits for switch-on
    // disabled or a fault.
    void enter_stSetQuickStop() { sendControl(0x000B, 0); }
    // A start that came in while the drive was being switched on is still in `cmd`, and the homing
    // follows as soon as operation is enabled.
    void enter_stDevOn() { mode = cmd == Cmd::CalStart ? Mode::CalStart : Mode::CalIdle; }
    // Leaves nothing of homing or motion behind: the axis counts as not calibrated, an unanswered
    // calibration call gets 0, and a late calTimer cannot strike in another state.
    void leave_stDevOn() {
        setCalState(cal::NotCalibrated);
        std::exchange(calRequest, {}).respond(0);
        cmd = Cmd::None;
        homingSeen = false;
        moving = false;
        actSpeed = 0;
        calTimer.disarm();
    }

    // Chooses the first step by what the drive shows. If operation is enabled it is switched off
    // with step 3 before the mode changes; a drive that is just switched on can begin with step 4
    // or 5.
    void enter_stEstModeEnableOpDev() {
        if (isOperationEnabled())
            seqStep = 3;
        else if (has(bit::SwitchedOn))
            seqStep = stepAfterSwitchedOn();
        else
            seqStep = 3;
    }
    void enter_stModeEnaOpDevSeqStep() {
        diagn(".nanomot_enter_stModeEnaOpDevSeqStep() step %d\n", seqStep);
        // Steps 3 and 4 send the same control word, first with the present mode and then with the
        // wanted one. Step 5 adds bit 3, which enables operation, and keeps the mode reached.
        if (seqStep == 3)
            sendControl(0x0007, actMode);
        else if (seqStep == 4)
            sendControl(0x0007, wantedMode());
        else
            sendControl(0x000F, actMode);
    }
    void setNextModeEnaOpDevSeqStep() { seqStep = seqStep == 3 ? stepAfterSwitchedOn() : 5; }
    void initStartCal() { cmd = Cmd::CalStart; }
    void armStepTimer() { stepTimer.arm(); }
    void disarmStepTimer() { stepTimer.disarm(); }

    void enter_stSendCalCmd() {
        calTimer.disarm();
        // A start needs both the command and a client. If the client has left meanwhile, the word
        // goes out without the start bit.
        const bool start = cmd == Cmd::CalStart && calRequest;
        // 0x001F is 0x000F with bit 4, which starts the homing; the same word without it
        // interrupts one.
        sendControl(start ? 0x001F : 0x000F, Homing);
    }
    void initStopCal() { cmd = Cmd::Stop; }
    // Runs when the homing word has been sent. After a start the state is Running although the
    // axis may not move yet, hence the timer.
    void respondCal() {
        if (cmd == Cmd::CalStart) {
            setCalState(cal::Running);
            calTimer.arm();
        } else {
            calState = cal::NotCalibrated;
            homingSeen = false;
            spCalib.cbState();
        }
        std::exchange(calRequest, {}).respond(0);
        // A stop is finished once it is answered, while a start stays in `cmd` until
        // followHoming() has a result.
        if (cmd == Cmd::Stop)
            cmd = Cmd::None;
    }
    // Set on the transition itself, because wantedMode() is read as soon as stEstModeEnableOpDev
    // is entered.
    void enableMotMode() { mode = Mode::Motor; }
    void enableCalModeStart() { mode = Mode::CalStart; }

    // run() and halt() are paired in the table: stCalIdle, stIdle and stWaitResetFaultTrig, where
    // the object waits for a client's call, have them as entry and exit.
    void enter_run() { run(); }
    void leave_halt() { halt(); }
    void enter_stMotOperational() {
        timedOut = false;
        halt();
        spMotor.open();
    }
    void leave_stMotOperational() {
        spMotor.close();
        // The motor port closes under a running goto: it ends with cbFault, an owed answer is -1.
        request.drop();
    }
    // 0x010F keeps operation enabled and adds bit 8, the halt. The words for a new set-point do
    // not have that bit and so release the axis again.
    void enter_setHalt() { sendControl(0x010F, ProfilePosition); }

    void enter_stSetMotCmdPara() {
        candata bytes{};
        // For other commands the eight bytes stay 0, to go with the relative set-point that
        // enter_stSetNewSetPoint() then sends.
        if (cmd == Cmd::Goto || cmd == Cmd::Run) {
            const auto target = static_cast<std::uint32_t>(increments(nomPos));
            const std::uint32_t speed = velocity(nomSpeed);
            // Target in bytes 0 to 3 and speed in bytes 4 to 7, low byte first: a target of 1500
            // is sent as DC 05 00 00.
            for (std::size_t i = 0; i < 4; ++i) {
                bytes[i] = static_cast<std::uint8_t>(target >> (8 * i));
                bytes[4 + i] = static_cast<std::uint8_t>(speed >> (8 * i));
            }
        }
        diagn(".nanomot_enter_stSetMotCmdPara() pos=%f speed=%f\n", nomPos, nomSpeed);
        scpCANopen.pdo_write(2, bytes);
    }
    void enter_stSetNewSetPoint() {
        // Bit 4 announces a new set-point and bit 5 makes it effective at once. 0x007F adds bit 6
        // for a relative target, so a target of 0 asks for no motion.
        sendControl(cmd == Cmd::Goto || cmd == Cmd::Run ? 0x003F : 0x007F, ProfilePosition);
    }
    // Runs when the drive acknowledges the set-point. The client gets its answer here and not when
    // the command is sent, and from here on TargetReached can end the motion.
    void respondMotCmd() {
        if (cmd != Cmd::Goto && cmd != Cmd::Run)
            return;
        actSpeed = nomSpeed;
        if (!std::exchange(moving, true))
            spMotor.cbMove();
        request.respond(0);
    }
    // Takes bit 4 back. The drive accepts a set-point on the rising edge of that bit, so the table
    // waits for the acknowledge to fall before it returns to stIdle.
    void enter_stResetNewSetPoint() { sendControl(0x002F, ProfilePosition); }
    void motStopped() {
        if (cmd == Cmd::Stop) {
            request.respond(0);
            request.clear();
        }
        cmd = Cmd::None;
    }

    // Begins where the drive already is: at step 2 from switch-on disabled, at step 3 when it is
    // ready to switch on, and otherwise at step 1 with a word of 0.
    void initSwitchOnDevSeq() {
        if (has(bit::SwitchOnDisabled))
            seqStep = 2;
        else if (has(bit::ReadyToSwitchOn) || isOperationEnabled())
            seqStep = 3;
        else
            seqStep = 1;
    }
    void enter_stSwitchOnDevSeqStep() {
        diagn(".nanomot_enter_stSwitchOnDevSeqStep() step %d\n", seqStep);
        // Disable voltage, shut down and switch on, for steps 1 to 3. The step must be in that
        // range, as it indexes the array.
        static constexpr std::uint16_t words[] = {0x0000, 0x0006, 0x0007};
        sendControl(words[seqStep - 1], 0);
    }
    void setNextSwitchOnDevSeqStep() { ++seqStep; }
    // Drops a calibration call that is still open when a fault is found or a quick stop has ended.
    // Without this enter_stDevOn() would start the homing by itself after the recovery.
    void resetCalPending() {
        std::exchange(calRequest, {}).respond(0);
        cmd = Cmd::None;
    }
    // Bit 7 resets a fault on its rising edge, so stResFaultReset sends a word without it
    // afterwards.
    void enter_stResetFault() { sendControl(0x0080, 0); }
    // If the fault does not clear, evTimer goes on to stCheckDevState all the same, which finds
    // the fault again and waits for the next calibration start.
    void enter_stWaitResetFault() { faultTimer.arm(); }
    void leave_stWaitResetFault() { faultTimer.disarm(); }

    // The exit actions follow the nesting: leaving stMotOperational closes the motor port, and
    // leaving stCalOperational closes the calibration port. The three states that wait on a step
    // of a sequence arm stepTimer on entry and disarm it on exit.
    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = nanomot;
        using S = StateRow<T, States<State>>;
        using R = Transition<T, States<State>>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, States<State>>({.first = stInitRsc, .exit = &T::abort}), rowsOf<S>({
            {stInitRsc,                 stRscReady,           initial(stPdoAttach),           &T::enter_stInitRsc},
            {stFailure,                 stRscReady},
            {stPdoAttach,               stInitRsc,            leaf,                           &T::enter_stPdoAttach},
            {stRcvEnable,               stInitRsc,            leaf,                           &T::enter_stRcvEnable},
            {stSetDevSwitchOnDis,       stInitRsc,            leaf,                           &T::enter_switchOff},
            {stWaitDevSwitchOnDis,      stInitRsc},
            {stSetConfVal,              stInitRsc,            leaf,                           &T::enter_stSetConfVal},
            {stCalOperational,          stRscReady,           initial(stEstSwitchOnDev),      &T::enter_stCalOperational, &T::leave_stCalOperational},
            {stEstStandstill,           stRscReady,           initial(stCheckCurDevState)},
            {stCheckCurDevState,        stEstStandstill},
            {stEstStandstillReady,      stEstStandstill},
            {stSetQuickStop,            stEstStandstill,      leaf,                           &T::enter_stSetQuickStop},
            {stWaitQuickStopReady,      stEstStandstill},
            {stEstSwitchOnDev,          stCalOperational,     initial(stCheckDevState)},
            {stCheckDevState,           stEstSwitchOnDev},
            {stDevOn,                   stCalOperational,     initial(stEstModeEnableOpDev),  &T::enter_stDevOn,          &T::leave_stDevOn},
            {stEstModeEnableOpDev,      stDevOn,              initial(stModeEnaOpDevSeqStep), &T::enter_stEstModeEnableOpDev},
            {stModeEnaOpDevSeqStep,     stEstModeEnableOpDev, leaf,                           &T::enter_stModeEnaOpDevSeqStep},
            {stWaitModeEnaOpDevSeqStep, stEstModeEnableOpDev, leaf,                           &T::armStepTimer,           &T::disarmStepTimer},
            {stSendCalCmd,              stDevOn,              leaf,                           &T::enter_stSendCalCmd},
            {stCalIdle,                 stDevOn,              leaf,                           &T::enter_run,              &T::leave_halt},
            {stMotOperational,          stDevOn,              initial(stIdle),                &T::enter_stMotOperational, &T::leave_stMotOperational},
            {stHaltMov,                 stDevOn,              leaf,                           &T::enter_setHalt},
            {stWaitHaltMov,             stDevOn},
            {stHaltMovReady,            stDevOn},
            {stIdle,                    stMotOperational,     leaf,                           &T::enter_run,              &T::leave_halt},
            {stSetMotCmdPara,           stMotOperational,     leaf,                           &T::enter_stSetMotCmdPara},
            {stSetNewSetPoint,          stMotOperational,     leaf,                           &T::enter_stSetNewSetPoint},
            {stWaitSetPointAckOn,       stMotOperational},
            {stResetNewSetPoint,        stMotOperational,     leaf,                           &T::enter_stResetNewSetPoint},
            {stWaitSetPointAckOff,      stMotOperational},
            {stSetHalt,                 stMotOperational,     leaf,                           &T::enter_setHalt},
            {stWaitHalt,                stMotOperational},
            {stHaltReady,               stMotOperational},
            {stSwitchOnDevSeqStep,      stEstSwitchOnDev,     leaf,                           &T::enter_stSwitchOnDevSeqStep},
            {stWaitSwitchOnDevSeqStep,  stEstSwitchOnDev,     leaf,                           &T::armStepTimer,           &T::disarmStepTimer},
            {stWaitQuickStopOff,        stEstSwitchOnDev,     leaf,                           &T::armStepTimer,           &T::disarmStepTimer},
            {stWaitResetFaultTrig,      stEstSwitchOnDev,     leaf,                           &T::enter_run,              &T::leave_halt},
            {stResetFault,              stEstSwitchOnDev,     leaf,                           &T::enter_stResetFault},
            {stWaitResetFault,          stEstSwitchOnDev,     leaf,                           &T::enter_stWaitResetFault, &T::leave_stWaitResetFault},
            {stResFaultReset,           stEstSwitchOnDev,     leaf,                           &T::enter_switchOff},
        }));
        // Guarded rows stand before the fallback of the same state and event, so their order
        // matters; in stCheckDevState a fault is tested before a quick stop. A command goes from
        // stIdle through the set-point, its acknowledge and the fall of the acknowledge back to
        // stIdle, with a halt in front if the axis moves. A homing requested from stIdle leaves
        // stMotOperational and runs the mode sequence again. After a fault the reset is sent only
        // when a client asks for a calibration.
        static constexpr auto transitions = join(resourceRows<T, States<State>>(), rowsOf<R>({
            {stInitRsc,                 evRspFail,         stFailure,             then(&T::abort)},
            {stInitRsc,                 vorn::evRscChange, stInitRsc,             then(&T::abort)},
            {stFailure,                 vorn::evRscChange, stInitRsc},
            {stPdoAttach,               evRspOk,           stRcvEnable},
            {stRcvEnable,               evRspOk,           stSetDevSwitchOnDis},
            {stSetDevSwitchOnDis,       evRspOk,           stSetConfVal,          when(&T::isSwitchOnDisOrFault), then(&T::initConf)},
            {stSetDevSwitchOnDis,       evRspOk,           stWaitDevSwitchOnDis},
            {stWaitDevSwitchOnDis,      evStatus,          stSetConfVal,          when(&T::isSwitchOnDisOrFault), then(&T::initConf)},
            {stSetConfVal,              evRspOk,           stSetConfVal,          when(&T::moreConfVal)},
            {stSetConfVal,              evRspOk,           stCalOperational,      leaving(stInitRsc)},
            {stCalOperational,          evRspFail,         stEstStandstill},
            {stCalOperational,          vorn::evRscChange, stEstStandstill},
            {stEstStandstill,           evRspFail,         stFailure,             then(&T::abort)},
            {stCheckCurDevState,        evTrans,           stSetQuickStop,        when(&T::isOperationEnabled)},
            {stCheckCurDevState,        evTrans,           stEstStandstillReady},
            {stEstStandstillReady,      evTrans,           stInitRsc,             when(&T::isRscChanged), then(&T::abort), leaving(stEstStandstill)},
            {stEstStandstillReady,      evTrans,           stFailure,             then(&T::abort), leaving(stEstStandstill)},
            {stSetQuickStop,            evRspOk,           stEstStandstillReady,  when(&T::isSwitchOnDisOrFault)},
            {stSetQuickStop,            evRspOk,           stWaitQuickStopReady},
            {stWaitQuickStopReady,      evStatus,          stEstStandstillReady,  when(&T::isSwitchOnDisOrFault)},
            {stCheckDevState,           evTrans,           stWaitResetFaultTrig,  when(&T::isFault), then(&T::resetCalPending)},
            {stCheckDevState,           evTrans,           stWaitQuickStopOff,    when(&T::isQuickStopActive)},
            {stCheckDevState,           evTrans,           stSwitchOnDevSeqStep,  when(&T::mustSwitchOnDev), then(&T::initSwitchOnDevSeq)},
            {stCheckDevState,           evTrans,           stDevOn,               leaving(stEstSwitchOnDev)},
            {stDevOn,                   evQuickStop,       stEstSwitchOnDev},
            {stDevOn,                   evFault,           stEstSwitchOnDev},
            {stModeEnaOpDevSeqStep,     evRspOk,           stWaitModeEnaOpDevSeqStep},
            {stWaitModeEnaOpDevSeqStep, evStatus,          stMotOperational,      when(&T::motModeEnabled), leaving(stEstModeEnableOpDev)},
            {stWaitModeEnaOpDevSeqStep, evStatus,          stCalIdle,             when(&T::calModeEnabledIdle), leaving(stEstModeEnableOpDev)},
            {stWaitModeEnaOpDevSeqStep, evStatus,          stSendCalCmd,          when(&T::calModeEnabledStart), then(&T::initStartCal), leaving(stEstModeEnableOpDev)},
            {stWaitModeEnaOpDevSeqStep, evStatus,          stModeEnaOpDevSeqStep, when(&T::continueModeEnaOpDevSeq), then(&T::setNextModeEnaOpDevSeqStep), leaving(stWaitModeEnaOpDevSeqStep)},
            {stWaitModeEnaOpDevSeqStep, evStatus,          stWaitModeEnaOpDevSeqStep},
            {stSendCalCmd,              evRspOk,           stSendCalCmd,          when(&T::abortCal), then(&T::initStopCal)},
            {stSendCalCmd,              evRspOk,           stCalIdle,             then(&T::respondCal)},
            {stCalIdle,                 evSendCalCmd,      stSendCalCmd},
            {stCalIdle,                 evCalReady,        stEstModeEnableOpDev,  then(&T::enableMotMode)},
            {stMotOperational,          evShift,           stHaltMov,             when(&T::isMoving)},
            {stMotOperational,          evShift,           stMotOperational},
            {stHaltMov,                 evRspOk,           stHaltMovReady,        when(&T::isTargetReached)},
            {stHaltMov,                 evRspOk,           stWaitHaltMov},
            {stWaitHaltMov,             evStatus,          stHaltMovReady,        when(&T::isTargetReached)},
            {stHaltMovReady,            evTrans,           stEstModeEnableOpDev,  when(&T::isEnableCalModeStartReq)},
            {stHaltMovReady,            evTrans,           stMotOperational},
            {stIdle,                    evSendMotCmd,      stSetHalt,             when(&T::performHalt)},
            {stIdle,                    evSendMotCmd,      stSetMotCmdPara},
            {stIdle,                    evSendCalCmd,      stHaltMov,             when(&T::isMoving), then(&T::enableCalModeStart), leaving(stMotOperational)},
            {stIdle,                    evSendCalCmd,      stEstModeEnableOpDev,  then(&T::enableCalModeStart), leaving(stMotOperational)},
            {stSetMotCmdPara,           evRspOk,           stSetNewSetPoint},
            {stSetNewSetPoint,          evRspOk,           stWaitSetPointAckOn},
            {stWaitSetPointAckOn,       evStatus,          stResetNewSetPoint,    when(&T::isSetPointAckOn), then(&T::respondMotCmd)},
            {stResetNewSetPoint,        evRspOk,           stWaitSetPointAckOff},
            {stWaitSetPointAckOff,      evStatus,          stIdle,                when(&T::isSetPointAckOff)},
            {stSetHalt,                 evRspOk,           stHaltReady,           when(&T::isTargetReached)},
            {stSetHalt,                 evRspOk,           stWaitHalt},
            {stWaitHalt,                evStatus,          stHaltReady,           when(&T::isTargetReached)},
            {stHaltReady,               evTrans,           stIdle,                when(&T::haltReadyFinish), then(&T::motStopped)},
            {stHaltReady,               evTrans,           stSetMotCmdPara,       when(&T::haltReadyContinue)},
            {stSwitchOnDevSeqStep,      evRspOk,           stCheckDevState,       when(&T::abortSwitchOnDevSeq)},
            {stSwitchOnDevSeqStep,      evRspOk,           stWaitSwitchOnDevSeqStep},
            {stWaitSwitchOnDevSeqStep,  evStatus,          stCheckDevState,       when(&T::endSwitchOnDevSeq)},
            {stWaitSwitchOnDevSeqStep,  evStatus,          stSwitchOnDevSeqStep,  when(&T::continueSwitchOnDevSeq), then(&T::setNextSwitchOnDevSeqStep)},
            {stWaitSwitchOnDevSeqStep,  evStatus,          stWaitSwitchOnDevSeqStep},
            {stWaitQuickStopOff,        evStatus,          stCheckDevState,       when(&T::isNotQuickStopActive), then(&T::resetCalPending)},
            {stWaitResetFaultTrig,      evSendCalCmd,      stResetFault},
            {stResetFault,              evRspOk,           stWaitResetFault},
            {stWaitResetFault,          evStatus,          stResFaultReset,       when(&T::isNotFault)},
            {stWaitResetFault,          evTimer,           stResFaultReset,       then(&T::timeOut)},
            {stResFaultReset,           evRspOk,           stCheckDevState},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

// The class itself is local to its unnamed namespace and is offered to the program through this
// object.
const vorn::ApplClass class_nanomot = vorn::applclass<nanomot>("nanomot");

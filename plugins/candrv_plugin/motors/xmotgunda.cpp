/*
 * Drives a CANopen stepper axis from an event-driven state machine. Port calls and bus callbacks
 * only check and record data and then raise an event. The transition table picks the next state,
 * and that state's enter handler sends at most one bus request, whose answer comes back as the
 * event that moves the machine on. The way leads through configuration and identity reads to a
 * test for a valid reference, then to homing or straight to motion. The guards read the shared
 * status word and request flags, so these must be up to date before an event is raised.
 */
#include "ifaces/vistral_ifc/icalibrate.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/candrv_plugin/common/period_timer.hpp"
#include "plugins/candrv_plugin/motors/motor_request.hpp"
#include "plugins/candrv_plugin/motors/user_scale.hpp"
#include "plugins/common/canopen/canopen_client.hpp"
#include "plugins/common/canopen/prelude.hpp"

#include <algorithm>
#include <cmath>

namespace {

using canbus::SdoItem;
using vorn::cltpctxt;

/// Steps per motor revolution.
constexpr double stepsPerRevolution = 400;

/// Bits of the unit's status word.
namespace bit {
constexpr std::uint16_t Fault = 0x0008;
// Used inverted: guard_MotorEnable() holds while this bit is clear.
constexpr std::uint16_t MotorDisabled = 0x0010;
constexpr std::uint16_t StandStill = 0x0100;
// May still be set from the previous motion when a new goto starts, which is why
// stWaitTargetReached first waits for it to clear.
constexpr std::uint16_t TargetReached = 0x0400;
// While the unit moves towards a target this bit is expected to be set. Moving without it and
// without TargetReached counts as a failed goto.
constexpr std::uint16_t SetPointAck = 0x1000;
constexpr std::uint16_t OpError = 0x2000;
// Decides between stCalibrated and stNotCalibrated, both after the bring-up and at the end of
// homing.
constexpr std::uint16_t RefOk = 0x4000;
} // namespace bit

/// Control words, written by PDO 2.
namespace ctrl {
// The other words are variations of this one: 0x0010 added starts a motion, 0x0040 makes the
// target relative, 0x0100 halts and 0x0080 resets a fault.
constexpr std::uint16_t Run = 0x000F;
constexpr std::uint16_t Start = 0x001F; ///< homing start, absolute goto
constexpr std::uint16_t StartRelative = 0x005F;
// Keeps the drive enabled but clears the start bit 0x0010, so a later Start or StartRelative gives
// the unit a fresh rising edge of that bit.
constexpr std::uint16_t Halt = 0x010F;
constexpr std::uint16_t ResetFault = 0x018F;
// Run with bit 0x0004 cleared, which is how CiA 402 asks for a quick stop.
constexpr std::uint16_t QuickStop = 0x000B;
constexpr std::uint16_t Disable = 0x010D;
} // namespace ctrl

/// Modes of operation.
constexpr std::uint8_t ProfilePosition = 1;
// Takes its target speed from object 0x6042, whereas profile position takes speed, ramp and target
// from PDO 3.
constexpr std::uint8_t VelocityMode = 2;
constexpr std::uint8_t Homing = 6;

namespace cal {
// The values of this group are what CalPort hands out through getState.
constexpr std::int16_t Calibrated = 0;
constexpr std::int16_t NotCalibrated = 1;
constexpr std::int16_t Running = 2;
} // namespace cal

/// Repeats of a goto or run start before the class gives up.
constexpr std::int16_t maxRepeats = 5;

/// A stepper positioning unit (a traverse) after the CiA 402 drive profile. It is configured by 19 SDO writes, read
/// out by 5, homed through `CalPort`, and serves `imotor` on `CtrlPort` while calibrated: gotos in profile position
/// mode through the motion set of PDO 3, runs in velocity mode or, without it, as gotos to an end of travel. Each
/// motion start is supervised for 100 ms and repeated.
class xmotgunda : public vorn::applobjct {
    // The tables at the end also use states such as stInitRsc, stReady and stOperational, which
    // are not declared here. States named stWait... stay until a status or mode report, a timeout
    // or a client event arrives, while most of the stTest... states only branch on guards and are
    // left at once.
    enum State {
        stCalcParam,
        stConfigUnit,
        stUnitInfo,
        stPrintInfo,
        stMotorEnable,
        stWaitMotorEnable,
        stMotorDisable,
        stTestEmc,
        stTestCalStat,
        stNotCalibrated,
        stCalEnable,
        stTestCalMode,
        stCalMode,
        stWaitCalMode,
        stResetCalFault,
        stWaitAnsCalFault,
        stCalStart,
        stWaitCalRun,
        stRepeatCal,
        stRepeatCalSdo,
        stWaitAnsCal,
        stTestAnsCal,
        stCalStop,
        stWaitAnsCalStop,
        stCalEnd,
        stQStop,
        stWaitQStop,
        stCalibrated,
        stStop,
        stWaitStop,
        stTestStop,
        stStopped,
        stStarting,
        stResetFault,
        stWaitAnsFault,
        stRepeatFault,
        stRepeatFaultSdo,
        stTestVelo,
        stNoVelocity,
        stTestMode,
        stMode,
        stWaitMode,
        stSwitchMove,
        stSetSpeed,
        stRunStart,
        stWaitRun,
        stRepeatRun,
        stRepeatRunSdo,
        stMovingRun,
        stSetPos,
        stGotoAbs,
        stGotoRel,
        stWaitTargetReached,
        stWaitGoto,
        stTestGoto,
        stMovingGoto,
        stNoVeloSpeed,
        stRepeatChkGoto,
        stRepeatGoto,
        stRepeatGotoSdo
    };
    // evRspOk and evRspFail answer the machine's own requests, evStatus and evModeChange follow
    // received PDOs, and evRun to evCalStart come from clients. evStop leads to a halt with the
    // drive still enabled. evAbort, raised when a client disappears, leads to a quick stop once a
    // motion is under way.
    enum Event {
        evRspOk,
        evRspFail,
        evEmcError,
        evRun,
        evGoto,
        evStop,
        evAbort,
        evCalStart,
        evCalLost,
        evShift,
        evStatus,
        evModeChange,
        evTimeout
    };

    // Open during the whole of stOperational, so homing can also be started again from the
    // calibrated state. Clients follow its progress through calState and cbState, since start is
    // answered at once.
    Port<icalibrate::Server> CalPort{this,
                                     "CalPort",
                                     {.detach = on(&xmotgunda::CalPort_detach),
                                      .abort = on(&xmotgunda::CalPort_abort),
                                      .getState = [this] { return calState; },
                                      .start = on(&xmotgunda::CalPort_start),
                                      .stop = on(&xmotgunda::CalPort_stop)}};
    // Open only inside stCalibrated. Positions and the range pass through scale(). getSpeed
    // returns the speed last written by enter_SetSpeed(), or 0 since the port opened, and not a
    // measured one.
    Port<imotor::Server> CtrlPort{this,
                                  "CtrlPort",
                                  {.detach = on(&xmotgunda::CtrlPort_detach),
                                   .abort = on(&xmotgunda::CtrlPort_abort),
                                   .getConstraints = [] { return imotor::Constraints::Limited; },
                                   .getPosRange = [this] { return scale().userRange(min, max); },
                                   .getSpeedMax = [this] { return *MaxSpeed; },
                                   .getMove = [this] { return guard_Moving(); },
                                   .getPosition = [this] { return scale().user(actPos); },
                                   .getSpeed = [this] { return actSpeed; },
                                   .run = on(&xmotgunda::CtrlPort_run),
                                   .gotoabs = on(&xmotgunda::CtrlPort_gotoabs),
                                   .gotorel = on(&xmotgunda::CtrlPort_gotorel),
                                   .stop = on(&xmotgunda::CtrlPort_stop)}};
    // PDO writes are acknowledged through cbRespond like SDO transfers: the table waits for
    // evRspOk after both.
    canbus::CanopenClient CANopen{this,
                                  "CANopen",
                                  required,
                                  {.cbRespond = on(&xmotgunda::CANopen_cbRespond),
                                   .pdo = on(&xmotgunda::CANopen_cbPdoReceive),
                                   .emergency = on(&xmotgunda::CANopen_cbEmcReceive)}};
    // Becomes `max`, the upper bound for gotos, and is the target of a run to the upper end when
    // the unit has no velocity mode.
    Attr<int16_t> PosRng{this, "PosRng", {.init = 500, .min = 0, .max = 20000}};         // travel units; upper limit
    Attr<int16_t> Dir{this, "Dir", {.init = 1, .min = -1, .max = 1}};                    // 0 or less turns the motor
    // Speeds passed to CtrlPort are fractions of this value: they are multiplied by speedMaxHz, so
    // 0.5 means half of MaxSpeed.
    Attr<double> MaxSpeed{this, "MaxSpeed", {.init = 250.0, .min = 1.0, .max = 1000.0}}; // travel units/s
    Attr<int16_t> SpdHomSrch{this, "SpdHomSrch", {.init = 15, .min = 1, .max = 100}};    // % of the maximum step rate
    Attr<int16_t> SpdHomPos{this, "SpdHomPos", {.init = 15, .min = 1, .max = 100}};      // % of the maximum step rate
    Attr<double> Accel{this, "Accel", {.init = 625.0, .min = 1.0, .max = 100000.0}};     // travel units/s²
    // Stands in a divisor in configuration(), so the minimum has to stay above 0.
    Attr<double> QspRamp{this, "QspRamp", {.init = 0.2, .min = 0.01, .max = 10.0}};      // s
    Attr<int16_t> GearNum{this, "GearNum", {.init = 1, .min = 1, .max = 100}};
    Attr<int16_t> GearDenom{this, "GearDenom", {.init = 1, .min = 1, .max = 100}};
    // The range admits 0, but attr_check() refuses it.
    Attr<double> FeedConst{this, "FeedConst", {.init = 1.0, .min = 0.0, .max = 10000.0}}; // travel per revolution
    Attr<int16_t> HomOffs{this, "HomOffs", {.init = 10, .min = 0, .max = 20000}};         // travel units
    Attr<int16_t> DrvCurr{this, "DrvCurr", {.init = 20, .min = 1, .max = 100}};
    Attr<int16_t> HldCurr{this, "HldCurr", {.init = 20, .min = 1, .max = 100}};
    Attr<int16_t> AccCurr{this, "AccCurr", {.init = 20, .min = 1, .max = 100}};
    Attr<bool> Velocity{this, "Velocity"}; // the unit runs in velocity mode; else a run goes to an end of travel
    // Shifts absolute positions only. A relative goto uses Factor alone.
    Attr<int16_t> Offset{this, "Offset", {.init = 0, .min = -10000, .max = 10000}};
    // A negative value mirrors the axis for the user, and enter_SetSpeed() then inverts the speed
    // sent to the unit. The value 0 is refused by attr_check().
    Attr<double> Factor{this, "Factor", {.init = 1.0, .min = -1.0, .max = 1.0}}; // travel per user unit

    // Set as the last act of the bring-up and tested by open_check() on the way to stReady.
    // close_rsc() clears it again.
    bool openOk = false;
    // Target of the SDO reads. It is a member because the answer arrives after the enter handler
    // that asked for it has returned.
    vorn::mdata sdoBuf;
    // Number of the item last requested, counted from 1. The configuration writes and the identity
    // reads share it, so action_ConfigInit() has to run before each of the two sequences.
    std::int16_t step = 0;
    // Set when the last item of a sequence is sent, and tested when its answer has arrived.
    bool configReady = false;
    // Copy of Velocity taken in enter_CalcParam(), used by the guards and by CtrlPort_run().
    bool velocity = false;
    // True while the current request is a run. enter_NoVelocity() clears it when it turns the run
    // into a goto, and from then on guard_PosMode() sends the machine down the goto branch.
    bool runReq = false;
    bool relative = false;
    // A target waits to be started after the current halt. stTestStop then goes straight to
    // stSetPos and does not pass through stStopped, which would drop the request.
    bool newPos = false;
    bool emcPending = false;
    // Latched, because the inputs may have changed again by the time stTestStop looks at it. It
    // costs the axis its calibrated state there.
    bool limitSwitch = false;
    // Set for gotos asked for by a client, but not for runs carried out as gotos, so those still
    // accept a new run speed. enter_Stopped() clears it.
    bool gotoActive = false;
    bool repeating = false; ///< the next motion set repeats a start and keeps the count
    std::int16_t repeatCnt = 0;
    std::int16_t calState = cal::NotCalibrated;
    double actSpeed = 0;
    // Signed fraction of MaxSpeed. For gotos the sign does not reach the unit, because
    // enter_SetPos() sends the absolute value.
    double nomSpeed = 0;
    double actPos = 0;
    // In travel units: a target position, or a distance when `relative` is set.
    double nomPos = 0;
    // Starts as 0, which the guards read as moving, motor enabled, no fault and not referenced
    // until the first status word arrives.
    std::uint16_t statusWord = 0;
    std::uint8_t actMode = 0;
    // Mode the next motion needs. A mode change is requested only while it differs from actMode,
    // the mode last reported by PDO 4.
    std::uint8_t desMode = 0;
    std::uint32_t digInp = 0;
    // Travel per motor revolution with the gear included. It must not be 0, since steps() divides
    // by it.
    double feedMotor = 1;
    double speedMaxHz = 0;
    double accelHz = 0;
    // Seconds from standstill to MaxSpeed, for example 250 / 625 = 0.4.
    double accelT = 0;
    double min = 0;
    double max = 0;
    // Keeps the client whose motion is in progress, together with the answer or the cbDone/cbFault
    // still owed to it.
    canmotor::MotorRequest request{CtrlPort};
    // Armed on entering and disarmed on leaving each state that has an evTimeout row, so a state
    // must not be given such a row without both handlers.
    canbus::PeriodTimer timer{[this] { fsm_event(evTimeout); }, 100};

    // Built anew for each use, so a changed Factor or Offset applies from the next conversion on.
    canmotor::UserScale scale() const { return {*Factor, static_cast<double>(*Offset)}; }

    // Converts travel units to motor steps and cuts towards zero. With feedMotor 10, a travel of
    // 12.51 gives 500.4 and so 500 steps, and one step is 0.025 travel units.
    std::int32_t steps(double travel) const {
        return static_cast<std::int32_t>(std::trunc(travel / feedMotor * stepsPerRevolution));
    }
    // Inverse of steps() on the step grid: 500 steps at feedMotor 10 are 12.5. The division is
    // done in double because stepsPerRevolution is one.
    double travel(std::int32_t count) const { return count / stepsPerRevolution * feedMotor; }
    // Drops the fraction and limits the result for a 16-bit object: 400.7 gives 400 and 2500 gives
    // 2000.
    static std::uint16_t limitedMs(double value) {
        return std::min<std::uint16_t>(static_cast<std::uint16_t>(static_cast<std::int64_t>(std::trunc(value))), 2000);
    }

    bool has(std::uint16_t mask) const { return (statusWord & mask) != 0; }
    bool guard_Fault() const { return has(bit::Fault); }
    bool guard_MotorEnable() const { return !has(bit::MotorDisabled); }
    bool guard_StandStill() const { return has(bit::StandStill); }
    // Exact complement of guard_StandStill(), so a pair of rows using the two covers every status
    // word.
    bool guard_Moving() const { return !has(bit::StandStill); }
    bool guard_TargetReached() const { return has(bit::TargetReached); }
    bool guard_NoOpAck() const { return !has(bit::SetPointAck); }
    bool guard_OpError() const { return has(bit::OpError); }
    bool guard_RefOk() const { return has(bit::RefOk); }
    bool guard_ConfigReady() const { return configReady; }
    bool guard_Velocity() const { return velocity; }
    // Also true for a run that enter_NoVelocity() has already turned into a goto.
    bool guard_PosMode() const { return !runReq; }
    bool guard_Relative() const { return relative; }
    bool guard_NewPos() const { return newPos; }
    bool guard_EmcPending() const { return emcPending; }
    bool guard_LimitSwitch() const { return limitSwitch; }
    // First holds at a count of 6. Each repeat adds one, so the start is repeated at counts 0 to 5
    // and the next timeout gives up.
    bool guard_RepeatCnt() const { return repeatCnt > maxRepeats; }
    bool guard_ChangeMode() const { return actMode != desMode; }
    // Speeds strictly between -0.001 and 0.001 count as a stop; 0.001 itself is still a speed.
    bool guard_SpeedNull() const { return nomSpeed > -0.001 && nomSpeed < 0.001; }
    // An exact comparison is enough, because actSpeed is a plain copy of nomSpeed. Equal values
    // let a run skip the SDO write of the speed.
    bool guard_Speed() const { return actSpeed != nomSpeed; }
    bool open_check() const { return openOk; }

    // Sends the low byte first, as CANopen does: Halt 0x010F goes out as 0x0F, 0x01.
    void MotSetCtrlword(std::uint16_t word) {
        diagn(".MotSetCtrlword()  0x%04x\n", word);
        CANopen.pdo_write(2, candata{static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8)});
    }
    void MotChangeMode() {
        diagn(".MotChangeMode()  %u\n", desMode);
        CANopen.pdo_write(4, candata{desMode});
    }
    // Asks for object 0x6041, the status word. The printed value is the one held at the time of
    // the request, not the one in the answer.
    void readStatusWord(const char* format) {
        sdoBuf.clear();
        CANopen.perform({0x6041, 0, 2, {}}, &sdoBuf);
        diagn(format, statusWord);
    }
    // Puts the word together from the low byte and the high byte. An answer shorter than two bytes
    // leaves the known status word in place.
    std::uint16_t sdoStatus() const {
        return sdoBuf.size() >= 2 ? static_cast<std::uint16_t>(sdoBuf[0] | sdoBuf[1] << 8) : statusWord;
    }

    // Clients are notified only of real changes, so the enter handlers may call this on each
    // entry.
    void setCalState(std::int16_t state) {
        if (state == calState)
            return;
        calState = state;
        CalPort.cbState();
    }

    // The check matters because evAbort also has a row for stCalibrated: without it, a calibration
    // client that leaves would quick-stop a motion of CtrlPort.
    void CalPort_detach(const cltpctxt&) {
        if (calState == cal::Running)
            fsm_event(evAbort);
    }
    // Here the check keeps an abort from halting a run or goto, since the motion states react to
    // evStop as well.
    void CalPort_abort(const cltpctxt&) {
        if (calState == cal::Running)
            fsm_event(evStop);
    }
    // The answer 0 means only that the request was taken. The event has rows in stNotCalibrated
    // and for the whole of stCalibrated. In the second case CtrlPort is closed and a goto in
    // progress ends with cbFault.
    void CalPort_start(const cltpctxt& client) {
        fsm_event(evCalStart);
        client.respond(0);
    }
    // Raises evStop whatever the calibration state, so it also halts a moving run or goto.
    void CalPort_stop(const cltpctxt& client) {
        fsm_event(evStop);
        client.respond(0);
    }

    // Only the client that owns the current request may end the motion by leaving. The request is
    // cleared before the event, so that the state handlers no longer answer a client that is gone.
    void CtrlPort_detach(const cltpctxt& client) {
        if (!request.is(client))
            return;
        request.clear();
        fsm_event(evAbort);
    }
    // Like detach, but evStop halts the axis and leaves it calibrated with the port open, while
    // evAbort leaves stCalibrated through the quick stop.
    void CtrlPort_abort(const cltpctxt& client) {
        if (!request.is(client))
            return;
        request.clear();
        fsm_event(evStop);
    }
    // Not tied to the owner of the request: a stop from any client halts the motion.
    void CtrlPort_stop(const cltpctxt& client) {
        diagn(".CtrlPort_stop\n");
        fsm_event(evStop);
        client.respond(0);
    }

    // Checks a run, records it as the current request and raises evRun. The order of the checks
    // counts: a speed may first be turned into 0 at the end of travel, and everything after that
    // treats it as a stop.
    void CtrlPort_run(const cltpctxt& client, double speed) {
        const int direction = scale().internalDirection(speed);
        diagn(".CtrlPort_run speed=%f dir=%d aktpos=%f min=%f max=%f\n", speed, direction, actPos, min, max);
        // In velocity mode a run is refused while a goto moves the axis. A run during a run is
        // allowed and changes the speed.
        if (!canmotor::validRunSpeed(speed) || (guard_Moving() && !runReq && velocity))
            return client.respond(-1);
        // `direction` is compared with the travel limits, so it is the direction of travel and not
        // the sign the user gave. With actPos and max both 500, a run towards the upper end is
        // answered with 0 and nothing moves.
        if (speed != 0 && ((direction < 0 && actPos <= min) || (direction > 0 && actPos >= max))) {
            diagn(".... at trav end\n");
            if (guard_StandStill())
                return client.respond(0);
            // The axis is still moving at the end of its travel, so the request goes on as a stop.
            speed = 0;
        }
        // Also covers units without velocity mode, which the first check lets pass while a goto
        // moves.
        if (gotoActive)
            return client.respond(-1);
        nomSpeed = speed;
        // Without velocity mode a run is a goto to an end of travel, which ends with cbDone.
        request.take(client, !velocity && !guard_SpeedNull());
        runReq = true;
        relative = false;
        if (guard_SpeedNull())
            request.respond(0);
        fsm_event(evRun);
    }

    /// A goto to the travel position `target` that has passed its checks: done at once when it moves no step.
    bool alreadyThere(const cltpctxt& client, double target) {
        // The target is first rounded to whole steps and back, because actPos lies on that grid.
        // With feedMotor 10 and actPos 12.5, a target of 12.51 becomes 500 steps, which is 12.5
        // again, and counts as reached. Without this the unit would be told to move by nothing and
        // might never report a motion.
        if (!canmotor::sameValue(travel(steps(target)), actPos))
            return false;
        // The client gets its answer first and the completion after it, in the same order as for a
        // real goto.
        client.respond(0);
        CtrlPort.cbDone(client);
        return true;
    }
    // The caller must have set nomSpeed, nomPos and `relative` before, since the states entered
    // through evGoto work from them.
    void startGoto(const cltpctxt& client) {
        request.take(client, true); // another client's goto ends with cbFault
        runReq = false;
        gotoActive = true;
        fsm_event(evGoto);
    }
    // Accepted at standstill and also while another goto is moving. In that case stMovingGoto
    // halts the axis and stTestStop starts the new target. A moving run makes it fail.
    void CtrlPort_gotoabs(const cltpctxt& client, double position, double speed) {
        diagn(".CtrlPort_gotoabs pos=%f speed=%f\n", position, speed);
        const double target = scale().internal(position);
        // Both limits are valid targets. The comparison is made in travel units, after the
        // conversion from the user position.
        if (target > max || target < min || !canmotor::validGotoSpeed(speed) || (guard_Moving() && runReq))
            return client.respond(-1);
        if (alreadyThere(client, target))
            return;
        const double direction = position <= scale().user(actPos) ? -1 : 1;
        nomSpeed = direction * speed;
        nomPos = target;
        diagn(".CtrlPort_gotoabs pos=%f speed=%f dir=%f NomSpeed=%f NomPos=%f\n", position, speed, direction, nomSpeed,
              nomPos);
        relative = false;
        // Lets the target survive the halt of a goto that is still moving. From standstill it has
        // no effect, and enter_SetPos() clears it in both cases.
        newPos = true;
        startGoto(client);
    }
    // Needs standstill, because the distance is checked against actPos and a moving axis would
    // make that check meaningless.
    void CtrlPort_gotorel(const cltpctxt& client, double offset, double speed) {
        diagn(".CtrlPort_gotorel offset=%f speed=%f\n", offset, speed);
        // Offset cancels out for a distance, so only Factor is applied. With Factor 0.5, actPos 50
        // and an offset of 100 the target is 100.
        const double target = *Factor * offset + actPos;
        if (target > max || target < min || !canmotor::validGotoSpeed(speed) || guard_Moving())
            return client.respond(-1);
        if (alreadyThere(client, target))
            return;
        const double direction = offset > 0 ? 1 : -1;
        nomSpeed = direction * speed;
        // The unit gets the distance itself, 50 in the example above, and adds it to its position
        // because the start word has the relative bit.
        nomPos = *Factor * offset;
        diagn(".CtrlPort_gotorel offset=%f speed=%f dir=%f NomSpeed=%f NomPos=%f\n", offset, speed, direction, nomSpeed,
              nomPos);
        relative = true;
        startGoto(client);
    }

    // Turns each bus answer into an event. A failure during the bring-up or in operation leads to
    // stFailure, which is left on vorn::evRscChange.
    void CANopen_cbRespond(std::int16_t result) {
        diagn(".CANopen_cbRespond()   %d\n", result);
        // The repeat states decide on the status word that the unit's answer carries.
        if (result == 0 && (fsm_in(stRepeatRunSdo) || fsm_in(stRepeatFaultSdo)))
            statusWord = sdoStatus();
        fsm_event(result == 0 ? evRspOk : evRspFail);
    }

    // PDO 1 carries the digital inputs, PDO 2 the status word and position, and PDO 4 the active
    // mode. Other numbers are ignored.
    void CANopen_cbPdoReceive(const icanopen::Received& record) {
        const candata& d = record.Data;
        if (record.Pdo == 1) {
            digInp = d[0] | d[1] << 8 | d[2] << 16 | std::uint32_t(d[3]) << 24;
            // Either of the two lowest inputs sets the latch. No event is raised, so the effect
            // comes at the next stTestStop.
            if (digInp & 0x3)
                limitSwitch = true;
            return;
        }
        if (record.Pdo == 4) {
            actMode = d[0];
            fsm_event(evModeChange);
            return;
        }
        if (record.Pdo != 2)
            return;
        diagn(".CANopen_cbPdoReceive: %02x %02x %02x %02x %02x %02x %02x %02x\n", d[0], d[1], d[2], d[3], d[4], d[5],
              d[6], d[7]);
        // The old word is kept to detect the edge, and the new one is stored before cbMove(),
        // because getMove answers from it.
        const std::uint16_t previous = statusWord;
        statusWord = static_cast<std::uint16_t>(d[0] | d[1] << 8);
        // The exclusive-or leaves only changed bits: from 0x0500 to 0x0400 the result is 0x0100,
        // so clients hear that the axis started. A change of other bits alone is not reported.
        if ((previous ^ statusWord) & bit::StandStill)
            CtrlPort.cbMove();
        const double position =
            travel(static_cast<std::int32_t>(d[2] | d[3] << 8 | d[4] << 16 | std::uint32_t(d[5]) << 24));
        // An axis at rest keeps sending the same count, so clients are notified only when the
        // position differs.
        if (position != actPos) {
            actPos = position;
            CtrlPort.cbPosition();
        }
        diagn(".CANopen_cbPdoReceive()  State: %x   Pos: %f\n", statusWord, actPos);
        // Comes last, so guards and enter handlers see the status word and the position of the
        // same PDO.
        fsm_event(evStatus);
    }

    void CANopen_cbEmcReceive(const canbus::Emergency& emergency) {
        diagn(".CANopen_cbEmcReceive()  Error Code: %x   Register: %d\n", emergency.code, emergency.errorRegister);
        // Only these two error classes interrupt operation. The machine leaves stOperational,
        // which closes the ports, and enters it again at the calibration test.
        if (emergency.errorClass() == 0x32 || emergency.errorClass() == 0x42) {
            emcPending = true;
            fsm_event(evEmcError);
        } else if (emergency.code == 0 && emergency.errorRegister == 0) {
            // A code of 0 with an empty error register is the CANopen report that no error is
            // left. It only clears the flag; no state change follows.
            emcPending = false;
        }
    }

    // FeedConst is a factor of feedMotor, which is used as a divisor, and a Factor of 0 would turn
    // each relative goto into no travel at all.
    bool attr_check() override { return FeedConst.next() != 0 && Factor.next() != 0; }

    // Attributes that are written to the unit or enter the derived values call for a new bring-up.
    void attr_postupd() override {
        diagn(".__xmotgunda_attr_postupd\n");
        if (PosRng.changed() || Dir.changed() || MaxSpeed.changed() || SpdHomSrch.changed() || SpdHomPos.changed() ||
            Accel.changed() || QspRamp.changed() || GearNum.changed() || GearDenom.changed() || FeedConst.changed() ||
            HomOffs.changed() || DrvCurr.changed() || HldCurr.changed() || AccCurr.changed() || Velocity.changed())
            rsc_change();
        // These two exist only on this side of the bus. evShift leaves and re-enters stCalibrated,
        // so the axis is halted, CtrlPort closes and opens again, and clients see positions in the
        // new scale.
        if (Offset.changed() || Factor.changed())
            fsm_event(evShift);
    }

    // Runs on the way out of stMotorDisable, whether or not the unit acknowledged the disable
    // word.
    void close_rsc() {
        CANopen.abort();
        openOk = false;
    }

    // First step of the bring-up, since the configuration and each conversion depend on these
    // values. With FeedConst 10, a gear of 1:1 and the other defaults, feedMotor is 10, speedMaxHz
    // 250 / 10 * 400 = 10000, accelHz 25000 and accelT 0.4.
    void enter_CalcParam() {
        feedMotor = *GearNum * *FeedConst / *GearDenom;
        speedMaxHz = *MaxSpeed / feedMotor * stepsPerRevolution;
        accelHz = *Accel / feedMotor * stepsPerRevolution;
        accelT = *MaxSpeed / *Accel;
        min = 0;
        max = *PosRng;
        velocity = *Velocity;
        diagn(".enter_CalcParam()  m_FeedMotor = %f\n", feedMotor);
        diagn(".enter_CalcParam()  m_SpeedMaxHz = %f\n", speedMaxHz);
        diagn(".enter_CalcParam()  m_AccelHz = %f\n", accelHz);
        diagn(".enter_CalcParam()  m_AccelT = %f\n", accelT);
        diagn(".enter_CalcParam()  m_Min = %f\n", min);
        diagn(".enter_CalcParam()  m_Max = %f\n", max);
    }
    void enter_PdoAttach() { CANopen.attach({1, 2, 3, 4}); }
    // Separate from attaching and done after it: the table waits for the attach to be answered
    // first.
    void enter_RcvEnable() { CANopen.enableReception(); }
    // Used as a transition action ahead of both sequences, so the `++step` in the state entered
    // next begins with item 1.
    void action_ConfigInit() {
        step = 0;
        configReady = false;
    }

    /// The unit's configuration, in the order written.
    std::array<SdoItem, 19> configuration() const {
        const auto truncated = [](double value) {
            return static_cast<std::uint32_t>(static_cast<std::int64_t>(std::trunc(value)));
        };
        // Dir 1 without velocity mode gives 0x80, Dir -1 gives 0x82, and Dir 1 with velocity mode
        // gives 0.
        const std::uint32_t options = (*Dir <= 0 ? 0x02u : 0u) | (*Velocity ? 0u : 0x80u);
        const auto lowLimit = static_cast<std::uint32_t>(*Velocity ? 0 : -*HomOffs);
        const auto highLimit = static_cast<std::uint32_t>(steps(*PosRng) + (*Velocity ? 0 : *HomOffs));
        // Ramp for full speed, 400 ms for an accelT of 0.4. enter_SetPos() sends a ramp of its own
        // with each goto.
        const std::uint32_t ramp = limitedMs(accelT * 1000);
        return {{
            {0x2010, 0, 1, static_cast<std::uint32_t>(*DrvCurr)},
            {0x2011, 0, 1, static_cast<std::uint32_t>(*HldCurr)},
            {0x2012, 0, 1, static_cast<std::uint32_t>(*AccCurr)},
            {0x2030, 0, 1, options},
            {0x6007, 0, 2, 2},                                           // abort connection option
            {0x6042, 0, 2, 0},                                           // target velocity
            {0x6048, 1, 2, truncated(accelHz)},                          // velocity acceleration, delta speed
            {0x6048, 2, 2, 1},                                           // delta time
            {0x6049, 1, 2, truncated(accelHz)},                          // velocity deceleration, delta speed
            {0x6049, 2, 2, 1},                                           // delta time
            {0x607C, 0, 4, static_cast<std::uint32_t>(steps(*HomOffs))}, // home offset
            {0x607D, 1, 4, lowLimit},                                    // software position limits
            {0x607D, 2, 4, highLimit},                                   //
            {0x6083, 0, 2, ramp},                                        // profile acceleration, ms
            {0x6084, 0, 2, ramp},                                        // profile deceleration, ms
            {0x6085, 0, 2, limitedMs(speedMaxHz / (1000 * *QspRamp))},   // quick-stop deceleration
            {0x6098, 0, 1, 17},                                          // homing method
            {0x6099, 1, 2, truncated(*SpdHomSrch * speedMaxHz / 100)},   // homing speed, switch search
            {0x6099, 2, 2, truncated(*SpdHomPos * speedMaxHz / 100)},    // homing speed, zero search
        }};
    }
    // Writes one item per entry. The answer re-enters the state for the next item until
    // configReady is set with the last one, and then the row above the self-transition leads on to
    // the identity reads.
    void enter_ConfigUnit() {
        const auto items = configuration();
        ++step;
        configReady = step >= static_cast<std::int16_t>(items.size());
        const SdoItem& item = items[step - 1];
        // 18 and 19 are the places of the two homing speeds in configuration(). Adding or removing
        // an item before them means changing these numbers too.
        if (step >= 18)
            diagn(step == 18 ? ".enter_ConfigUnit(Homimg Speed Search)  sdodata %d    %f  %d\n"
                             : ".enter_ConfigUnit(Homimg Speed Position)  sdodata %d    %f  %d\n",
                  *item.value, speedMaxHz, step == 18 ? *SpdHomSrch : *SpdHomPos);
        CANopen.perform(item, nullptr);
    }

    // The order has to match `formats` in enter_PrintInfo(), which is indexed by the same step.
    static constexpr SdoItem identity[] = {
        {0x1009, 0, 4, {}}, {0x100A, 0, 4, {}}, {0x20FE, 1, 4, {}}, {0x20FE, 2, 4, {}}, {0x20FE, 3, 4, {}},
    };
    // Alternates with enter_PrintInfo(), so each answer is printed before sdoBuf is cleared for
    // the next read.
    void enter_UnitInfo() {
        ++step;
        configReady = step >= static_cast<std::int16_t>(std::size(identity));
        sdoBuf.clear();
        CANopen.perform(identity[step - 1], &sdoBuf);
    }
    void enter_PrintInfo() {
        static constexpr const char* formats[] = {
            ".enter_UnitInfo():  Hardware Version = %c%c%c%c\n", ".enter_UnitInfo():  Software Version = %c%c%c%c\n",
            ".enter_UnitInfo():  Serial Number 1 = 0x%x%x%x%x\n", ".enter_UnitInfo():  Serial Number 2 = 0x%x%x%x%x\n",
            ".enter_UnitInfo():  Date = %c%c%c%c\n"};
        std::array<std::uint8_t, 4> b{};
        // At most four bytes are taken, and a shorter answer leaves the rest at 0.
        std::copy_n(sdoBuf.begin(), std::min<std::size_t>(sdoBuf.size(), 4), b.begin());
        diagn(formats[step - 1], b[0], b[1], b[2], b[3]);
    }
    // Serves to enable the motor during the bring-up, to stop a motion, and to take back the start
    // bit before homing or a fault reset is tried again.
    void enter_Halt() { MotSetCtrlword(ctrl::Halt); }
    void enter_InitOk() { openOk = true; }
    void enter_MotorDisable() { MotSetCtrlword(ctrl::Disable); }
    // Each entry begins with the calibration test, so the state after an error follows from the
    // unit's own RefOk bit and not from what was known before.
    void enter_Operational() {
        halt();
        CalPort.open();
    }
    void leave_Operational() { CalPort.close(); }
    void enter_NotCalibrated() {
        setCalState(cal::NotCalibrated);
        run();
    }
    // Only sets the wanted mode. stTestCalMode then compares it with the reported one and skips
    // the mode write if they agree.
    void enter_CalEnable() {
        setCalState(cal::Running);
        desMode = Homing;
    }
    void enter_Mode() { MotChangeMode(); }
    void enter_ResetFault() { MotSetCtrlword(ctrl::ResetFault); }
    void enter_Start() { MotSetCtrlword(ctrl::Start); }
    void enter_runTimed() {
        run();
        timer.arm();
    }
    void leave_haltTimed() {
        halt();
        timer.disarm();
    }
    // States that call run() on entry are paired with a handler that calls halt() on leaving. Keep
    // the pair together when a state is added to the table.
    void enter_run() { run(); }
    void leave_halt() { halt(); }
    // Unlike gotos and runs, the homing start has no repeat limit: it is tried again after each
    // timeout until the unit moves or the client stops or leaves.
    void enter_RepeatCalSdo() { readStatusWord(".enter_RepeatCalSdo(): Statusword 0x%x\n"); }
    void enter_QStop() { MotSetCtrlword(ctrl::QuickStop); }
    // The latch is cleared because stStop and stTestStop follow at once, and a switch touched
    // during homing would otherwise send the axis straight back to stNotCalibrated. With actSpeed
    // at 0, the first run with a speed is sure to write it to the unit.
    void enter_Calibrated() {
        CtrlPort.open();
        setCalState(cal::Calibrated);
        limitSwitch = false;
        actSpeed = 0;
    }
    void leave_Calibrated() {
        // A goto that the closing port cuts short ends with cbFault; an owed answer is -1.
        request.drop();
        CtrlPort.close();
    }

    void action_Respond() { request.respond(0); }
    void action_Respond_Fault() { request.respond(-1); }
    void action_Goto_Ok() { request.done(); }
    void action_Goto_Fault() { request.fault(); }

    // End of each motion that has no follow-up target. From here runs are accepted again, since
    // gotoActive is cleared.
    void enter_Stopped() {
        newPos = false;
        gotoActive = false;
        // A goto that ends here without reaching its target (a stop, a fault) ends with cbFault.
        request.drop();
        run();
    }
    // Entered again after a repeated fault reset, so the mode follows from the request once more
    // and the repeat count starts at 0.
    void enter_Starting() {
        desMode = runReq ? VelocityMode : ProfilePosition;
        repeatCnt = 0;
    }
    void enter_RepeatFaultSdo() { readStatusWord(".enter_RepeatFaultSdo(): Statusword 0x%x\n"); }
    // Replaces a run by an absolute goto for units without velocity mode, and leaves real gotos
    // alone. With PosRng 500, a run towards the upper end gets target 500, one towards the lower
    // end gets 0, and speed 0 keeps the present position.
    void enter_NoVelocity() {
        if (!runReq)
            return;
        desMode = ProfilePosition;
        runReq = relative = false;
        nomPos = nomSpeed == 0 ? actPos : scale().internalDirection(nomSpeed) < 0 ? 0.0 : double(*PosRng);
    }
    // Handles a new run speed while the axis is on its way to an end of travel. newPos makes
    // stTestStop start the changed goto after the halt. It has to be set first, because
    // enter_NoVelocity() clears runReq.
    void enter_NoVeloSpeed() {
        if (runReq)
            newPos = true;
        enter_NoVelocity();
    }
    void enter_SetSpeed() {
        repeatCnt = 0;
        // Adding 0.5 before floor() rounds to the nearest step rate: speedMaxHz 10000 and nomSpeed
        // 0.25 give 2500. With a negative Factor it becomes -2500, which goes out in two's
        // complement as 0xF63C.
        auto v = static_cast<std::int16_t>(std::floor(speedMaxHz * nomSpeed + 0.5));
        if (*Factor < 0)
            v = static_cast<std::int16_t>(-v);
        diagn(".MotSetSpeed():  speed %d\n", v);
        CANopen.perform({0x6042, 0, 2, static_cast<std::uint16_t>(v)}, nullptr);
        // From now on guard_Speed() is false for the same speed, so a repeated request does not
        // write it again.
        actSpeed = nomSpeed;
    }
    // Has the halt bit cleared, which releases the halt left by stStop and lets the axis take up
    // the speed already written.
    void enter_RunStart() { MotSetCtrlword(ctrl::Run); }
    // Each way out answers the client with 0, a timeout included. A start that has to be repeated
    // therefore does not delay the answer, and the outcome of a goto follows later as cbDone or
    // cbFault.
    void leave_WaitStart() {
        timer.disarm();
        action_Respond();
    }
    void enter_timed() { timer.arm(); }
    void leave_timed() { timer.disarm(); }
    // The halt word takes back the start bit. The status word is read next, and only then is the
    // start sent again.
    void enter_RepeatStart() {
        ++repeatCnt;
        MotSetCtrlword(ctrl::Halt);
    }
    void enter_RepeatRunSdo() { readStatusWord(".enter_RepeatRunSdo(): Statusword 0x%x\n"); }
    // A repeated goto passes through stSetPos again, which would reset the count. The flag
    // prevents this once.
    void enter_RepeatGoto() {
        repeating = true;
        enter_RepeatStart();
    }
    void enter_RepeatGotoSdo() { readStatusWord(".enter_RepeatGotoSdo(): Statusword 0x%x\n"); }
    // Sends the motion set as 16-bit step rate, 16-bit ramp and 32-bit target, low bytes first.
    // Nothing moves yet: the start word follows from stGotoAbs or stGotoRel when this write has
    // been answered.
    void enter_SetPos() {
        newPos = false;
        // A repeated start keeps its count, so that a unit that never starts ends the goto.
        if (!std::exchange(repeating, false))
            repeatCnt = 0;
        const auto rate = static_cast<std::int32_t>(std::floor(speedMaxHz * nomSpeed + 0.5));
        // The sign is dropped, as the direction of a goto follows from its target.
        const auto rateBits = static_cast<std::uint16_t>(std::abs(rate));
        // The ramp shrinks with the speed, which keeps the acceleration constant: half speed at an
        // accelT of 0.4 gives 200 ms.
        const std::uint16_t ramp = limitedMs(std::abs(nomSpeed) * accelT * 1000);
        // Negative distances go out in two's complement: -2.5 at feedMotor 10 is -100 steps, sent
        // as 0xFFFFFF9C.
        const auto target = static_cast<std::uint32_t>(steps(nomPos));
        diagn(".MotSetPos()   speed: %f  accel: %f  pos: %f\n", nomSpeed, accelT, nomPos);
        CANopen.pdo_write(3, candata{static_cast<std::uint8_t>(rateBits), static_cast<std::uint8_t>(rateBits >> 8),
                                     static_cast<std::uint8_t>(ramp), static_cast<std::uint8_t>(ramp >> 8),
                                     static_cast<std::uint8_t>(target), static_cast<std::uint8_t>(target >> 8),
                                     static_cast<std::uint8_t>(target >> 16), static_cast<std::uint8_t>(target >> 24)});
    }
    void enter_GotoRel() { MotSetCtrlword(ctrl::StartRelative); }

    // The first table gives each state its parent, its initial child or leaf mark, and its enter
    // and leave handlers. Rows of a parent such as stCalibrated hold for all its children, so a
    // client that leaves is handled in one place.
    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = xmotgunda;
        using S = StateRow<T, States<State>>;
        using R = Transition<T, States<State>>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, States<State>>({.names = formA<States<State>>, .first = stInitRsc}), rowsOf<S>({
            {stInitRsc,           stRscCntOk,    initial(stCalcParam)},
            {stFailure,           stRscCntOk},
            {stReady,             stRscCntOk,    initial(stTestEmc)},
            {stCalcParam,         stInitRsc,     leaf,                   &T::enter_CalcParam},
            {stPdoAttach,         stInitRsc,     leaf,                   &T::enter_PdoAttach},
            {stRcvEnable,         stInitRsc,     leaf,                   &T::enter_RcvEnable},
            {stConfigUnit,        stInitRsc,     leaf,                   &T::enter_ConfigUnit},
            {stUnitInfo,          stInitRsc,     leaf,                   &T::enter_UnitInfo},
            {stPrintInfo,         stInitRsc,     leaf,                   &T::enter_PrintInfo},
            {stMotorEnable,       stInitRsc,     leaf,                   &T::enter_Halt},
            {stWaitMotorEnable,   stInitRsc},
            {stInitOk,            stInitRsc,     leaf,                   &T::enter_InitOk},
            {stMotorDisable,      stRscCntOk,    leaf,                   &T::enter_MotorDisable},
            {stTestEmc,           stReady},
            {stEmcError,          stReady},
            {stOperational,       stReady,       initial(stTestCalStat), &T::enter_Operational,   &T::leave_Operational},
            {stTestCalStat,       stOperational},
            {stNotCalibrated,     stOperational, leaf,                   &T::enter_NotCalibrated, &T::leave_halt},
            {stCalEnable,         stOperational, leaf,                   &T::enter_CalEnable},
            {stTestCalMode,       stOperational},
            {stCalMode,           stOperational, leaf,                   &T::enter_Mode},
            {stWaitCalMode,       stOperational, leaf,                   &T::enter_run,           &T::leave_halt},
            {stResetCalFault,     stOperational, leaf,                   &T::enter_ResetFault},
            {stWaitAnsCalFault,   stOperational, leaf,                   &T::enter_run,           &T::leave_halt},
            {stCalStart,          stOperational, leaf,                   &T::enter_Start},
            {stWaitCalRun,        stOperational, leaf,                   &T::enter_runTimed,      &T::leave_haltTimed},
            {stRepeatCal,         stOperational, leaf,                   &T::enter_Halt},
            {stRepeatCalSdo,      stOperational, leaf,                   &T::enter_RepeatCalSdo},
            {stWaitAnsCal,        stOperational, leaf,                   &T::enter_run,           &T::leave_halt},
            {stTestAnsCal,        stOperational},
            {stCalStop,           stOperational, leaf,                   &T::enter_Halt},
            {stWaitAnsCalStop,    stOperational},
            {stCalEnd,            stOperational},
            {stQStop,             stOperational, leaf,                   &T::enter_QStop},
            {stWaitQStop,         stOperational},
            {stCalibrated,        stOperational, initial(stStop),        &T::enter_Calibrated,    &T::leave_Calibrated},
            {stStop,              stCalibrated,  leaf,                   &T::enter_Halt},
            {stWaitStop,          stCalibrated},
            {stTestStop,          stCalibrated},
            {stStopped,           stCalibrated,  leaf,                   &T::enter_Stopped,       &T::leave_halt},
            {stStarting,          stCalibrated,  leaf,                   &T::enter_Starting},
            {stResetFault,        stCalibrated,  leaf,                   &T::enter_ResetFault},
            {stWaitAnsFault,      stCalibrated,  leaf,                   &T::enter_runTimed,      &T::leave_haltTimed},
            {stRepeatFault,       stCalibrated,  leaf,                   &T::enter_Halt},
            {stRepeatFaultSdo,    stCalibrated,  leaf,                   &T::enter_RepeatFaultSdo},
            {stTestVelo,          stCalibrated},
            {stNoVelocity,        stCalibrated,  leaf,                   &T::enter_NoVelocity},
            {stTestMode,          stCalibrated},
            {stMode,              stCalibrated,  leaf,                   &T::enter_Mode},
            {stWaitMode,          stCalibrated,  leaf,                   &T::enter_run,           &T::leave_halt},
            {stSwitchMove,        stCalibrated},
            {stSetSpeed,          stCalibrated,  leaf,                   &T::enter_SetSpeed},
            {stRunStart,          stCalibrated,  leaf,                   &T::enter_RunStart},
            {stWaitRun,           stCalibrated,  leaf,                   &T::enter_timed,         &T::leave_WaitStart},
            {stRepeatRun,         stCalibrated,  leaf,                   &T::enter_RepeatStart},
            {stRepeatRunSdo,      stCalibrated,  leaf,                   &T::enter_RepeatRunSdo},
            {stMovingRun,         stCalibrated,  leaf,                   &T::enter_run,           &T::leave_halt},
            {stSetPos,            stCalibrated,  leaf,                   &T::enter_SetPos},
            {stGotoAbs,           stCalibrated,  leaf,                   &T::enter_Start},
            {stGotoRel,           stCalibrated,  leaf,                   &T::enter_GotoRel},
            {stWaitTargetReached, stCalibrated,  leaf,                   &T::enter_timed,         &T::leave_timed},
            {stWaitGoto,          stCalibrated,  leaf,                   &T::enter_timed,         &T::leave_WaitStart},
            {stTestGoto,          stCalibrated},
            {stMovingGoto,        stCalibrated,  leaf,                   &T::enter_run,           &T::leave_halt},
            {stNoVeloSpeed,       stCalibrated,  leaf,                   &T::enter_NoVeloSpeed},
            {stRepeatChkGoto,     stCalibrated},
            {stRepeatGoto,        stCalibrated,  leaf,                   &T::enter_RepeatGoto},
            {stRepeatGotoSdo,     stCalibrated,  leaf,                   &T::enter_RepeatGotoSdo},
        }));
        // For one state and event the guarded rows stand before the unguarded one, and their order
        // counts. stWaitGoto tests OpError first, then TargetReached, and only then standstill,
        // because a short move can be over before the first status arrives. stWaitTargetReached
        // holds a goto back until the old TargetReached bit has gone, or the previous arrival
        // would be taken for the new one. Rows on evTrans need no outside event.
        static constexpr auto transitions = join(resourceRows<T, States<State>>(formA<States<State>>), rowsOf<R>({
            {stInitRsc,           evRspFail,         stFailure},
            {stFailure,           vorn::evRscChange, stInitRsc},
            {stCalcParam,         evTrans,           stPdoAttach},
            {stPdoAttach,         evRspOk,           stRcvEnable},
            {stRcvEnable,         evRspOk,           stConfigUnit,        then(&T::action_ConfigInit)},
            {stConfigUnit,        evRspOk,           stUnitInfo,          when(&T::guard_ConfigReady), then(&T::action_ConfigInit)},
            {stConfigUnit,        evRspOk,           stConfigUnit},
            {stUnitInfo,          evRspOk,           stPrintInfo},
            {stPrintInfo,         evTrans,           stMotorEnable,       when(&T::guard_ConfigReady)},
            {stPrintInfo,         evTrans,           stUnitInfo},
            {stMotorEnable,       evRspOk,           stInitOk,            when(&T::guard_MotorEnable)},
            {stMotorEnable,       evRspOk,           stWaitMotorEnable},
            {stWaitMotorEnable,   evStatus,          stInitOk,            when(&T::guard_MotorEnable)},
            {stInitOk,            evTrans,           stReady,             when(&T::open_check), leaving(stInitRsc)},
            {stInitOk,            evTrans,           stFailure,           leaving(stInitRsc)},
            {stReady,             vorn::evRscChange, stMotorDisable},
            {stReady,             evRspFail,         stFailure},
            {stMotorDisable,      evRspOk,           stInitRsc,           then(&T::close_rsc)},
            {stMotorDisable,      evRspFail,         stFailure,           then(&T::close_rsc)},
            {stTestEmc,           evTrans,           stEmcError,          when(&T::guard_EmcPending)},
            {stTestEmc,           evTrans,           stOperational},
            {stEmcError,          evTrans,           stOperational},
            {stOperational,       evEmcError,        stEmcError},
            {stTestCalStat,       evTrans,           stCalibrated,        when(&T::guard_RefOk)},
            {stTestCalStat,       evTrans,           stNotCalibrated},
            {stNotCalibrated,     evCalStart,        stCalEnable},
            {stCalEnable,         evTrans,           stResetCalFault,     when(&T::guard_Moving)},
            {stCalEnable,         evTrans,           stResetCalFault,     when(&T::guard_Fault)},
            {stCalEnable,         evTrans,           stTestCalMode},
            {stTestCalMode,       evTrans,           stCalMode,           when(&T::guard_ChangeMode)},
            {stTestCalMode,       evTrans,           stCalStart},
            {stCalMode,           evRspOk,           stWaitCalMode},
            {stWaitCalMode,       evModeChange,      stCalStart},
            {stWaitCalMode,       evStop,            stNotCalibrated},
            {stWaitCalMode,       evAbort,           stNotCalibrated},
            {stResetCalFault,     evRspOk,           stWaitAnsCalFault},
            {stWaitAnsCalFault,   evStatus,          internal,            when(&T::guard_Moving)},
            {stWaitAnsCalFault,   evStatus,          internal,            when(&T::guard_Fault)},
            {stWaitAnsCalFault,   evStatus,          stTestCalMode},
            {stWaitAnsCalFault,   evStop,            stNotCalibrated},
            {stWaitAnsCalFault,   evAbort,           stNotCalibrated},
            {stCalStart,          evRspOk,           stWaitCalRun},
            {stWaitCalRun,        evStatus,          stWaitAnsCal,        when(&T::guard_Moving)},
            {stWaitCalRun,        evStop,            stCalStop},
            {stWaitCalRun,        evAbort,           stQStop},
            {stWaitCalRun,        evTimeout,         stRepeatCal},
            {stRepeatCal,         evRspOk,           stRepeatCalSdo},
            {stRepeatCalSdo,      evRspOk,           stCalStart},
            {stWaitAnsCal,        evStatus,          stTestAnsCal,        when(&T::guard_OpError)},
            {stWaitAnsCal,        evStatus,          stTestAnsCal,        when(&T::guard_RefOk)},
            {stWaitAnsCal,        evStatus,          internal},
            {stWaitAnsCal,        evStop,            stCalStop},
            {stWaitAnsCal,        evAbort,           stQStop},
            {stTestAnsCal,        evTrans,           stWaitAnsCalStop,    when(&T::guard_Moving)},
            {stTestAnsCal,        evTrans,           stCalEnd},
            {stCalStop,           evRspOk,           stWaitAnsCalStop},
            {stWaitAnsCalStop,    evStatus,          internal,            when(&T::guard_Moving)},
            {stWaitAnsCalStop,    evStatus,          stCalEnd},
            {stCalEnd,            evTrans,           stCalibrated,        when(&T::guard_RefOk)},
            {stCalEnd,            evTrans,           stNotCalibrated},
            {stQStop,             evRspOk,           stWaitQStop},
            {stWaitQStop,         evStatus,          stTestCalStat,       when(&T::guard_StandStill)},
            {stCalibrated,        evCalLost,         stNotCalibrated},
            {stCalibrated,        evCalStart,        stCalEnable},
            {stCalibrated,        evAbort,           stQStop},
            {stCalibrated,        evShift,           stCalibrated},
            {stStop,              evRspOk,           stWaitStop,          when(&T::guard_Moving)},
            {stStop,              evRspOk,           stTestStop},
            {stWaitStop,          evStatus,          internal,            when(&T::guard_Moving)},
            {stWaitStop,          evStatus,          stTestStop},
            {stTestStop,          evTrans,           stNotCalibrated,     when(&T::guard_LimitSwitch), leaving(stCalibrated)},
            {stTestStop,          evTrans,           stStopped,           when(&T::guard_Fault), then(&T::action_Respond_Fault)},
            {stTestStop,          evTrans,           stSetPos,            when(&T::guard_NewPos)},
            {stTestStop,          evTrans,           stStopped},
            {stStopped,           evRun,             stStopped,           when(&T::guard_SpeedNull), then(&T::action_Respond)},
            {stStopped,           evRun,             stStarting},
            {stStopped,           evGoto,            stStarting},
            {stStarting,          evTrans,           stResetFault,        when(&T::guard_Fault)},
            {stStarting,          evTrans,           stTestVelo},
            {stResetFault,        evRspOk,           stWaitAnsFault},
            {stWaitAnsFault,      evStatus,          internal,            when(&T::guard_Fault)},
            {stWaitAnsFault,      evStatus,          stTestVelo},
            {stWaitAnsFault,      evStop,            stStop,              then(&T::action_Respond)},
            {stWaitAnsFault,      evTimeout,         stRepeatFault},
            {stRepeatFault,       evRspOk,           stRepeatFaultSdo},
            {stRepeatFaultSdo,    evRspOk,           stStarting},
            {stTestVelo,          evTrans,           stTestMode,          when(&T::guard_Velocity)},
            {stTestVelo,          evTrans,           stNoVelocity},
            {stNoVelocity,        evTrans,           stTestMode},
            {stTestMode,          evTrans,           stMode,              when(&T::guard_ChangeMode)},
            {stTestMode,          evTrans,           stSwitchMove},
            {stMode,              evRspOk,           stWaitMode},
            {stWaitMode,          evModeChange,      stSwitchMove},
            {stWaitMode,          evStop,            stStop,              then(&T::action_Respond)},
            {stSwitchMove,        evTrans,           stSetPos,            when(&T::guard_PosMode)},
            {stSwitchMove,        evTrans,           stSetSpeed,          when(&T::guard_Speed)},
            {stSwitchMove,        evTrans,           stRunStart},
            {stSetSpeed,          evRspOk,           stRunStart,          when(&T::guard_StandStill)},
            {stSetSpeed,          evRspOk,           stMovingRun,         then(&T::action_Respond)},
            {stRunStart,          evRspOk,           stWaitRun},
            {stWaitRun,           evStatus,          stStop,              when(&T::guard_OpError)},
            {stWaitRun,           evStatus,          stMovingRun,         when(&T::guard_Moving)},
            {stWaitRun,           evTimeout,         stStop,              when(&T::guard_RepeatCnt)},
            {stWaitRun,           evTimeout,         stRepeatRun},
            {stRepeatRun,         evRspOk,           stRepeatRunSdo},
            {stRepeatRunSdo,      evRspOk,           stResetFault,        when(&T::guard_Fault)},
            {stRepeatRunSdo,      evRspOk,           stRunStart},
            {stMovingRun,         evStatus,          stStop,              when(&T::guard_OpError)},
            {stMovingRun,         evRun,             stStop,              when(&T::guard_SpeedNull), then(&T::action_Respond)},
            {stMovingRun,         evRun,             stSetSpeed,          when(&T::guard_Speed)},
            {stMovingRun,         evRun,             internal,            then(&T::action_Respond)},
            {stMovingRun,         evStop,            stStop},
            {stSetPos,            evRspOk,           stGotoRel,           when(&T::guard_Relative)},
            {stSetPos,            evRspOk,           stGotoAbs},
            {stGotoAbs,           evRspOk,           stWaitTargetReached, when(&T::guard_TargetReached)},
            {stGotoAbs,           evRspOk,           stWaitGoto,          when(&T::guard_StandStill)},
            {stGotoAbs,           evRspOk,           stTestGoto,          then(&T::action_Respond)},
            {stGotoRel,           evRspOk,           stWaitTargetReached, when(&T::guard_TargetReached)},
            {stGotoRel,           evRspOk,           stWaitGoto,          when(&T::guard_StandStill)},
            {stGotoRel,           evRspOk,           stTestGoto,          then(&T::action_Respond)},
            {stWaitTargetReached, evStatus,          internal,            when(&T::guard_TargetReached)},
            {stWaitTargetReached, evStatus,          stWaitGoto,          when(&T::guard_StandStill)},
            {stWaitTargetReached, evStatus,          stTestGoto,          then(&T::action_Respond)},
            {stWaitTargetReached, evTimeout,         stRepeatChkGoto},
            {stWaitGoto,          evStatus,          stStop,              when(&T::guard_OpError), then(&T::action_Goto_Fault)},
            {stWaitGoto,          evStatus,          stStop,              when(&T::guard_TargetReached), then(&T::action_Goto_Ok)},
            {stWaitGoto,          evStatus,          internal,            when(&T::guard_StandStill)},
            {stWaitGoto,          evStatus,          stStop,              when(&T::guard_NoOpAck), then(&T::action_Goto_Fault)},
            {stWaitGoto,          evStatus,          stMovingGoto},
            {stWaitGoto,          evTimeout,         stRepeatChkGoto},
            {stTestGoto,          evTrans,           stStop,              when(&T::guard_OpError), then(&T::action_Goto_Fault)},
            {stTestGoto,          evTrans,           stStop,              when(&T::guard_TargetReached), then(&T::action_Goto_Ok)},
            {stTestGoto,          evTrans,           stStop,              when(&T::guard_NoOpAck), then(&T::action_Goto_Fault)},
            {stTestGoto,          evTrans,           stMovingGoto},
            {stMovingGoto,        evStatus,          stStop,              when(&T::guard_OpError), then(&T::action_Goto_Fault)},
            {stMovingGoto,        evStatus,          stStop,              when(&T::guard_TargetReached), then(&T::action_Goto_Ok)},
            {stMovingGoto,        evGoto,            stStop},
            {stMovingGoto,        evRun,             internal,            when(&T::guard_Velocity)},
            {stMovingGoto,        evRun,             stStop,              when(&T::guard_SpeedNull), then(&T::action_Respond)},
            {stMovingGoto,        evRun,             stNoVeloSpeed,       when(&T::guard_Speed), then(&T::action_Respond)},
            {stMovingGoto,        evStop,            stStop},
            {stNoVeloSpeed,       evTrans,           stStop},
            {stRepeatChkGoto,     evTrans,           stStop,              when(&T::guard_RepeatCnt), then(&T::action_Goto_Fault)},
            {stRepeatChkGoto,     evTrans,           stRepeatGoto},
            {stRepeatGoto,        evRspOk,           stRepeatGotoSdo},
            {stRepeatGotoSdo,     evRspOk,           stSetPos},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

// Makes the class known to the framework by name, as the class itself is hidden in the unnamed
// namespace.
const vorn::ApplClass class_xmotgunda = vorn::applclass<xmotgunda>("xmotgunda");

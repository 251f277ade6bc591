/*
 * Couples two motor clients behind one motor server by means of a state machine. A request is
 * stored in `nomPos`, `nomSpeed`, `relative` and `isRun` and raises an event; the entered state
 * then commands the motors. Their callbacks set flags first and raise events afterwards, so that
 * the guards in the transition table see the current flags. The client is answered once the motors
 * concerned have answered. Each goto or run ends in stStop, which clears the flags for the next
 * one, and a run may pass through a correction move of the slave on its way there.
 */
#include "platform/vorn/interfaces/imotor.hpp"
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/candrv_plugin/motors/motor_request.hpp"
#include "plugins/common/canopen/prelude.hpp"

#include <algorithm>

namespace {

using vorn::cltpctxt;

/// A virtual motor that moves a master and a slave motor together. Its position, range and speeds are the
/// master's; every goto goes to the master and, held within the slave's range, to the slave; a run goes to the
/// master, and to the slave while the master lies within the slave's range. After a run, and on entering operation,
/// the slave is brought to the master's position when they differ by more than `Hysteresis`. The motors must send
/// `cbDone` after every goto and `cbMove` on every change of their motion.
class xmotgear : public vorn::applobjct {
    // Except for stAbort, these states lie within stGearing, whose rows catch a failed answer of
    // either motor. stAbort lies outside it, so the way back enters stGearing anew and begins with
    // stDifference, which aligns the slave again.
    enum State {
        stGearing,
        stAbort,
        stDifference,
        stRunPosS,
        stWaitRunPosS,
        stStop,
        stGotoMS,
        stGoto,
        stGotoStopM,
        stGotoStopS,
        stGotoStopRsp,
        stWaitGotoStop,
        stRunMS,
        stRunMoving,
        stRun,
        stRunStopM,
        stRunStopS,
        stWaitRunStop,
        stRunS
    };
    enum Event {
        evRspOkM,
        evRspFailM,
        evRspOkS,
        evRspFailS,
        evRspS,
        evMMotFault,
        evSMotReady,
        evSMotFault,
        evReady,
        evStopped,
        evRun,
        evRunSlave,
        evGoto,
        evStop,
        evAbort
    };

    Port<imotor::Server> CtrlPort{this,
                                  "CtrlPort",
                                  {.detach = on(&xmotgear::CtrlPort_detach),
                                   .abort = on(&xmotgear::CtrlPort_abort),
                                   .getConstraints = [] { return imotor::Constraints::Limited; },
                                   .getPosRange = [this] { return MasterMot.getPosRange().value_or(vorn::Dpair{}); },
                                   .getSpeedMax = [this] { return MasterMot.getSpeedMax().value_or(0.0); },
                                   .getMove = [this] { return moving; },
                                   .getPosition = [this] { return MasterMot.getPosition().value_or(0.0); },
                                   .getSpeed = [this] { return MasterMot.getSpeed().value_or(0.0); },
                                   .run = on(&xmotgear::CtrlPort_run),
                                   .gotoabs = on(&xmotgear::CtrlPort_gotoabs),
                                   .gotorel = on(&xmotgear::CtrlPort_gotorel),
                                   .stop = on(&xmotgear::CtrlPort_stop)}};
    Port<imotor::Client> MasterMot{this,
                                   "MasterMot",
                                   required,
                                   {.cbRespond = on(&xmotgear::MasterMot_cbRespond),
                                    .cbMove = on(&xmotgear::MasterMot_cbMove),
                                    .cbPosition = on(&xmotgear::MasterMot_cbPosition),
                                    .cbDone = on(&xmotgear::MasterMot_cbDone),
                                    .cbFault = on(&xmotgear::MasterMot_cbFault)}};
    Port<imotor::Client> SlaveMot{this,
                                  "SlaveMot",
                                  required,
                                  {.cbRespond = on(&xmotgear::SlaveMot_cbRespond),
                                   .cbMove = on(&xmotgear::SlaveMot_cbMove),
                                   .cbDone = on(&xmotgear::SlaveMot_cbDone),
                                   .cbFault = on(&xmotgear::SlaveMot_cbFault)}};
    // Position units of the motors; -1: no correction after a run.
    Attr<int16_t> Hysteresis{this, "Hysteresis", {.init = 0, .min = -1, .max = 20000}, restarts};
    // Used for correction moves only; gotos and runs give both motors the requested speed.
    Attr<double> FollowSpeed{this, "FollowSpeed", {.init = 1.0, .min = 0.0, .max = 1.0}, restarts};

    canmotor::MotorRequest request{CtrlPort};
    double nomSpeed = 0;
    // The target position, or the offset when `relative` is set.
    double nomPos = 0;
    bool relative = false;
    // The kind of the last accepted request. While `moving` holds, only a request of the same kind
    // may replace it.
    bool isRun = false;
    // Answers received since `leave_run()` last reset them; `guard_NoRespond` waits until both are
    // set.
    bool masterResp = false, slaveResp = false;
    bool masterFail = false, slaveFail = false;
    bool masterDone = false, slaveDone = false;
    bool masterFault = false, slaveFault = false;
    bool masterMoving = false, slaveMoving = false;
    // The motion as clients see it: either motor moves, correction moves left out.
    bool moving = false;
    bool slavePositioning = false; ///< a correction move of the slave, not reported as motion
    bool slaveAlong = false;       ///< the slave runs with the master
    // True only within stRun, the one state in which a position report may start the slave.
    bool inRun = false;
    // Target of the next correction, set by `enter_Difference` or `guard_Hysteresis` and read by
    // `enter_RunPosS`.
    double slavePos = 0;

    /// The slave's range, smaller end first.
    std::pair<double, double> slaveRange() const {
        // Sorting the ends also meets the precondition of `std::clamp`, which needs lo <= hi.
        const vorn::Dpair range = SlaveMot.getPosRange().value_or(vorn::Dpair{});
        return {std::min(range.first, range.second), std::max(range.first, range.second)};
    }
    bool inSlaveRange(double position) const {
        const auto [lo, hi] = slaveRange();
        return position >= lo && position <= hi;
    }

    void abortMotors() {
        MasterMot.abort();
        SlaveMot.abort();
    }

    // Acts only for the client whose request is held. The request is cleared before the motors are
    // aborted, and evAbort then takes stGoto or stRun to stStop without done or fault.
    void leaving(const cltpctxt& client) {
        if (!request.is(client))
            return;
        request.clear();
        abortMotors();
        fsm_event(evAbort);
    }
    void CtrlPort_detach(const cltpctxt& client) {
        diagn(".CtrlPort_detach\n");
        leaving(client);
    }
    void CtrlPort_abort(const cltpctxt& client) {
        diagn(".CtrlPort_abort\n");
        leaving(client);
    }

    void CtrlPort_run(const cltpctxt& client, double speed) {
        diagn(".CtrlPort_run speed=%f \n", speed);
        // A goto in motion blocks a run, whereas a run in motion takes the new speed: evRun leads
        // from stRun back to stRunMS. Speed limits are not tested here; a motor that refuses the
        // speed leads to the answer -1.
        if (moving && !isRun)
            return client.respond(-1);
        request.take(client, false);
        nomSpeed = speed;
        isRun = true;
        fsm_event(evRun);
    }

    // Shared by both gotos; `target` is a position or, with `byOffset`, a distance. The fields
    // must be set before evGoto, because `enter_GotoMS` reads them. A goto in motion may be
    // replaced, a run in motion may not.
    void go(const cltpctxt& client, double target, double speed, bool byOffset) {
        if (moving && isRun)
            return client.respond(-1);
        request.take(client, true);
        nomPos = target;
        nomSpeed = speed;
        relative = byOffset;
        isRun = false;
        fsm_event(evGoto);
    }
    void CtrlPort_gotoabs(const cltpctxt& client, double position, double speed) {
        diagn(".CtrlPort_gotoabs pos=%f speed=%f\n", position, speed);
        go(client, position, speed, false);
    }
    void CtrlPort_gotorel(const cltpctxt& client, double offset, double speed) {
        diagn(".CtrlPort_gotorel offset=%f speed=%f\n", offset, speed);
        go(client, offset, speed, true);
    }

    void CtrlPort_stop(const cltpctxt& client) {
        diagn(".CtrlPort_stop\n");
        if (!request.admitStop(client))
            return;
        // The stop becomes the held request, so its answer comes from `action_Respond` after the
        // master and then the slave have answered their own stops.
        request.take(client, false);
        fsm_event(evStop);
    }

    void MasterMot_cbRespond(std::int16_t status) {
        masterResp = true;
        masterFail = status != 0;
        fsm_event(masterFail ? evRspFailM : evRspOkM);
    }
    void SlaveMot_cbRespond(std::int16_t status) {
        slaveResp = true;
        slaveFail = status != 0;
        fsm_event(slaveFail ? evRspFailS : evRspOkS);
        // Follows either result, after the specific event. On a failure, evRspFailS has its own
        // rows, so evRspS serves the states that wait for the slave's answer as such.
        fsm_event(evRspS);
    }
    void MasterMot_cbFault() {
        masterFault = true;
        fsm_event(evMMotFault);
    }
    void SlaveMot_cbFault() {
        slaveFault = true;
        fsm_event(evSMotFault);
    }
    // A goto is complete when the master is done and the slave is either done too or no motion is
    // reported any more. `Mot_Moving` makes up for the case in which the master's done comes first
    // and the motors come to rest later.
    void readyTest() {
        diagn(".Mot_Ready()\n");
        if (masterDone && (slaveDone || !moving))
            fsm_event(evReady);
    }
    void MasterMot_cbDone() {
        masterDone = true;
        readyTest();
    }
    void SlaveMot_cbDone() {
        slaveDone = true;
        // evReady ends a goto, while evSMotReady ends a correction in stWaitRunPosS, where the
        // master has nothing to report.
        readyTest();
        fsm_event(evSMotReady);
    }
    void MasterMot_cbMove(bool now) {
        masterMoving = now;
        diagn(".MasterMot_cbMove()  %s\n", now ? "Moving" : "Stillstand");
        Mot_Moving();
    }
    void SlaveMot_cbMove(bool now) {
        slaveMoving = now;
        diagn(".SlaveMot_cbMove()  %s\n", now ? "Moving" : "Stillstand");
        Mot_Moving();
    }

    // Merges the motion of both motors into one: `moving` rises with the first motor that starts
    // and falls when both stand. `cbMove` goes out only on these two changes, so a slave that
    // stops after the master causes no extra report.
    void Mot_Moving() {
        if (!masterMoving && !slaveMoving) {
            // Nothing was reported as motion, for instance after a correction move, so there is no
            // stop to report either.
            if (!moving)
                return;
            moving = false;
            CtrlPort.cbMove();
            fsm_event(evStopped);
            // `cbDone` may arrive before the motors stand, when `readyTest` could not yet raise
            // evReady; this catches up on it.
            if (masterDone)
                fsm_event(evReady);
            return;
        }
        // While the slave is being corrected, its motion stays hidden: `moving` remains false and
        // clients get no `cbMove`.
        if (!moving && !slavePositioning) {
            moving = true;
            CtrlPort.cbMove();
        }
        // The master has come to rest but the slave still moves. In stRun, evRun with speed 0
        // leads through stRunMS, which commands the slave to speed 0 as well if the master lies
        // within the slave's range.
        if (moving && !masterMoving && slaveMoving && request.pending()) {
            diagn(".Mot_Moving(): evRun\n");
            nomSpeed = 0;
            fsm_event(evRun);
        }
    }

    void MasterMot_cbPosition(double position) {
        diagn(".MasterMot_cbPosition(): ActPos=%f\n", position);
        CtrlPort.cbPosition();
        // Lets the slave join a run under way. With a slave range of 0 to 100 and a master coming
        // from -20, the first report at 0 or above, up to 100, starts the slave.
        if (inRun && !slaveAlong && inSlaveRange(position)) {
            diagn(".MasterMot_cbPosition()  evRunSlave\n");
            // Set before the event, so that further position reports do not raise evRunSlave
            // again.
            slaveAlong = true;
            fsm_event(evRunSlave);
        }
    }

    bool guard_Moving() const { return moving; }
    bool guard_MMotFault() const { return masterFault; }
    bool guard_NoRespond() const { return !masterResp || !slaveResp; }
    bool guard_NotRunS() const { return !slaveAlong; }
    // More than a test: when it returns true it has also set `slavePos`, which stRunPosS then
    // uses. With a hysteresis of 5 and the master at 100, a slave at 95 stays where it is and one
    // at 94 is moved to 100. With 0 any difference is corrected. An unknown position of either
    // motor means no correction.
    bool guard_Hysteresis() {
        diagn(".guard_Hysteresis()\n");
        const auto slave = SlaveMot.getPosition();
        const auto master = MasterMot.getPosition();
        if (*Hysteresis == -1 || !slave || !master)
            return false;
        if (*slave >= *master - *Hysteresis && *slave <= *master + *Hysteresis)
            return false;
        slavePos = *master;
        diagn(".guard_Hysteresis(): new Slave Pos: %f\n", slavePos);
        return true;
    }

    void action_Respond() {
        // One refusal is enough for -1. Without an owed answer nothing is sent, so the rows may
        // name this action even where the client has already been answered, as after stRunS.
        if (request.owed())
            request.respond(masterFail || slaveFail ? -1 : 0);
    }
    void action_Goto_Ok() { request.done(); }
    void action_Goto_Fault() { request.fault(); }
    // Decides anew for every run command whether the slave takes part; `enter_RunMS` and
    // `guard_NotRunS` rely on the result.
    void action_CheckRun() {
        slaveAlong = inSlaveRange(MasterMot.getPosition().value_or(0.0));
        diagn(".action_CheckRun()  %d\n", slaveAlong);
    }

    // Discards what the flags say of an earlier connection. A leftover `moving`, for example,
    // would suppress the next `cbMove` and could refuse a request.
    void enter_InitRsc() {
        masterDone = masterFault = masterMoving = slaveDone = slaveFault = slaveMoving = false;
        moving = relative = slavePositioning = isRun = inRun = false;
    }
    void close_rsc() { abortMotors(); }
    void enter_stOperational() { svrp_open(); }
    void leave_stOperational() {
        // The request is dropped while the port is still open, before the clients lose it.
        request.drop();
        svrp_close();
    }
    void trace_state() { diagn(".%s()\n", stateName()); }
    void enter_Abort() {
        request.clear();
        abortMotors();
    }
    // The hysteresis plays no part here: stDifference always goes on to stRunPosS, so on entering
    // stGearing the slave gets a goto even if it already stands at the master's position.
    void enter_Difference() {
        slavePos = MasterMot.getPosition().value_or(0.0);
        diagn(".enter_Difference(): %f\n", slavePos);
    }
    void enter_RunPosS() {
        // Must be set before the goto, so that the motion it causes is not reported to clients.
        slavePositioning = true;
        const auto [lo, hi] = slaveRange();
        // The master may stand outside the slave's range: at 100 with a slave range of 0 to 80,
        // the slave is sent to 80.
        slavePos = std::clamp(slavePos, lo, hi);
        SlaveMot.gotoabs(slavePos, *FollowSpeed);
    }
    void enter_Stop() {
        // Old done and fault flags would otherwise end or fail the next goto at once, and a set
        // `slavePositioning` would hide its motion.
        slavePositioning = masterDone = masterFault = slaveDone = slaveFault = false;
        request.clear();
        run();
    }
    // Resets the answers on leaving stStop, stGoto and stRun, so that stGotoMS and stRunMS,
    // entered from there, wait for new ones.
    void leave_run() {
        halt();
        masterResp = slaveResp = false;
    }
    // Commands both motors in one step; stGotoMS then waits for both answers. For an absolute goto
    // to 100 and a slave range of 0 to 80, the master goes to 100 and the slave to 80.
    void enter_GotoMS() {
        const auto [lo, hi] = slaveRange();
        if (!relative) {
            MasterMot.gotoabs(nomPos, nomSpeed);
            SlaveMot.gotoabs(std::clamp(nomPos, lo, hi), nomSpeed);
            return;
        }
        const double slave = SlaveMot.getPosition().value_or(0.0);
        MasterMot.gotorel(nomPos, nomSpeed);
        // The slave gets the offset itself only if it stays in range: from 70 with a range of 0 to
        // 80, an offset of 5 is passed on, while 20 would reach 90 and becomes an absolute goto to
        // 80.
        if (slave + nomPos >= lo && slave + nomPos <= hi)
            SlaveMot.gotorel(nomPos, nomSpeed);
        else
            SlaveMot.gotoabs(slave + nomPos < lo ? lo : hi, nomSpeed);
    }
    void enter_run() { run(); }
    void stopMaster() { MasterMot.stop(); }
    void stopSlave() { SlaveMot.stop(); }
    void enter_RunMS() {
        MasterMot.run(nomSpeed);
        // `action_CheckRun` has set this on the way into the state. A slave left out here can
        // still join through evRunSlave.
        if (slaveAlong)
            SlaveMot.run(nomSpeed);
    }
    void enter_Run() {
        inRun = true;
        run();
    }
    void leave_Run() {
        leave_run();
        inRun = false;
    }
    // Starts only the slave, at the speed the master is already running with; its answer leads
    // back through stRunMoving to stRun.
    void enter_RunS() { SlaveMot.run(nomSpeed); }

    // Joins the shared resource states and rows with those of the gearing. Both motors are
    // required, and a resource change in stReady leads back to stInitRsc, with `close_rsc`
    // aborting the motors on the way out.
    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = xmotgear;
        using S = StateRow<T, States<State>>;
        using R = Transition<T, States<State>>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, States<State>>({.names = formA<States<State>>, .first = stInitRsc}), rowsOf<S>({
            {stInitRsc,      stRscCntOk,    leaf,                   &T::enter_InitRsc},
            {stFailure,      stRscCntOk},
            {stReady,        stRscCntOk,    initial(stOperational), none,                    &T::close_rsc},
            {stOperational,  stReady,       initial(stGearing),     &T::enter_stOperational, &T::leave_stOperational},
            {stGearing,      stOperational, initial(stDifference),  &T::trace_state,         &T::trace_state},
            {stAbort,        stOperational, leaf,                   &T::enter_Abort},
            {stDifference,   stGearing,     leaf,                   &T::enter_Difference},
            {stRunPosS,      stGearing,     leaf,                   &T::enter_RunPosS},
            {stWaitRunPosS,  stGearing,     leaf,                   &T::trace_state},
            {stStop,         stGearing,     leaf,                   &T::enter_Stop,          &T::leave_run},
            {stGotoMS,       stGearing,     leaf,                   &T::enter_GotoMS},
            {stGoto,         stGearing,     leaf,                   &T::enter_run,           &T::leave_run},
            {stGotoStopM,    stGearing,     leaf,                   &T::stopMaster},
            {stGotoStopS,    stGearing,     leaf,                   &T::stopSlave},
            {stGotoStopRsp,  stGearing},
            {stWaitGotoStop, stGearing,     leaf,                   &T::trace_state},
            {stRunMS,        stGearing,     leaf,                   &T::enter_RunMS},
            {stRunMoving,    stGearing},
            {stRun,          stGearing,     leaf,                   &T::enter_Run,           &T::leave_Run},
            {stRunStopM,     stGearing,     leaf,                   &T::stopMaster},
            {stRunStopS,     stGearing,     leaf,                   &T::stopSlave},
            {stWaitRunStop,  stGearing,     leaf,                   &T::trace_state},
            {stRunS,         stGearing,     leaf,                   &T::enter_RunS},
        }));
        // Where several rows share a state and an event, the guarded ones come first and the
        // unguarded one is the fallback, so their order matters. Internal rows keep waiting
        // without entering the state again, which would send the motor commands twice. stRunPosS
        // has its own row for evRspFailS: a refused correction ends in stStop and not, as
        // elsewhere in stGearing, in stAbort. After a master fault the goto skips stGotoStopM and
        // stops only the slave; `action_Goto_Fault` follows once no motion is left.
        static constexpr auto transitions = join(resourceRows<T, States<State>>(formA<States<State>>), rowsOf<R>({
            {stInitRsc,      evTrans,           stReady},
            {stReady,        vorn::evRscChange, stInitRsc},
            {stGearing,      evRspFailM,        stAbort,        then(&T::action_Respond)},
            {stGearing,      evRspFailS,        stAbort,        then(&T::action_Respond)},
            {stAbort,        evTrans,           stGearing},
            {stDifference,   evTrans,           stRunPosS},
            {stRunPosS,      evRspOkS,          stWaitRunPosS},
            {stRunPosS,      evRspFailS,        stStop},
            {stWaitRunPosS,  evSMotReady,       stStop},
            {stWaitRunPosS,  evSMotFault,       stStop},
            {stStop,         evRun,             stRunMS,        then(&T::action_CheckRun)},
            {stStop,         evGoto,            stGotoMS},
            {stGotoMS,       evRspOkM,          internal,       when(&T::guard_NoRespond)},
            {stGotoMS,       evRspOkM,          stGotoStopS,    when(&T::guard_MMotFault), then(&T::action_Respond)},
            {stGotoMS,       evRspOkM,          stGoto,         then(&T::action_Respond)},
            {stGotoMS,       evRspS,            internal,       when(&T::guard_NoRespond)},
            {stGotoMS,       evRspS,            stGotoStopS,    when(&T::guard_MMotFault), then(&T::action_Respond)},
            {stGotoMS,       evRspS,            stGoto,         then(&T::action_Respond)},
            {stGoto,         evGoto,            stGotoMS},
            {stGoto,         evMMotFault,       stGotoStopS},
            {stGoto,         evStop,            stGotoStopM},
            {stGoto,         evReady,           stStop,         then(&T::action_Goto_Ok)},
            {stGoto,         evAbort,           stStop},
            {stGotoStopM,    evRspOkM,          stGotoStopS},
            {stGotoStopS,    evRspS,            stGotoStopRsp,  then(&T::action_Respond)},
            {stGotoStopRsp,  evTrans,           stWaitGotoStop, when(&T::guard_Moving)},
            {stGotoStopRsp,  evTrans,           stStop,         when(&T::guard_MMotFault), then(&T::action_Goto_Fault)},
            {stGotoStopRsp,  evTrans,           stStop},
            {stWaitGotoStop, evStopped,         stStop,         when(&T::guard_MMotFault), then(&T::action_Goto_Fault)},
            {stWaitGotoStop, evStopped,         stStop},
            {stRunMS,        evRspOkM,          stRunMoving,    when(&T::guard_NotRunS), then(&T::action_Respond)},
            {stRunMS,        evRspOkM,          internal,       when(&T::guard_NoRespond)},
            {stRunMS,        evRspOkM,          stRunMoving,    then(&T::action_Respond)},
            {stRunMS,        evRspS,            internal,       when(&T::guard_NoRespond)},
            {stRunMS,        evRspS,            stRunMoving,    then(&T::action_Respond)},
            {stRunMoving,    evTrans,           stRun,          when(&T::guard_Moving)},
            {stRunMoving,    evTrans,           stRunPosS,      when(&T::guard_Hysteresis)},
            {stRunMoving,    evTrans,           stStop},
            {stRun,          evRun,             stRunMS,        then(&T::action_CheckRun)},
            {stRun,          evRunSlave,        stRunS},
            {stRun,          evStop,            stRunStopM},
            {stRun,          evStopped,         stRunPosS,      when(&T::guard_Hysteresis)},
            {stRun,          evStopped,         stStop},
            {stRun,          evAbort,           stStop},
            {stRunStopM,     evRspOkM,          stRunStopS},
            {stRunStopS,     evRspS,            stWaitRunStop,  when(&T::guard_Moving), then(&T::action_Respond)},
            {stRunStopS,     evRspS,            stStop,         then(&T::action_Respond)},
            {stWaitRunStop,  evStopped,         stStop},
            {stRunS,         evRspS,            stRunMoving,    then(&T::action_Respond)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_xmotgear = vorn::applclass<xmotgear>("xmotgear");

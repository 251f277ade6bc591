/*
 * Turns register corrections into raw CAN messages for two step motors and reports a move as
 * finished by elapsed time alone. A request becomes steps in `stepsS` and `stepsL`;
 * `action_MoveCan` sends them, and once that is confirmed `action_StartBit` has the start
 * multiplexer release the unit. The confirmed start bit arms `readyTimer`, whose end either sends
 * steps added in the meantime or reports ready. On entering operation, a zero move with its start
 * bit comes first, before `stIdle` accepts a move. `active` decides whether a request starts a
 * move or adds to the running one.
 */
#include "ifaces/candrv_ifc/icandrv.hpp"
#include "ifaces/cicontrol_ifc/iregadjst.hpp"
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/candrv_plugin/common/mux_client.hpp"
#include "plugins/candrv_plugin/common/period_timer.hpp"
#include "plugins/candrv_plugin/common/raw_can.hpp"
#include "plugins/candrv_plugin/correction/correction_motor.hpp"
#include "plugins/common/canopen/prelude.hpp"

#include <cmath>

namespace {

using vorn::cltpctxt;

/// The unit counts in twentieths of a step.
constexpr double stepsPerCount = 20;

/// One register adjustment unit with the step motors S and L on raw CAN. A move sends both step counts in one
/// message on `CanId`; the unit starts when its start bit (`UnitId`) arrives through the start multiplexer
/// (`motschiavistrt`). There is no feedback: a move ends after the longer motor's time plus `Sendtime`.
class motschiavi : public vorn::applobjct {
    enum State { stInitStart, stWaitStopCan, stWaitStopStart, stIdle, stWaitMoveCan, stWaitMoveStart, stMove };
    enum Event { evRspOk, evRspFail, evCanFail, evCanRecover, evMove, evStop, evReady };

    Port<iregadjst::Server> spRegAdjst{this,
                                       "spRegAdjst",
                                       {.detach = on(&motschiavi::spRegAdjst_detach),
                                        .abort = on(&motschiavi::spRegAdjst_detach),
                                        .getActive = [this] { return active; },
                                        .move = on(&motschiavi::spRegAdjst_move),
                                        .stop = on(&motschiavi::spRegAdjst_stop)}};
    Attr<int16_t> CanId{this, "CanId", {.init = 0, .min = 0, .max = 2047}, restarts};
    Attr<int16_t> UnitId{this, "UnitId", {.init = 1, .min = 1, .max = 16}, restarts};
    Attr<double> LsComp{this, "LsComp", {.init = 0.0, .min = -1.0, .max = 1.0}, restarts}; // share of S added to L
    Attr<int16_t> DirS{this, "DirS", {.init = 1, .min = -1, .max = 1}, restarts};
    Attr<double> SpeedS{this, "SpeedS", {.init = 250.0, .min = 1.0, .max = 10000.0}, restarts}; // steps per second
    Attr<int16_t> DirL{this, "DirL", {.init = 1, .min = -1, .max = 1}, restarts};
    Attr<double> SpeedL{this, "SpeedL", {.init = 250.0, .min = 1.0, .max = 10000.0}, restarts};
    Attr<int16_t> Sendtime{this, "Sendtime", {.init = 250, .min = 0, .max = 10000}, restarts}; // ms added to a move
    Port<icandrv::Client> scpCanCtrl{
        this, "scpCanCtrl", required,
        canbus::rawCanHandlers(this, evRspOk, evRspFail, evCanFail, evCanRecover, &canState, {}, "scpCanCtrl")};
    canbus::MuxClient scpCanMux{
        this, "scpCanMux", required, {.cbRespond = traced(".scpCanMux_cbRespond(): %d\n", raise(evRspOk, evRspFail))}};

    std::int32_t canState = 0;
    // The client that started the move: it is answered at the start and told of the end. Clients
    // that add to a running move are answered at once and not kept here.
    cltpctxt requester;
    bool active = false;
    bool continued = false; ///< the move message continues a running move
    candata startMask{};
    icandrv::Message txMsg{};
    // Steps not yet sent. `action_MoveCan` sends and clears both values, so whatever stands here
    // during `stMove` was added after the last message.
    std::int32_t stepsS = 0;
    std::int32_t stepsL = 0;
    canbus::PeriodTimer readyTimer{[this] { fsm_event(evReady); }};

    // Serves both detach and abort. The requester is dropped before the event, so the stop that
    // follows has no departed client to report to; other clients may leave without disturbing the
    // move.
    void spRegAdjst_detach(const cltpctxt& client) {
        if (!requester || !(requester == client))
            return;
        requester = {};
        fsm_event(evStop);
    }

    // S follows x, and L follows y plus the share `LsComp` of x. With pos (100, 50), `LsComp` 0.5,
    // `DirS` 1 and `DirL` -1, s is 100 and l is (50 + 50) * -1 = -100. A direction of 0 is within
    // range and leaves that motor without steps.
    void spRegAdjst_move(const cltpctxt& client, const vorn::Dpnt& pos, const vorn::Spair&, const vorn::Dpnt&,
                         const vorn::Spair&) {
        diagn(".spRegAdjst_move(): (%f,%f)\n", pos.x, pos.y);
        const double s = pos.x * *DirS;
        const double l = (pos.x * *LsComp + pos.y) * *DirL;
        // The added steps wait until the running move's time is over, when `guard_Offset` finds
        // them. Additions can cancel out: 40 and then -40 leave 0, and if the other motor has none
        // either, no further message follows.
        if (active) {
            stepsS += static_cast<std::int32_t>(std::trunc(s));
            stepsL += static_cast<std::int32_t>(std::trunc(l));
            diagn(".spRegAdjst_move(): add offset=%ld,%ld\n", stepsS, stepsL);
            return client.respond(0);
        }
        // Tested before truncation: an exact zero is reported ready without a message, whereas 0.4
        // steps are truncated to 0 but still pass through the whole send and start sequence.
        if (s == 0 && l == 0) {
            client.respond(0);
            spRegAdjst.cbReady(client);
            return;
        }
        requester = client;
        stepsS = static_cast<std::int32_t>(std::trunc(s));
        stepsL = static_cast<std::int32_t>(std::trunc(l));
        fsm_event(evMove);
    }

    void spRegAdjst_stop(const cltpctxt& client) {
        diagn(".spRegAdjst_stop()\n");
        if (requester)
            spRegAdjst.cbFault(std::exchange(requester, {}));
        client.respond(0);
        fsm_event(evStop);
    }

    // Integer division drops the remainder towards zero: 119 steps give 5 counts, -119 give -5.
    // Both counts go out as int16, low byte first, S before L; 100 and -100 steps become 05 00 FB
    // FF. Up to 655359 steps either way fit a count.
    void send(std::int32_t s, std::int32_t l) {
        const auto countS = static_cast<std::int16_t>(s / static_cast<std::int32_t>(stepsPerCount));
        const auto countL = static_cast<std::int16_t>(l / static_cast<std::int32_t>(stepsPerCount));
        txMsg.Data = {static_cast<std::uint8_t>(countS), static_cast<std::uint8_t>(countS >> 8),
                      static_cast<std::uint8_t>(countL), static_cast<std::uint8_t>(countL >> 8)};
        scpCanCtrl.msg_send(txMsg);
    }

    void action_MoveCan() {
        const std::int32_t durationS = canmotor::simulatedTime(stepsS, *SpeedS);
        const std::int32_t durationL = canmotor::simulatedTime(stepsL, *SpeedL);
        // Still false for a first move and true for a continuation. `action_Respond` relies on it
        // to answer the requester and announce the activity for the first message only.
        continued = active;
        send(stepsS, stepsL);
        // The longer motor decides: 2000 and 1200 ms with a `Sendtime` of 250 give 2250 ms. The
        // timer is armed later, in `action_Respond`, because the motors wait for the start bit.
        readyTimer.setPeriod(*Sendtime + std::max(durationS, durationL));
        stepsS = stepsL = 0;
    }
    void action_StartBit() { scpCanMux.mwrite({}, startMask); }
    void action_Respond() {
        if (!continued) {
            active = true;
            spRegAdjst.cbActive();
            if (requester)
                requester.respond(0);
        }
        readyTimer.arm();
    }
    bool guard_Offset() const { return stepsS != 0 || stepsL != 0; }
    // `active` changes before cbActive because `getActive` reads it directly, and `requester` is
    // emptied before cbReady runs, so the end is reported once.
    void action_Ready() {
        active = false;
        spRegAdjst.cbActive();
        if (requester)
            spRegAdjst.cbReady(std::exchange(requester, {}));
    }
    // A stop is a message with zero counts and needs a start bit like a move. Waiting steps are
    // discarded, including those left over when a CAN failure interrupted operation, since this is
    // also the first action after `stOperational` is entered again.
    void action_StopCan() {
        readyTimer.disarm();
        active = false;
        send(0, 0);
        stepsS = stepsL = 0;
    }
    void action_Active() {
        if (std::exchange(active, false))
            spRegAdjst.cbActive();
    }

    void enter_InitRsc() {
        txMsg = {.Id = static_cast<std::uint16_t>(*CanId), .Type = icandrv::Type::Transmit, .Length = 4, .Data = {}};
        startMask = {};
        // Unit 1 gives 0x01 in byte 0; unit 10 gives 9 / 8 = 1 and 9 % 8 = 1, so 0x02 in byte 1.
        // The limits of `UnitId` keep the bit within the first two bytes.
        startMask[(*UnitId - 1) / 8] = static_cast<std::uint8_t>(1u << ((*UnitId - 1) % 8));
        scpCanCtrl.msg_enable({{static_cast<std::uint16_t>(*CanId), icandrv::Type::Transmit}});
    }
    void close_rsc() {
        scpCanCtrl.abort();
        scpCanMux.abort();
        requester = {};
    }
    void enter_Operational() {
        svrp_open();
        halt();
    }
    // Also runs on a CAN failure. The timer is stopped so that the end of the abandoned move
    // cannot be signalled after operation resumes.
    void leave_Operational() {
        svrp_close();
        readyTimer.disarm();
        active = false;
        // A move that the closing port overtakes is refused, and one under way ends with cbFault.
        if (requester) {
            if (requester.ispending())
                requester.respond(-1);
            else
                spRegAdjst.cbFault(requester);
        }
        requester = {};
    }
    void enter_run() { run(); }

    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = motschiavi;
        using S = StateRow<T, States<State>>;
        using R = Transition<T, States<State>>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, States<State>>({.names = formA<States<State>>, .first = stInitRsc}), rowsOf<S>({
            {stInitRsc,       stRscCntOk,    leaf,                   &T::enter_InitRsc},
            {stFailure,       stRscCntOk},
            {stReady,         stRscCntOk,    initial(stOperational), none,                  &T::close_rsc},
            {stOperational,   stReady,       initial(stInitStart),   &T::enter_Operational, &T::leave_Operational},
            {stCanFail,       stReady},
            {stInitStart,     stOperational},
            {stWaitStopCan,   stOperational},
            {stWaitStopStart, stOperational},
            {stIdle,          stOperational, leaf,                   &T::enter_run,         &T::halt},
            {stWaitMoveCan,   stOperational},
            {stWaitMoveStart, stOperational},
            {stMove,          stOperational, leaf,                   &T::enter_run,         &T::halt},
        }));
        // Both ports raise `evRspOk`, so the state tells which answer is meant: that of the CAN
        // message in `stWaitMoveCan`, that of the start bit in `stWaitMoveStart`. Of the two
        // `evReady` rows the guarded one stands first; the plain row ends the move when no steps
        // are waiting.
        static constexpr auto transitions = join(resourceRows<T, States<State>>(formA<States<State>>), rowsOf<R>({
            {stInitRsc,       evRspOk,           stReady},
            {stInitRsc,       evRspFail,         stFailure},
            {stFailure,       vorn::evRscChange, stInitRsc},
            {stReady,         vorn::evRscChange, stInitRsc},
            {stReady,         evRspFail,         stFailure},
            {stOperational,   evCanFail,         stCanFail},
            {stCanFail,       evCanRecover,      stOperational},
            {stInitStart,     evTrans,           stWaitStopCan,   then(&T::action_StopCan)},
            {stWaitStopCan,   evRspOk,           stWaitStopStart, then(&T::action_StartBit)},
            {stWaitStopStart, evRspOk,           stIdle,          then(&T::action_Active)},
            {stIdle,          evMove,            stWaitMoveCan,   then(&T::action_MoveCan)},
            {stWaitMoveCan,   evRspOk,           stWaitMoveStart, then(&T::action_StartBit)},
            {stWaitMoveStart, evRspOk,           stMove,          then(&T::action_Respond)},
            {stMove,          evReady,           stWaitMoveCan,   when(&T::guard_Offset), then(&T::action_MoveCan)},
            {stMove,          evReady,           stIdle,          then(&T::action_Ready)},
            {stMove,          evStop,            stWaitStopCan,   then(&T::action_StopCan)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_motschiavi = vorn::applclass<motschiavi>("motschiavi");

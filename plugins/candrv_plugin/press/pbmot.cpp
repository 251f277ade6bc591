/*
 * Turns a client's gotos into signed 16-bit adjustment words, through a state machine whose
 * methods store data, send requests and raise events. A goto is held in gotoTarget, gotoOffset and
 * moveCtx, the position is read afresh, and the distance goes out as one word. Once the protocol
 * manager has answered, adjTimer runs; changes of the position word restart it, and its end leads
 * to another read. That read either sends the steps gathered meanwhile or ends the goto. Changes
 * seen while gotoActive is false run over standstillTimer instead, and a goto that arrives then is
 * sent after the standstill.
 */
#include "platform/vorn/interfaces/imotor.hpp"
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/candrv_plugin/common/period_timer.hpp"
#include "plugins/candrv_plugin/press/machstate_word.hpp"
#include "plugins/candrv_plugin/press/prot_write.hpp"
#include "plugins/common/canopen/prelude.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

using vorn::cltpctxt;
using vorn::Str;

// Limits of the signed 16-bit words that carry the position and a single adjustment, held as
// int32_t so that they compare with wider sums without a cast.
constexpr int32_t wordMin = std::numeric_limits<int16_t>::min();
constexpr int32_t wordMax = std::numeric_limits<int16_t>::max();

/// One adjustment of a print unit of a pb press as a motor. A goto is written as a relative adjustment word through
/// the protocol manager; the position is the unit's machine state word (`PuId`, `AdjId`), and the motor waits until
/// it has rested for the time the remaining distance takes. Changes of the word that no goto caused are reported as
/// an external move, which a goto waits for.
class pbmot : public vorn::applobjct {
    // stRegister to stCheckStandstill are substates of stInitMot; stCheckExtMov and those after it
    // are substates of stOperational, so one row for the parent handles a failure or a resource
    // change in all of them.
    enum State {
        stInitMot,
        stRegister,
        stInitPos,
        stCheckStandstill,
        stCheckExtMov,
        stIdle,
        stQueryGotoStartPos,
        stSendAdj,
        stWaitAdjReady,
        stQueryAdjEndPos,
        stExtMovStart,
        stExtMovEnd
    };
    // The MS events are answers of scpMachState, the PM events answers of scpProtMan. evAdjReady
    // and evStandstill come from the two timers, evExtMoving from a change of the position word,
    // evStartGoto and evWaitAdjReady from client calls.
    enum Event {
        evRspOkMS,
        evRspFailMS,
        evRspOkPM,
        evRspFailPM,
        evStartGoto,
        evWaitAdjReady,
        evAdjReady,
        evExtMoving,
        evStandstill
    };

    // Clients see positions multiplied by Dir: with pos 300 and Dir -1 they read -300. A run
    // without a target is refused with -1, because the press takes only a number of steps.
    Port<imotor::Server> spMotor{this,
                                 "spMotor",
                                 {.detach = on(&pbmot::spMotor_leave),
                                  .abort = on(&pbmot::spMotor_leave),
                                  .getConstraints = [] { return uint32_t{imotor::Constraints::Limited}; },
                                  .getPosRange = on(&pbmot::spMotor_getPosRange),
                                  .getSpeedMax = [this] { return *Speed; },
                                  .getMove = [this] { return moving; },
                                  .getPosition = [this] { return static_cast<double>(pos) * *Dir; },
                                  .getSpeed = [] { return 1.0; },
                                  .run = [](const cltpctxt& client, double) { client.respond(-1); },
                                  .gotoabs = on(&pbmot::spMotor_gotoabs),
                                  .gotorel = on(&pbmot::spMotor_gotorel),
                                  .stop = on(&pbmot::spMotor_stop)}};
    Attr<Str> Type{this, "Type", restarts}; // "Imp", "RegLength" or "RegSide"
    Attr<int16_t> PuId{this, "PuId", {.init = 1, .min = 1, .max = 10}, restarts};
    Attr<int16_t> AdjId{this, "AdjId", {.init = 0, .min = 0, .max = 1}, restarts};
    Attr<int16_t> GotoCmd{this, "GotoCmd", {.init = 0, .min = 0, .max = 20}, restarts};
    Attr<int16_t> QueryLimitsCmd{this, "QueryLimitsCmd", {.init = 0, .min = 0, .max = 20}, restarts};   // not sent
    // The fixed part of the wait for an adjustment, and the whole of it when DistDepMovTime is
    // off.
    Attr<int32_t> GotoWaitTime{this, "GotoWaitTime", {.init = 500, .min = 0, .max = 100000}, restarts}; // ms
    // The greatest distance from the goal at which a goto still counts as done; used only where
    // positions are compared with a target.
    Attr<int16_t> GotoTol{this, "GotoTol", {.init = 0, .min = 0, .max = 1000}, restarts};               // steps
    // Sign between the client's and the press's direction. Absolute gotos are accepted only with
    // 1, relative ones are multiplied by it.
    Attr<int16_t> Dir{this, "Dir", {.init = 1, .min = -1, .max = 1}, restarts};
    Attr<double> Speed{this, "Speed", {.init = 250.0, .min = 1.0, .max = 10000.0}, restarts}; // steps/s
    Attr<bool> DistDepMovTime{this, "DistDepMovTime", restarts};
    // Length of the standstill check at start-up, used only with DistDepMovTime; otherwise
    // GotoWaitTime serves there too.
    Attr<int32_t> ChkStdstllTime{this, "ChkStdstllTime", {.init = 0, .min = 0, .max = 100000}, restarts}; // ms
    Port<iprotman::Client> scpProtMan{this, "scpProtMan", required, {.cbRespond = raise(evRspOkPM, evRspFailPM)}};
    canbus::MachStateWord scpMachState{
        this,
        "scpMachState",
        required,
        {.cbRespond = on(&pbmot::scpMachState_cbRespond), .cbState = on(&pbmot::scpMachState_cbState)}};

    // Changes only when a read succeeds. A change notice leaves it alone, so during an adjustment
    // it still holds the position from before the steps were sent.
    int16_t pos = 0;
    int16_t oldPos = 0;
    int16_t reportedPos = 0;
    int16_t curGotoOffWord = 0;
    int32_t posMax = wordMax;
    int32_t posMin = wordMin;
    bool absPos = true;
    int32_t gotoOffset = 0; ///< relative steps still to be sent
    int32_t gotoTarget = 0;
    bool gotoAbs = false;
    int32_t gotoEnd = 0; ///< where the running goto ends
    cltpctxt moveCtx;    ///< whose goto is pending or runs
    // Set only between begin and the answer to the start read. A goto that was answered at once
    // because of an external move leaves it empty.
    cltpctxt requester;  ///< whose goto waits for its answer
    bool moving = false;
    bool gotoActive = false; ///< an adjustment of this motor is under way
    bool extMoving = false;
    bool extMoveSeen = false; ///< a position change came that no goto caused
    // The extremes start crossed over, maximum at -32768 and minimum at 32767, so that the first
    // widen replaces both: widen(150, 100) gives 150 and 100.
    int16_t movMaxPos = wordMin;
    int16_t movMinPos = wordMax;
    canbus::PeriodTimer adjTimer{[this] { fsm_event(evAdjReady); }};
    canbus::PeriodTimer standstillTimer{[this] { fsm_event(evStandstill); }};

    // Of the three types only "Imp" later gets absolute positions; the other two are handled
    // alike, as purely relative.
    bool attr_check() override {
        const Str& type = Type.next();
        if (type == "Imp" || type == "RegLength" || type == "RegSide")
            return true;
        diagn(".__pbmot_attr_check(): failed - 'Type' must be set to 'Imp', 'RegLength' or 'RegSide'\n");
        return false;
    }

    // With Dir -1 the range is mirrored, so its ends change places: -32768 to 32767 becomes -32767
    // to 32768. The negation is done on doubles because the negative of the smallest int32_t does
    // not fit into int32_t.
    vorn::Dpair spMotor_getPosRange() const {
        if (*Dir == -1)
            return {-static_cast<double>(posMax), -static_cast<double>(posMin)};
        return {static_cast<double>(posMin), static_cast<double>(posMax)};
    }

    // Takes int64_t so that the sum of a target and an offset can be checked before it is
    // narrowed.
    bool inRange(int64_t target) const { return target >= posMin && target <= posMax; }

    void clearGoto() {
        gotoOffset = gotoTarget = 0;
        gotoAbs = false;
    }

    // Counts only for the client that owns the goto. An adjustment already sent is not called
    // back: evWaitAdjReady takes the machine from stIdle to stWaitAdjReady until adjTimer ends,
    // and finish then finds no moveCtx to notify.
    void spMotor_leave(const cltpctxt& client) {
        if (client != moveCtx)
            return;
        clearGoto();
        moveCtx = requester = {};
        if (gotoActive)
            fsm_event(evWaitAdjReady);
    }

    /// A goto of a client without one pending: it waits for an external move or starts now.
    void begin(const cltpctxt& client) {
        moveCtx = client;
        // The goto is accepted at once and stays stored; the read in stExtMovEnd decides whether
        // it is sent.
        if (extMoving)
            return client.respond(0);
        requester = client;
        fsm_event(evStartGoto);
    }

    // Needs absolute positions, Dir 1 and a speed above 0 and up to 1. The conditions are written
    // as negated ranges so that a NaN, which fails every comparison, is refused as well. Fractions
    // are cut towards zero: 12.9 becomes 12.
    void spMotor_gotoabs(const cltpctxt& client, double position, double absSpeed) {
        diagn(".spMotor_gotoabs pos=%f abs_speed=%f\n", position, absSpeed);
        const double target = std::trunc(position);
        // The range is checked on the double: a far target has no integer to convert to.
        if (!absPos || *Dir != 1 || !(absSpeed > 0 && absSpeed <= 1) || !(target >= posMin && target <= posMax) ||
            (moveCtx && moveCtx != client))
            return client.respond(-1);
        // A new absolute target replaces relative steps that have not been sent yet.
        gotoOffset = 0;
        gotoTarget = static_cast<int32_t>(target);
        gotoAbs = true;
        // The client's earlier goto is still pending or running; the new target is only stored,
        // and the next read of the position takes it up.
        if (moveCtx == client)
            return client.respond(0);
        begin(client);
    }

    void spMotor_gotorel(const cltpctxt& client, double offset, double absSpeed) {
        diagn(".spMotor_gotorel offset=%f abs_speed=%f\n", offset, absSpeed);
        const double count = std::trunc(offset * *Dir);
        // Checked before the cast, since converting a NaN or a value beyond int32_t is undefined.
        if (!(absSpeed > 0 && absSpeed <= 1) || !(std::abs(count) <= std::numeric_limits<int32_t>::max()))
            return client.respond(-1);
        const auto steps = static_cast<int32_t>(count);
        if (moveCtx && moveCtx != client)
            return client.respond(-1);
        // Steps of the same client add up until they are sent: 5 pending and then -8 leave -3.
        // After an absolute goto they shift its target, so that sum must stay in range; purely
        // relative sums are checked against the range only by reachable, before sending.
        if (moveCtx == client) {
            const int64_t sum = int64_t{gotoOffset} + steps;
            if ((gotoAbs && !inRange(gotoTarget + sum)) || std::abs(sum) > std::numeric_limits<int32_t>::max())
                return client.respond(-1);
            gotoOffset = static_cast<int32_t>(sum);
            return client.respond(0);
        }
        // An offset such as 0.4 is cut to no steps. It is answered and reported done here, without
        // becoming the pending goto.
        if (steps == 0) {
            client.respond(0);
            return spMotor.cbDone(client);
        }
        gotoOffset = steps;
        begin(client);
    }

    // Any client may stop the motor, and the owner of the goto gets a fault if it is someone else.
    // Without a goto the answer is 0, or -1 during an external move, which this motor cannot end.
    // Steps already sent run on and are waited for.
    void spMotor_stop(const cltpctxt& client) {
        if (!moveCtx)
            return client.respond(extMoving ? -1 : 0);
        if (moveCtx != client)
            spMotor.cbFault(moveCtx);
        clearGoto();
        moveCtx = requester = {};
        client.respond(0);
        if (gotoActive)
            fsm_event(evWaitAdjReady);
    }

    // The position is stored before the event is raised, because the guards and actions of
    // evRspOkMS compute with pos.
    void scpMachState_cbRespond(int16_t result) {
        if (result == 0)
            pos = scpMachState.value();
        fsm_event(result == 0 ? evRspOkMS : evRspFailMS);
    }

    /// The wait for an adjustment or a standstill: with `DistDepMovTime` as long as `distance` steps take.
    int32_t moveTime(int32_t distance) const {
        if (!*DistDepMovTime)
            return *GotoWaitTime;
        // With GotoWaitTime 500 and Speed 250, 100 steps give 500 + 1 + 400 = 901 ms. The extra
        // millisecond covers the fraction that the cast drops.
        return *GotoWaitTime + 1 + static_cast<int32_t>(std::abs(distance) * 1000.0 / *Speed);
    }

    void widen(int16_t a, int16_t b) {
        movMaxPos = std::max({movMaxPos, a, b});
        movMinPos = std::min({movMinPos, a, b});
    }

    // The longer way from a position to either extreme: with extremes -20 and 100, 30 gives 70.
    // widen must have run since the last reset, or the crossed start values are measured.
    int32_t extremeDistance(int16_t from) const {
        return std::max(std::abs(from - movMinPos), std::abs(from - movMaxPos));
    }

    // Disarming first makes the wait begin anew with the new period instead of continuing the old
    // one.
    static void restart(canbus::PeriodTimer& timer, int32_t periodMs) {
        timer.disarm();
        timer.setPeriod(periodMs);
        timer.arm();
    }

    void scpMachState_cbState() {
        diagn(".scpMachState_cbState()\n");
        if (!gotoActive) {
            // The flag outlasts the event: guards look at it when an answer arrives, so a change
            // that falls into a read is not lost.
            extMoveSeen = true;
            return fsm_event(evExtMoving);
        }
        const int16_t newPos = scpMachState.newValue();
        widen(newPos, pos);
        const int32_t time = moveTime(extremeDistance(newPos));
        diagn(".scpMachState_cbState() newPos=%d m_pos=%d m_movMaxPos=%d m_movMinPos=%d movTime=%lu\n", newPos, pos,
              movMaxPos, movMinPos, time);
        // The timer is not armed until the press has taken the word, and a change before that must
        // not start it. Afterwards each change restarts it: from 100 to 150 at 250 steps/s and 500
        // ms base gives 701 ms.
        if (adjTimer.armed())
            restart(adjTimer, time);
    }

    void reportPosition() {
        if (pos == reportedPos)
            return;
        reportedPos = pos;
        spMotor.cbPosition();
    }

    void setMoving(bool now) {
        if (now == moving)
            return;
        moving = now;
        spMotor.cbMove();
    }

    void resetExtremes() {
        movMaxPos = wordMin;
        movMinPos = wordMax;
    }

    void readPosition() { scpMachState.readWord(); }

    /// Where the pending goto leads from the present position.
    int64_t target() const { return gotoAbs ? int64_t{gotoTarget} + gotoOffset : int64_t{pos} + gotoOffset; }
    // The distance must fit into one adjustment word as well. From -20000 to 20000 both ends are
    // in range, yet 40000 steps exceed 32767, so the goto is not sent.
    bool reachable() const {
        const int64_t to = target();
        return inRange(to) && to - pos >= wordMin && to - pos <= wordMax;
    }

    void abort() {
        scpProtMan.abort();
        scpMachState.abort();
    }

    // Without absolute positions the range opens to all of int32_t, and the limit that remains for
    // one adjustment is the word itself.
    void enter_stInitMot() {
        absPos = *Type == "Imp";
        posMax = absPos ? wordMax : std::numeric_limits<int32_t>::max();
        posMin = absPos ? wordMin : std::numeric_limits<int32_t>::min();
        adjTimer.setPeriod(*GotoWaitTime);
        standstillTimer.setPeriod(*GotoWaitTime);
    }

    void enter_stRegister() { scpMachState.follow(*PuId, *AdjId); }

    // Start-up ends in stOperational whether the timer runs out or the word changes; extMoveSeen
    // keeps the difference, and stCheckExtMov then chooses between stIdle and stExtMovStart.
    void enter_stCheckStandstill() {
        extMoveSeen = false;
        standstillTimer.setPeriod(*DistDepMovTime ? *ChkStdstllTime : *GotoWaitTime);
        standstillTimer.arm();
    }

    // Makes the first position read the baseline, so that cbPosition is called only for later
    // changes.
    void initDone() { reportedPos = pos; }

    // Brings the goto and movement data back to their start values, because stInitMot registers
    // and reads the position again. absPos and the limits are left out, since enter_stInitMot sets
    // them.
    void leave_stOperational() {
        spMotor.close();
        abort();
        pos = oldPos = reportedPos = curGotoOffWord = 0;
        scpMachState.clear();
        clearGoto();
        gotoEnd = 0;
        moveCtx = requester = {};
        moving = gotoActive = extMoving = extMoveSeen = false;
        resetExtremes();
        adjTimer.disarm();
        standstillTimer.disarm();
    }

    bool extMoveSeenGuard() const { return extMoveSeen; }
    bool checkAbort() const { return !moveCtx; }

    // An absolute goto is turned into steps from pos, so pos must be fresh. Clearing extMoveSeen
    // first lets the guard tell whether the unit moved during this very read.
    void enter_stQueryGotoStartPos() {
        extMoveSeen = false;
        oldPos = pos;
        readPosition();
    }

    // The unit moved by itself during the start read. The goto is answered as accepted and stays
    // stored until the external move has ended; if its client has gone meanwhile, what is left of
    // it is dropped.
    void respondQueuedGoto() {
        if (requester)
            std::exchange(requester, {}).respond(0);
        else if (!moveCtx)
            clearGoto();
    }

    bool checkStartGotoCond() const { return moveCtx && reachable(); }

    // gotoEnd has to be taken here, as entering stSendAdj clears the goto. The guard has already
    // checked that the target is reachable, so it fits into int32_t.
    void startGoto() {
        gotoActive = true;
        setMoving(true);
        reportPosition();
        std::exchange(requester, {}).respond(0);
        gotoEnd = static_cast<int32_t>(target());
    }

    // Nothing has been sent at this point, so neither gotoActive nor moving needs undoing; only
    // the position just read is passed on.
    void respondFail() {
        std::exchange(requester, {}).respond(-1);
        clearGoto();
        moveCtx = {};
        reportPosition();
    }

    void enter_stSendAdj() {
        // An absolute goto becomes the distance from here: target 250 at position 200 sends 50.
        // Each way into this state passes a guard with reachable, which keeps the value within the
        // word.
        curGotoOffWord = static_cast<int16_t>(gotoAbs ? gotoTarget + gotoOffset - pos : gotoOffset);
        diagn(".pbmot_enter_stSendAdj() curGotoOffWord=%d\n", curGotoOffWord);
        canbus::writeValue(scpProtMan, *GotoCmd, *PuId, *AdjId, curGotoOffWord);
        // From here on the goto fields collect only what clients ask for while this adjustment
        // runs.
        clearGoto();
    }

    // Runs when the protocol manager has confirmed the write, so the time of the transfer does not
    // count as moving time.
    void adjSend() {
        const int32_t time = moveTime(curGotoOffWord);
        diagn(".pbmot_adjSend() movTime=%lu\n", time);
        restart(adjTimer, time);
    }

    void enter_stQueryAdjEndPos() {
        resetExtremes();
        oldPos = pos;
        readPosition();
    }

    // The flag is needed because an absolute goto to position 0 has zeros in both numbers.
    bool pendingGoto() const { return gotoAbs || gotoOffset != 0; }
    bool checkContinueGotoCond() const { return moveCtx && pendingGoto() && reachable(); }

    void continueGoto() {
        reportPosition();
        // Relative steps are added to the planned end, not to the position reached. From 100, +20
        // and then +10 end at 130 even if the unit rested at 119 in between.
        gotoEnd = gotoAbs ? gotoTarget + gotoOffset : gotoEnd + gotoOffset;
    }

    // A goto still pending here could not be continued, for instance because it is out of reach,
    // and its client gets a fault.
    void finish() {
        reportPosition();
        setMoving(false);
        const bool pending = pendingGoto();
        if (pending)
            gotoEnd = gotoAbs ? gotoTarget + gotoOffset : gotoEnd + gotoOffset;
        if (moveCtx) {
            // With gotoEnd 130 and GotoTol 2, 128 to 132 count as reached. Relative types have no
            // position to compare and pass.
            const bool reached = !absPos || (pos >= gotoEnd - *GotoTol && pos <= gotoEnd + *GotoTol);
            if (!pending && reached)
                spMotor.cbDone(moveCtx);
            else
                spMotor.cbFault(moveCtx);
        }
        clearGoto();
        moveCtx = requester = {};
        gotoActive = false;
    }

    // While extMoving is set, begin only stores gotos and a stop without a goto is refused.
    void enter_stExtMovStart() {
        extMoveSeen = false;
        extMoving = true;
        setMoving(true);
        readPosition();
    }

    // Runs again for each further change, so the standstill is counted from the latest one. A move
    // from 100 to 160 with 500 ms base and 250 steps/s waits 741 ms.
    void startExtMovWait() {
        reportPosition();
        standstillTimer.disarm();
        widen(pos, oldPos);
        const int32_t time = moveTime(extremeDistance(pos));
        diagn(".pbmot_startExtMovWait() m_pos=%d m_oldPos=%d m_movMaxPos=%d m_movMinPos=%d movTime=%lu\n", pos, oldPos,
              movMaxPos, movMinPos, time);
        restart(standstillTimer, time);
    }

    // The timer alone does not prove rest: a change during this read sets extMoveSeen and leads
    // back to stExtMovStart.
    void enter_stExtMovEnd() {
        extMoveSeen = false;
        resetExtremes();
        oldPos = pos;
        readPosition();
    }

    // An absolute goto to the position where the unit already rests is not sent; finishExtMov
    // reports it as done.
    bool checkStartQueuedGotoCond() const {
        const bool somewhere = gotoAbs ? gotoTarget + gotoOffset != pos : gotoOffset != 0;
        return moveCtx && somewhere && reachable();
    }

    // moving stays true from the external move into the goto, so clients see one unbroken
    // movement. No answer is due, because the goto was answered when it was stored.
    void startQueuedGoto() {
        extMoving = false;
        gotoActive = true;
        reportPosition();
        gotoEnd = static_cast<int32_t>(target());
    }

    void finishExtMov() {
        reportPosition();
        setMoving(false);
        if (moveCtx) {
            // What was not sent is either already fulfilled, within GotoTol or with no steps left,
            // or out of reach, which is a fault.
            const bool reached = gotoAbs ? std::abs(pos - (gotoTarget + gotoOffset)) <= *GotoTol : gotoOffset == 0;
            if (reached)
                spMotor.cbDone(moveCtx);
            else
                spMotor.cbFault(moveCtx);
        }
        clearGoto();
        moveCtx = requester = {};
        extMoving = false;
    }

    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = pbmot;
        using S = StateRow<T, States<State>>;
        using R = Transition<T, States<State>>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, States<State>>({.first = stInitMot, .exit = &T::abort}), rowsOf<S>({
            {stInitMot,           stRscReady,    initial(stRegister),    &T::enter_stInitMot},
            {stRegister,          stInitMot,     leaf,                   &T::enter_stRegister},
            {stInitPos,           stInitMot,     leaf,                   &T::readPosition},
            {stCheckStandstill,   stInitMot,     leaf,                   &T::enter_stCheckStandstill,    [](T& t) { t.standstillTimer.disarm(); }},
            {stFailure,           stRscReady},
            {stOperational,       stRscReady,    initial(stCheckExtMov), [](T& t) { t.spMotor.open(); }, &T::leave_stOperational},
            {stCheckExtMov,       stOperational},
            {stIdle,              stOperational, leaf,                   &T::run,                        &T::halt},
            {stQueryGotoStartPos, stOperational, leaf,                   &T::enter_stQueryGotoStartPos},
            {stSendAdj,           stOperational, leaf,                   &T::enter_stSendAdj},
            {stWaitAdjReady,      stOperational},
            {stQueryAdjEndPos,    stOperational, leaf,                   &T::enter_stQueryAdjEndPos},
            {stExtMovStart,       stOperational, leaf,                   &T::enter_stExtMovStart},
            {stExtMovEnd,         stOperational, leaf,                   &T::enter_stExtMovEnd},
        }));
        // Several rows for one state and event differ in their guards, and the unguarded one
        // closes the group as the fallback, so their order matters. After stExtMovEnd's read, a
        // new external move comes before a stored goto, and that before the return to stIdle.
        static constexpr auto transitions = join(resourceRows<T, States<State>>(), rowsOf<R>({
            {stInitMot,           evRscChange,    stInitMot,         then(&T::abort)},
            {stInitMot,           evRspFailMS,    stFailure},
            {stInitMot,           evRspFailPM,    stFailure},
            {stFailure,           evRscChange,    stInitMot,         then(&T::abort)},
            {stRegister,          evRspOkMS,      stInitPos},
            {stInitPos,           evRspOkMS,      stCheckStandstill, then(&T::initDone)},
            {stCheckStandstill,   evExtMoving,    stOperational,     leaving(stInitMot)},
            {stCheckStandstill,   evStandstill,   stOperational,     leaving(stInitMot)},
            {stOperational,       evRscChange,    stInitMot},
            {stOperational,       evRspFailMS,    stFailure},
            {stOperational,       evRspFailPM,    stFailure},
            {stCheckExtMov,       evTrans,        stExtMovStart,     when(&T::extMoveSeenGuard)},
            {stCheckExtMov,       evTrans,        stIdle},
            {stIdle,              evStartGoto,    stQueryGotoStartPos},
            {stIdle,              evWaitAdjReady, stWaitAdjReady},
            {stIdle,              evAdjReady,     stQueryAdjEndPos},
            {stIdle,              evExtMoving,    stExtMovStart},
            {stIdle,              evStandstill,   stExtMovEnd},
            {stExtMovEnd,         evRspOkMS,      stExtMovStart,     when(&T::extMoveSeenGuard)},
            {stExtMovEnd,         evRspOkMS,      stSendAdj,         when(&T::checkStartQueuedGotoCond), then(&T::startQueuedGoto)},
            {stExtMovEnd,         evRspOkMS,      stIdle,            then(&T::finishExtMov)},
            {stSendAdj,           evRspOkPM,      stWaitAdjReady,    when(&T::checkAbort), then(&T::adjSend)},
            {stSendAdj,           evRspOkPM,      stIdle,            then(&T::adjSend)},
            {stQueryAdjEndPos,    evRspOkMS,      stSendAdj,         when(&T::checkContinueGotoCond), then(&T::continueGoto)},
            {stQueryAdjEndPos,    evRspOkMS,      stIdle,            then(&T::finish)},
            {stWaitAdjReady,      evAdjReady,     stQueryAdjEndPos},
            {stQueryGotoStartPos, evRspOkMS,      stExtMovStart,     when(&T::extMoveSeenGuard), then(&T::respondQueuedGoto)},
            {stQueryGotoStartPos, evRspOkMS,      stSendAdj,         when(&T::checkStartGotoCond), then(&T::startGoto)},
            {stQueryGotoStartPos, evRspOkMS,      stIdle,            then(&T::respondFail)},
            {stExtMovStart,       evRspOkMS,      stIdle,            then(&T::startExtMovWait)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_pbmot = vorn::applclass<pbmot>("pbmot");

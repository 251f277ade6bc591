/*
 * Stands between the clients of a motor port and the motor itself, and switches a digital output
 * along with the motion. The port handlers store a request or an answer in fields and raise an
 * event; the entry and exit functions of the states then call the motor or the output and answer
 * the client. A goto that the motor accepts goes from stIdle through stGotoAbs or stGotoRel,
 * stCheckStop and stCheckActiv back to stIdle, and its client stays in gotoCtx while the move
 * runs. Motion changes are counted in activPending and written one by one in stActivUpd. The
 * server port opens only after the output has taken its default.
 */
#include "platform/vorn/interfaces/idigout.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/common/canopen/prelude.hpp"

namespace {

using vorn::cltpctxt;

/// A motor with an activation output in front: every move is passed on to the motor behind `scpAdjstOut`, and the
/// output behind `scpActivOut` follows that motor's moving state, one write for each start and each end, in order,
/// however fast they come. Without an output the writes are left out; without a motor every goto is refused.
class dgcskew : public vorn::applobjct {
    enum State { stActivDflt, stCheckActiv, stIdle, stGotoRel, stGotoAbs, stStop, stCheckStop, stActivUpd };
    // evAdjstRsp carries the motor's answer to a goto as well as to a stop; the state in which it
    // arrives tells which of the two was answered.
    enum Event { evDetach, evAbort, evActivRsp, evAdjstRsp, evAdjstMove, evGotoAbs, evGotoRel, evStop };

    Port<idigout::Client> scpActivOut{
        this, "scpActivOut", optional, {.cbRespond = on(&dgcskew::scpActivOut_cbRespond)}};
    // The end of a move goes straight to adjstEnded() without raising an event, so it is handled
    // in whatever state the machine is, while answers and motion changes go through the event
    // table.
    Port<imotor::Client> scpAdjstOut{this,
                                     "scpAdjstOut",
                                     optional,
                                     {.cbRespond = on(&dgcskew::scpAdjstOut_cbRespond),
                                      .cbMove = on(&dgcskew::scpAdjstOut_cbMove),
                                      .cbPosition = [this](double) { spAdjstIn.cbPosition(); },
                                      .cbDone = [this] { adjstEnded(true); },
                                      .cbFault = [this] { adjstEnded(false); }}};
    // Range, speed and position are asked of the motor on each call, but getMove answers from
    // `moving`, the same value that the output writes are derived from.
    Port<imotor::Server> spAdjstIn{this,
                                   "spAdjstIn",
                                   {.detach = on(&dgcskew::spAdjstIn_detach),
                                    .abort = on(&dgcskew::spAdjstIn_abort),
                                    .getConstraints = [this] { return scpAdjstOut.getConstraints(); },
                                    .getPosRange = [this] { return scpAdjstOut.getPosRange(); },
                                    .getSpeedMax = [this] { return scpAdjstOut.getSpeedMax(); },
                                    .getMove = [this] { return moving; },
                                    .getPosition = [this] { return scpAdjstOut.getPosition(); },
                                    .getSpeed = [this] { return scpAdjstOut.getSpeed(); },
                                    .run = on(&dgcskew::spAdjstIn_run),
                                    .gotoabs = goTo(evGotoAbs, ".spAdjstIn_gotoabs(): pos %f, speed %f\n"),
                                    .gotorel = goTo(evGotoRel, ".spAdjstIn_gotorel(): pos %f, speed %f\n"),
                                    .stop = on(&dgcskew::spAdjstIn_stop)}};

    // Position and speed wait here between the handler that takes the goto and the state entry
    // that passes them to the motor.
    double gotoPos = 0;
    double gotoSpeed = 0;
    cltpctxt gotoCtx; ///< whose goto is passed on or runs
    cltpctxt stopCtx; ///< whose stop runs
    // Set when the motor accepts a goto, cleared when the move ends or a stop is answered. Set
    // together with an empty gotoCtx it means a move without an owner, which check_stop() turns
    // into a stop.
    bool gotoBusy = false;
    int activPending = 0; ///< moving-state changes not yet written to the output
    bool moving = false;
    int16_t activResult = 0;
    int16_t adjstResult = 0;
    bool adjstAnswered = false; ///< the motor behind answered the goto being passed on

    void spAdjstIn_detach(const cltpctxt& client) {
        // stop_finish() must not answer a client that has gone.
        if (client == stopCtx)
            stopCtx = {};
        if (client != gotoCtx)
            return;
        // gotoBusy stays as it is: with the owner gone, the event leads from stIdle to
        // stCheckStop, which stops a move still running. If the goto is still being passed on, the
        // same check follows once the motor has accepted it.
        gotoCtx = {};
        fsm_event(evDetach);
    }

    void spAdjstIn_abort(const cltpctxt& client) {
        diagn(".spAdjstIn_abort()\n");
        if (client != gotoCtx)
            return;
        gotoCtx = {};
        fsm_event(evAbort);
    }

    // Running at a speed without a target position is refused and never reaches the motor.
    void spAdjstIn_run(const cltpctxt& client, double speed) {
        diagn(".spAdjstIn_run(): speed %f\n", speed);
        client.respond(-1);
    }

    // Builds the handler for both kinds of goto, which differ only in event and trace text.
    // Success is not answered here: goto_respond() passes on the motor's own answer later.
    vorn::Handler<const cltpctxt&, double, double> goTo(Event event, const char* trace) {
        return [this, event, trace](const cltpctxt& client, double position, double speed) {
            diagn(trace, position, speed);
            // One client owns the motor at a time. While A's move runs, a goto from B gets -1, but
            // A itself may send a new target.
            if ((gotoCtx && gotoCtx != client) || !scpAdjstOut.isopen())
                return client.respond(-1);
            gotoPos = position;
            gotoSpeed = speed;
            gotoCtx = client;
            fsm_event(event);
        };
    }

    void spAdjstIn_stop(const cltpctxt& client) {
        diagn(".spAdjstIn_stop()\n");
        // `moving` is checked too, because the motor can be in motion without a goto from here;
        // such a motion is also stopped. With neither, there is nothing to wait for and the stop
        // succeeds at once.
        if (!gotoBusy && !moving)
            return client.respond(0);
        // The motor behind reports no end to the client that stops it, so a running goto ends here: a mover other
        // than the stopper hears of it as a fault, and the next goto may come from any client.
        if (gotoCtx && gotoCtx != client)
            spAdjstIn.cbFault(gotoCtx);
        gotoCtx = {};
        stopCtx = client;
        fsm_event(evStop);
    }

    void scpActivOut_cbRespond(int16_t result) {
        diagn(".scpActivOut_cbRespond(): %d\n", result);
        activResult = result;
        fsm_event(evActivRsp);
    }

    void scpAdjstOut_cbRespond(int16_t result) {
        diagn(".scpAdjstOut_cbRespond(): %d\n", result);
        adjstResult = result;
        adjstAnswered = true;
        fsm_event(evAdjstRsp);
    }

    void scpAdjstOut_cbMove(bool) {
        // The state is read from the port, not from the argument, and an unknown one counts as
        // standing still.
        moving = scpAdjstOut.getMove().value_or(false);
        diagn(".scpAdjstOut_cbMove(): %d\n", moving);
        // Counted before the event is raised, because only stIdle has a row for evAdjstMove. A
        // change that comes during a goto or stop is kept by the count until stCheckActiv looks at
        // it.
        ++activPending;
        fsm_event(evAdjstMove);
        spAdjstIn.cbMove();
    }

    void adjstEnded(bool done) {
        diagn(done ? ".scpAdjstOut_cbDone()\n" : ".scpAdjstOut_cbFault()\n");
        // An end that belongs to no accepted goto is not reported to anyone.
        if (!gotoBusy)
            return;
        gotoBusy = false;
        if (!gotoCtx)
            return;
        if (done)
            spAdjstIn.cbDone(gotoCtx);
        else
            spAdjstIn.cbFault(gotoCtx);
        gotoCtx = {};
    }

    /// Writes the output, or, without one, takes the write as done.
    void activate(bool on) {
        // A write that the port takes is answered later through scpActivOut_cbRespond(). Otherwise
        // no answer will come, so the result is set and the event raised here; without it the
        // state machine would stay in the writing state.
        if (scpActivOut.isopen() && scpActivOut.setState(on) == 0)
            return;
        activResult = scpActivOut.isopen() ? -1 : 0;
        fsm_event(evActivRsp);
    }

    void activ_setdflt() { activate(false); }
    bool activ_rspfail() const { return activResult < 0; }

    /// An odd number of pending changes leaves the output at the moving state, an even one at its opposite.
    void activ_update() {
        // Start and stop before the first write give activPending 2 and moving false: the first
        // pass writes true and leaves 1, the second writes false and leaves 0.
        activate(activPending % 2 == 1 ? moving : !moving);
        activPending = std::max(activPending - 1, 0);
    }

    bool check_activupd() const { return activPending > 0; }

    void enter_stOperational() {
        moving = scpAdjstOut.getMove().value_or(false);
        const bool output = scpActivOut.getState().value_or(moving);
        // Sets the count afresh from the real states. If the motor already moves while the output
        // is off, the count is 1, and the odd count makes activ_update() write true. An output
        // whose state is unknown counts as matching.
        activPending = output != moving ? 1 : 0;
        halt();
        spAdjstIn.open();
    }

    void leave_stOperational() {
        spAdjstIn.close();
        scpActivOut.abort();
        scpAdjstOut.abort();
        gotoPos = gotoSpeed = 0;
        gotoCtx = stopCtx = {};
        gotoBusy = false;
        activPending = 0;
        moving = false;
    }

    void enter_stGotoRel() {
        // Cleared before the call, so that goto_respond() cannot take the answer to an earlier
        // goto for this one.
        adjstAnswered = false;
        scpAdjstOut.gotorel(gotoPos, gotoSpeed);
    }
    void enter_stGotoAbs() {
        adjstAnswered = false;
        scpAdjstOut.gotoabs(gotoPos, gotoSpeed);
    }

    /// Passes the answer of the motor behind to the goto's client, if it is still there.
    void goto_respond() {
        // The state can also be left without an answer from the motor; adjstResult would then
        // still hold an older result.
        if (!adjstAnswered)
            return;
        if (gotoCtx)
            gotoCtx.respond(adjstResult);
        // A refused goto has no move to own, so the motor is free for other clients at once. After
        // an accepted one gotoCtx stays, since adjstEnded() needs it.
        if (adjstResult < 0)
            gotoCtx = {};
    }

    bool adjst_rspfail() const { return adjstResult < 0; }
    void goto_setbusy() { gotoBusy = true; }
    // Done when the motor answers a stop. If the flag stayed set with gotoCtx empty, the next pass
    // through stCheckStop would stop the motor again.
    void goto_clearbusy() { gotoBusy = false; }
    bool check_stop() const { return gotoBusy && !gotoCtx; }
    void enter_stStop() { scpAdjstOut.stop(); }
    void stop_finish() { std::exchange(stopCtx, {}).respond(0); }

    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = dgcskew;
        using S = StateRow<T, States<State>>;
        using R = Transition<T, States<State>>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, States<State>>({.first = stActivDflt}), rowsOf<S>({
            {stActivDflt,   stRscReady,    leaf,                  &T::activ_setdflt},
            {stFailure,     stRscReady},
            {stOperational, stRscReady,    initial(stCheckActiv), &T::enter_stOperational, &T::leave_stOperational},
            {stCheckActiv,  stOperational},
            {stIdle,        stOperational, leaf,                  &T::run,                 &T::halt},
            {stGotoRel,     stOperational, leaf,                  &T::enter_stGotoRel,     &T::goto_respond},
            {stGotoAbs,     stOperational, leaf,                  &T::enter_stGotoAbs,     &T::goto_respond},
            {stStop,        stOperational, leaf,                  &T::enter_stStop,        &T::stop_finish},
            {stCheckStop,   stOperational},
            {stActivUpd,    stOperational, leaf,                  &T::activ_update},
        }));
        // Where two rows share state and event, the guarded one comes first and the other takes
        // the remaining cases. stCheckActiv and stActivUpd alternate until activPending is 0, and
        // only then is stIdle reached; a failed write leads to stFailure instead.
        static constexpr auto transitions = join(resourceRows<T, States<State>>(), rowsOf<R>({
            {stActivDflt,  evActivRsp,  stFailure,    when(&T::activ_rspfail)},
            {stActivDflt,  evActivRsp,  stOperational},
            {stCheckActiv, evTrans,     stActivUpd,   when(&T::check_activupd)},
            {stCheckActiv, evTrans,     stIdle},
            {stIdle,       evDetach,    stCheckStop},
            {stIdle,       evAbort,     stCheckStop},
            {stIdle,       evStop,      stStop},
            {stIdle,       evGotoAbs,   stGotoAbs},
            {stIdle,       evGotoRel,   stGotoRel},
            {stIdle,       evAdjstMove, stCheckActiv},
            {stGotoRel,    evAdjstRsp,  stIdle,       when(&T::adjst_rspfail)},
            {stGotoRel,    evAdjstRsp,  stCheckStop,  then(&T::goto_setbusy)},
            {stGotoAbs,    evAdjstRsp,  stIdle,       when(&T::adjst_rspfail)},
            {stGotoAbs,    evAdjstRsp,  stCheckStop,  then(&T::goto_setbusy)},
            {stStop,       evAdjstRsp,  stCheckActiv, then(&T::goto_clearbusy)},
            {stCheckStop,  evTrans,     stStop,       when(&T::check_stop)},
            {stCheckStop,  evTrans,     stCheckActiv},
            {stActivUpd,   evActivRsp,  stFailure,    when(&T::activ_rspfail)},
            {stActivUpd,   evActivRsp,  stCheckActiv},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_dgcskew = vorn::applclass<dgcskew>("dgcskew");

/*
 * Presents a trigger position as a motor axis: a move sends a new position to the trigger control
 * and counts as made when the answer is positive. `trgpos` holds the last known position in
 * increments, and `position` and `destination` convert between it and millimetres with the values
 * that stInitRsc derives. Requests at `CtrlPort` store `reqspeed`, `dest` or `step` and raise an
 * event; the entry methods of the states then send the requests, whose answers drive the next
 * transition. A goto is one absolute request, a run a chain of relative ones spaced by the timer.
 */
#include "ifaces/trigger_ifc/iencoder.hpp"
#include "ifaces/trigger_ifc/itrgctrl.hpp"
#include "ifaces/vistral_ifc/ibalance.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/loop/timer.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "plugins/vistral_plugin/classes.hpp"

#include <cmath>

namespace {

using vorn::cltpctxt;
using vorn::Str;

/// A camera's place on the web in the web direction, offered as a motor. The camera stands still: its image follows
/// the trigger position, in encoder increments of one turn of the print cylinder, which every move shifts. Positions
/// are millimetres on the web in (-L/2, L/2], L the cylinder's circumference.
class yctrl : public vorn::applobjct {
    // clang-format off
    enum State {
        stStart, stRscCntFail, stRscCntOk, stInitRsc, stFailure, stReady, stOperational, stWaitQueryPos, stIdle,
        stWaitRspGoto, stMovingGoto, stMovingRun, stWaitRspRun, stWaitRepeatTmr
    };
    // clang-format on
    enum Event { evRspOk, evRspFail, evTmr, evRun, evGoto };

    Port<ibalance::Server> BalPort{this,
                                   "BalPort",
                                   {.getRaw = [this] { return raw(trgpos); },
                                    .getBalance = [this] { return balance; },
                                    .setBalance = on(&yctrl::BalPort_setBalance)}};
    Port<imotor::Server> CtrlPort{this,
                                  "CtrlPort",
                                  {.detach = on(&yctrl::CtrlPort_detach),
                                   .abort = on(&yctrl::CtrlPort_abort),
                                   .getConstraints = [] { return 0u; },
                                   .getPosRange = on(&yctrl::CtrlPort_getPosRange),
                                   .getSpeedMax = on(&yctrl::CtrlPort_getSpeedMax),
                                   .getMove = on(&yctrl::CtrlPort_getMove),
                                   .getPosition = on(&yctrl::CtrlPort_getPosition),
                                   .getSpeed = on(&yctrl::CtrlPort_getSpeed),
                                   .run = on(&yctrl::CtrlPort_run),
                                   .gotoabs = on(&yctrl::CtrlPort_gotoabs),
                                   .gotorel = on(&yctrl::CtrlPort_gotorel),
                                   .stop = on(&yctrl::CtrlPort_stop)}};
    Port<iencoder::Client> scpTrgEnc{this, "scpTrgEnc", required};
    Port<itrgctrl::Client> scpTrgCtrl{this, "scpTrgCtrl", required, {.cbRespond = on(&yctrl::scpTrgCtrl_cbRespond)}};
    Attr<std::int16_t> Offset{this, "Offset", {.init = 0, .min = -10000, .max = 10000}};    // mm
    Attr<double> PrintCylCirc{this, "PrintCylCirc", {.init = 600, .min = 1, .max = 10000}}; // mm
    Attr<Str> CamId{this, "CamId", required};
    Attr<double> MaxSpeed{this, "MaxSpeed", {.init = 250, .min = 1, .max = 10000}}; // mm/s at speed 1
    // The sign turns the direction of the axis against that of the trigger. 0 is within the limits
    // but ends in stFailure, as `cond_InitReady` does not let it pass.
    Attr<double> Factor{this, "Factor", {.init = 1, .min = -1, .max = 1}};
    Attr<double> SheetOffsY{this, "SheetOffsY", {.init = 0, .min = -999999, .max = 999999}}; // mm

    std::int32_t resolution = 1; ///< increments per turn of the cylinder
    std::int32_t trgpos = 0;     ///< 0 <= trgpos < resolution
    std::int32_t dest = 0;
    bool moving = false;
    double speed = 0;
    double reqspeed = 0;
    vorn::Timer timer{raise(evTmr)};
    double incsPerMm = 1;
    double balance = 0; // mm
    // Increments per repetition of a run, at least 1 and without a sign; `enter_stWaitRspRun` adds
    // the direction.
    std::int32_t step = 1;
    // Filled through the pointer given to `pos_query` and read when the positive answer arrives,
    // so it has to outlive the method that sends the query.
    std::uint32_t anspos = 0;
    // The client whose move is under way, which gets its `cbDone` or `cbFault`; empty when nobody
    // is to be told.
    cltpctxt pending;

    // Calculated from the two stored values, not from PrintCylCirc, so that it matches `incsPerMm`
    // until stInitRsc renews both.
    double circumference() const { return resolution / incsPerMm; }

    /// Into (-L/2, L/2].
    double wrap(double value) const {
        // With a length of 600, 400 becomes -200 and -350 becomes 250, while 300 stays and -300
        // becomes 300. `fmod` keeps the sign of the value, hence the first correction.
        const double length = circumference();
        double rest = std::fmod(value, length);
        if (rest < 0)
            rest += length;
        if (rest > length / 2)
            rest -= length;
        return rest;
    }

    // With 10 increments per mm, Factor 1, Offset 20 and balance 5, increment 1000 is 100 - 5 - 20
    // = 75 mm. `raw` is the same without the balance, here 80 mm.
    double position(std::int32_t t) const { return wrap(t / incsPerMm / *Factor - balance - *Offset); }
    double raw(std::int32_t t) const { return wrap(t / incsPerMm / *Factor - *Offset); }

    // Undoes `position` before the wrapping: in the example there, 75 mm gives (75 + 5 + 20) * 1 =
    // 100 mm of trigger distance, which `destination` turns back into increment 1000. A change to
    // one of these formulas has to be made in the other as well.
    double triggerDistance(double target) const { return (target + balance + *Offset) * *Factor; }
    // Rounds to the nearest increment and folds it into one turn. With 10 increments per mm and
    // 6000 per turn, -10 mm gives -100 and thus 5900. The 64 bits leave room for a target many
    // turns away, as targets are not limited before.
    std::int32_t destination(double dpos) const {
        const auto n = std::int64_t(std::floor(incsPerMm * dpos + 0.5));
        std::int64_t rest = n % resolution;
        if (rest < 0)
            rest += resolution;
        return std::int32_t(rest);
    }

    void CtrlPort_detach(const cltpctxt& client) {
        diagn(".CtrlPort_detach \n");
        release(client);
    }
    void CtrlPort_abort(const cltpctxt& client) {
        diagn(".CtrlPort_abort \n");
        release(client);
    }
    // Ends the client's run without a callback: with `reqspeed` at 0, evRun takes stMovingRun to
    // stWaitQueryPos. A goto that waits for its answer has no row for evRun and is carried out,
    // but nobody is told.
    void release(const cltpctxt& client) {
        if (!(pending && pending == client))
            return;
        pending = {};
        reqspeed = 0;
        fsm_event(evRun);
    }

    vorn::Dpair CtrlPort_getPosRange() const {
        const vorn::Dpair range{-circumference() / 2, circumference() / 2};
        diagn(".CtrlPort_getPosRange (%f;%f) \n", range.first, range.second);
        return range;
    }
    double CtrlPort_getSpeedMax() const {
        diagn(".CtrlPort_getSpeedMax %f\n", *MaxSpeed);
        return *MaxSpeed;
    }
    bool CtrlPort_getMove() const {
        diagn(".CtrlPort_getMove %s\n", moving ? "true" : "false");
        return moving;
    }
    double CtrlPort_getPosition() const {
        diagn(".CtrlPort_getPosition %f\n", position(trgpos));
        return position(trgpos);
    }
    double CtrlPort_getSpeed() const {
        diagn(".CtrlPort_getSpeed %f\n", speed);
        return speed;
    }

    /// The earlier requester's move is taken over.
    void takeOver(const cltpctxt& client) {
        if (pending)
            CtrlPort.cbFault(pending);
        pending = client;
    }

    // Also changes the speed of a run in progress: stMovingRun has a row for evRun only at speed
    // 0, so the run goes on and its next request uses the new step and sign.
    void CtrlPort_run(const cltpctxt& client, double relative) {
        diagn(".CtrlPort_run speed=%f\n", relative);
        if (relative < -1 || relative > 1)
            return client.respond(-1);
        client.respond(0);
        reqspeed = relative;
        const double velocity = std::abs(std::trunc(relative * *MaxSpeed)); // mm/s
        // The distance of a tenth of a second, to match the 100 ms timer of stWaitRepeatTmr. At
        // 250 mm/s and 10 increments per mm it is 250 increments; a very low speed still moves by
        // 1.
        step = std::max<std::int32_t>(1, std::int32_t(std::floor(velocity * incsPerMm / 10 + 0.5)));
        takeOver(client);
        fsm_event(evRun);
    }

    void CtrlPort_gotoabs(const cltpctxt& client, double target, double relative) {
        diagn(".CtrlPort_gotoabs pos=%f speed=%f\n", target, relative);
        go(client, target, relative, "gotoabs");
    }

    void CtrlPort_gotorel(const cltpctxt& client, double distance, double relative) {
        const double current = position(trgpos);
        diagn(".CtrlPort_gotorel offset=%f speed=%f\n", distance, relative);
        // The sum may lie outside (-L/2, L/2], as `destination` folds it: with L = 600, 290 + 20 =
        // 310 mm ends at -290 mm.
        go(client, current + distance, relative, "gotorel");
    }

    /// A goto is refused while the axis moves: it would only steer the run.
    void go(const cltpctxt& client, double target, double relative, const char* name) {
        if (relative <= 0 || relative > 1 || moving)
            return client.respond(-1);
        const double dpos = triggerDistance(target);
        const std::int32_t wanted = destination(dpos);
        diagn(".CtrlPort_%s dest=%d Factor=%f Offset=%d Balance=%f dpos=%f\n", name, wanted, *Factor, *Offset, balance,
              dpos);
        client.respond(0);
        // Compared in increments, so a target that differs by less than the resolution is done at
        // once, without a request to the trigger control.
        if (wanted == trgpos) {
            CtrlPort.cbDone(client);
            return;
        }
        const double direction = dpos > position(trgpos) ? 1 : -1;
        // The absolute request carries no speed; this value is only what `getSpeed` reports while
        // the goto counts as moving.
        reqspeed = direction * relative;
        dest = wanted;
        diagn(".CtrlPort_%s dpos=%f speed=%f dir=%f NomSpeed=%f dest=%d\n", name, dpos, relative, direction, reqspeed,
              dest);
        takeOver(client);
        fsm_event(evGoto);
    }

    void CtrlPort_stop(const cltpctxt& client) {
        diagn(".CtrlPort_stop\n");
        client.respond(0);
    }

    void BalPort_setBalance(const cltpctxt& client, double value) {
        diagn(".BalPort_setBalance Balance=%f\n", value);
        client.respond(0);
    }

    void scpTrgCtrl_cbRespond(std::int16_t status) {
        diagn(status == 0 ? ".scpTrgCtrl_cbRespond  OK\n" : ".scpTrgCtrl_cbRespond  ERROR\n");
        fsm_event(status == 0 ? evRspOk : evRspFail);
    }

    /// A request that the port refuses at once is its negative answer.
    void sent(int status) {
        if (status < 0)
            fsm_event(evRspFail);
    }

    /// A remote client keeps the raw position with the position.
    void positionChanged() {
        CtrlPort.cbPosition();
        BalPort.cbRaw();
    }

    // Every change of `trgpos` comes through here, so clients are told once for each real change
    // and not when the same position is confirmed.
    void moveTo(std::int32_t t) {
        if (t == trgpos)
            return;
        trgpos = t;
        positionChanged();
    }

    void attr_postupd() override {
        // Set before the callbacks below, because `position` subtracts the balance and clients
        // that ask in return must get the shifted value.
        balance = *SheetOffsY;
        if (Factor.changed() || CamId.changed() || MaxSpeed.changed() || PrintCylCirc.changed()) {
            diagn("._attr_postupd rsc_change\n");
            rsc_change();
        }
        // A new balance shifts the reported position although the trigger stays where it is, so it
        // is announced here and not by `moveTo`.
        if (SheetOffsY.changed()) {
            positionChanged();
            BalPort.cbBalance();
        }
    }

    void enter_stInitRsc() {
        // At least 1, also when the encoder gives no resolution, since the increments are taken
        // modulo this value and lengths are divided by the quotient derived from it.
        resolution = std::max<std::int32_t>(1, std::int32_t(scpTrgEnc.getResolution().value_or(1)));
        incsPerMm = resolution / *PrintCylCirc;
        diagn(".enter_stInitRsc() max=%d incs_per_mm=%f\n", resolution, incsPerMm);
    }
    /// Every position divides by the factor.
    bool cond_InitReady() const { return *Factor != 0; }

    void enter_stRscCntFail() { diagn(".enter_stRscCntFail()\n"); }
    void enter_stFailure() { diagn(".enter_stFailure()\n"); }
    void enter_stReady() { diagn(".enter_stReady\n"); }
    void leave_stReady() {
        diagn(".leave_stReady\n");
        scpTrgCtrl.abort();
    }
    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        CtrlPort.open();
        BalPort.open();
    }
    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        CtrlPort.close();
        BalPort.close();
    }

    // Reached at the start and after a run that was stopped, to take the position from the trigger
    // control instead of the sum of steps. Clearing `pending` means that a stopped run ends
    // without a callback. If the query fails, stIdle is entered with the position known so far.
    void enter_stWaitQueryPos() {
        diagn(".enter_stWaitQueryPos()\n");
        pending = {};
        sent(scpTrgCtrl.pos_query(*CamId, &anspos));
    }
    void AnsPos() {
        diagn(".yctrl_AnsPos()  %d\n", anspos);
        moveTo(std::int32_t(anspos));
    }

    void enter_stIdle() {
        diagn(".enter_stIdle()\n");
        endMove();
        run();
    }
    void beginMove() {
        if (!moving) {
            moving = true;
            CtrlPort.cbMove();
        }
        speed = reqspeed;
    }
    // Also called when nothing moved, as after the first query, and then sends no `cbMove`. After
    // a stopped run `moving` stays true until the query is answered, so `go` refuses until then.
    void endMove() {
        if (moving) {
            moving = false;
            CtrlPort.cbMove();
        }
        speed = 0;
    }

    void enter_stWaitRspGoto() {
        diagn(".enter_stWaitRspGoto()  itrgctrl_pos_abs(%d)\n", dest);
        sent(scpTrgCtrl.pos_abs(*CamId, std::uint32_t(dest)));
    }
    // Left again at once by the evTrans row. Passing through it gives clients the full sequence of
    // a move: `cbMove`, the new position, `cbDone`, and `cbMove` again from stIdle.
    void enter_stMovingGoto() {
        diagn(".enter_stMovingGoto()\n");
        beginMove();
    }
    // The position is updated first, so that it is already the target when `cbDone` arrives.
    // `pending` is emptied before the call, so a new request made from the callback does not find
    // the finished one and fault it.
    void RspAbs() {
        moveTo(dest);
        if (pending)
            CtrlPort.cbDone(std::exchange(pending, {}));
    }
    // `trgpos` is left as it was, because the trigger control did not accept the new position.
    void RspAbsFail() {
        if (pending)
            CtrlPort.cbFault(std::exchange(pending, {}));
    }

    void enter_stMovingRun() {
        diagn(".enter_stMovingRun()\n");
        beginMove();
    }
    // Belongs to the outer state, so a tick still due is dropped whichever way the run ends.
    void leave_stMovingRun() {
        diagn(".leave_stMovingRun()\n");
        timer.disarm();
    }
    void enter_stWaitRspRun() {
        // A negative Factor turns the direction: `position` then falls as the increments rise, so
        // a positive speed needs a negative offset.
        const bool negative = (reqspeed > 0 && *Factor < 0) || (reqspeed < 0 && *Factor > 0);
        const std::int32_t offset = negative ? -step : step;
        // Kept until the answer comes, when `RspRun` makes it the position. Adding the resolution
        // before the second modulo keeps it from being negative: 100 - 250 = -150 becomes 5850 at
        // 6000 increments per turn.
        dest = ((trgpos + offset) % resolution + resolution) % resolution;
        diagn(".enter_stWaitRspRun()   itrgctrl_pos_rel(%d)\n", offset);
        sent(scpTrgCtrl.pos_rel(*CamId, offset));
    }
    void RspRun() { moveTo(dest); }
    void enter_stWaitRepeatTmr() {
        diagn(".enter_stWaitRepeatTmr()\n");
        // Counts from the answer to the last step, so the time the trigger control takes is added
        // to each period.
        timer.arm(100);
        run();
    }
    void leave_stWaitRepeatTmr() {
        diagn(".leave_stWaitRepeatTmr()\n");
        halt();
    }

    // With its counterpart below it gives evRun two meanings: in stIdle it starts a run only at a
    // speed other than 0, in stMovingRun it ends one only at 0. That is why `release` can raise
    // evRun in stIdle without starting anything.
    bool cond_speed() const {
        diagn(".cond_speed speed=%f\n", reqspeed);
        return reqspeed != 0;
    }
    bool cond_no_speed() const {
        diagn(".cond_no_speed speed=%f\n", reqspeed);
        return reqspeed == 0;
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = yctrl;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stStart},
            {stRscCntFail,    top,           leaf,                    &T::enter_stRscCntFail},
            {stRscCntOk,      top,           initial(stInitRsc)},
            {stInitRsc,       stRscCntOk,    leaf,                    &T::enter_stInitRsc},
            {stFailure,       stRscCntOk,    leaf,                    &T::enter_stFailure},
            {stReady,         stRscCntOk,    initial(stOperational),  &T::enter_stReady,         &T::leave_stReady},
            {stOperational,   stReady,       initial(stWaitQueryPos), &T::enter_stOperational,   &T::leave_stOperational},
            {stWaitQueryPos,  stOperational, leaf,                    &T::enter_stWaitQueryPos},
            {stIdle,          stOperational, leaf,                    &T::enter_stIdle,          haltIdle},
            {stWaitRspGoto,   stOperational, leaf,                    &T::enter_stWaitRspGoto},
            {stMovingGoto,    stOperational, leaf,                    &T::enter_stMovingGoto},
            {stMovingRun,     stOperational, initial(stWaitRspRun),   &T::enter_stMovingRun,     &T::leave_stMovingRun},
            {stWaitRspRun,    stMovingRun,   leaf,                    &T::enter_stWaitRspRun},
            {stWaitRepeatTmr, stMovingRun,   leaf,                    &T::enter_stWaitRepeatTmr, &T::leave_stWaitRepeatTmr},
        };
        // For evTrans from stStart and stInitRsc the guarded row comes first and the unguarded one
        // takes the remaining case. The rows of stReady and stMovingRun hold for their inner
        // states too: a resource change in the middle of a move goes back to stInitRsc, and a run
        // can be stopped both while it waits for an answer and between two steps.
        static constexpr Transition<T, State> transitions[] = {
            {stStart,         evTrans,     stRscCntOk,     when(&T::rsc_check)},
            {stStart,         evTrans,     stRscCntFail},
            {stRscCntFail,    evRscReady,  stRscCntOk},
            {stRscCntOk,      evRscFault,  stRscCntFail},
            {stInitRsc,       evTrans,     stReady,        when(&T::cond_InitReady)},
            {stInitRsc,       evTrans,     stFailure},
            {stFailure,       evRscChange, stInitRsc},
            {stReady,         evRscChange, stInitRsc},
            {stWaitQueryPos,  evRspOk,     stIdle,         then(&T::AnsPos)},
            {stWaitQueryPos,  evRspFail,   stIdle},
            {stIdle,          evRun,       stMovingRun,    when(&T::cond_speed)},
            {stIdle,          evGoto,      stWaitRspGoto},
            {stWaitRspGoto,   evRspOk,     stMovingGoto},
            {stWaitRspGoto,   evRspFail,   stIdle,         then(&T::RspAbsFail)},
            {stMovingGoto,    evTrans,     stIdle,         then(&T::RspAbs)},
            {stMovingRun,     evRun,       stWaitQueryPos, when(&T::cond_no_speed)},
            {stWaitRspRun,    evRspOk,     stWaitRepeatTmr, then(&T::RspRun)},
            {stWaitRspRun,    evRspFail,   stIdle},
            {stWaitRepeatTmr, evTmr,       stWaitRspRun},
        };
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_yctrl = vorn::applclass<yctrl>("yctrl");

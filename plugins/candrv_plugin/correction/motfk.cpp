/*
 * Drives one slot of the poller as a motor whose end of travel is computed, not measured. The base
 * class turns requests into `evGoto` and `evStop`; the states here write the count through
 * `MotPoll`, wait for the poller's answer, then for its `cbSendOut`, and only then start the
 * simulated time. When that time is over, waiting counts start another write, otherwise the move
 * is finished. A stop takes the same two waits with a written 0.
 */
#include "ifaces/candrv_ifc/imotfkpoll.hpp"
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/candrv_plugin/correction/correction_motor.hpp"
#include "plugins/common/canopen/prelude.hpp"

namespace {

using namespace canmotor;

/// One correction channel of the polled control unit (`motfkpoll`) as a motor: it holds the slot (`PuInd`,
/// `RegTyp`) and writes each move's count into it; the simulated time starts with the poller's next message to the
/// unit, and a stop's end is reported after the message that carried it.
class motfk : public CorrectionMotor {
    // The poller's answer to a write only says that the value is stored. These two states cover
    // the time from there to the next message sent to the unit.
    enum State { stWaitSendOutGoto, stWaitSendOutStop };

    Attr<int16_t> PuInd{this, "PuInd", {.init = 1, .min = 1, .max = 12}, restarts};
    Attr<int16_t> RegTyp{this, "RegTyp", {.init = 1, .min = 1, .max = 2}, restarts};
    Attr<int16_t> Dir{this, "Dir", {.init = 1, .min = -1, .max = 1}, restarts};
    Attr<double> Speed{this, "Speed", {.init = 250.0, .min = 1.0, .max = 10000.0}, restarts}; // counts per second
    Port<imotfkpoll::Client> MotPoll{
        this,
        "MotPoll",
        required,
        {.cbRespond = traced(".MotPoll_cbRespond()   %d\n", raise(evRspOk, evRspFail)), .cbSendOut = raise(evSendOut)}};

    // The base class works with plain fields, so the attributes are copied here at each opening.
    // The answer to the registration decides between `stReady` and `stFailure`.
    void open_rsc() {
        diagn(".open_rsc\n");
        speed = *Speed;
        dir = *Dir;
        MotPoll.register_(*PuInd, *RegTyp);
    }
    void close_rsc() {
        diagn(".close_rsc\n");
        // The poller gives the slot free on an abort, so the next opening can register another
        // one.
        MotPoll.abort();
    }

    void mot_Goto() {
        diagn(".mot_Goto()\n");
        MotPoll.write(takeCount());
    }
    void action_SimGoto() {
        diagn(".mot_SimGoto()\n");
        // `takeCount` has already cleared `offset`, so the written count comes from `lastOffset`.
        // For a run no timer is armed and the state lasts until a stop.
        simulate(lastOffset);
    }
    void mot_Stop() {
        // A timer still running for the stopped count would raise `evAnsStop`, and counts left in
        // `offset` could be written after the stop. Both are cleared before the 0 goes out.
        simTimer.disarm();
        offset = 0;
        MotPoll.write(0);
    }

    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = motfk;
        using St = CorrectionStates<State>;
        using S = StateRow<T, St>;
        using R = Transition<T, St>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, St>({.names = formA<St>, .first = stInitRsc}), rowsOf<S>({
            {stInitRsc,         stRscCntOk,    leaf,                   &T::open_rsc},
            {stFailure,         stRscCntOk},
            {stReady,           stRscCntOk,    initial(stOperational), none,                    &T::close_rsc},
            {stOperational,     stReady,       initial(stIdleStop),    &T::enter_stOperational, &T::leave_stOperational},
            {stIdleStop,        stOperational, leaf,                   &T::enter_Idle,          &T::leave_Idle},
            {stWaitRspGoto,     stOperational, leaf,                   &T::mot_Goto},
            {stIdleGoto,        stOperational, leaf,                   &T::enter_Idle,          &T::leave_Idle},
            {stWaitRspStop,     stOperational, leaf,                   &T::mot_Stop},
            {stWaitSendOutGoto, stOperational, leaf,                   &T::enter_Idle,          &T::leave_Idle},
            {stWaitSendOutStop, stOperational, leaf,                   &T::enter_Idle,          &T::leave_Idle},
        }));
        // For `evAnsStop` the guarded row stands before the plain one, so waiting counts go out
        // before the move can be reported as done. While moving, `evGoto` comes only from a
        // repeated run, because added goto counts raise no event; its count is written at once,
        // even if the earlier one has not been sent out yet.
        static constexpr auto transitions = join(resourceRows<T, St>(formA<St>), rowsOf<R>({
            {stInitRsc,         evRspOk,           stReady},
            {stReady,           vorn::evRscChange, stInitRsc},
            {stReady,           evRspFail,         stFailure},
            {stFailure,         vorn::evRscChange, stInitRsc},
            {stIdleStop,        evGoto,            stWaitRspGoto},
            {stWaitRspGoto,     evRspOk,           stWaitSendOutGoto, then(&T::action_RespondGoto)},
            {stWaitSendOutGoto, evSendOut,         stIdleGoto,        then(&T::action_SimGoto)},
            {stWaitSendOutGoto, evGoto,            stWaitRspGoto},
            {stWaitSendOutGoto, evStop,            stWaitRspStop},
            {stIdleGoto,        evStop,            stWaitRspStop},
            {stIdleGoto,        evAnsStop,         stWaitRspGoto,     when(&T::guard_GotoCmd)},
            {stIdleGoto,        evAnsStop,         stIdleStop,        then(&T::action_AnsStop)},
            {stIdleGoto,        evGoto,            stWaitRspGoto,     then(&T::action_GotoRepeat)},
            {stWaitRspStop,     evRspOk,           stWaitSendOutStop},
            {stWaitSendOutStop, evSendOut,         stIdleStop,        then(&T::action_AnsStop)},
            {stWaitSendOutStop, evGoto,            stWaitRspGoto},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_motfk = vorn::applclass<motfk>("motfk");

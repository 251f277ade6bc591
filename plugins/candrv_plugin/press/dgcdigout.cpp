/*
 * Drives one digital output by writing its value through the protocol manager. The default is
 * written first, and the port opens when that write has succeeded. A setState call stores the
 * value and its client and raises evSend; stSend writes it, and the response updates the reported
 * state and answers the client. setVal is the wanted value and state the last accepted one, so the
 * two can differ while a write runs.
 */
#include "platform/vorn/interfaces/idigout.hpp"
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/candrv_plugin/press/prot_write.hpp"
#include "plugins/common/canopen/prelude.hpp"

namespace {

using vorn::cltpctxt;

/// A digital output of a dgc press: each state is written as one byte, 0 or 1, under `CmdId` through the protocol
/// manager; `DefVal` is written at start-up.
class dgcdigout : public vorn::applobjct {
    enum State { stSetDefault, stIdle, stSend };
    enum Event { evRsp, evSend };

    Port<idigout::Server> spDigOut{this,
                                   "spDigOut",
                                   {.detach = on(&dgcdigout::spDigOut_detach),
                                    .abort = on(&dgcdigout::spDigOut_abort),
                                    .getState = on(&dgcdigout::spDigOut_getState),
                                    .setState = on(&dgcdigout::spDigOut_setState)}};
    Attr<int16_t> CmdId{this, "CmdId", {.init = 0, .min = 0, .max = 32767}, restarts};
    Attr<bool> DefVal{this, "DefVal", restarts};
    Port<iprotman::Client> scpProtMan{
        this, "scpProtMan", required, {.cbRespond = on(&dgcdigout::scpProtMan_cbRespond)}};

    uint8_t setVal = 0;
    // Follows setVal only after a write without error, so spDigOut_getState does not show a value
    // that is still on its way.
    bool state = false;
    // The client whose setState waits for its answer; emptied when that client detaches or aborts.
    cltpctxt reqCtx;
    int16_t rspResult = 0;

    // The running write is not stopped when its client leaves, and its result still updates state
    // in respond.
    void spDigOut_detach(const cltpctxt& client) {
        diagn(".spDigOut_detach\n");
        if (client == reqCtx)
            reqCtx = {};
    }

    void spDigOut_abort(const cltpctxt& client) {
        diagn(".spDigOut_abort\n");
        if (client == reqCtx)
            reqCtx = {};
    }

    bool spDigOut_getState() const {
        diagn(".spDigOut_getState = %d\n", state);
        return state;
    }

    void spDigOut_setState(const cltpctxt& client, bool requested) {
        diagn(".spDigOut_setState=%d\n", requested);
        setVal = requested ? 1 : 0;
        reqCtx = client;
        fsm_event(evSend);
    }

    void scpProtMan_cbRespond(int16_t result) {
        rspResult = result;
        diagn(".scpProtMan_cbRespond()   %d\n", result);
        fsm_event(evRsp);
    }

    void write() { canbus::writeValue(scpProtMan, *CmdId, 0, 0, setVal); }

    void enter_stSetDefault() {
        setVal = *DefVal ? 1 : 0;
        diagn(".dgcdigout_enter_stSetDefault() m_setVal=%d\n", setVal);
        write();
    }

    void enter_stSend() {
        diagn(".dgcdigout_enter_stSend() m_setVal=%d\n", setVal);
        write();
    }

    bool setDefaultOk() const { return rspResult >= 0; }
    // Needs no callback, because the port opens only afterwards, on entry to stOperational.
    void init() { state = setVal == 1; }

    // A negative result keeps the old state and is passed on to the client. With state false and
    // setVal 1, a result of 0 sets state to true and calls cbState before the answer; writing the
    // same value again gives the answer alone.
    void respond() {
        if (rspResult >= 0 && (setVal == 1) != state) {
            state = setVal == 1;
            spDigOut.cbState();
        }
        std::exchange(reqCtx, {}).respond(rspResult);
    }

    void abort() { scpProtMan.abort(); }

    // Puts the members back to their initial values, so that a restart through stSetDefault does
    // not meet an old client or result.
    void leave_stOperational() {
        spDigOut.close();
        scpProtMan.abort();
        setVal = 0;
        state = false;
        reqCtx = {};
        rspResult = 0;
    }

    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = dgcdigout;
        using S = StateRow<T, States<State>>;
        using R = Transition<T, States<State>>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, States<State>>({.first = stSetDefault, .exit = &T::abort}), rowsOf<S>({
            {stSetDefault,  stRscReady,    leaf,            &T::enter_stSetDefault},
            {stFailure,     stRscReady},
            {stOperational, stRscReady,    initial(stIdle), [](T& t) { t.spDigOut.open(); }, &T::leave_stOperational},
            {stIdle,        stOperational, leaf,            &T::run,                         &T::halt},
            {stSend,        stOperational, leaf,            &T::enter_stSend},
        }));
        // A failed default write keeps the port closed until the next evRscChange. A failed write
        // in stSend goes back to stIdle instead, so the output stays usable and only the client
        // learns of it.
        static constexpr auto transitions = join(resourceRows<T, States<State>>(), rowsOf<R>({
            {stSetDefault,  evRsp,       stOperational, when(&T::setDefaultOk), then(&T::init)},
            {stSetDefault,  evRsp,       stFailure},
            {stSetDefault,  evRscChange, stSetDefault,  then(&T::abort)},
            {stFailure,     evRscChange, stSetDefault},
            {stOperational, evRscChange, stSetDefault},
            {stIdle,        evSend,      stSend},
            {stSend,        evRsp,       stIdle,        then(&T::respond)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_dgcdigout = vorn::applclass<dgcdigout>("dgcdigout");

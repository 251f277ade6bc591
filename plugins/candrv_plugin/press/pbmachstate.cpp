/*
 * Keeps a copy of the press controller's state block and tells clients about the words they
 * follow. The first block is read in stInitMachState, before the server port opens, and serves as
 * the base for later comparisons. In stIdle the poll timer or a client's read raises
 * evReadMachState; stReadMachState saves the old block, requests a new one through the protocol
 * manager, and processReadMachState() compares the two, calls back the followers of changed words
 * and answers the waiting reader. Each client's registration lives in its own context data, so it
 * has to be reset whenever the client leaves or the port closes.
 */
#include "ifaces/candrv_ifc/ipbmachstate.hpp"
#include "ifaces/candrv_ifc/iprotman.hpp"
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/candrv_plugin/common/pb_telegram.hpp"
#include "plugins/candrv_plugin/common/period_timer.hpp"
#include "plugins/common/canopen/prelude.hpp"

#include <cstring>

namespace {

namespace pb = canbus::pb;
using vorn::cltpctxt;

/// The word that a client follows, and where it wants it written.
struct Registration {
    // Marks a free registration. As int16_t this is -1, which is why take() refuses negative
    // indexes: one of them would be stored as "not registered".
    static constexpr uint16_t none = 0xFFFF;

    uint16_t idx = none;
    uint16_t sidx = 0;
    vorn::Buffer<int16_t> value;

    bool registered() const { return idx != none; }
    // Puts idx back to `none` and also lets go of the client's buffer.
    void unregister() { *this = {}; }
    /// A client may move to another word as long as it keeps its buffer.
    bool take(int16_t newIdx, int16_t newSidx, const vorn::Buffer<int16_t>& buffer) {
        // A refusal leaves the present registration untouched. To change its buffer, a client has
        // to unregister first.
        if (newIdx < 0 || (registered() && !(buffer == value)))
            return false;
        idx = static_cast<uint16_t>(newIdx);
        sidx = static_cast<uint16_t>(newSidx);
        value = buffer;
        return true;
    }
};

/// The machine state of a pb press: the 20-word block that the press controller returns for `ReadStateCmd`, read
/// every `PollTime` ms and on each client's read. Each client follows one word and is called back when it changes.
class pbmachstate : public vorn::applobjct {
    enum State { stInitMachState, stIdle, stReadMachState };
    enum Event { evRspOk, evRspFail, evReadMachState };

    Port<ipbmachstate::Server> spMachState{this,
                                           "spMachState",
                                           {.detach = on(&pbmachstate::spMachState_detach),
                                            .abort = on(&pbmachstate::spMachState_abort),
                                            .register_ = on(&pbmachstate::spMachState_register),
                                            .unregister = on(&pbmachstate::spMachState_unregister),
                                            .read = on(&pbmachstate::spMachState_read)}};
    Attr<int16_t> ReadStateCmd{this, "ReadStateCmd", {.init = 0, .min = 0, .max = 20}, restarts};
    Attr<int32_t> PollTime{this, "PollTime", {.init = 500, .min = 0, .max = 100000}, restarts}; // ms
    Port<iprotman::Client> scpProtMan{
        this, "scpProtMan", required, {.cbRespond = traced(".scpProtMan_cbRespond() %d\n", raise(evRspOk, evRspFail))}};

    cltpctxt readCtx; ///< whose read waits for the next block
    // Filled by the protocol manager after request() has returned, so it has to be a member and
    // not a local.
    vorn::mdata received;
    pb::Block state{};
    pb::Block prevState{};
    canbus::PeriodTimer pollTimer{[this] { fsm_event(evReadMachState); }};

    static Registration& registration(const cltpctxt& client) { return client.data<Registration>(); }

    void spMachState_detach(const cltpctxt& client) {
        // A pending read of this client is forgotten, so processReadMachState() finds no reader to
        // answer.
        if (client == readCtx)
            readCtx = {};
        registration(client).unregister();
    }

    void spMachState_abort(const cltpctxt& client) {
        if (client == readCtx)
            readCtx = {};
        registration(client).unregister();
    }

    void spMachState_register(const cltpctxt& client, int16_t idx, int16_t sidx, const vorn::Buffer<int16_t>& value) {
        diagn(".spMachState_register()\n");
        // Ten indexes with two subindexes each address the 20 words of the block. Checking here
        // keeps the index that pb::wordIndex() later gets within that range.
        if (idx < 1 || idx > 10 || sidx < 0 || sidx > 1)
            return client.respond(-1);
        client.respond(registration(client).take(idx, sidx, value) ? 0 : -1);
    }

    void spMachState_unregister(const cltpctxt& client) {
        diagn(".spMachState_unregister()\n");
        registration(client).unregister();
        client.respond(0);
    }

    // The reader gets the word it has registered, so a read without a registration fails at once.
    // Otherwise the answer waits for a fresh block, and the value is handed over with
    // read_result() in processReadMachState().
    void spMachState_read(const cltpctxt& client, const vorn::Out<int16_t>&) {
        if (!registration(client).registered())
            return client.respond(-1);
        readCtx = client;
        fsm_event(evReadMachState);
    }

    void request() {
        // Emptied first, so that take() cannot mistake the previous block for a new one.
        received.clear();
        scpProtMan.read(*ReadStateCmd, 0, 0, &received, 2 * pb::words);
    }

    /// The block as the protocol manager handed it over, in host order.
    void take() {
        // A block of any other size than the full 40 bytes is ignored and `state` keeps its words.
        // The comparison then finds no change, and a waiting reader gets the word from before.
        if (received.size() == 2 * pb::words)
            std::memcpy(state.data(), received.data(), received.size());
    }

    void enter_stInitMachState() { request(); }
    void enter_stReadMachState() {
        // Has to happen before the answer overwrites `state`; processReadMachState() finds the
        // changed words by comparing the two blocks.
        prevState = state;
        request();
    }

    void processReadMachState() {
        take();
        for (int i = 0; i < pb::words; ++i) {
            // Example: if only word 5 went from 0 to 1, only the clients whose idx and sidx map to
            // 5 are called back.
            if (state[i] == prevState[i])
                continue;
            for (const cltpctxt& client : spMachState.clients()) {
                const Registration& r = registration(client);
                // The client whose read is waiting is left out, because it gets the word with its
                // answer below; its registered buffer is not written in that case.
                if (!r.registered() || pb::wordIndex(r.idx, r.sidx) != i || client == readCtx)
                    continue;
                // Written before the callback, so that the client finds the new word in its buffer
                // when cbState reaches it.
                if (int16_t* value = r.value.get())
                    *value = state[i];
                spMachState.cbState(client);
            }
        }
        if (!readCtx)
            return;
        const Registration& reader = registration(readCtx);
        // Checked again, because the client may have unregistered while the block was on its way;
        // unregistering does not clear readCtx, so the read still gets an answer, here -1.
        if (reader.registered()) {
            ipbmachstate::Server::read_result(readCtx, state[pb::wordIndex(reader.idx, reader.sidx)]);
            readCtx.respond(0);
        } else {
            readCtx.respond(-1);
        }
        readCtx = {};
    }

    // Only stores the first block. No client is called back for it, as the port is not open yet.
    void initDone() { take(); }

    void abort() { scpProtMan.abort(); }

    void enter_stOperational() {
        pollTimer.setPeriod(*PollTime);
        spMachState.open();
    }

    // Drops everything tied to this run: the request, the waiting reader, both blocks and the
    // registrations. Clients have to register again after the port reopens, and the next first
    // block is read anew in stInitMachState.
    void leave_stOperational() {
        spMachState.close();
        scpProtMan.abort();
        readCtx = {};
        state = prevState = {};
        for (const cltpctxt& client : spMachState.clients())
            registration(client).unregister();
    }

    void enter_stIdle() {
        run();
        // The timer is armed only in stIdle and disarmed on leaving it, so a poll cannot fall into
        // a read that is still running.
        pollTimer.arm();
    }

    void leave_stIdle() {
        pollTimer.disarm();
        halt();
    }

    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = pbmachstate;
        using S = StateRow<T, States<State>>;
        using R = Transition<T, States<State>>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, States<State>>({.first = stInitMachState, .exit = &T::abort}), rowsOf<S>({
            {stInitMachState, stRscReady,    leaf,            &T::enter_stInitMachState},
            {stFailure,       stRscReady},
            {stOperational,   stRscReady,    initial(stIdle), &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,          stOperational, leaf,            &T::enter_stIdle,        &T::leave_stIdle},
            {stReadMachState, stOperational, leaf,            &T::enter_stReadMachState},
        }));
        // evRspFail stands at stOperational and so also covers stReadMachState inside it: one
        // failed read closes the port and ends in stFailure, from where evRscChange starts over
        // with the first read. A change during that first read aborts the request before it is
        // sent again.
        static constexpr auto transitions = join(resourceRows<T, States<State>>(), rowsOf<R>({
            {stInitMachState, evRscChange,     stInitMachState, then(&T::abort)},
            {stInitMachState, evRspOk,         stOperational,   then(&T::initDone)},
            {stInitMachState, evRspFail,       stFailure},
            {stFailure,       evRscChange,     stInitMachState},
            {stOperational,   evRscChange,     stInitMachState},
            {stOperational,   evRspFail,       stFailure},
            {stIdle,          evReadMachState, stReadMachState},
            {stReadMachState, evRspOk,         stIdle,          then(&T::processReadMachState)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_pbmachstate = vorn::applclass<pbmachstate>("pbmachstate");

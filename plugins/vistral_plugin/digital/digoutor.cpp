/*
 * Keeps one output on as long as at least one client wants it on. Each client's own state is
 * stored with the client, and a shared count of those that are on gives the requested state. If
 * that differs from the acknowledged state, the inherited machine switches the output and the
 * client's answer waits for the result; otherwise the client is answered at once.
 */
#include "platform/vorn/interfaces/idigout.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/digital/output_combiner.hpp"

namespace {

using vorn::cltpctxt;

/// Drives one output with the logical OR of the states that any number of clients set.
class digoutor : public vistral::OutputCombiner {
    struct ClientState {
        bool on = false;
    };

    Port<idigout::Server> spInPort{this,
                                   "spInPort",
                                   {.detach = [this](const cltpctxt& client) { release(client, true); },
                                    .abort = [this](const cltpctxt& client) { release(client, false); },
                                    .getState = on(&digoutor::spInPort_getState),
                                    .setState = on(&digoutor::spInPort_setState)}};
    Port<idigout::Client> scpOutPort{this, "scpOutPort", required, {.cbRespond = on(&digoutor::scpOutPort_cbRespond)}};

    bool requested = false;
    bool acknowledged = false;
    // A client whose answer is held back until the output has responded; empty when none waits.
    cltpctxt pending;
    std::int16_t onCount = 0;

    bool spInPort_getState(const cltpctxt& client) const {
        const bool state = client.data<ClientState>().on;
        diagn(".spInPort_getState = %d\n", state);
        return state;
    }

    // Two clients on give 2; when one goes off, 1 is left and the output stays requested; the
    // second brings it to 0 and the request to false. The count does not go below 0.
    void count(bool up) {
        onCount = std::int16_t(std::max(0, onCount + (up ? 1 : -1)));
        diagn(".calc_new_state true_cnt=%d state=%s\n", onCount, up ? "true" : "false");
        requested = onCount > 0;
    }

    void spInPort_setState(const cltpctxt& client, bool state) {
        diagn(".spInPort_setState=%d\n", state);
        bool& own = client.data<ClientState>().on;
        // A repeated setting must not reach count(), or one client would be counted twice.
        if (own == state)
            return client.respond(0);
        own = state;
        count(state);
        if (requested != acknowledged) {
            pending = client;
            fsm_event(evChange);
            return;
        }
        spInPort.cbState(client);
        client.respond(0);
    }

    void release(const cltpctxt& client, bool detached) {
        diagn(detached ? ".spInPort_detach\n" : ".spInPort_abort\n");
        // A client that has gone must not be answered when the output responds.
        if (pending == client)
            pending = {};
        bool& own = client.data<ClientState>().on;
        // Only a client that was on is in the count, so others leave without touching it.
        if (!own)
            return;
        own = false;
        count(false);
        if (requested == acknowledged)
            return;
        detachFlag |= detached;
        fsm_event(evChange);
    }

    void scpOutPort_cbRespond(std::int16_t status) {
        diagn(".scpOutPort_cbRespond %d\n", status);
        outputResponded(status);
    }

    void switchOutputs() override {
        // No response follows a setting that was not sent, so the failure is reported here to let
        // the machine leave its waiting state.
        if (scpOutPort.setState(requested) < 0)
            outputResponded(-1);
    }
    void abortOutputs() override { scpOutPort.abort(); }

    void switch_ok() override {
        acknowledged = requested;
        spInPort.cbState();
        // The slot is emptied before the answer goes out, so a new setting made in reaction to it
        // can take the slot.
        if (pending)
            std::exchange(pending, {}).respond(0);
    }

    // The acknowledged state is left alone, so a later setting that still finds it different from
    // the request starts another switch.
    void switch_fail() override {
        if (pending)
            std::exchange(pending, {}).respond(-1);
    }
};

} // namespace

const vorn::ApplClass class_digoutor = vorn::applclass<digoutor>("digoutor");

// What every preset does with its own server port `Preset`: the guards and actions that each preset's table names for
// opening the port in stOperational, answering requests and cancelling a running preset.
#pragma once

#include "platform/vorn/objects/applobjct.hpp"

namespace vistral {

/// The base of a preset `Owner`, shared through its members `Preset`, `starter`, `canceller`, `failed` and `busy`,
/// its events `evDetach`, `evAbort`, `evPrstStart` and `evPrstCancel`, and its `reset()`, which stOperational's exit
/// calls once the port is closed.
template <class Owner>
class PresetPort : public vorn::applobjct {
public:
    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        owner().Preset.open();
    }

    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        owner().Preset.close();
        owner().reset();
    }

    void cbrdylist() { owner().Preset.cbReadylist(); }

protected:
    /// The starter's going ends its preset; a canceller's is forgotten.
    void Preset_detach(const vorn::cltpctxt& client) {
        if (owner().canceller == client)
            owner().canceller = {};
        drop_starter(client, Owner::evDetach);
    }

    void Preset_abort(const vorn::cltpctxt& client) { drop_starter(client, Owner::evAbort); }

    template <class Event>
    void drop_starter(const vorn::cltpctxt& client, Event event) {
        if (owner().starter != client)
            return;
        owner().starter = {};
        fsm_event(event);
    }

    /// A start with nothing to do is done at once; any other becomes the running start of `client`.
    void take_start(const vorn::cltpctxt& client, bool nothing) {
        if (nothing) {
            client.respond(0);
            owner().Preset.cbDone(client);
            return;
        }
        owner().failed = false;
        owner().starter = client;
        fsm_event(Owner::evPrstStart);
    }

    /// Only a running preset has something to cancel.
    void take_cancel(const vorn::cltpctxt& client) {
        if (!owner().busy)
            return client.respond(0);
        owner().canceller = client;
        fsm_event(Owner::evPrstCancel);
    }

private:
    Owner& owner() { return static_cast<Owner&>(*this); }
};

} // namespace vistral

// What every preset does with its own server port `Preset`, and the rows of its state machine that all presets share:
// the wait for the resources, stOperational, in which the port is open, and the cancelling of a running preset.
#pragma once

#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"

#include <array>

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

namespace preset_rows {

using namespace vorn::rows;

/// stOperational, in which the port is open, and its first sub-state stIdle with the entry `idle`.
template <class T, class State>
constexpr std::array<StateRow<T, State>, 2> operationalStates(Call<T, void> idle) {
    return {{{State::stOperational, State::stRscReady, initial(State::stIdle), &T::enter_stOperational,
              &T::leave_stOperational},
             {State::stIdle, State::stOperational, leaf, idle, &T::halt}}};
}

/// The states of a preset that builds its ready list first: stRdylstBuild, stFailure when that fails, then
/// stOperational and stIdle with the entry `idle`.
template <class T, class State>
constexpr auto readyListStates(Call<T, void> idle) {
    using S = StateRow<T, State>;
    return join(resourceStates<T, State>(State::stRdylstBuild),
                std::array{S{State::stRdylstBuild, State::stRscReady}, S{State::stFailure, State::stRscReady}},
                operationalStates<T, State>(idle));
}

/// The ready list's build by `build`, again on `rdylist`; a change of the configuration `change` starts over from
/// `rebuild`.
template <class T, class State, class Event, class Change>
constexpr auto readyListRows(Call<T, bool> build, Event rdylist, Change change, State rebuild) {
    using R = Transition<T, State>;
    return std::array{
        R{State::stRdylstBuild, evTrans, State::stOperational, when(build)},
        R{State::stRdylstBuild, evTrans, State::stFailure},
        R{State::stFailure, change, rebuild},
        R{State::stOperational, rdylist, internal, when(build), then(&T::cbrdylist)},
        R{State::stOperational, rdylist, State::stFailure},
        R{State::stOperational, change, rebuild},
    };
}

/// What leaves a running preset through stCheckCancel: a device's `fault`, a cancel, the starter's going; stCancel
/// follows unless `settled`, and `finish` answers.
template <class T, class State, class Event>
constexpr auto cancelRows(Event fault, Call<T, bool> settled, Call<T, void> finish) {
    using R = Transition<T, State>;
    return std::array{
        R{State::stIdle, fault, State::stCheckCancel},
        R{State::stIdle, Event::evPrstCancel, State::stCheckCancel},
        R{State::stIdle, Event::evDetach, State::stCheckCancel},
        R{State::stIdle, Event::evAbort, State::stCheckCancel},
        R{State::stCheckCancel, evTrans, State::stIdle, when(settled), then(finish)},
        R{State::stCheckCancel, evTrans, State::stCancel},
    };
}

} // namespace preset_rows

} // namespace vistral

/*
 * Serves a digital input whose state is the constant true, using a single state that opens the
 * server port on entry and closes it on exit.
 */
#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "plugins/vistral_plugin/classes.hpp"

namespace {

/// The web state without a press: an input that always reads on.
class websim : public vorn::applobjct {
    enum State { stReady };

    Port<idigin::Server> StatePort{this, "StatePort", {.getState = on(&websim::StatePort_getState)}, required};

    bool StatePort_getState() const {
        diagn(".StatePort_getState = %d\n", 1);
        return true;
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = websim;
        static constexpr StateRow<T, State> states[] = {{stReady, top, leaf, &T::svrp_open, &T::svrp_close}};
        // The internal row accepts a resource change without leaving stReady, so the port is not
        // closed and opened again.
        static constexpr Transition<T, State> transitions[] = {{stReady, evRscChange, internal}};
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_websim = vorn::applclass<websim>("websim");

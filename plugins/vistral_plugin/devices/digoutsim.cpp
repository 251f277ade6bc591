#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/interfaces/idigout.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "plugins/vistral_plugin/classes.hpp"

namespace {

/// A digital output without hardware, whose state reads back as a digital input.
class digoutsim : public vorn::applobjct {
    enum State { stReady };

    Port<idigout::Server> DigOutPort{
        this,
        "DigOutPort",
        {.getState = [this] { return state; }, .setState = on(&digoutsim::DigOutPort_setState)},
        required};
    Port<idigin::Server> spInput{this, "spInput", {.getState = [this] { return state; }}, required};

    bool state = false;

    /// Every setting is told on both ports, also one that changes nothing.
    void DigOutPort_setState(const vorn::cltpctxt& client, bool requested) {
        diagn(".DigOutPort_setState(): %d\n", requested);
        state = requested;
        DigOutPort.cbState();
        spInput.cbState();
        client.respond(0);
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = digoutsim;
        static constexpr StateRow<T, State> states[] = {{stReady, top, leaf, &T::svrp_open, &T::svrp_close}};
        static constexpr Transition<T, State> transitions[] = {{stReady, evRscChange, internal}};
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_digoutsim = vorn::applclass<digoutsim>("digoutsim");

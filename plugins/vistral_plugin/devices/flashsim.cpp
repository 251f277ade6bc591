#include "platform/vorn/interfaces/ianaout.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "plugins/vistral_plugin/classes.hpp"

#include <cmath>

namespace {

/// A flash lamp without hardware: an intensity of 0 to 1 that is held and told to every client.
class flashsim : public vorn::applobjct {
    enum State { stReady };

    Port<ianaout::Server> FlashPort{
        this,
        "FlashPort",
        {.getValue = on(&flashsim::FlashPort_getValue), .setValue = on(&flashsim::FlashPort_setValue)},
        required};
    Attr<double> DefVal{this, "DefVal", {.init = 0, .min = 0, .max = 1}};

    double value = 0;

    double FlashPort_getValue() const {
        diagn(".FlashPort_getValue = %f\n", value);
        return value;
    }

    void FlashPort_setValue(const vorn::cltpctxt& client, double requested) {
        diagn(".FlashPort_setValue = %f\n", requested);
        if (!(requested >= 0 && requested <= 1))
            return client.respond(-1);
        value = requested;
        FlashPort.cbValue();
        client.respond(0);
    }

    /// Every update sets the lamp to its default; only a new default is told.
    void attr_postupd() override {
        value = *DefVal;
        if (DefVal.changed())
            FlashPort.cbValue();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = flashsim;
        static constexpr StateRow<T, State> states[] = {{stReady, top, leaf, &T::svrp_open, &T::svrp_close}};
        // It has nothing to restart: a change is taken as it comes.
        static constexpr Transition<T, State> transitions[] = {{stReady, evRscChange, internal}};
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_flashsim = vorn::applclass<flashsim>("flashsim");

/*
 * Mirrors a digital input on a text display. The state is read once on entering operation and
 * again at each callback from the input, and the display is then told to fetch the text made from
 * it.
 */
#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/vistral_plugin/classes.hpp"

namespace {

using vorn::Str;

/// Shows a digital input as "ON" or "OFF".
class diginview : public vorn::applobjct {
    enum State { stIni, stRscFault, stRscReady, stOperational };

    Port<idigin::Client> scpInput{
        this,
        "scpInput",
        required,
        {.cbRespond = [this](std::int16_t status) { diagn(".scpInput_cbRespond(): %d\n", status); },
         .cbState = on(&diginview::scpInput_cbState)}};
    vorn::StrDisplay StateDspIf{this, "StateDspIf", {.onGetValue = [this] { return Str(state ? "ON" : "OFF"); }}};

    bool state = false;

    // The callback's own value is ignored: the state is read from the port, and no value counts as
    // off.
    void scpInput_cbState(bool) {
        state = scpInput.getState().value_or(false);
        diagn(".scpInput_cbState(): %d\n", state);
        StateDspIf.update();
    }

    void enter_stOperational() {
        // Without this first reading the display would show "OFF" until the input next reported,
        // whatever its real state.
        state = scpInput.getState().value_or(false);
        StateDspIf.update();
        svrp_open();
    }

    void leave_stOperational() {
        svrp_close();
        scpInput.abort();
        // No state is carried over from one period of operation to the next.
        state = false;
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = diginview;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stOperational}), rowsOf<StateRow<T, State>>({
            {stOperational, stRscReady, leaf, &T::enter_stOperational, &T::leave_stOperational},
        }));
        // The row leads from stOperational to itself, so a resource change runs the exit and entry
        // methods and the input is read anew.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<Transition<T, State>>({
            {stOperational, evRscChange, stOperational},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_diginview = vorn::applclass<diginview>("diginview");

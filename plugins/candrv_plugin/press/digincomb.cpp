#include "platform/vorn/interfaces/idigin.hpp"
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/common/canopen/prelude.hpp"

namespace {

using vorn::Str;

/// Several digital inputs, typically the print units' states, combined into one by AND or OR. The output is the
/// operation over the present states of all inputs, an input that is not open counting 0, and is computed anew at
/// every open, close and change of an input.
class digincomb : public vorn::applobjct {
    enum State { stIni, stRscFault, stRscReady };

    using Inputs = MultiPort<idigin::Client>;

    Attr<Str> Operation{this, "Operation"}; // "AND" (also empty) or "OR"
    Inputs mcpInput{this, "mcpInput", plain, [this](Inputs::Channel& input) {
                        return idigin::Client::Handlers{.cbOpen = [this, &input] { update("cbOpen", input); },
                                                        .cbClose = [this, &input] { update("cbClose", input); },
                                                        .cbState = [this, &input](bool) { update("cbState", input); }};
                    }};
    Port<idigin::Server> spOutput{this, "spOutput", {.getState = [this] { return output; }}};

    bool output = false;

    bool attr_check() override {
        const Str& operation = Operation.next();
        return operation.empty() || operation == "AND" || operation == "OR";
    }

    static bool stateOf(const Inputs::Channel& input) { return input.isopen() && input.getState().value_or(false); }

    bool combined() const {
        bool any = false;
        bool all = true;
        bool none = true;
        for (const auto& input : mcpInput) {
            none = false;
            const bool state = stateOf(input);
            any = any || state;
            all = all && state;
        }
        return *Operation == "OR" ? any : all && !none;
    }

    void recompute() {
        const bool now = combined();
        if (now == output)
            return;
        output = now;
        spOutput.cbState();
    }

    /// After a callback of `input`; a closed input's state reads 0.
    void update(const char* callback, const Inputs::Channel& input) {
        recompute();
        diagn(".mcpOutput_%s(): pu %s, state %d, output %d\n", callback, input.name, stateOf(input), output);
    }

    void attr_postupd() override {
        if (fsm_in(stRscReady))
            recompute();
    }

    void enter_stRscReady() {
        recompute();
        spOutput.open();
    }

    void leave_stRscReady() {
        spOutput.close();
        output = false;
    }

    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = digincomb;
        // clang-format off
        static constexpr auto states = resourceStates<T, State>({.entry = &T::enter_stRscReady, .exit = &T::leave_stRscReady});
        // clang-format on
        static constexpr auto transitions = resourceRows<T, State>();
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_digincomb = vorn::applclass<digincomb>("digincomb");

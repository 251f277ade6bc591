#include "platform/vorn/objects/applobjct.hpp"

#include <cstdio>

namespace {

/// Prints its lines itself with `printf`, past the framework's trace, as some plug-ins do for every bad frame.
class chatter : public vorn::applobjct {
    enum State { stOperational };

    Attr<int32_t> Lines{this, "Lines", {.init = 10, .min = 0, .max = 1'000'000}};

    void enter_stOperational() {
        for (int32_t line = 0; line < *Lines; ++line)
            std::printf("chatter line %d of %d, printed by the plug-in itself\n", line, *Lines);
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = chatter;
        static constexpr StateRow<T, State> states[] = {{stOperational, top, leaf, &T::enter_stOperational}};
        static constexpr Transition<T, State> transitions[] = {{stOperational, evRscChange, stOperational}};
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

extern "C" const vorn::Module* chatter_plugin_getmodule() {
    static const vorn::Module module{"chatter_plugin", {vorn::applclass<chatter>("chatter")}};
    return &module;
}

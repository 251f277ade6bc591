#include "platform/vorn/objects/applobjct.hpp"

#include <cstdio>
#include <thread>
#include <vector>

namespace {

/// Prints its lines itself with `printf`, past the framework's trace, as some plug-ins do for every bad frame. With
/// more than one thread, the others print at the same time, alternately to standard error and standard output.
class chatter : public vorn::applobjct {
    enum State { stOperational };

    Attr<int32_t> Lines{this, "Lines", {.init = 10, .min = 0, .max = 1'000'000}};
    Attr<int32_t> Threads{this, "Threads", {.init = 1, .min = 1, .max = 16}};

    void enter_stOperational() {
        const int32_t lines = *Lines;
        std::vector<std::jthread> others;
        for (int32_t thread = 1; thread < *Threads; ++thread)
            others.emplace_back([=] {
                std::FILE* stream = thread % 2 ? stderr : stdout;
                for (int32_t line = 0; line < lines; ++line)
                    std::fprintf(stream, "chatter line %d of %d, printed by thread %d\n", line, lines, thread);
            });
        for (int32_t line = 0; line < lines; ++line)
            std::printf("chatter line %d of %d, printed by the plug-in itself\n", line, lines);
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

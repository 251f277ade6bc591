/*
 * Starts Xvfb, which picks a free display number and writes it to standard output once it is
 * ready.
 */
#include "platform/testing/display.hpp"

#include <fmt/format.h>

namespace test {

Display::Display(int width, int height)
    : server_("Xvfb", {"-displayfd", "1", "-screen", "0", fmt::format("{}x{}x24", width, height), "-nolisten", "tcp",
                       "-noreset"}) {
    const auto announced = [this] { return server_.output().ends_with('\n'); };
    // A server that quits ends the wait as well, so the announcement is checked once more.
    if (!waitFor([&] { return announced() || !server_.running(); }) || !announced())
        throw std::runtime_error("Xvfb did not start: " + server_.errors());
    name_ = fmt::format(":{}", std::stoi(server_.output()));
}

} // namespace test

/*
 * Runs the main loop under a time limit: settle repeats dispatchPending until it reports nothing
 * left, runUntil passes on its condition.
 */
#include "platform/vorn/testing/loop.hpp"

#include <stdexcept>

namespace test {

void settle() {
    if (!waitFor([] { return !vorn::loop().dispatchPending(); }, patience, {}))
        throw std::runtime_error("the main loop does not come to rest");
}

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return vorn::loop().runUntil(done, limit);
}

} // namespace test

/*
 * Turns asynchronous port traffic into blocking calls by running the main loop until the port's
 * state changes.
 */
#include "platform/vorn/testing/ports.hpp"

#include <stdexcept>

namespace test {

void connect(vorn::Cltp& port, const std::string& address) {
    port.attach(address);
    if (!runUntil([&] { return port.isopen(); }))
        throw std::runtime_error("the port '" + address + "' does not open");
    settle();
}

int answer(const vorn::Cltp& port, int sent) {
    // A nonzero `sent` skips the wait and yields `unanswered`, as does closing.
    const bool ended = sent == 0 && runUntil([&] { return port.isready() || !port.isopen(); });
    const int status = ended && port.isopen() ? port.retval() : unanswered;
    settle();
    return status;
}

} // namespace test

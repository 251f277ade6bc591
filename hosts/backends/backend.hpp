// What every user-interface back-end exports, and how it serves the framework's loop from its toolkit's.
#pragma once

#include "platform/vorn/loop/loop.hpp"

#include <exception>

// Called in this order, on the main thread.
extern "C" {
/// Starts the toolkit: 0, or -1 after a message.
int apprcv_init();
/// Runs the toolkit's loop and the framework's until the latter is told to quit.
int apprcv_mainloop();
void apprcv_term();
}

namespace vorn {

/// The toolkit watches `descriptor` and calls `dispatch` whenever it is readable.
class LoopAdapter {
public:
    int descriptor() const { return loop().descriptor(); }

    /// False when the toolkit's loop must end.
    bool dispatch() noexcept {
        if (ended_)
            return false;
        try {
            loop().dispatchPending();
        } catch (...) {
            failure_ = std::current_exception();
        }
        ended_ = loop().takeQuit() || failure_;
        return !ended_;
    }

    /// After the toolkit's loop: throws what a handler has thrown, which could not pass the toolkit's frames.
    void rethrow() const {
        if (failure_)
            std::rethrow_exception(failure_);
    }

private:
    bool ended_ = false;
    std::exception_ptr failure_;
};

} // namespace vorn

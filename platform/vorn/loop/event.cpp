#include "platform/vorn/loop/event.hpp"

#include "platform/vorn/loop/loop.hpp"

namespace vorn {

struct kernel_event::State {
    std::function<void()> handler;
    std::atomic<std::uint64_t> kills = 0;
};

kernel_event::kernel_event(std::function<void()> handler) : state_(std::make_shared<State>()) {
    state_->handler = std::move(handler);
}

void kernel_event::trigger() {
    auto deliver = [weak = std::weak_ptr(state_), kills = state_->kills.load()] {
        if (const auto state = weak.lock(); state && state->kills == kills)
            state->handler();
    };
    // Events slice long computations by triggering themselves, so a timer does not wait for their next generation.
    loop().enqueue({.task = std::move(deliver), .holdsTimers = false});
}

void kernel_event::kill() {
    ++state_->kills;
}

} // namespace vorn

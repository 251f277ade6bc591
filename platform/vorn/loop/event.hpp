// The way from any thread to the main thread: an event whose handler the loop calls once per trigger.
#pragma once

#include <functional>
#include <memory>

namespace vorn {

class kernel_event {
public:
    explicit kernel_event(std::function<void()> handler);
    kernel_event(const kernel_event&) = delete;
    kernel_event& operator=(const kernel_event&) = delete;
    /// On the main thread, also inside the handler, once no other thread triggers any more.
    ~kernel_event() { kill(); }

    /// Any thread, under any lock: never waits for a handler and never calls one. Triggers are not merged.
    void trigger();
    /// Drops the triggers not yet delivered. The event stays usable.
    void kill();

private:
    struct State;

    std::shared_ptr<State> state_;
};

} // namespace vorn

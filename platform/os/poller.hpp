// What an event loop is made of: a set of descriptors to wait for, a wake-up flag and an alarm.
#pragma once

#include "platform/os/descriptor.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace os {

enum class Readiness { Readable, Writable };

/// A level-triggered set of descriptors. Its own descriptor is readable while a member is ready.
class Poller {
public:
    Poller();

    void add(int fd, Readiness readiness, std::uint64_t key);
    void remove(int fd);
    /// The keys of the ready members; without a limit it waits until there is one, or a signal.
    std::vector<std::uint64_t> wait(std::optional<std::chrono::milliseconds> limit);
    int descriptor() const { return fd_.get(); }

private:
    Descriptor fd_;
};

/// A flag whose descriptor is readable while it is raised.
class Wakeup {
public:
    Wakeup();

    /// Never blocks; safe on any thread and in a signal handler.
    void raise() const noexcept;
    void clear() const noexcept;
    int descriptor() const { return fd_.get(); }

private:
    Descriptor fd_;
};

/// A descriptor that is readable from a set time on, until it is set anew or cancelled.
class Alarm {
public:
    Alarm();

    void set(std::chrono::nanoseconds fromNow);
    void cancel();
    int descriptor() const { return fd_.get(); }

private:
    Descriptor fd_;
};

} // namespace os

/*
 * Wraps epoll, eventfd and timerfd so that one wait covers descriptors, wake-ups and timeouts. The
 * descriptors of a Wakeup and an Alarm can be added to a Poller like others, under the key that
 * wait reports. Both stay readable until the flag is cleared or the alarm is set anew or
 * cancelled, so a loop that omits this gets the same key again at once.
 */
#include "platform/os/poller.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>

namespace os {

Poller::Poller() : fd_(checked(::epoll_create1(EPOLL_CLOEXEC), "epoll_create1")) {}

void Poller::add(int fd, Readiness readiness, std::uint64_t key) {
    epoll_event event{.events = readiness == Readiness::Readable ? EPOLLIN : EPOLLOUT, .data = {.u64 = key}};
    checked(::epoll_ctl(fd_.get(), EPOLL_CTL_ADD, fd, &event), "epoll_ctl");
}

void Poller::remove(int fd) {
    ::epoll_ctl(fd_.get(), EPOLL_CTL_DEL, fd, nullptr); // fails only if closing `fd` has already removed it
}

std::vector<std::uint64_t> Poller::wait(std::optional<std::chrono::milliseconds> limit) {
    std::array<epoll_event, 64> events;
    const int timeout = limit ? static_cast<int>(limit->count()) : -1;
    const int count = ::epoll_wait(fd_.get(), events.data(), events.size(), timeout);
    if (count < 0 && errno != EINTR)
        throwErrno("epoll_wait");
    // An interrupted wait leaves count at -1 and gives an empty result, as a timeout does. Beyond
    // 64 ready members, the rest wait for a later call.
    std::vector<std::uint64_t> keys(std::max(count, 0));
    for (std::size_t i = 0; i < keys.size(); ++i)
        keys[i] = events[i].data.u64;
    return keys;
}

Wakeup::Wakeup() : fd_(checked(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK), "eventfd")) {}

void Wakeup::raise() const noexcept {
    ::eventfd_write(fd_.get(), 1);
}

void Wakeup::clear() const noexcept {
    eventfd_t count = 0;
    ::eventfd_read(fd_.get(), &count);
}

Alarm::Alarm() : fd_(checked(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK), "timerfd_create")) {}

void Alarm::set(std::chrono::nanoseconds fromNow) {
    const std::int64_t nanoseconds = std::max<std::int64_t>(fromNow.count(), 1); // 0 would cancel
    // For example, 1,500,000,000 ns becomes 1 s and 500,000,000 ns; the interval stays zero, so it
    // expires once.
    const itimerspec time{.it_value = {nanoseconds / std::nano::den, nanoseconds % std::nano::den}};
    checked(::timerfd_settime(fd_.get(), 0, &time, nullptr), "timerfd_settime");
}

void Alarm::cancel() {
    const itimerspec never{};
    checked(::timerfd_settime(fd_.get(), 0, &never, nullptr), "timerfd_settime");
}

} // namespace os

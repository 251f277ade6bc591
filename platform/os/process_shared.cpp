/*
 * Builds a lock and a wait that work across processes on memory they share. The mutex is a pthread
 * mutex with the shared and robust attributes, and the waiting is done by futex calls on a word
 * that the callers change themselves. Neither part relies on the other.
 */
#include "platform/os/process_shared.hpp"

#include "platform/os/descriptor.hpp"

#include <cerrno>
#include <climits>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

namespace os {

// The kernel reads the word as a plain 32-bit integer, so the atomic may hold nothing else.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

namespace {

void check(int error, const char* what) {
    if (error != 0)
        throw std::system_error(error, std::generic_category(), what);
}

long futex(const std::atomic<uint32_t>& word, int operation, uint32_t value, const timespec* limit) {
    // The word is shared, so the operations must not be the private ones.
    return ::syscall(SYS_futex, reinterpret_cast<const uint32_t*>(&word), operation, value, limit, nullptr, 0);
}

} // namespace

void RobustMutex::initialize() {
    pthread_mutexattr_t attributes;
    check(::pthread_mutexattr_init(&attributes), "pthread_mutexattr_init");
    ::pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    ::pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    // The result is kept until the attributes are destroyed, so that a failure does not leak them.
    const int error = ::pthread_mutex_init(&mutex_, &attributes);
    ::pthread_mutexattr_destroy(&attributes);
    check(error, "pthread_mutex_init");
}

void RobustMutex::lock() {
    const int error = ::pthread_mutex_lock(&mutex_);
    // The mutex is already held here. Unlocking it without marking it consistent would make it
    // unusable for everyone.
    if (error == EOWNERDEAD) {
        check(::pthread_mutex_consistent(&mutex_), "pthread_mutex_consistent");
        return;
    }
    check(error, "pthread_mutex_lock");
}

void RobustMutex::unlock() {
    ::pthread_mutex_unlock(&mutex_);
}

void waitWhileEqual(const std::atomic<uint32_t>& word, uint32_t expected, std::chrono::nanoseconds limit) {
    if (limit <= std::chrono::nanoseconds::zero())
        return;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit);
    const timespec relative{.tv_sec = static_cast<time_t>(seconds.count()),
                            .tv_nsec = static_cast<long>((limit - seconds).count())};
    // The kernel compares and goes to sleep in one step, so a change made just before the call
    // gives EAGAIN instead of a missed wake-up. Callers must check the word again after any
    // return.
    if (futex(word, FUTEX_WAIT, expected, &relative) != 0 && errno != EAGAIN && errno != ETIMEDOUT && errno != EINTR)
        throwErrno("futex(FUTEX_WAIT)");
}

// Store the new value before this call, or a woken waiter finds the old one and sleeps again.
void wakeAll(const std::atomic<uint32_t>& word) {
    futex(word, FUTEX_WAKE, INT_MAX, nullptr);
}

} // namespace os

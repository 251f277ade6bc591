// Synchronisation between processes through shared memory: a mutex that survives the death of its holder, and
// waiting on a 32-bit word.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include <pthread.h>

namespace os {

/// Placed in shared memory and made ready once by `initialize`, by one process, before any other maps it. When a
/// holder dies, the next `lock` takes the mutex over; the data it guards must stay usable in any state that a
/// holder can leave it in between two stores.
class RobustMutex {
public:
    void initialize();
    void lock();
    void unlock();

private:
    pthread_mutex_t mutex_;
};

/// Waits while `word` holds `expected`, at most `limit`; a change, a wake-up or a signal may end it early.
void waitWhileEqual(const std::atomic<uint32_t>& word, uint32_t expected, std::chrono::nanoseconds limit);
/// Wakes every waiter on `word`, in any process.
void wakeAll(const std::atomic<uint32_t>& word);

} // namespace os

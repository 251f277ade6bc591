/*
 * Measures two intervals with one start time: the wait for the mutex, then the time it is held.
 */
#include "zel/src/tools/timed_lock.hpp"

#include "zel/src/tools/clock.hpp"
#include "zel/src/tools/profiler.hpp"

#include <fmt/format.h>

#include <utility>

namespace zel::tools {

// mStart must stay declared before mLock, so that the clock starts before the wait.
TimedLock::TimedLock(std::mutex& mutex, float limitMs, SourceLocation where)
    : mWhere(where), mLimit(limitMs), mStart(get_clock()), mLock(mutex) {
    endInterval("acq");
}

TimedLock::~TimedLock() {
    // Runs before mLock is released, so the mutex is still held while a warning is logged.
    endInterval("rel");
}

void TimedLock::endInterval(const char* suffix) {
    const int64_t now = get_clock();
    const auto milliseconds = static_cast<float>(diff_clock(std::exchange(mStart, now), now) * 1000);
    if (milliseconds > mLimit)
        ProfileTimer::reportOverLimit(fmt::format("{}:{}{}", mWhere.file, mWhere.line, suffix), milliseconds);
}

} // namespace zel::tools

// A scoped lock that logs a warning when waiting for the mutex, or holding it, takes too long.
#pragma once

#include "zel/src/tools/source_location.hpp"

#include <cstdint>
#include <mutex>

namespace zel::tools {

/// `TimedLock lock(mMutex);` The warnings are named after the statement: "<file>:<line>acq" and "...rel".
class TimedLock {
public:
    explicit TimedLock(std::mutex& mutex, float limitMs = 50, SourceLocation where = SourceLocation::current());
    TimedLock(const TimedLock&) = delete;
    TimedLock& operator=(const TimedLock&) = delete;
    ~TimedLock();

private:
    void endInterval(const char* suffix);

    SourceLocation mWhere;
    float mLimit;
    int64_t mStart;
    std::lock_guard<std::mutex> mLock;
};

} // namespace zel::tools

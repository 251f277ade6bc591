// Interval timers that warn above a limit, and named sets of them whose statistics are printed
// when the program ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace zel::tools {

/// Measures intervals, in ms, for one thread at a time. The destructor stops a running one.
class ProfileTimer {
public:
    static constexpr float noLimit = std::numeric_limits<float>::max();

    explicit ProfileTimer(std::string name, bool start = false, float limit = noLimit);
    ProfileTimer(const ProfileTimer&) = delete;
    ProfileTimer& operator=(const ProfileTimer&) = delete;
    ~ProfileTimer();

    void start();
    float stop();
    /// Forgets the statistics and a running interval.
    void clear();

    float getLast() const { return mLast; }
    float getMin() const { return mMin; }
    float getMax() const { return mMax; }
    double getMean() const { return mCount == 0 ? 0 : mSum / mCount; }
    int getCount() const { return mCount; }

    /// The warning of every timer and timed lock, so that one switch rules them all.
    static void reportOverLimit(std::string_view name, float milliseconds);

private:
    std::string mName;
    float mLimit;
    int64_t mStart = 0; ///< 0 while idle
    double mSum = 0;    ///< a float would stop growing after some hours
    float mMin = noLimit;
    float mMax = 0;
    float mLast = 0;
    int32_t mCount = 0;
};

/// Several threads may use one profiler, each with its own entries.
class Profiler {
public:
    explicit Profiler(std::string name);
    ~Profiler();

    void create(std::string_view entry);
    void destroy(std::string_view entry);
    void start(std::string_view entry);
    /// Returns the interval in ms.
    float stop(std::string_view entry);
    void clear(std::string_view entry);
    /// The entry's last interval in microseconds.
    float getLast(std::string_view entry) const;

    /// Appends this profiler's table to the output file.
    void print() const;

    void enable() { mEnabled = true; }
    void disable() { mEnabled = false; }
    bool isEnabled() const { return mEnabled; }

    /// Switches all profilers, present and future.
    static void setEnable(bool enable);
    static bool getEnable();
    static void setOutfile(const std::string& name);
    /// Prints all profilers in the order of their construction.
    static void printList();

private:
    ProfileTimer* find(std::string_view entry, const char* operation);

    std::string mName;
    std::map<std::string, ProfileTimer, std::less<>> mTimers;
    std::atomic<bool> mEnabled;
    mutable std::mutex mMutex;
};

/// Times its own life as one interval of a profiler's entry. `entry` must outlive it.
class ProfileSection {
public:
    ProfileSection(Profiler& profiler, std::string_view entry) : mProfiler(profiler), mEntry(entry) {
        mProfiler.start(mEntry);
    }
    ProfileSection(const ProfileSection&) = delete;
    ProfileSection& operator=(const ProfileSection&) = delete;
    ~ProfileSection() { mProfiler.stop(mEntry); }

private:
    Profiler& mProfiler;
    std::string_view mEntry;
};

} // namespace zel::tools

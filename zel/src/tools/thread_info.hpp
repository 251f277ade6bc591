// Priority, affinity and identity of the calling thread. Setting them is best effort: an
// unprivileged process may not raise a priority, and runs correctly without.
#pragma once

#include "zel/src/tools/source_location.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace zel::tools {

class ThreadInfo {
public:
    /// Relative to the nice value with which the process started.
    enum Priorities {
        PrioIdle = -15,
        PrioLowest = -2,
        PrioBelowNormal = -1,
        PrioNormal = 0,
        PrioAboveNormal = 1,
        PrioHighest = 2,
        PrioTimeCritical = 15,
    };

    static void setMainThread(std::thread::id id);
    static std::thread::id getMainThread();

    /// A value that is none of Priorities means PrioNormal. False if the system refused.
    static bool setThisThreadPriority(int priority);
    static Priorities getThisThreadPriority();

    /// Linux boosts no thread, so the flag is only remembered.
    static bool setThisThreadPriorityBoost(bool disable);
    static bool getThisThreadPriorityBoost();

    /// Returns the previous mask, or 0 if the system refused.
    static uint64_t setThisThreadAffinityMask(uint64_t mask);
    static uint64_t getProcessAffinityMask();
    static uint64_t getSystemAffinityMask();

    /// As the system lists the thread (in /proc and in profilers): at most 15 characters, the rest is cut off.
    static void setThisThreadName(const std::string& name);

    /// "id=<std::thread::id> tid=<kernel thread id>"
    static std::string getThisThreadInfo();
};

/// Runs the body of a worker thread. An exception that escapes is logged after `prefix` and ends the
/// process with status 2 (a std::exception) or 3 (anything else).
void runOrExit(const std::string& prefix, const std::function<void()>& body,
               SourceLocation where = SourceLocation::current());

} // namespace zel::tools

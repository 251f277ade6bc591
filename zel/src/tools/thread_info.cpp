/*
 * Maps priorities to Linux nice values and CPU sets to 64-bit masks, and guards the bodies of
 * worker threads. Setting and reading a priority both go through the levels table and niceOf(), so
 * they agree. Priority and affinity are set with gettid(), because Linux keeps them per thread and
 * other threads must not change along.
 */
#include "zel/src/tools/thread_info.hpp"

#include "zel/src/tools/log.hpp"

#include <algorithm>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace zel::tools {
namespace {

struct Level {
    ThreadInfo::Priorities priority;
    int niceStep;
};

// PrioNormal comes first: where the range of nice values ends, several levels coincide.
constexpr Level levels[] = {{ThreadInfo::PrioNormal, 0},        {ThreadInfo::PrioBelowNormal, 2},
                            {ThreadInfo::PrioLowest, 5},        {ThreadInfo::PrioIdle, 19},
                            {ThreadInfo::PrioAboveNormal, -2},  {ThreadInfo::PrioHighest, -5},
                            {ThreadInfo::PrioTimeCritical, -20}};
constexpr int maskBits = 64;

// Taken once at start-up as the base for each niceStep; a later reading could return an already
// changed value.
const int startNice = getpriority(PRIO_PROCESS, 0);
std::atomic<std::thread::id> mainThread;
thread_local bool boostDisabled = false;

int niceOf(const Level& level) {
    // PRIO_MAX is 20, but the highest nice value is 19. From a start at 10, PrioLowest gives 15
    // and PrioIdle 29, cut to 19.
    return std::clamp(startNice + level.niceStep, PRIO_MIN, PRIO_MAX - 1);
}

uint64_t affinityOf(pid_t thread) {
    cpu_set_t set;
    if (sched_getaffinity(thread, sizeof set, &set) != 0)
        return 0;
    uint64_t mask = 0;
    for (int cpu = 0; cpu < maskBits; ++cpu)
        if (CPU_ISSET(cpu, &set))
            mask |= uint64_t{1} << cpu;
    return mask;
}

} // namespace

void ThreadInfo::setMainThread(std::thread::id id) {
    mainThread = id;
}

std::thread::id ThreadInfo::getMainThread() {
    return mainThread;
}

bool ThreadInfo::setThisThreadPriority(int priority) {
    const Level* level = std::ranges::find(levels, priority, &Level::priority);
    return setpriority(PRIO_PROCESS, gettid(), niceOf(level == std::end(levels) ? levels[0] : *level)) == 0;
}

ThreadInfo::Priorities ThreadInfo::getThisThreadPriority() {
    // Compares by nice value: in a process started at 19, the first four levels all give 19 and
    // PrioNormal wins. A value that fits no level also counts as PrioNormal.
    const Level* level = std::ranges::find(levels, getpriority(PRIO_PROCESS, gettid()), niceOf);
    return level == std::end(levels) ? PrioNormal : level->priority;
}

bool ThreadInfo::setThisThreadPriorityBoost(bool disable) {
    boostDisabled = disable;
    return true;
}

bool ThreadInfo::getThisThreadPriorityBoost() {
    return boostDisabled;
}

void ThreadInfo::setThisThreadName(const std::string& name) {
    // Linux allows 16 bytes with the final null; it refuses a longer name instead of cutting it.
    constexpr std::size_t longestName = 15;
    pthread_setname_np(pthread_self(), name.substr(0, longestName).c_str());
}

uint64_t ThreadInfo::setThisThreadAffinityMask(uint64_t mask) {
    const uint64_t previous = affinityOf(gettid());
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < maskBits; ++cpu)
        if (mask >> cpu & 1)
            CPU_SET(cpu, &set);
    return sched_setaffinity(gettid(), sizeof set, &set) == 0 ? previous : 0;
}

uint64_t ThreadInfo::getProcessAffinityMask() {
    // The process id is also the thread id of the main thread, so this is the main thread's mask.
    return affinityOf(getpid());
}

uint64_t ThreadInfo::getSystemAffinityMask() {
    const auto count = sysconf(_SC_NPROCESSORS_CONF);
    // A shift by 64 would be undefined, hence the separate case. 4 CPUs give 0b1111; a failed
    // sysconf() (-1) gives 0.
    return count >= maskBits ? ~uint64_t{0} : (uint64_t{1} << std::max(count, 0L)) - 1;
}

std::string ThreadInfo::getThisThreadInfo() {
    std::ostringstream text;
    text << "id=" << std::this_thread::get_id() << " tid=" << gettid();
    return text.str();
}

void runOrExit(const std::string& prefix, const std::function<void()>& body, SourceLocation where) {
    try {
        body();
    } catch (const std::exception& error) {
        ZEL_LOG_AT(logERROR, where) << prefix << " std::exception:(" << error.what() << ")";
        exitProcess(2);
    } catch (...) {
        ZEL_LOG_AT(logERROR, where) << prefix << " unknown exception occurred.";
        exitProcess(3);
    }
}

} // namespace zel::tools

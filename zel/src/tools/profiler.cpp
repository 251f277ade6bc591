/*
 * Measures intervals with ProfileTimer and groups named timers in a Profiler, which guards them
 * with its own mutex and appends their statistics to a text file. A process-wide list, behind a
 * second mutex, lets the static functions switch or print all profilers at once. Whoever needs
 * both mutexes takes the list's first. An entry must be created before it is started or stopped;
 * otherwise the call logs a warning and does nothing.
 */
#include "zel/src/tools/profiler.hpp"

#include "zel/src/tools/clock.hpp"
#include "zel/src/tools/log.hpp"
#include "zel/src/tools/thread_info.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <utility>
#include <vector>

namespace zel::tools {
namespace {

struct Profilers {
    // Recursive because printList() holds it while it calls print(), which locks it again.
    std::recursive_mutex mutex; ///< taken before a profiler's own
    std::vector<Profiler*> list;
    std::string outfileName = "profile.txt";
    bool enableDefault = false;
    bool fileCleared = false;
};

Profilers& profilers() {
    // Built inside the first Profiler constructor at the latest, so it is complete before any
    // static profiler is and is destroyed after them. Their destructors can still use the list.
    static Profilers instance;
    return instance;
}

} // namespace

ProfileTimer::ProfileTimer(std::string name, bool start, float limit)
    : mName(std::move(name)), mLimit(limit), mStart(start ? get_clock() : 0) {}

ProfileTimer::~ProfileTimer() {
    if (mStart != 0)
        stop();
}

void ProfileTimer::start() {
    // A second start() keeps the first start time, so the running interval is not shortened.
    if (mStart == 0)
        mStart = get_clock();
    else
        ZEL_LOG(WARNING) << mName << ".start() Already running!";
}

float ProfileTimer::stop() {
    if (mStart == 0) {
        ZEL_LOG(WARNING) << mName << ".stop() Not started!";
        return 0;
    }
    // The exchange makes the timer idle in the same step that reads its start. The factor 1000
    // turns the difference into milliseconds.
    mLast = static_cast<float>(diff_clock(std::exchange(mStart, 0), get_clock()) * 1000);
    mMin = std::min(mMin, mLast);
    mMax = std::max(mMax, mLast);
    mSum += mLast;
    ++mCount;
    if (mLast > mLimit)
        reportOverLimit(mName, mLast);
    return mLast;
}

void ProfileTimer::clear() {
    mStart = mCount = 0;
    mSum = mMax = mLast = 0;
    // The largest float makes the first interval after this the new minimum, whatever its length.
    mMin = noLimit;
}

void ProfileTimer::reportOverLimit(std::string_view name, float milliseconds) {
    ZEL_LOG(WARNING) << name << ".stop() t=" << milliseconds << "ms prio=" << ThreadInfo::getThisThreadPriority();
}

Profiler::Profiler(std::string name) : mName(std::move(name)) {
    Profilers& all = profilers();
    std::lock_guard lock(all.mutex);
    // Reading the default and joining the list under one lock means that a concurrent setEnable()
    // reaches this profiler either way.
    mEnabled = all.enableDefault;
    all.list.push_back(this);
    // The first profiler of the process empties the file. A name set later by setOutfile() is
    // appended to, as the flag stays set.
    if (!std::exchange(all.fileCleared, true))
        std::ofstream(all.outfileName, std::ios::trunc);
}

Profiler::~Profiler() {
    std::lock_guard lock(profilers().mutex);
    std::erase(profilers().list, this);
}

// The caller holds mMutex, and must keep it while it uses the pointer, since destroy() could
// otherwise remove the timer. `operation` just names the caller in the warning.
ProfileTimer* Profiler::find(std::string_view entry, const char* operation) {
    if (auto found = mTimers.find(entry); found != mTimers.end())
        return &found->second;
    ZEL_LOG(WARNING) << "Profiler(" << mName << ")." << operation << "() Can't find '" << entry << "'!";
    return nullptr;
}

void Profiler::create(std::string_view entry) {
    std::lock_guard lock(mMutex);
    // An existing entry keeps its timer and statistics. The timer is built in place, as it cannot
    // be copied.
    if (!mTimers.try_emplace(std::string(entry), std::string(entry)).second)
        ZEL_LOG(WARNING) << "Profiler(" << mName << ").create() '" << entry << "' already exists!";
}

void Profiler::destroy(std::string_view entry) {
    std::lock_guard lock(mMutex);
    if (find(entry, "destroy"))
        mTimers.erase(mTimers.find(entry));
}

void Profiler::start(std::string_view entry) {
    if (!mEnabled)
        return;
    std::lock_guard lock(mMutex);
    if (ProfileTimer* timer = find(entry, "start"))
        timer->start();
}

float Profiler::stop(std::string_view entry) {
    // A disabled profiler returns before locking. A timer that was running when the profiler was
    // disabled goes on running, and a stop() after enabling counts the whole time.
    if (!mEnabled)
        return 0;
    std::lock_guard lock(mMutex);
    ProfileTimer* timer = find(entry, "stop");
    return timer ? timer->stop() : 0;
}

void Profiler::clear(std::string_view entry) {
    std::lock_guard lock(mMutex);
    if (ProfileTimer* timer = find(entry, "clear"))
        timer->clear();
}

float Profiler::getLast(std::string_view entry) const {
    std::lock_guard lock(mMutex);
    const auto found = mTimers.find(entry);
    // The timer holds milliseconds, so 0.25 becomes 250 microseconds. An unknown entry gives 0
    // without a warning.
    return found == mTimers.end() ? 0 : found->second.getLast() * 1000;
}

void Profiler::print() const {
    if (!mEnabled)
        return;
    std::lock_guard allLock(profilers().mutex);
    std::lock_guard lock(mMutex);
    std::ofstream out(profilers().outfileName, std::ios::app);
    if (!out) {
        ZEL_LOG(ERROR) << "Profiler(" << mName << ").print(): Can't open file '" << profilers().outfileName << "'.";
        return;
    }
    const std::string rule = std::string(81, '-') + '\n';
    out << "\nProfiler: " << mName << '\n'
        << "  intervall name                 :  average[ms]    min [ms]    max [ms]     count\n"
        << rule;
    // An entry without intervals still has the largest float as its minimum, so 0 is printed
    // instead. Intervals of 2 and 4 ms give average 3, minimum 2, maximum 4 and count 2.
    for (const auto& [name, timer] : mTimers)
        out << fmt::format("  {:<30} :    {:9.5f}   {:9.5f}   {:9.5f}      {:4}\n", name, timer.getMean(),
                           timer.getCount() == 0 ? 0 : timer.getMin(), timer.getMax(), timer.getCount());
    out << rule;
}

void Profiler::setEnable(bool enable) {
    std::lock_guard lock(profilers().mutex);
    // The default serves profilers built later; the loop overrides what enable() or disable() set
    // on existing ones.
    profilers().enableDefault = enable;
    for (Profiler* profiler : profilers().list)
        profiler->mEnabled = enable;
}

bool Profiler::getEnable() {
    std::lock_guard lock(profilers().mutex);
    return profilers().enableDefault;
}

void Profiler::setOutfile(const std::string& name) {
    std::lock_guard lock(profilers().mutex);
    profilers().outfileName = name;
}

void Profiler::printList() {
    std::lock_guard lock(profilers().mutex);
    for (const Profiler* profiler : profilers().list)
        profiler->print();
}

} // namespace zel::tools

#include "platform/vorn/loop/loop.hpp"

#include "platform/vorn/loop/timer.hpp"

#include <algorithm>

namespace vorn {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

namespace {

enum Key : std::uint64_t { WakeupKey, AlarmKey, FirstWatchKey };

/// How many generations of posted tasks (a request, its answer, the next request...) a due timer lets go first.
constexpr int maxPassesHeld = 32;
/// Work that renews itself for ever must not stop a manual clock.
constexpr int maxPassesPerInstant = 10'000;

} // namespace

std::uint32_t platform_getclock() {
    const auto sinceStart = std::chrono::duration_cast<milliseconds>(loop().now().time_since_epoch());
    return static_cast<std::uint32_t>(sinceStart.count());
}

Loop& loop() {
    // Never destroyed: static objects and threads may still post while the process exits.
    static Loop& instance = *new Loop;
    return instance;
}

Loop::Loop() : nextWatchKey_(FirstWatchKey) {
    poller_.add(wakeup_.descriptor(), os::Readiness::Readable, WakeupKey);
    poller_.add(alarm_.descriptor(), os::Readiness::Readable, AlarmKey);
}

void Loop::post(Task task) {
    enqueue({std::move(task), true});
}

void Loop::enqueue(Posted posted) {
    const std::lock_guard lock(mutex_);
    holdingTimers_ += posted.holdsTimers;
    posted_.push_back(std::move(posted));
    raiseWakeup();
}

void Loop::run() {
    while (!takeQuit())
        pass(std::nullopt);
}

void Loop::quit() {
    quit_ = true;
    post([] {});
}

bool Loop::runUntil(const std::function<bool()>& done, milliseconds limit) {
    const auto end = steady_clock::now() + limit;
    while (!done()) {
        const auto left = std::chrono::ceil<milliseconds>(end - steady_clock::now());
        if (left <= 0ms)
            return false;
        pass(std::min(left, 5ms));
    }
    return true;
}

bool Loop::dispatchPending() {
    return pass(0ms);
}

std::optional<Loop::TimePoint> Loop::nextDeadline() const {
    if (timers_.empty())
        return std::nullopt;
    return timers_.begin()->first;
}

Loop::TimePoint Loop::now() const {
    const std::lock_guard lock(mutex_);
    return manualTime_ ? *manualTime_ : steady_clock::now() + clockOffset_;
}

bool Loop::pass(std::optional<milliseconds> wait) {
    bool worked = runWatches(wait);
    worked |= runPosted();
    worked |= fireTimer();
    lowerWakeupIfIdle();
    return worked;
}

bool Loop::runWatches(std::optional<milliseconds> wait) {
    bool worked = false;
    for (const std::uint64_t key : poller_.wait(wait)) {
        if (key == AlarmKey) {
            alarm_.cancel();
            alarmTime_.reset();
            updateAlarm();
        } else if (const auto watch = watches_.find(key); watch != watches_.end()) {
            const auto handler = watch->second; // it may end its own watch
            (*handler)();
            worked = true;
        }
    }
    return worked;
}

// Runs only what is queued at the start. Tasks are taken one by one, so that the order also holds when a task
// throws or dispatches in its turn.
bool Loop::runPosted() {
    std::unique_lock lock(mutex_);
    const bool any = !posted_.empty();
    for (const std::uint64_t end = taken_ + posted_.size(); taken_ < end; lock.lock()) {
        const Posted next = std::move(posted_.front());
        posted_.pop_front();
        ++taken_;
        holdingTimers_ -= next.holdsTimers;
        lock.unlock();
        next.task();
    }
    return any;
}

bool Loop::fireTimer() {
    if (timers_.empty() || timers_.begin()->first > now())
        return false;
    // The tasks may have taken long: look once more for what has arrived meanwhile.
    runWatches(0ms);
    if (timersHeld() && ++passesHeld_ < maxPassesHeld)
        return true;
    passesHeld_ = 0;
    if (!timers_.empty() && timers_.begin()->first <= now())
        timers_.begin()->second->fire();
    return true;
}

bool Loop::timersHeld() {
    const std::lock_guard lock(mutex_);
    return holdingTimers_ > 0;
}

void Loop::raiseWakeup() {
    if (!std::exchange(wakeupRaised_, true))
        wakeup_.raise();
}

void Loop::lowerWakeupIfIdle() {
    const std::lock_guard lock(mutex_);
    if (posted_.empty() && std::exchange(wakeupRaised_, false))
        wakeup_.clear();
}

// An alarm that comes too early costs one empty pass, so restarting a timer for later needs no system call.
void Loop::updateAlarm() {
    const auto deadline = nextDeadline();
    if (!deadline || (alarmTime_ && *alarmTime_ <= *deadline))
        return;
    const auto left = *deadline - now();
    if (manualTime_ && left > 0ms)
        return;
    alarm_.set(left);
    alarmTime_ = deadline;
}

void Loop::setClock(std::optional<TimePoint> manualTime) {
    {
        const std::lock_guard lock(mutex_);
        if (manualTime_)
            clockOffset_ = *manualTime_ - steady_clock::now();
        manualTime_ = manualTime;
    }
    alarmTime_.reset();
    updateAlarm();
}

Watch::Watch(int fd, Loop::Task handler, os::Readiness readiness) : fd_(fd), key_(loop().nextWatchKey_++) {
    loop().poller_.add(fd, readiness, key_);
    loop().watches_.emplace(key_, std::make_shared<Loop::Task>(std::move(handler)));
}

Watch::~Watch() {
    loop().poller_.remove(fd_);
    loop().watches_.erase(key_);
}

ManualClock::ManualClock() {
    loop().setClock(loop().now());
}

ManualClock::~ManualClock() {
    loop().setClock(std::nullopt);
}

void ManualClock::advance(milliseconds time) {
    const auto end = loop().now() + time;
    for (;;) {
        for (int passes = 0; passes < maxPassesPerInstant && loop().dispatchPending();)
            ++passes;
        const auto now = loop().now();
        if (now >= end)
            return;
        const auto& timers = loop().timers_;
        const auto next = timers.upper_bound(now);
        loop().setClock(next == timers.end() ? end : std::min(next->first, end));
    }
}

} // namespace vorn

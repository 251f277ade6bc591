// The process's one main loop, which runs all port traffic, timers and events on the main thread.
// docs/framework/loop.md explains the order in which it does so.
#pragma once

#include "platform/os/poller.hpp"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace vorn {

class Timer;

/// `post`, `quit` and `now` may be called on any thread, everything else only on the main thread.
/// An exception from a handler leaves through the call that dispatched it; the loop stays usable.
class Loop {
public:
    using Task = std::function<void()>;
    using TimePoint = std::chrono::steady_clock::time_point;

    /// Runs `task` later on the main thread, first in first out, and before the next timer.
    void post(Task task);

    /// Dispatches, and sleeps in between, until `quit`.
    void run();
    /// Ends the current `run` after its pass, or the next one at once.
    void quit();
    /// Runs until `done` holds (true) or `limit` of real time has passed (false). `done` is tested after every
    /// pass and every few milliseconds, so it may look at things that the loop does not see.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

    /// One pass, without waiting: ready descriptors, posted tasks, one due timer. False if there was nothing to do.
    bool dispatchPending();
    /// Readable whenever `dispatchPending` has work, due timers included: all that a toolkit needs to watch.
    int descriptor() const { return poller_.descriptor(); }
    /// For a toolkit's loop in place of `run`: true, once, after `quit`.
    bool takeQuit() { return quit_.exchange(false); }
    /// When the earliest timer is due, on the clock of `now`.
    std::optional<TimePoint> nextDeadline() const;

    /// The time that timers go by: steady, and standing still under a `ManualClock`.
    TimePoint now() const;

private:
    friend Loop& loop();
    friend class kernel_event;
    friend class ManualClock;
    friend class Timer;
    friend class Watch;

    struct Posted {
        Task task;
        bool holdsTimers;
    };
    using Timers = std::multimap<TimePoint, Timer*>;

    Loop();

    void enqueue(Posted posted);
    bool pass(std::optional<std::chrono::milliseconds> wait);
    bool runWatches(std::optional<std::chrono::milliseconds> wait);
    bool runPosted();
    bool fireTimer();
    bool timersHeld();
    void raiseWakeup();
    void lowerWakeupIfIdle();
    void updateAlarm();
    void setClock(std::optional<TimePoint> manualTime);

    os::Poller poller_;
    std::map<std::uint64_t, std::shared_ptr<Task>> watches_;
    std::uint64_t nextWatchKey_;
    std::atomic<bool> quit_ = false;

    mutable std::mutex mutex_; // guards this group
    os::Wakeup wakeup_;
    bool wakeupRaised_ = false;
    std::deque<Posted> posted_;
    std::uint64_t taken_ = 0;       // tasks ever taken from `posted_`
    std::size_t holdingTimers_ = 0; // tasks in `posted_` that go before a timer
    std::optional<TimePoint> manualTime_;
    TimePoint::duration clockOffset_{}; // keeps `now` steady after a manual clock

    Timers timers_;
    os::Alarm alarm_;
    std::optional<TimePoint> alarmTime_; // never later than the earliest timer
    int passesHeld_ = 0;
};

Loop& loop();

/// The loop's clock in ms, for measuring short spans: it wraps after 49.7 days, so subtract two readings as uint32.
/// Stands still under a `ManualClock` like `Loop::now`. Any thread.
std::uint32_t platform_getclock();

/// Calls a handler from the loop for as long as a descriptor is ready. One watch per descriptor; end it
/// (which the handler may do) before closing the descriptor.
class Watch {
public:
    Watch(int fd, Loop::Task handler, os::Readiness readiness = os::Readiness::Readable);
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    ~Watch();

private:
    int fd_;
    std::uint64_t key_;
};

/// While one exists, the loop's time moves only by `advance`.
class ManualClock {
public:
    ManualClock();
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;
    ~ManualClock();

    /// Runs the loop through `time`: each timer fires at its own deadline, after all that was pending.
    void advance(std::chrono::milliseconds time);
};

} // namespace vorn

// The only ways between the alignment's threads: a queue into a worker thread, and one out of it to
// the main thread. docs/alignment.md explains the order in which they stop.
#pragma once

#include "platform/vorn/loop/event.hpp"
#include "zel/src/tools/log.hpp"
#include "zel/src/tools/thread_info.hpp"
#include "zel/src/tools/timed_lock.hpp"

#include <condition_variable>
#include <deque>
#include <optional>
#include <utility>

namespace zel {

inline constexpr float threadQueueLockLimitMs = 20;

/// A worker thread of the highest priority with its unbounded queue. It starts stopped.
template <class T>
class ThreadQueueIn {
public:
    /// Both functions run on the worker. An exception from one of them ends the process, with status 2
    /// for a std::exception and 3 for anything else.
    ThreadQueueIn(std::string name, std::function<void(T&)> process, std::function<void()> reset)
        : mName(std::move(name)), mProcess(std::move(process)), mReset(std::move(reset)), mThread([this] {
              tools::ThreadInfo::setThisThreadName(mName);
              tools::runOrExit(mName + "::threadFunc()", [this] { threadFunc(); });
          }) {}

    /// Drops what is queued, and waits for the entry in progress.
    ~ThreadQueueIn() {
        order(Order::Kill);
        mThread.join();
    }

    void start() {
        const tools::TimedLock lock(mMutex, threadQueueLockLimitMs);
        mRunning = true;
    }

    /// Drops what is queued, and returns when the worker has finished the entry in progress and has reset itself.
    void stop() {
        order(Order::Stop);
        std::unique_lock lock(mMutex);
        mStopped.wait(lock, [this] { return mOrder == Order::None; });
    }

    /// Any thread. Returns how many entries wait now; 0 if the queue is stopped and has dropped this one.
    size_t setInput(T entry) {
        size_t waiting = 0;
        if (const tools::TimedLock lock(mMutex, threadQueueLockLimitMs); mRunning) {
            mEntries.push_back(std::move(entry));
            waiting = mEntries.size();
        }
        mWork.notify_one();
        return waiting;
    }

private:
    enum class Order { None, Stop, Kill };

    void order(Order order) {
        const tools::TimedLock lock(mMutex, threadQueueLockLimitMs);
        mRunning = false;
        mEntries.clear();
        mOrder = order;
        mWork.notify_one();
    }

    void threadFunc() {
        using tools::ThreadInfo;
        ThreadInfo::setThisThreadPriority(ThreadInfo::PrioHighest);
        ThreadInfo::setThisThreadPriorityBoost(true);
        ZEL_LOG(STARTUP) << "Started thread " << mName << "::threadFunc() " << ThreadInfo::getThisThreadInfo();
        try {
            while (step()) {
            }
        } catch (const std::exception& error) {
            ZEL_LOG(ERROR) << mName << "::threadFunc(): An exception occurred (" << error.what() << ").";
            throw;
        } catch (...) {
            ZEL_LOG(ERROR) << mName << "::threadFunc(): An unknown exception occurred.";
            throw;
        }
        ZEL_LOG(STARTUP) << "Finished thread " << mName << "::threadFunc() " << ThreadInfo::getThisThreadInfo();
    }

    bool step() {
        std::unique_lock lock(mMutex);
        mWork.wait(lock, [this] { return mOrder != Order::None || !mEntries.empty(); });
        if (mOrder == Order::Kill) {
            ZEL_LOG(STARTUP) << mName << "::threadKill ";
            ZEL_LOG(STARTUP) << mName << "::threadKill done";
            return false;
        }
        if (mOrder == Order::Stop) {
            lock.unlock();
            ZEL_LOG(STARTUP) << mName << "::threadStop ";
            mReset();
            lock.lock();
            mOrder = Order::None;
            mStopped.notify_one();
            return true;
        }
        T entry = std::move(mEntries.front());
        mEntries.pop_front();
        lock.unlock();
        mProcess(entry);
        return true;
    }

    const std::string mName;
    const std::function<void(T&)> mProcess;
    const std::function<void()> mReset;

    std::mutex mMutex;
    std::condition_variable mWork;
    std::condition_variable mStopped;
    std::deque<T> mEntries;
    Order mOrder = Order::None;
    bool mRunning = false;
    std::thread mThread;
};

/// Carries a worker's results to the main thread, one per turn of the loop. It starts stopped.
template <class T>
class ThreadQueueOut {
public:
    /// An exception from `deliver` costs only its entry.
    explicit ThreadQueueOut(std::function<void(T&)> deliver)
        : mTrigger([this, deliver = std::move(deliver)] {
              std::optional<T> entry = getOutput();
              if (!entry)
                  return;
              try {
                  deliver(*entry);
              } catch (const std::exception& error) {
                  ZEL_LOG(ERROR) << "EvdstTrigger(): An exception occurred (" << error.what() << ").";
              } catch (...) {
                  ZEL_LOG(ERROR) << "EvdstTrigger(): An unknown exception occurred.";
              }
          }) {}

    void start() {
        const tools::TimedLock lock(mMutex, threadQueueLockLimitMs);
        mEnabled = true;
    }

    /// Nothing that was queued before is delivered afterwards.
    void stop() {
        const tools::TimedLock lock(mMutex, threadQueueLockLimitMs);
        mEnabled = false;
        mEntries.clear();
        mTrigger.kill();
    }

    /// Any thread. A stopped queue drops the entry.
    void setOutput(T entry) {
        const tools::TimedLock lock(mMutex, threadQueueLockLimitMs);
        if (!mEnabled)
            return;
        mEntries.push_back(std::move(entry));
        mTrigger.trigger();
    }

private:
    std::optional<T> getOutput() {
        const tools::TimedLock lock(mMutex, threadQueueLockLimitMs);
        if (mEntries.empty())
            return std::nullopt;
        T entry = std::move(mEntries.front());
        mEntries.pop_front();
        return entry;
    }

    std::mutex mMutex;
    std::deque<T> mEntries;
    bool mEnabled = false;
    vorn::kernel_event mTrigger;
};

} // namespace zel

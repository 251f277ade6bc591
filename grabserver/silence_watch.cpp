/*
 * A thread sleeps until the last frame's time plus the limit and reports silence if no newer frame
 * has come. delivered() moves that time and, after a silence, reports its end on the caller's
 * thread. mMutex guards the time and the silent flag.
 */
#include "grabserver/silence_watch.hpp"

namespace grabserver {

SilenceWatch::SilenceWatch(Clock::duration limit, std::function<void(bool silent)> report)
    : mLimit(limit),
      mReport(std::move(report)),
      mLastFrame(Clock::now()),
      mThread([this](const std::stop_token& stop) { watch(stop); }) {}

void SilenceWatch::delivered() {
    std::unique_lock lock(mMutex);
    mLastFrame = Clock::now();
    if (!mSilent)
        return; // the watch sees the new time when its deadline passes
    mSilent = false;
    std::lock_guard reporting(mReporting);
    lock.unlock();
    mChanged.notify_all();
    mReport(false);
}

void SilenceWatch::watch(const std::stop_token& stop) {
    std::unique_lock lock(mMutex);
    while (!stop.stop_requested()) {
        if (mSilent) {
            mChanged.wait(lock, stop, [this] { return !mSilent; });
            continue;
        }
        const Clock::time_point last = mLastFrame;
        // With a limit of 50 ms and a frame at 30 ms, the wait ends at 50 ms, sees the newer time
        // and starts again towards 80 ms.
        if (mChanged.wait_until(lock, stop, last + mLimit, [&] { return mLastFrame != last; }) || stop.stop_requested())
            continue;
        mSilent = true;
        std::unique_lock reporting(mReporting); // taken under mMutex, as delivered() takes it
        lock.unlock();
        mReport(true);
        // Released before mMutex is taken again: delivered() may hold mMutex while it waits for
        // mReporting, so the opposite order could deadlock.
        reporting.unlock();
        lock.lock();
    }
}

} // namespace grabserver

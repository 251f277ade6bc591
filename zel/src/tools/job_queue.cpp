/*
 * Moves jobs through waiting, processing, finished and notified under one mutex. Workers take a
 * job, finish it, then fetch the front job for notification and pop it, which lets the next one
 * follow. Because a job stays queued until popped, waiting for an empty queue also covers the
 * notifications.
 */
#include "zel/src/tools/job_queue.hpp"

#include "zel/src/tools/timed_lock.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace zel::tools {

void JobQueue::push(JobTicketPtr ticket) {
    TimedLock lock(mMutex);
    mJobs.push_back({TP_WAITING, std::move(ticket)});
    ++mWaiting;
    mJobCond.notify_one();
}

JobTicketPtr JobQueue::nextJob() {
    std::unique_lock lock(mMutex);
    mJobCond.wait(lock, [&] { return mStopped || mWaiting > 0; });
    if (mStopped)
        return nullptr;
    // With five jobs, two of them waiting, this picks index 3, the oldest waiting one, and leaves
    // one waiting.
    Entry& entry = mJobs[mJobs.size() - mWaiting--];
    entry.status = TP_PROCESSING;
    return entry.ticket;
}

void JobQueue::finishJob(const JobTicketPtr& ticket) {
    TimedLock lock(mMutex);
    // Compares pointers, since job ids may repeat.
    const auto entry = std::ranges::find(mJobs, ticket, &Entry::ticket);
    if (entry == mJobs.end())
        throw std::logic_error("JobQueue::finishJob() called with unknown job");
    if (entry->status != TP_PROCESSING)
        throw std::logic_error("JobQueue::finishJob() called with non-processing job");
    entry->status = TP_FINISHED;
}

JobTicketPtr JobQueue::try_notify() {
    TimedLock lock(mMutex);
    // A job that finishes early is held back until the older ones are popped. A front job already
    // notified gives null, so two workers cannot notify at once.
    if (mJobs.empty() || mJobs.front().status != TP_FINISHED)
        return nullptr;
    mJobs.front().status = TP_NOTIFIED;
    return mJobs.front().ticket;
}

void JobQueue::pop() {
    TimedLock lock(mMutex);
    if (mJobs.empty() || mJobs.front().status != TP_NOTIFIED)
        throw std::logic_error("JobQueue::pop() called without notified job");
    mJobs.pop_front();
    if (mJobs.empty())
        mEmptyCond.notify_all();
}

// The caller must hold the mutex.
void JobQueue::dropWaiting() {
    mJobs.resize(mJobs.size() - std::exchange(mWaiting, 0));
    if (mJobs.empty())
        mEmptyCond.notify_all();
}

void JobQueue::stop() {
    TimedLock lock(mMutex);
    dropWaiting();
    mStopped = true;
    mJobCond.notify_all();
}

// Does not stop the queue: jobs pushed meanwhile are still handed out and waited for. A thread
// that must itself finish or pop a remaining job would wait forever.
void JobQueue::cancel() {
    std::unique_lock lock(mMutex);
    dropWaiting();
    mEmptyCond.wait(lock, [&] { return mJobs.empty(); });
}

void JobQueue::wait_empty() {
    std::unique_lock lock(mMutex);
    mEmptyCond.wait(lock, [&] { return mJobs.empty(); });
}

JobQueueStat JobQueue::stat() const {
    TimedLock lock(mMutex);
    // The total includes finished jobs not yet popped, so it can exceed waiting plus processing.
    return {static_cast<uint32_t>(mJobs.size()), mWaiting,
            static_cast<uint32_t>(std::ranges::count(mJobs, TP_PROCESSING, &Entry::status))};
}

} // namespace zel::tools

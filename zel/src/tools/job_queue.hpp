// Holds each job of a thread pool from its arrival until its owner has been told of its end. Jobs
// are handed out, and released for notification, in the order of arrival.
#pragma once

#include "zel/src/tools/job_ticket.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace zel::tools {

enum TP_JobStatus { TP_WAITING, TP_PROCESSING, TP_FINISHED, TP_NOTIFIED };

struct JobQueueStat {
    uint32_t all;
    uint32_t waiting;
    uint32_t processing;
};

/// Misuse throws std::logic_error and changes nothing.
class JobQueue {
public:
    void push(JobTicketPtr ticket);
    /// Waits for a job; null once the queue is stopped.
    JobTicketPtr nextJob();
    void finishJob(const JobTicketPtr& ticket);
    /// The oldest job if it has finished, else null. `pop` must follow.
    JobTicketPtr try_notify();
    void pop();

    /// Drops the waiting jobs and never hands out another.
    void stop();
    /// Drops the waiting jobs and waits for the others.
    void cancel();
    void wait_empty();
    JobQueueStat stat() const;

private:
    struct Entry {
        TP_JobStatus status;
        JobTicketPtr ticket;
    };

    void dropWaiting();

    std::deque<Entry> mJobs; ///< the last mWaiting entries are the waiting ones
    uint32_t mWaiting = 0;
    bool mStopped = false;
    mutable std::mutex mMutex;
    std::condition_variable mJobCond;
    std::condition_variable mEmptyCond;
};

} // namespace zel::tools

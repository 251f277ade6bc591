// Runs job tickets on a fixed number of threads and reports them to one owner in the order in
// which they were added. An exception from a job or from the owner ends the process.
#pragma once

#include "zel/src/tools/job_queue.hpp"
#include "zel/src/tools/profiler.hpp"
#include "zel/src/tools/thread_info.hpp"

#include <string>
#include <thread>
#include <vector>

namespace zel::tools {

/// Only `add` may be called from the owner's callbacks.
class ThreadPool {
public:
    ThreadPool(unsigned capacity, std::string name, iJobTicketOwner& owner,
               ThreadInfo::Priorities priority = ThreadInfo::PrioNormal);
    ThreadPool(iJobTicketOwner& owner, unsigned capacity, std::string name,
               ThreadInfo::Priorities priority = ThreadInfo::PrioNormal)
        : ThreadPool(capacity, std::move(name), owner, priority) {}
    ~ThreadPool();

    void add(JobTicketPtr ticket);
    /// Waits until every ticket has been reported.
    void flush();
    /// Drops the tickets not yet started, unreported, and waits for the others.
    void cancelAll();
    /// Like cancelAll, but also ends the workers for good.
    void stop();

private:
    void processLoop(const std::string& worker, unsigned index, ThreadInfo::Priorities priority);
    JobTicketPtr nextJob(unsigned index);
    void finishJob(const JobTicketPtr& ticket);
    void joinWorkers();

    std::string mName;
    iJobTicketOwner& mOwner;
    JobQueue mQueue;
    std::mutex mNotifyMutex; ///< taken before the queue's
    Profiler mProfiler;
    std::vector<std::jthread> mWorkers;
};

} // namespace zel::tools

/*
 * Starts the workers, lets them take tickets from one queue, and reports to the owner in the order
 * of arrival. A ticket goes from add() through nextJob() and process() to finishJob(), where the
 * worker that finds the oldest ticket finished sends the callbacks, also for tickets that others
 * processed. Each way of ending the workers leads through joinWorkers().
 */
#include "zel/src/tools/thread_pool.hpp"

#include "zel/src/tools/log.hpp"
#include "zel/src/tools/timed_lock.hpp"

#include <fmt/format.h>

namespace zel::tools {

ThreadPool::ThreadPool(unsigned capacity, std::string name, iJobTicketOwner& owner, ThreadInfo::Priorities priority)
    : mName(std::move(name)), mOwner(owner), mProfiler(mName) {
    ZEL_LOG(STARTUP) << mName << ".ThreadPool() capacity=" << capacity;
    // A constructor that throws gets no destructor call. Without joinWorkers(), destroying
    // mWorkers would wait forever for threads blocked in nextJob().
    try {
        for (unsigned index = 0; index < capacity; ++index) {
            const std::string worker = fmt::format("{}[{}]", mName, index);
            mProfiler.create(worker);
            // Copies worker, index and priority, as the thread goes on after this pass of the
            // loop.
            mWorkers.emplace_back(
                [=, this] { runOrExit(worker + ".processLoop()", [&] { processLoop(worker, index, priority); }); });
        }
    } catch (...) {
        joinWorkers();
        throw;
    }
}

ThreadPool::~ThreadPool() {
    ZEL_LOG(STARTUP) << mName << ".~ThreadPool()";
    // Tickets not yet started are dropped here; call flush() first to have them run.
    joinWorkers();
    mProfiler.print();
    ZEL_LOG(STARTUP) << mName << ".~ThreadPool() done";
}

void ThreadPool::add(JobTicketPtr ticket) {
    ZEL_LOG(DEBUG2) << mName << ".add() jobID=" << ticket->mJobId;
    mQueue.push(std::move(ticket));
}

void ThreadPool::flush() {
    ZEL_LOG(STARTUP) << mName << ".flush()";
    mQueue.wait_empty();
    ZEL_LOG(STARTUP) << mName << ".flush() done";
}

void ThreadPool::cancelAll() {
    ZEL_LOG(STARTUP) << mName << ".cancelAll()";
    mQueue.cancel();
    ZEL_LOG(STARTUP) << mName << ".cancelAll() done";
}

void ThreadPool::stop() {
    ZEL_LOG(STARTUP) << mName << ".stop()";
    joinWorkers();
    ZEL_LOG(STARTUP) << mName << ".stop() done";
}

void ThreadPool::joinWorkers() {
    // The order matters: stop() makes nextJob() return null, which ends the loops that clear()
    // then joins.
    mQueue.stop();
    mWorkers.clear();
}

void ThreadPool::processLoop(const std::string& worker, unsigned index, ThreadInfo::Priorities priority) {
    const std::string prefix = worker + ".processLoop()";
    ThreadInfo::setThisThreadPriority(priority);
    ThreadInfo::setThisThreadPriorityBoost(true);
    ZEL_LOG(STARTUP) << "Started thread " << prefix << " " << ThreadInfo::getThisThreadInfo();
    for (;;) {
        ZEL_LOG(DEBUG3) << prefix << " waiting for next job";
        const JobTicketPtr ticket = nextJob(index);
        if (!ticket)
            break;
        const int32_t id = ticket->mJobId;
        ZEL_LOG(DEBUG3) << prefix << " starts job #" << id;
        mProfiler.start(worker);
        if (!ticket->process())
            ZEL_LOG(WARNING) << prefix << " problems with job #" << id;
        // Stops before finishJob(), so that callbacks and the wait for the mutex do not count as
        // work.
        mProfiler.stop(worker);
        finishJob(ticket);
        ZEL_LOG(DEBUG3) << prefix << " finished job #" << id;
    }
    ZEL_LOG(STARTUP) << prefix << " stopped";
}

JobTicketPtr ThreadPool::nextJob(unsigned index) {
    ZEL_LOG(DEBUG2) << mName << ".nextJob()  thread " << index << " asking; waiting jobs=" << mQueue.stat().waiting;
    return mQueue.nextJob();
}

void ThreadPool::finishJob(const JobTicketPtr& ticket) {
    ZEL_LOG(DEBUG2) << mName << ".finishJob() ID=" << ticket->mJobId;
    mQueue.finishJob(ticket);
    // One thread at a time reports, or two workers could mix up the order. If job 3 finishes
    // before 1 and 2, try_notify() yields nothing yet; 3 follows once both are reported. pop()
    // comes after the callbacks, so that flush() cannot return before them.
    TimedLock lock(mNotifyMutex, 500);
    while (JobTicketPtr finished = mQueue.try_notify()) {
        ZEL_LOG(DEBUG2) << mName << ".finishJob() Sending callback for id " << finished->mJobId;
        mOwner.cbJobFinished(finished->mJobId);
        mOwner.cbJobTicket(finished);
        mQueue.pop();
    }
}

} // namespace zel::tools

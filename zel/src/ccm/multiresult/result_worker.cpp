/*
 * Prepares results for the clients on a thread of its own. A result goes from push through mPQ to
 * processThread, which brings the clusters up to date and puts one scaled copy per client into mO;
 * evt_cbResult then passes the copies to mSend one by one. A generation number marks the jobs from
 * before a stop, so that they are dropped wherever they are.
 */
#include "zel/src/ccm/multiresult/result_worker.hpp"

#include "zel/src/tools/log.hpp"
#include "zel/src/tools/thread_info.hpp"
#include "zel/src/tools/timed_lock.hpp"

namespace zel::ccm::multiresult {

using tools::TimedLock;

// The thread may run before the constructor is done, so the members that threadFunc uses must be
// declared before mThread.
ResultWorker::ResultWorker(std::string name, Send send)
    : mName(std::move(name)),
      mSend(std::move(send)),
      mClusters(mName),
      mThread([this](std::stop_token end) { tools::runOrExit(mName + ".threadFunc():", [&] { threadFunc(end); }); }) {}

void ResultWorker::push(MultiResultResult result) {
    {
        TimedLock lock(mPQMutex);
        mPQ.push_back({std::move(result), mGeneration});
    }
    mCondition.notify_one();
}

// The generation rises before mProcessMutex is requested, so a job under way gives up at its next
// client instead of finishing them all. Once the mutex is held, no old job can add a copy, and mO
// and the clusters can be cleared for good.
void ResultWorker::stop() {
    {
        TimedLock lock(mPQMutex);
        mPQ.clear();
    }
    ++mGeneration;
    TimedLock processing(mProcessMutex);
    {
        TimedLock lock(mOMutex);
        mO.clear();
    }
    mEvtCbResult.kill();
    mClusters.clear();
}

ResultWorker::Backlog ResultWorker::backlog() const {
    Backlog backlog;
    // The two locks are held one after the other, so the figures may belong to slightly different
    // moments.
    if (TimedLock lock(mPQMutex); !mPQ.empty())
        backlog = {mPQ.size(), mPQ.front().result.mFormatId, mPQ.back().result.mFormatId};
    TimedLock lock(mOMutex);
    backlog.copies = mO.size();
    return backlog;
}

void ResultWorker::threadFunc(std::stop_token end) {
    tools::ThreadInfo::setThisThreadName(mName);
    ZEL_LOG(STARTUP) << "Started thread " << mName << ".threadFunc() " << tools::ThreadInfo::getThisThreadInfo();
    while (auto job = nextJob(end))
        processThread(*job);
}

std::optional<ResultWorker::Job> ResultWorker::nextJob(std::stop_token end) {
    std::unique_lock lock(mPQMutex);
    if (mPQ.empty())
        ZEL_LOG(DEBUG2) << mName << ".threadFunc() waiting ";
    mCondition.wait(lock, end, [this] { return !mPQ.empty(); });
    // Must be tested before front(), as a stop request also ends the wait with an empty queue.
    // Jobs still waiting then are not processed.
    if (end.stop_requested())
        return std::nullopt;
    ZEL_LOG(DEBUG) << mName << ".threadFunc() PQ.size=" << mPQ.size();
    Job job = std::move(mPQ.front());
    mPQ.pop_front();
    return job;
}

void ResultWorker::processThread(Job& job) {
    MultiResultResult& result = job.result;
    ZEL_LOG(DEBUG) << mName << "::processThread() start formatId=" << result.mFormatId;
    // Held for the whole job, so that stop cannot clear the clusters in the middle of it.
    const std::lock_guard processing(mProcessMutex);
    // `stop` may have run since the job left the queue.
    if (job.generation != mGeneration)
        return;
    // Done even if no client wants images, to keep the clusters current. The responses are dropped
    // afterwards, so that the copies below do not carry them.
    mClusters.updCurrentClusters(result);
    result.mResponses.clear();

    for (const auto& client : result.mClients) {
        if (job.generation != mGeneration)
            return;
        // Each client needs its own copy, because scaleImages changes the images to that client's
        // size.
        Output output{client, result};
        mClusters.scaleImages(output.copy, client.mImgSize);
        TimedLock lock(mOMutex);
        mO.push_back(std::move(output));
        mEvtCbResult.trigger();
    }
    ZEL_LOG(DEBUG) << mName << "::processThread() formatId=" << result.mFormatId << " done";
}

void ResultWorker::evt_cbResult() {
    std::unique_lock lock(mOMutex);
    if (mO.empty())
        return;
    // Taken out under the lock but sent without it, so the worker can add further copies during
    // the sending.
    const Output output = std::move(mO.front());
    mO.pop_front();
    lock.unlock();
    mSend(output.client, output.copy);
}

} // namespace zel::ccm::multiresult

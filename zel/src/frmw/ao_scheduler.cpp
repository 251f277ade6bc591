/*
 * Passes work from callers to one worker thread through a queue that a single mutex guards.
 * Callers add requests under the lock and wake the worker, which takes the oldest, runs it with
 * the lock released and then waits for the next. Closing the queue ends that loop, even with
 * requests left in it.
 */
#include "zel/src/frmw/ao_scheduler.hpp"

#include "zel/src/tools/log.hpp"
#include "zel/src/tools/thread_info.hpp"
#include "zel/src/tools/timed_lock.hpp"

namespace zel::frmw {

bool ActivationQueue::empty() const {
    std::lock_guard lock(mMutex);
    return mRequests.empty();
}

bool ActivationQueue::full() const {
    std::lock_guard lock(mMutex);
    // Not ==, since forced requests or a lowered limit can leave more than mLimit in the queue.
    return mRequests.size() >= mLimit;
}

void ActivationQueue::setLimit(unsigned limit) {
    tools::TimedLock lock(mMutex);
    mLimit = limit;
}

int ActivationQueue::enqueue(std::unique_ptr<MethodRequest> request, bool force) {
    {
        tools::TimedLock lock(mMutex);
        if (!force && mRequests.size() >= mLimit)
            return -1;
        mRequests.push_back(std::move(request));
    }
    // Notified after the lock is released, so that the woken worker need not wait for it.
    mCondition.notify_one();
    return 0;
}

std::unique_ptr<MethodRequest> ActivationQueue::dequeue() {
    std::unique_lock lock(mMutex);
    mCondition.wait(lock, [&] { return mClosed || !mRequests.empty(); });
    // Tested before the queue is read, so requests left at closing are never run; they are
    // destroyed with the queue.
    if (mClosed)
        return nullptr;
    auto request = std::move(mRequests.front());
    mRequests.pop_front();
    return request;
}

void ActivationQueue::close() {
    std::lock_guard lock(mMutex);
    mClosed = true;
    mCondition.notify_all();
}

// mThread is declared last, so dispatch() starts when the name and the queue already exist.
AOScheduler::AOScheduler(std::string name, unsigned limit)
    : mName(std::move(name)), mQueue(limit), mThread([this] { dispatch(); }) {}

// Closing comes first, as the jthread's destructor then joins: it waits for the running request,
// and would wait forever on an open queue. The queue and the name go only after that.
AOScheduler::~AOScheduler() {
    mQueue.close();
}

void AOScheduler::dispatch() {
    tools::ThreadInfo::setThisThreadName(mName);
    try {
        ZEL_LOG(STARTUP) << mName << ".dispatch() Started thread" << tools::ThreadInfo::getThisThreadInfo();
        while (const auto request = mQueue.dequeue()) {
            ZEL_LOG(DEBUG2) << mName << ".dispatch() call";
            request->call();
            ZEL_LOG(DEBUG2) << mName << ".dispatch() done";
        }
    } catch (const std::exception& error) {
        ZEL_LOG(ERROR) << mName << ".dispatch() An exception occurred (" << error.what() << ").";
        tools::exitProcess(2);
    } catch (...) {
        ZEL_LOG(ERROR) << mName << ".dispatch() An unknown exception occurred.";
        tools::exitProcess(3);
    }
}

} // namespace zel::frmw

#include "zel/src/frmw/main_thread.hpp"

#include "zel/src/tools/log.hpp"
#include "zel/src/tools/thread_info.hpp"

#include <utility>

namespace zel::frmw {

bool ZelMainThread::call(const std::function<void()>& function) {
    if (std::this_thread::get_id() == tools::ThreadInfo::getMainThread()) {
        function();
        return true;
    }
    ZEL_LOG(DEBUG1) << "ZelMainThread::call(): mCallMutex start";
    std::lock_guard callLock(mCallMutex);
    const bool ran = triggerCallFunction(function);
    ZEL_LOG(DEBUG1) << "ZelMainThread::call(): mCallMutex end";
    std::lock_guard lock(mMutex);
    if (mError)
        std::rethrow_exception(std::exchange(mError, nullptr));
    return ran;
}

bool ZelMainThread::triggerCallFunction(const std::function<void()>& function) {
    std::unique_lock lock(mMutex);
    if (mCancelled) {
        ZEL_LOG(DEBUG1) << "ZelMainThread::triggerCallFunction(): canceled";
        return false;
    }
    mPending = &function;
    mDone = mHasRun = false;
    ZEL_LOG(DEBUG2) << "ZelMainThread::triggerCallFunction(): evtdst_trigger";
    mEvent.trigger();
    // A function that has begun to run is waited for, also after a cancel: it uses the caller's objects.
    while (!mDone || mRunning) {
        ZEL_LOG(DEBUG2) << "ZelMainThread::triggerCallFunction(): wait";
        mCondition.wait(lock);
        ZEL_LOG(DEBUG2) << "ZelMainThread::triggerCallFunction(): wakeup";
    }
    return mHasRun;
}

void ZelMainThread::callFunction() {
    std::unique_lock lock(mMutex);
    const auto* function = std::exchange(mPending, nullptr);
    if (!function)
        return;
    mRunning = true;
    lock.unlock();
    std::exception_ptr error;
    try {
        (*function)();
    } catch (...) {
        error = std::current_exception();
    }
    lock.lock();
    mError = std::move(error);
    mRunning = false;
    mDone = mHasRun = true;
    mCondition.notify_one();
}

void ZelMainThread::cancel() {
    {
        std::lock_guard lock(mMutex);
        if (!mPending) {
            ZEL_LOG(DEBUG1) << "ZelMainThread::cancel(): mEvtDstArmed false";
            return;
        }
        ZEL_LOG(DEBUG1) << "ZelMainThread::cancel(): mEvtDstArmed true";
        mCancelled = true;
        mEvent.kill();
        mPending = nullptr;
        mDone = true;
        mCondition.notify_one();
    }
    ZEL_LOG(DEBUG1) << "ZelMainThread::cancel(): mCallMutex start";
    std::lock_guard callLock(mCallMutex);
    ZEL_LOG(DEBUG1) << "ZelMainThread::cancel(): mCallMutex end";
    std::lock_guard lock(mMutex);
    mCancelled = false;
}

} // namespace zel::frmw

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
    std::unique_lock lock(mMutex);
    const uint64_t cancelsBefore = mCancels;
    lock.unlock();

    ZEL_LOG(DEBUG1) << "ZelMainThread::call(): mCallMutex start";
    std::lock_guard callLock(mCallMutex);
    lock.lock();
    if (mCancels != cancelsBefore) {
        ZEL_LOG(DEBUG1) << "ZelMainThread::triggerCallFunction(): canceled";
        return false;
    }
    mPending = &function;
    mHasRun = false;
    ZEL_LOG(DEBUG2) << "ZelMainThread::triggerCallFunction(): evtdst_trigger";
    mEvent.trigger();
    while (mPending || mRunning) {
        ZEL_LOG(DEBUG2) << "ZelMainThread::triggerCallFunction(): wait";
        mCondition.wait(lock);
        ZEL_LOG(DEBUG2) << "ZelMainThread::triggerCallFunction(): wakeup";
    }
    ZEL_LOG(DEBUG1) << "ZelMainThread::call(): mCallMutex end";
    if (mError)
        std::rethrow_exception(std::exchange(mError, nullptr));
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
    mHasRun = true;
    mCondition.notify_one();
}

void ZelMainThread::cancel() {
    std::lock_guard lock(mMutex);
    ZEL_LOG(DEBUG1) << "ZelMainThread::cancel(): mEvtDstArmed " << (mPending ? "true" : "false");
    ++mCancels;
    mPending = nullptr;
    mCondition.notify_one();
}

} // namespace zel::frmw

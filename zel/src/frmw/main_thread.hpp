// Lets any thread have a function run on the main thread, and wait until it has run.
#pragma once

#include "platform/vorn/loop/event.hpp"

#include <condition_variable>
#include <exception>
#include <mutex>

namespace zel::frmw {

/// Must outlive every call made through it.
class ZelMainThread {
public:
    /// One call runs at a time; on the main thread it runs at once. Returns false if it was cancelled. An exception
    /// from the function passes to the caller.
    bool call(const std::function<void()>& function);
    /// Releases the caller that waits, without running its function, and refuses those that come until it has left:
    /// for a main thread that is about to join them. Does nothing while no call waits.
    void cancel();

private:
    bool triggerCallFunction(const std::function<void()>& function);
    void callFunction();

    std::mutex mCallMutex; ///< held for the whole of a relayed call; taken before mMutex
    std::mutex mMutex;     ///< guards what follows
    std::condition_variable mCondition;
    const std::function<void()>* mPending = nullptr; ///< the armed call, until the main thread takes it
    bool mRunning = false;                           ///< its function runs on the main thread
    bool mDone = true;
    bool mHasRun = false;
    bool mCancelled = false; ///< while a cancel waits for its caller to leave
    std::exception_ptr mError;
    vorn::kernel_event mEvent{[this] { callFunction(); }};
};

} // namespace zel::frmw

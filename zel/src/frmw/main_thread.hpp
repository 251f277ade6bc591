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
    /// Releases the callers that wait, without running their functions: for a main thread that is about to join them.
    void cancel();

private:
    void callFunction();

    std::mutex mCallMutex; ///< held for the whole of a relayed call; taken before mMutex
    std::mutex mMutex;     ///< guards what follows
    std::condition_variable mCondition;
    const std::function<void()>* mPending = nullptr;
    bool mRunning = false;
    uint64_t mCancels = 0;
    bool mHasRun = false;
    std::exception_ptr mError;
    vorn::kernel_event mEvent{[this] { callFunction(); }};
};

} // namespace zel::frmw

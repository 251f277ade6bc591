// The thread of an active object: runs requests one at a time, oldest first, so that the main thread
// never waits for them. An exception from a request ends the process.
#pragma once

#include <concepts>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace zel::frmw {

class MethodRequest {
public:
    virtual ~MethodRequest() = default;
    virtual void call() = 0;
};

class ActivationQueue {
public:
    explicit ActivationQueue(unsigned limit) : mLimit(limit) {}

    bool empty() const;
    bool full() const;
    /// Requests already queued stay queued.
    void setLimit(unsigned limit);
    /// Returns -1 and drops the request if the queue is full and `force` is false; else 0.
    int enqueue(std::unique_ptr<MethodRequest> request, bool force);
    /// Waits for a request; null once the queue is closed, whatever it still holds.
    std::unique_ptr<MethodRequest> dequeue();
    void close();

private:
    std::deque<std::unique_ptr<MethodRequest>> mRequests;
    unsigned mLimit;
    bool mClosed = false;
    mutable std::mutex mMutex;
    std::condition_variable mCondition;
};

/// Declare it after everything that its requests use: the destructor finishes the running request and
/// discards the rest.
class AOScheduler {
public:
    AOScheduler(std::string name, unsigned limit);
    ~AOScheduler();

    /// The running request does not count.
    bool empty() const { return mQueue.empty(); }
    bool full() const { return mQueue.full(); }
    void setLimit(unsigned limit) { mQueue.setLimit(limit); }

    /// `force` is for requests that must not be lost when the object falls behind. Returns 0 or -1.
    int enqueue(std::unique_ptr<MethodRequest> request, bool force) {
        return mQueue.enqueue(std::move(request), force);
    }

    /// The same for a function object, which may be move-only.
    template <std::invocable F>
    int enqueue(F function, bool force) {
        struct Call : MethodRequest {
            explicit Call(F&& f) : mFunction(std::move(f)) {}
            void call() override { mFunction(); }
            F mFunction;
        };
        return enqueue(std::make_unique<Call>(std::move(function)), force);
    }

private:
    void dispatch();

    std::string mName;
    ActivationQueue mQueue;
    std::jthread mThread;
};

} // namespace zel::frmw

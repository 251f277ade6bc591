#include "python/runtime/main_loop.hpp"

#include "platform/os/descriptor.hpp"
#include "platform/vorn/loop/loop.hpp"
#include "python/runtime/bridge.hpp"

#include <thread>

namespace python {
namespace {

using Seconds = std::chrono::duration<double>;

/// How late a signal, or a condition that no port has changed, may be noticed.
constexpr Seconds longestWait{0.02};

/// Guarded by the interpreter lock.
bool dispatching = false;

void requireIdleLoop() {
    if (!requireLoopThread())
        throw Error{};
    // Later messages would be delivered before the handler has dealt with its own.
    if (dispatching)
        raise(PyExc_RuntimeError, "a handler cannot wait for the main loop");
}

void waitUnlocked(Seconds limit) {
    const std::unique_ptr<PyThreadState, void (*)(PyThreadState*)> unlocked(PyEval_SaveThread(), PyEval_RestoreThread);
    os::waitReadable(vorn::loop().descriptor(), std::chrono::ceil<std::chrono::milliseconds>(limit));
}

/// Keeps the interpreter lock while it dispatches, so that a port which the garbage collector ends on another
/// thread never meets the framework at work.
void dispatch() {
    dispatching = true;
    try {
        vorn::loop().dispatchPending();
    } catch (...) {
        dispatching = false;
        throw;
    }
    dispatching = false;
}

void pass(Seconds wait) {
    waitUnlocked(wait);
    dispatch();
    raiseInterrupt();
    if (PyErr_CheckSignals() < 0)
        throw Error{};
}

} // namespace

bool requireLoopThread() {
    static const std::thread::id loopThread = std::this_thread::get_id();
    if (std::this_thread::get_id() == loopThread)
        return true;
    PyErr_SetString(PyExc_RuntimeError, "ports must be used on the thread that runs the main loop");
    return false;
}

bool isDispatching() {
    return dispatching;
}

void run() {
    requireIdleLoop();
    while (!vorn::loop().takeQuit())
        pass(longestWait);
}

bool runUntil(PyObject* condition, double seconds) {
    requireIdleLoop();
    const auto start = std::chrono::steady_clock::now();
    for (bool timeIsUp = false; !isTrue(Ref(PyObject_CallNoArgs(condition)).get());) {
        if (timeIsUp)
            return false;
        const Seconds left = Seconds(seconds) - (std::chrono::steady_clock::now() - start);
        timeIsUp = !(left.count() > 0);
        pass(timeIsUp ? Seconds(0) : std::min(left, longestWait));
    }
    return true;
}

} // namespace python

// Runs a pixel-compare engine on a thread of its own. Calls are served in order and answered through futures,
// which also carry the engine's exceptions.
#pragma once

#include "platform/vorn/loop/event.hpp"
#include "zel/src/frmw/ao_scheduler.hpp"
#include "zel/src/ipm/inspection/pixcomp/impl/pix_comp_impl.hpp"

#include <future>

namespace zel::ipm::inspection::pixcomp::impl {

/// For the main thread. An event `done` is triggered once the future is ready, and must outlive the proxy.
class PixCompProxy {
public:
    explicit PixCompProxy(const std::string& name)
        : mImpl(name, 0, 0, compareThreads), mScheduler(name + "Sched", initialLimit) {}

    /// Queues `operation(engine)`, however many calls are waiting.
    template <class Operation>
    auto call(Operation operation, vorn::kernel_event* done = nullptr) {
        return enqueue(std::move(operation), done, true);
    }

    /// Queues a format, whose pixels must stay until the future is ready. An invalid future means that it was
    /// refused. After one refusal all formats are refused until the queue has drained, so that a backlog ends.
    std::future<ProcessOut> process(const Format& format, vorn::kernel_event* done) {
        if (mBusy && !mScheduler.empty())
            return {};
        auto result = enqueue([format](PixCompImpl& engine) { return engine.process(format); }, done, false);
        mBusy = !result.valid();
        return result;
    }

    /// A format is refused when that many calls are waiting.
    void setLimit(unsigned limit) { mScheduler.setLimit(limit); }

private:
    static constexpr unsigned initialLimit = 10;
    /// The comparison of a format with its band is limited by memory, which one thread cannot keep busy.
    static constexpr int compareThreads = 4;

    template <class Operation, class Result = std::invoke_result_t<Operation, PixCompImpl&>>
    std::future<Result> enqueue(Operation operation, vorn::kernel_event* done, bool force) {
        std::packaged_task<Result(PixCompImpl&)> task(std::move(operation));
        auto result = task.get_future();
        auto request = [this, task = std::move(task), done]() mutable {
            task(mImpl);
            if (done)
                done->trigger();
        };
        return mScheduler.enqueue(std::move(request), force) == 0 ? std::move(result) : std::future<Result>();
    }

    PixCompImpl mImpl;
    bool mBusy = false;
    frmw::AOScheduler mScheduler; ///< last, so that its thread ends first
};

} // namespace zel::ipm::inspection::pixcomp::impl

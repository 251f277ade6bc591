// Worker threads that share the rows of one image job among themselves, for work that memory or a single core
// would limit.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace pixkit {

/// Each worker takes the next band of rows until none is left, so that a delayed one holds nobody up for long.
/// Calls from several threads take turns.
class RowPool {
public:
    /// The rows [top, bottom) of a job, on the worker numbered `worker`, from 0 to threads() - 1. It must not throw.
    using Band = std::function<void(int top, int bottom, int worker)>;

    /// Fewer than one thread means one. `priority` runs from -15 (idle) over 0 (normal) to 15 (time-critical); the
    /// system may refuse it. The threads are named `name`, cut to what the system keeps.
    RowPool(int threads, const std::string& name, int priority = 0);
    ~RowPool();

    int threads() const;
    /// Runs `band` over the rows [0, rows) in bands of `bandRows`, and returns when all of them are done.
    void run(int rows, int bandRows, const Band& band);

private:
    class Workers;
    std::unique_ptr<Workers> mWorkers;
};

} // namespace pixkit

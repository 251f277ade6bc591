/*
 * Hands one job at a time to a fixed set of threads that sleep on mWake in between. The caller
 * posts the job under mMutex and waits on mDone; the workers claim bands through the atomic
 * mNextRow without the lock, and the last one to finish signals mDone.
 */
#include "platform/pixkit/row_pool.hpp"

#include "platform/pixkit/log.hpp"

#include <fmt/format.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace pixkit {
namespace {

void setUpThisThread(const std::string& name, int priority) {
    constexpr std::size_t longestThreadName = 15;
    // Linux rejects a longer name instead of cutting it.
    pthread_setname_np(pthread_self(), name.substr(0, longestThreadName).c_str());
    // Nice values fall as urgency rises, hence the sign: priority 5 becomes nice -5.
    if (priority != 0 && setpriority(PRIO_PROCESS, gettid(), -priority) != 0)
        log(LogLevel::Info, fmt::format("{}: thread priority {} was refused", name, priority));
}

} // namespace

class RowPool::Workers {
public:
    Workers(int count, const std::string& name, int priority) {
        for (int worker = 0; worker < count; ++worker)
            mThreads.emplace_back([=, this](std::stop_token stop) {
                setUpThisThread(name, priority);
                work(stop, worker);
            });
    }

    int count() const { return static_cast<int>(mThreads.size()); }

    void run(int rows, int bandRows, const Band& band) {
        const std::scoped_lock turn(mTurn);
        std::unique_lock lock(mMutex);
        // A band of 0 rows would never advance mNextRow.
        mJob = {&band, rows, std::max(bandRows, 1)};
        mNextRow = 0;
        mWake.notify_all();
        // All rows can be claimed while the last bands still run, so mBusy has to reach 0 too. A
        // job of 0 rows passes at once.
        mDone.wait(lock, [&] { return !hasRows() && mBusy == 0; });
        mJob = {};
    }

private:
    struct Job {
        const Band* band = nullptr;
        int rows = 0;
        int bandRows = 1;
    };

    bool hasRows() const { return mJob.band && mNextRow < mJob.rows; }

    void work(std::stop_token stop, int worker) {
        std::unique_lock lock(mMutex);
        while (mWake.wait(lock, stop, [&] { return hasRows(); })) {
            const Job job = mJob;
            // Counted before the lock is released, so that run cannot return and let `band` die
            // while this worker may still call it.
            ++mBusy;
            lock.unlock();
            // 70 rows in bands of 32 give the claims 0, 32 and 64; the next one, 96, ends the
            // loop.
            for (int top; (top = mNextRow.fetch_add(job.bandRows)) < job.rows;)
                (*job.band)(top, std::min(top + job.bandRows, job.rows), worker);
            lock.lock();
            if (--mBusy == 0)
                mDone.notify_one();
        }
    }

    std::mutex mTurn;
    std::mutex mMutex; ///< guards mJob and mBusy
    std::condition_variable_any mWake;
    std::condition_variable mDone;
    Job mJob;
    int mBusy = 0;
    std::atomic<int> mNextRow = 0;
    std::vector<std::jthread> mThreads; ///< last, so that they end first
};

RowPool::RowPool(int threads, const std::string& name, int priority)
    : mWorkers(std::make_unique<Workers>(std::max(threads, 1), name, priority)) {
    log(LogLevel::Startup, fmt::format("{}: {} threads, priority {}", name, std::max(threads, 1), priority));
}

RowPool::~RowPool() = default;

int RowPool::threads() const {
    return mWorkers->count();
}

void RowPool::run(int rows, int bandRows, const Band& band) {
    mWorkers->run(rows, bandRows, band);
}

} // namespace pixkit

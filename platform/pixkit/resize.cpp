#include "platform/pixkit/resize.hpp"

#include "platform/pixkit/log.hpp"
#include "platform/pixkit/resampler.hpp"

#include <fmt/format.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace pixkit {
namespace {

SourceRect wholeOf(const bgr8c_view_t& view) {
    return {0, 0, double(view.width()), double(view.height())};
}

void setUpThisThread(const std::string& name, int priority) {
    constexpr std::size_t longestThreadName = 15;
    pthread_setname_np(pthread_self(), name.substr(0, longestThreadName).c_str());
    if (priority != 0 && setpriority(PRIO_PROCESS, gettid(), -priority) != 0)
        log(LogLevel::Info, fmt::format("{}: thread priority {} was refused", name, priority));
}

} // namespace

void resize_view_bilinear_wrap(const bgr8c_view_t& source, const bgr8_view_t& destination) {
    const Resampler resampler(source, wholeOf(source), destination);
    std::vector<std::uint16_t> scratch(resampler.scratchSize());
    resampler.writeRows(0, resampler.rows(), scratch.data());
}

/// Each worker takes the next band of rows until none is left, so that a delayed one holds nobody up for long.
class ResizeTP_wrap::Workers {
public:
    Workers(int count, const std::string& name, int priority) : mScratch(count) {
        for (auto& scratch : mScratch) {
            mThreads.emplace_back([=, this, &scratch](std::stop_token stop) {
                setUpThisThread(name, priority);
                work(stop, scratch);
            });
        }
    }

    void run(const Resampler& job) {
        const std::scoped_lock turn(mTurn);
        for (auto& scratch : mScratch)
            scratch.resize(job.scratchSize());
        std::unique_lock lock(mMutex);
        mJob = &job;
        mNextRow = 0;
        mWake.notify_all();
        mDone.wait(lock, [&] { return !hasRows() && mBusy == 0; });
        mJob = nullptr;
    }

private:
    static constexpr int bandRows = 32;

    bool hasRows() const { return mJob && mNextRow < mJob->rows(); }

    void work(std::stop_token stop, std::vector<std::uint16_t>& scratch) {
        std::unique_lock lock(mMutex);
        while (mWake.wait(lock, stop, [&] { return hasRows(); })) {
            const Resampler& job = *mJob;
            ++mBusy;
            lock.unlock();
            for (int top; (top = mNextRow.fetch_add(bandRows)) < job.rows();)
                job.writeRows(top, std::min(top + bandRows, job.rows()), scratch.data());
            lock.lock();
            if (--mBusy == 0)
                mDone.notify_one();
        }
    }

    std::mutex mTurn;
    std::mutex mMutex; ///< guards mJob and mBusy
    std::condition_variable_any mWake;
    std::condition_variable mDone;
    const Resampler* mJob = nullptr;
    int mBusy = 0;
    std::atomic<int> mNextRow = 0;
    std::vector<std::vector<std::uint16_t>> mScratch;
    std::vector<std::jthread> mThreads; ///< last, so that they end first
};

ResizeTP_wrap::ResizeTP_wrap(int threads, const std::string& name, int priority)
    : mWorkers(std::make_unique<Workers>(std::max(threads, 1), name, priority)) {
    log(LogLevel::Startup, fmt::format("{}: {} threads, priority {}", name, std::max(threads, 1), priority));
}

ResizeTP_wrap::~ResizeTP_wrap() = default;

void ResizeTP_wrap::run(const bgr8c_view_t& source, const bgr8_view_t& destination) {
    run(source, wholeOf(source), destination);
}

void ResizeTP_wrap::run(const bgr8c_view_t& source, const SourceRect& rect, const bgr8_view_t& destination) {
    mWorkers->run(Resampler(source, rect, destination));
}

} // namespace pixkit

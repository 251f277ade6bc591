/*
 * Packs one resize into a constant Resampler job, whose rows either run in one go on the calling
 * thread or go out in bands to a RowPool. Besides the destination, the rows write only to scratch
 * memory, one buffer per thread, which is sized from the job before the first row.
 */
#include "platform/pixkit/resize.hpp"

#include "platform/pixkit/resampler.hpp"
#include "platform/pixkit/row_pool.hpp"

#include <mutex>

namespace pixkit {
namespace {

SourceRect wholeOf(const bgr8c_view_t& view) {
    return {0, 0, double(view.width()), double(view.height())};
}

} // namespace

void resize_view_bilinear_wrap(const bgr8c_view_t& source, const bgr8_view_t& destination) {
    const Resampler resampler(source, wholeOf(source), destination);
    std::vector<std::uint16_t> scratch(resampler.scratchSize());
    resampler.writeRows(0, resampler.rows(), scratch.data());
}

/// The workers and a scratch row for each.
class ResizeTP_wrap::Workers {
public:
    Workers(int count, const std::string& name, int priority) : mPool(count, name, priority), mScratch(count) {}

    void run(const Resampler& job) {
        const std::scoped_lock turn(mTurn); // for the scratch rows
        // Done before the pool starts, since the row callback takes only the buffers' addresses
        // and cannot grow them.
        for (auto& scratch : mScratch)
            scratch.resize(job.scratchSize());
        mPool.run(job.rows(), bandRows,
                  [&](int top, int bottom, int worker) { job.writeRows(top, bottom, mScratch[worker].data()); });
    }

private:
    // A destination of 100 rows makes four bands: [0, 32), [32, 64), [64, 96) and [96, 100).
    static constexpr int bandRows = 32;

    std::mutex mTurn;
    RowPool mPool;
    std::vector<std::vector<std::uint16_t>> mScratch;
};

ResizeTP_wrap::ResizeTP_wrap(int threads, const std::string& name, int priority)
    : mWorkers(std::make_unique<Workers>(std::max(threads, 1), name, priority)) {}

ResizeTP_wrap::~ResizeTP_wrap() = default;

void ResizeTP_wrap::run(const bgr8c_view_t& source, const bgr8_view_t& destination) {
    run(source, wholeOf(source), destination);
}

void ResizeTP_wrap::run(const bgr8c_view_t& source, const SourceRect& rect, const bgr8_view_t& destination) {
    // The temporary job lives long enough, as the call returns only after its last row.
    mWorkers->run(Resampler(source, rect, destination));
}

} // namespace pixkit

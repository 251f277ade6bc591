/*
 * Turns a request into a job that resizes piece after piece on the scheduler's thread and gives
 * the caller a future for it. The future becomes ready before the callback runs, so whoever the
 * callback wakes finds that job finished.
 */
#include "zel/src/ipm/liveview/scaler.hpp"

#include "platform/pixkit/resize.hpp"
#include "zel/src/tools/log.hpp"

namespace zel::ipm::liveview {
namespace {

constexpr unsigned queueLimit = 10;
constexpr const char* profilerEntry = "scale";

template <class View>
View partOf(const View& view, const vorn::Lrect& rect) {
    return ::pixkit::part_of(view, rect.x0, rect.y0, rect.width(), rect.height());
}

} // namespace

// The scheduler is the last member, so it is built after, and destroyed before, the name and
// callback that its jobs use.
AOScalerProxy::AOScalerProxy(std::string name, tools::Profiler& profiler, std::function<void()> scaled)
    : mName(std::move(name)), mProfiler(profiler), mScaled(std::move(scaled)), mScheduler(mName, queueLimit) {
    mProfiler.create(profilerEntry);
}

std::future<void> AOScalerProxy::scale(const boost::gil::bgr8c_view_t& format, const boost::gil::bgr8_view_t& image,
                                       std::vector<Piece> pieces) {
    // The views are captured by value but only point at pixels; the pieces are owned by the job.
    std::packaged_task<void()> job([this, format, image, pieces = std::move(pieces)] {
        ZEL_LOG(DEBUG) << mName << ".scale()";
        const tools::ProfileSection section(mProfiler, profilerEntry);
        for (const Piece& piece : pieces)
            ::pixkit::resize_view_bilinear_wrap(partOf(format, piece.source), partOf(image, piece.destination));
    });
    // Must come before the job is moved into the queue.
    auto done = job.get_future();
    mScheduler.enqueue(
        [this, job = std::move(job)]() mutable {
            // An exception from the resize ends up in the future, so the callback still runs.
            job();
            mScaled();
        },
        true);
    return done;
}

} // namespace zel::ipm::liveview

/*
 * Resizes a fractional source rectangle into a whole destination image on a pool of worker
 * threads. The pool is kept between calls, and configure() builds another only when the thread
 * count or priority differs.
 */
#include "zel/src/ipm/warping/warp.hpp"

#include "zel/src/tools/log.hpp"

namespace zel {
namespace {

auto makePool(uint16_t nofThreads, Warp::Priority threadPrio) {
    return std::make_unique<::pixkit::ResizeTP_wrap>(nofThreads, "Warp_Resize", threadPrio);
}

} // namespace

Warp::Warp(uint16_t nofThreads, Priority threadPrio)
    : mNofThreads(nofThreads), mThreadPrio(threadPrio), mPool(makePool(nofThreads, threadPrio)) {
    ZEL_LOG(STARTUP) << "Warp::Warp()  NofThreads=" << nofThreads << " threadPrio=" << threadPrio;
}

void Warp::configure(uint16_t nofThreads, Priority threadPrio) {
    ZEL_LOG(STARTUP) << "Warp.configure()  NofThreads=" << nofThreads << " threadPrio=" << threadPrio;
    if (nofThreads == mNofThreads && threadPrio == mThreadPrio)
        return;
    // The old workers end only once the new ones exist, so a failure leaves a working pool.
    mPool = makePool(nofThreads, threadPrio);
    // Stored only after the new pool exists. If building it throws, these still describe the old
    // pool, and a repeated call with the same values tries again.
    mNofThreads = nofThreads;
    mThreadPrio = threadPrio;
}

void Warp::process(const ResizeView<boost::gil::bgr8c_view_t>& source, const boost::gil::bgr8_view_t& destination) {
    const auto& [rect, view] = source;
    ZEL_LOG(DEBUG) << "Warp.process() resize  rect=" << rect << "srcView=" << view.width() << '/' << view.height()
                   << " dstView=" << destination.width() << '/' << destination.height();
    // The view is passed uncut beside the rectangle, since a cropped view could only begin on
    // whole pixels and would lose the fractions.
    mPool->run(view, {rect.x1, rect.y1, rect.x2, rect.y2}, destination);
}

} // namespace zel

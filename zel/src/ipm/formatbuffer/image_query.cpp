/*
 * Cuts sections out of one published format, scales them to the sizes asked for and collects them
 * as rows, on a worker thread. start() stores the query and enqueues a pass; queryProcess() works
 * through the stored query, fills mResult and triggers the event, after which takeResult() fetches
 * the rows. One mutex guards the query and the result and is held for the whole pass, so cancel()
 * cannot return while the container is being read.
 */
#include "zel/src/ipm/formatbuffer/image_query.hpp"

#include "ifaces/zel_ifc/iipmbuffer.hpp"
#include "zel/src/ipm/formatbuffer/format_container.hpp"
#include "zel/src/pixkit/img_convert.hpp"
#include "zel/src/tools/thread_info.hpp"

namespace zel {
namespace {

constexpr int resizeThreads = 4;
constexpr uint8_t missingGrey = 128;

} // namespace

ImageQuery::ImageQuery(std::string name, std::function<void()> done)
    : mName(std::move(name)),
      mEvtQueryDone(std::move(done)),
      mResizePool(resizeThreads, "ResizeTP_wrap", tools::ThreadInfo::PrioBelowNormal),
      mThread(mName, 1) {
    const auto greet = [this] {
        ZEL_LOG(STARTUP) << "Started thread " << mName << ".threadFunc() " << tools::ThreadInfo::getThisThreadInfo();
    };
    mThread.enqueue(greet, true);
}

void ImageQuery::start(const FormatContainer& container, uint32_t formatId, vorn::Mrcrd sections) {
    const std::lock_guard lock(mMutex);
    // Replaces a query that is still pending. The pass enqueued for the old one then works on the
    // new one, and the later pass finds nothing and returns.
    mPending.emplace(Query{container, formatId, std::move(sections)});
    mThread.enqueue([this] { queryProcess(); }, true);
}

void ImageQuery::cancel() {
    const std::lock_guard lock(mMutex);
    // The reset stops a pass that has not begun; kill() stops the event of one that has ended but
    // whose handler has not run.
    mPending.reset();
    mEvtQueryDone.kill();
}

vorn::Mrcrd ImageQuery::takeResult() {
    const std::lock_guard lock(mMutex);
    return std::exchange(mResult, {});
}

void ImageQuery::queryProcess() {
    using namespace iipmbuffer;
    const std::lock_guard lock(mMutex);
    // A pass enqueued before cancel() still runs and ends here, without an event.
    if (!mPending)
        return;
    ZEL_LOG(DEBUG) << mName << "::queryProcess() formatId=" << mPending->formatId
                   << " mQueryVec.size=" << mPending->sections.size();
    mResult.redef(rdfImageRes());
    for (const auto row : mPending->sections) {
        const auto [image, factor] = scale(*mPending, row[ImageQry::Section], row[ImageQry::Imgsize]);
        ZEL_LOG(DEBUG) << mName << "::convertQueryImage() id=" << int32_t(row[ImageQry::Id]) << " Scale=" << factor
                       << " Image(w/h)=" << image.width() << '/' << image.height();
        mResult.append().set(ImageRes::Id, row[ImageQry::Id]).set(ImageRes::Image, image).set(ImageRes::Scale, factor);
    }
    ZEL_LOG(DEBUG) << mName << ".queryRespond() 0 formatId=" << mPending->formatId;
    mPending.reset();
    mEvtQueryDone.trigger();
}

ImageQuery::Section ImageQuery::scale(const Query& query, const vorn::Lrect& wanted, vorn::Lpnt size) {
    const vorn::Lpnt format = query.container.getImageSize();
    // Swapped corners are put in order first, then everything outside the format is cut off:
    // -10,-10 to 10,10 becomes 0,0 to 10,10.
    const vorn::Lrect area = intersect(normalize(wanted), vorn::Lrect{0, 0, format.x, format.y});
    Section section;
    if (area.empty()) {
        ZEL_LOG(WARNING) << mName << ".queryProcess() Empty source area.";
        return section;
    }
    if (size.x <= 0 || size.y <= 0 || !section.image.redef(vorn::ImageKind::Bgr, size.x, size.y)) {
        ZEL_LOG(WARNING) << mName << ".queryProcess() Invalid image size " << size.x << '/' << size.y;
        return section;
    }
    try {
        const auto source = query.container.getPublicView(query.formatId);
        // The area is not empty here, so neither division is by zero. An area of 10 by 10 for an
        // image of 20 by 10 gives 2 and 1, and the row reports the larger, 2.
        const double scaleX = double(size.x) / area.width(), scaleY = double(size.y) / area.height();
        ZEL_LOG(DEBUG) << mName << ".queryProcess() scaleX=" << scaleX << " scaleY=" << scaleY;
        mResizePool.run(::pixkit::part_of(source, area.x0, area.y0, area.width(), area.height()),
                        boost::gil::view(section.image));
        section.scale = std::max(scaleX, scaleY);
    } catch (const std::exception& error) {
        ZEL_LOG(WARNING) << mName << ".queryProcess() index=" << query.formatId << " Error: " << error.what();
        // The image already has the size asked for, so the reader gets it in plain grey. The scale
        // stays 0 because its assignment was skipped.
        std::ranges::fill(section.image.writableBytes(), missingGrey);
    }
    return section;
}

} // namespace zel

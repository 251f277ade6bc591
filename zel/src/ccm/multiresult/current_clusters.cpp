/*
 * Keeps the list of current defects in step with the results that come in, and hands out their
 * pictures. A result first goes through updCurrentClusters, which joins the sections in its
 * responses into one picture per defect and stores it with frame rectangles in that picture's
 * pixels. scaleImages then looks up the same entries by defect id to fill in the result's own
 * defects, so it has to come after. One mutex guards the list: the public methods take it and the
 * private helpers rely on it being held, so a helper must not call back into a public method.
 */
#include "zel/src/ccm/multiresult/current_clusters.hpp"

#include "ifaces/zel_ifc/iipmbuffer.hpp"
#include "platform/vorn/values/image_ops.hpp"
#include "zel/src/tools/log.hpp"
#include "zel/src/tools/timed_lock.hpp"

namespace zel::ccm::multiresult {
namespace {

namespace ImageRes = iipmbuffer::ImageRes;
using tools::TimedLock;
using vorn::Lpnt;

/// The sections that have arrived for one defect, from left to right.
struct Sections {
    // In the order of the plan's mIpmNames, which compose relies on when it places them.
    std::vector<vorn::image> images;
    Lpnt size;                                         ///< side by side
    // Starts at the largest double so that the first section's scale replaces it.
    double scale = std::numeric_limits<double>::max(); ///< the smallest
};

/// No row if that process has not answered for the defect.
vorn::Mrcrd::ConstRow findQueryDefect(int32_t defectId, const vorn::Mrcrd& response) {
    return response[response.find(ImageRes::Id, defectId)];
}

// Walks the plan's names and not the responses, because the plan holds the order from left to
// right. A process without a response, or without a row for this defect, is passed over; the
// remaining sections then close up and the picture gets narrower instead of showing a gap.
Sections gatherSections(const std::string& name, const MrsDefectInfo& defect, const SectionsByIpm& responses) {
    Sections sections;
    for (const std::string& ipm : defect.mPlan.mIpmNames) {
        const auto response = responses.find(ipm);
        if (response == responses.end())
            continue;
        const auto row = findQueryDefect(defect.mId, response->second);
        if (!row)
            continue;
        const vorn::image image = row[ImageRes::Image];
        ZEL_LOG(DEBUG2) << name << "::copyImageSection() IPM=" << ipm << " mQueryId=" << defect.mId
                        << " mScale=" << row[ImageRes::Scale] << " mImage=" << image.width() << '/' << image.height();
        // A section that could not be cut comes empty and with scale 0, which says nothing about the others.
        if (image.empty()) {
            ZEL_LOG(WARNING) << name << "::copyImageSection() dstWidth zero";
            continue;
        }
        sections.images.push_back(image);
        // Widths add up and the greatest height counts: sections of 300x200 and 100x180 give
        // 400x200.
        sections.size = {sections.size.x + image.width(), std::max(sections.size.y, image.height())};
        sections.scale = std::min(sections.scale, row[ImageRes::Scale]);
    }
    return sections;
}

/// Black below a section that is lower than the others; empty if there is no room for it.
vorn::image compose(const std::string& name, const Sections& sections) {
    // A lone Bgr section is returned as it is, which saves a copy. A lone section of another kind
    // still goes through the loop below, so that the result is Bgr either way.
    if (sections.images.size() == 1 && sections.images[0].kind() == vorn::ImageKind::Bgr)
        return sections.images[0];
    vorn::image composed;
    composed.redef(vorn::ImageKind::Bgr, sections.size.x, sections.size.y);
    int left = 0;
    for (const vorn::image& section : sections.images) {
        ZEL_LOG(DEBUG2) << name << "::copyImageSection() srcView w/h=" << section.width() << '/' << section.height()
                        << " dstLeft=" << left << "  dstWidth=" << section.width();
        // Only x is shifted, so the sections are flush at the top. After a first section 300 wide,
        // the second starts at column 300.
        copyPixels(section, section.rect(), composed, translate(section.rect(), {left, 0}));
        left += section.width();
    }
    return composed;
}

} // namespace

// The order of the three steps matters. New defects go in first, so an update in the same result
// finds its entry; ended ones go last, so a defect that begins and ends in one result is added and
// taken out again.
void CurrentClusters::updCurrentClusters(MultiResultResult& result) {
    ZEL_LOG(INFO) << mName << "::updCurrentClusters() formatId=" << result.mFormatId
                  << " sizes New=" << result.mNewDefects.size() << " Upd=" << result.mUpdDefects.size()
                  << " Old=" << result.mEndedIds.size();
    // Held while the pictures are composed as well, so a reader sees the list before or after the
    // whole result and not halfway through it.
    TimedLock lock(mCurrentClustersMutex);
    for (const MrsDefectInfo& defect : result.mNewDefects) {
        ZEL_LOG(DEBUG) << "Mrs::MrsClusterInfo::MrsClusterInfo() clustId=" << defect.mClustId;
        mCurrentClusters.push_back({copyImageSection(defect, result, "NEW")});
    }
    for (const MrsDefectInfo& defect : result.mUpdDefects)
        setUpdDefect(defect, result);
    // The predicate does the erasing itself. With ended ids 4 and 9 and only 4 in the list, 4 is
    // erased there and stays in mEndedIds, while 9 is dropped. An id given twice stays once, as
    // the second search finds nothing.
    std::erase_if(result.mEndedIds, [this](int32_t defectId) { return !eraseCurrentDefect(defectId); });
}

void CurrentClusters::setUpdDefect(const MrsDefectInfo& defect, const MultiResultResult& result) {
    const auto cluster = std::ranges::find(mCurrentClusters, defect.mId, &MrsClusterInfo::defectId);
    // An update for a defect that is not in the list is ignored here; scaleEach logs it as not
    // found if the result gets that far.
    if (cluster == mCurrentClusters.end())
        return;
    // Replaces the former update as a whole, so an update without a picture also drops the picture
    // before it. mNewDefect stays untouched, because the entry's ids are read from it.
    cluster->mUpdDefect = copyImageSection(defect, result, "UPD");
    ZEL_LOG(DEBUG) << "Mrs::MrsClusterInfo::setUpdDefect() clustId=" << cluster->clustId()
                   << " mDefectId=" << defect.mId << " rect=" << defect.mRect;
}

bool CurrentClusters::eraseCurrentDefect(int32_t defectId) {
    // std::list::remove_if returns the number of entries removed, and any number but 0 becomes
    // true.
    const bool found = mCurrentClusters.remove_if([&](const auto& cluster) { return cluster.defectId() == defectId; });
    ZEL_LOG(INFO) << mName << "::eraseCurrentDefect() defectId=" << defectId << (found ? "" : " not found.");
    return found;
}

// The iterator is good only while the caller holds the mutex. If several entries had the same
// cluster id, the oldest would be found.
auto CurrentClusters::findCurrentCluster(int32_t clustId) const -> std::list<MrsClusterInfo>::const_iterator {
    return std::ranges::find(mCurrentClusters, clustId, &MrsClusterInfo::clustId);
}

void CurrentClusters::eraseCurrentCluster(int32_t clustId) {
    TimedLock lock(mCurrentClustersMutex);
    const auto cluster = findCurrentCluster(clustId);
    if (cluster == mCurrentClusters.end()) {
        ZEL_LOG(ERROR) << mName << "::eraseCurrentCluster() clustId=" << clustId << " not found.";
        return;
    }
    ZEL_LOG(INFO) << mName << "::eraseCurrentCluster() clustId=" << clustId;
    // Takes out just the entry found, whereas eraseCurrentDefect removes every entry with its id.
    mCurrentClusters.erase(cluster);
}

// Every early return still carries the defect's data, only without a composed picture or frames,
// so callers store what they get without a check.
StoredDefect CurrentClusters::copyImageSection(const MrsDefectInfo& defect, const MultiResultResult& result,
                                               const char* kind) const {
    StoredDefect stored{defect};
    // Without a plan there are no sections to look for, and going on would only log warnings about
    // a missing size.
    if (defect.mSkipImage)
        return stored;
    const vorn::Drect& imgRect = defect.mPlan.mImgRect;
    ZEL_LOG(DEBUG) << mName << "::copyImageSection() defectId=" << defect.mId << "  " << kind;
    ZEL_LOG(DEBUG) << mName << "::copyImageSection() defectId=" << defect.mId << "  getRect=" << defect.mRect
                   << " expand  imgRect=" << imgRect;

    const Sections sections = gatherSections(mName, defect, result.mResponses);
    const Lpnt size = sections.size;
    ZEL_LOG(DEBUG1) << mName << "::copyImageSection() dstdim=(" << size.x << ',' << size.y << ")";
    // A single pixel in either direction is refused too: 1 by 200 gives no picture, 2 by 2 does.
    if (size.x <= 1 || size.y <= 1) {
        ZEL_LOG(WARNING) << mName << "::copyImageSection() dstdim ZERO   x=" << size.x << " y=" << size.y;
        return stored;
    }
    stored.mInfo.mImage = compose(mName, sections);
    if (stored.mInfo.mImage.empty()) {
        ZEL_LOG(ERROR) << mName << ".copyImageSection() dstdim =(" << size.x << ',' << size.y
                       << ") Image allocation failed.";
        return stored;
    }
    ZEL_LOG(DEBUG) << mName << "::copyImageSection() defectId=" << defect.mId << " imgRect=" << imgRect
                   << "  dstView w/h=" << size.x << '/' << size.y;
    // Set only once there is a picture, so the starting maximum in Sections does not get out for a
    // defect without sections.
    stored.mInfo.mImgScale = sections.scale;
    if (result.mGeometry->mDrawFrame)
        placeFrames(stored, *result.mGeometry);
    return stored;
}

// Converts product rectangles to pixels of the stored picture. The picture's size is read from
// stored, so mImage has to be set before the call.
void CurrentClusters::placeFrames(StoredDefect& stored, const ImageGeometry& geometry) const {
    // Widens the bounding box only. The parts get no margin here, since drawFrames adds its own
    // gap around them later.
    constexpr int bndBoxMargin = 4;
    const MrsDefectInfo& defect = stored.mInfo;
    const vorn::Drect& imgRect = defect.mPlan.mImgRect;
    const Lpnt size = defect.mImage.size();
    // A missing box becomes a default rectangle, but the loop below leaves such a part out.
    // stored.mRects can therefore be shorter than defect.mRects, and their indexes need not agree.
    stored.mBndBox = geometry.computeBndBox(defect.mRect, imgRect, size, bndBoxMargin).value_or(vorn::Lrect{});
    ZEL_LOG(DEBUG1) << mName << ".computeBndBox() defectId=" << defect.mId << "  bndBox=" << stored.mBndBox
                    << " w/h=" << stored.mBndBox.width() << '/' << stored.mBndBox.height();
    for (const vorn::Drect& rect : defect.mRects)
        if (const auto box = geometry.computeBndBox(rect, imgRect, size, 0))
            stored.mRects.push_back(*box);
}

void CurrentClusters::scaleImages(MultiResultResult& result, Lpnt imgSize) const {
    // Comes before the lock, so a result that only ends defects does not wait for it.
    if (result.mNewDefects.empty() && result.mUpdDefects.empty())
        return;
    ZEL_LOG(DEBUG) << mName << "::scaleImages() imgSize=" << imgSize.x << ',' << imgSize.y;
    TimedLock lock(mCurrentClustersMutex);
    scaleEach(result.mNewDefects, &MrsClusterInfo::mNewDefect, "New", imgSize);
    scaleEach(result.mUpdDefects, &MrsClusterInfo::mUpdDefect, "Upd", imgSize);
}

// The member pointer selects the state as it began or the latest one, so that both lists share one
// loop. A defect whose entry is gone, for instance because the same result ended it, is logged and
// left as it is.
void CurrentClusters::scaleEach(std::vector<MrsDefectInfo>& defects, StoredDefect MrsClusterInfo::*source,
                                const char* kind, Lpnt imgSize) const {
    for (MrsDefectInfo& defect : defects) {
        ZEL_LOG(DEBUG) << mName << "::scaleImages() " << kind << " defectId=" << defect.mId;
        const auto cluster = std::ranges::find(mCurrentClusters, defect.mId, &MrsClusterInfo::defectId);
        // Unary * binds tighter than .*, so the argument below reads as (*cluster).*source.
        if (cluster != mCurrentClusters.end())
            defect.setScaledImage(*cluster.*source, imgSize);
        else
            ZEL_LOG(ERROR) << mName << "::scaleImages() " << kind << " defectId=" << defect.mId
                           << " clustId=" << defect.mClustId << " not found!";
    }
}

// Scales copies, so each caller can ask for its own size while the stored pictures stay as they
// are. Updates do not show up here.
std::vector<MrsDefectInfo> CurrentClusters::query(Lpnt imgSize) const {
    TimedLock lock(mCurrentClustersMutex);
    std::vector<MrsDefectInfo> defects;
    for (const MrsClusterInfo& cluster : mCurrentClusters)
        defects.emplace_back(cluster.mNewDefect.mInfo).setScaledImage(cluster.mNewDefect, imgSize);
    return defects;
}

void CurrentClusters::clear() {
    TimedLock lock(mCurrentClustersMutex);
    // Updates for these defects that come later find no entry and are ignored.
    mCurrentClusters.clear();
}

} // namespace zel::ccm::multiresult

/*
 * Sorts each defect into a cluster and turns the clusters into report rows at the end of the
 * format. Within a format a cluster moves from mActive to mCurrent with its first matching defect,
 * while defects without a match gather in mNew. report() writes out these two lists, ends the
 * clusters that stayed in mActive too long, and then merges everything back into mActive for the
 * next format. Formats must be handed over in ascending order, and report() must follow the last
 * defect of each.
 */
#include "zel/src/ccm/multiclassification/mcl_cluster_list.hpp"

#include "zel/src/ccm/common/defect_measure.hpp"
#include "zel/src/tools/log.hpp"

namespace zel::ccm::multiclassification::detail {
namespace {

using iface::ZelDefectClass;

/// The mean thickness of a long, thin defect, in mm.
double calculateThickness(const MclCluster::FormatInformation& info) {
    // A strip of length L and thickness t has an area of L * t and a perimeter of nearly 2 * L.
    // One of 100 by 0.5 gives 2 * 50 / 201, about 0.498.
    return info.mWorstPerimeter == 0 ? 0 : 2 * info.mWorstArea / info.mWorstPerimeter;
}

/// What the thresholds of that class are compared with.
double valueOf(const MclCluster& cluster, int16_t defectClass) {
    constexpr double micrometresPerMm = 1000;
    switch (defectClass) {
    case ZelDefectClass::Colour: return cluster.mFormatInfo.mWorstMagnitude;
    case ZelDefectClass::Flaw: return cluster.mFormatInfo.mWorstArea;
    case ZelDefectClass::Sporadic:
        // Three defects yield two distances, the least that is averaged here. With fewer, the
        // largest double stands for a distance that is not known yet.
        return cluster.mFeatures.mCount > 2 ? cluster.mFeatures.mDistance.mMean : std::numeric_limits<double>::max();
    default: return calculateThickness(cluster.mFormatInfo) * micrometresPerMm;
    }
}

} // namespace

double MclClusterList::match(uint32_t format, const MclDefect& defect, const MclCluster& cluster) const {
    const MclCluster::Features& features = cluster.mFeatures;
    const double x = features.rateXPosition(defect.mCenter.x);
    const double y = features.rateYPosition(defect.mCenter.y);
    const double width = features.rateWidth(defect.mRect.width());
    const double height = features.rateHeight(defect.mRect.height());
    const double magnitude = features.rateMagnitude(defect.mMagnitude);
    // With a first format of 10 and a minimum distance of 5, formats 10 to 14 count as young. The
    // result is then 1 whatever the other rates are, since the statistics still rest on few
    // formats.
    const double young = cluster.mReelInfo.mFirstFormat + mMinDistance > format ? 1 : 0;
    // Size and magnitude must all fit, but for the position one axis is enough, so a cluster can
    // spread along or across the web. Rates of x 0.1, y 0.9, width 0.8, height 1 and magnitude 0.6
    // give 0.6.
    const double result = std::max(young, std::min({magnitude, height, width, std::max(x, y)}));
    ZEL_LOG(DEBUG2) << "MclClusterList::match() x_rate=" << x << " y_rate=" << y << " w_rate=" << width
                    << " h_rate=" << height << " m_rate=" << magnitude << " d_rate=" << young << " => " << result;
    return result;
}

auto MclClusterList::best_match(uint32_t format, const MclDefect& defect, Clusters& clusters) const
    -> Clusters::iterator {
    double best = mMatchThreshold;
    auto chosen = clusters.end();
    // Stops at a rate of 1, which cannot be surpassed. As best starts at the threshold and the
    // comparison is strict, a rate equal to the threshold chooses nothing and the earlier of two
    // equal clusters stays chosen.
    for (auto cluster = clusters.begin(); cluster != clusters.end() && best < 1; ++cluster) {
        if (const double rate = match(format, defect, *cluster); rate > best) {
            best = rate;
            chosen = cluster;
        }
    }
    return chosen;
}

void MclClusterList::update(const MclDefect& defect, uint32_t format, double formatLength) {
    // Clusters already continued in this format go first: one that merely exceeds the threshold
    // takes the defect even if a cluster in mActive would rate higher.
    if (const auto current = best_match(format, defect, mCurrent); current != mCurrent.end()) {
        current->update(format, defect);
    } else if (const auto active = best_match(format, defect, mActive); active != mActive.end()) {
        active->update(format, defect);
        // Splicing relinks the list node, so the cluster keeps its data and its id. At the front
        // it is the first to be tried for the next defect.
        mCurrent.splice(mCurrent.begin(), mActive, active);
    } else if (!mNew.empty()) {
        mNew.front().update(format, defect);
    } else {
        mNew.emplace_back(format, defect, formatLength);
    }
}

izelresult::Result MclClusterList::report(uint32_t format) {
    ZEL_LOG(DEBUG) << "MclClusterList::report()";
    // The initializers run in the order written. endOutdated() sees only clusters without a defect
    // in this format, because the other two lists are merged into mActive afterwards.
    izelresult::Result result{.Format = int32_t(format),
                              .DefectBeg = toRows(mNew, "mNew"),
                              .DefectUpd = toRows(mCurrent, "mCurrent"),
                              .DefectEnd = endOutdated(format)};
    // The clusters seen in this format go in front of the older ones, which keeps mActive ordered
    // from the latest mLastFormat to the earliest.
    mActive.splice(mActive.begin(), mNew);
    mActive.splice(mActive.begin(), mCurrent);
    return result;
}

void MclClusterList::clear() {
    // The dropped clusters are not reported as ended, and the numbering of ids goes on.
    mActive.clear();
    mNew.clear();
    mCurrent.clear();
}

vorn::Mstr MclClusterList::endOutdated(uint32_t format) {
    const auto outdated = [&](const MclCluster& cluster) {
        // With a maximum of 7, a cluster last seen in format 10 survives format 17 and ends with
        // 18. The conversion to double keeps the subtraction from being done in unsigned integers.
        return double(format) - cluster.mReelInfo.mLastFormat > mMaxDistance;
    };
    vorn::Mstr ids;
    // Backwards, so the ids of the clusters unseen for longest come first. The ids are collected
    // before remove_if() destroys their clusters.
    for (auto cluster = mActive.rbegin(); cluster != mActive.rend(); ++cluster) {
        if (outdated(*cluster)) {
            ZEL_LOG(DEBUG1) << "MclClusterList::report() mOutdated Id=" << cluster->mId;
            ids.push_back(std::to_string(cluster->mId));
        }
    }
    mActive.remove_if(outdated);
    return ids;
}

vorn::Mrcrd MclClusterList::toRows(const Clusters& clusters, const char* listName) const {
    vorn::Mrcrd rows(izelresult::rdfDefect());
    for (const MclCluster& cluster : clusters) {
        ZEL_LOG(DEBUG1) << "MclClusterList::report() " << listName << " Id=" << cluster.mId;
        fillDefectRcrd(cluster, rows.append());
    }
    return rows;
}

void MclClusterList::fillDefectRcrd(const MclCluster& cluster, vorn::Mrcrd::Row row) const {
    using namespace izelresult;
    const MclCluster::FormatInformation& info = cluster.mFormatInfo;
    // Determined once, because the class also selects the measure and the value below, and these
    // have to belong together.
    const int16_t defectClass = mClassifier.classify(cluster);

    vorn::Mrcrd rects(rdfRect());
    for (const vorn::Drect& rect : info.mRects)
        rects.append().set(Rect::Rect, rect);
    vorn::Mrcrd membership(rdfMembership());
    for (const auto& [label, area] : info.mMembership)
        membership.append().set(Membership::Label, label).set(Membership::Area, area);

    row.set(Defect::Id, std::to_string(cluster.mId))
        .set(Defect::Class, defectClass)
        .set(Defect::Magnitude, info.mWorstMagnitude)
        .set(Defect::Value, measureOf(defectClass)->toRecord(valueOf(cluster, defectClass)))
        .set(Defect::Rect, info.mBoundingBox)
        .set(Defect::Rects, std::move(rects))
        .set(Defect::Strategy, vorn::Mstr(info.mStrategies.begin(), info.mStrategies.end()))
        .set(Defect::Membership, std::move(membership));
}

} // namespace zel::ccm::multiclassification::detail

/*
 * Derives a class from two properties of the cluster's latest format, the strongest fuzzy shape
 * and the elongation of the bounding box, and from the number of formats with defects. That number
 * decides first: until it exceeds the sporadic limit, shape and elongation have no effect. As the
 * shape data is renewed with each format, the class of a cluster can change between reports.
 */
#include "zel/src/ccm/multiclassification/mcl_cluster_classifier.hpp"

#include "ifaces/zel_ifc/iipmresult.hpp"
#include "zel/src/tools/log.hpp"
#include "zel/src/zel/defect_class.hpp"

namespace zel::ccm::multiclassification::detail {
namespace {

namespace Shape = iipmresult::DefectClass;
using iface::ZelDefectClass;

/// Of equal levels the lowest class wins.
int16_t dominantShape(const FuzzyMap& levels) {
    // The map runs through its classes in ascending order and max_element keeps the first maximum,
    // which settles ties.
    const auto highest = std::ranges::max_element(levels, {}, &FuzzyMap::value_type::second);
    return highest == levels.end() ? Shape::Unclassified : highest->first;
}

/// 0 for a square, 1 for a line.
double elongation(const vorn::Drect& box) {
    const double longer = std::max(box.width(), box.height());
    // A box of 100 by 20 gives 1 - 20 / 100 = 0.8, lengthy at a threshold of 0.7. A box without
    // extent would divide 0 by 0.
    return longer == 0 ? 0 : 1 - std::min(box.width(), box.height()) / longer;
}

int16_t recurringClass(int16_t shape, bool lengthy) {
    switch (shape) {
    case Shape::LineVertical:
    case Shape::LineHorizontal: return lengthy ? ZelDefectClass::Streak : ZelDefectClass::Register;
    case Shape::LineFree:
    case Shape::Spot: return ZelDefectClass::Flaw;
    case Shape::Laminar: return ZelDefectClass::Colour;
    // Also takes Unclassified, the shape of a cluster without fuzzy values.
    default: return ZelDefectClass::Register;
    }
}

} // namespace

int16_t MclClusterClassifier::classify(const MclCluster& cluster) const {
    const int16_t shape = dominantShape(cluster.mFormatInfo.mFuzzyValues);
    const bool lengthy = elongation(cluster.mFormatInfo.mBoundingBox) > mAspectLengthyThreshold;
    const bool recurs = cluster.mReelInfo.mNumFormats > mNumFormatsSporadic;
    const int16_t result = recurs ? recurringClass(shape, lengthy) : int16_t{ZelDefectClass::Sporadic};
    ZEL_LOG(DEBUG3) << "MclClusterClassifier::classify() avg_class=" << shape << " returns " << result;
    return result;
}

} // namespace zel::ccm::multiclassification::detail

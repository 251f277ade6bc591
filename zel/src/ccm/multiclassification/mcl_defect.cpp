/*
 * Converts the rows that one image-processing process delivers into MclDefect values and appends
 * them to a list that may already hold the defects of other processes. The nested membership and
 * fuzzy rows become maps, which the clusters later combine key by key. After each import the whole
 * list is sorted again, so the clusters meet the defects of a format in their order along the web,
 * whichever process answered first.
 */
#include "zel/src/ccm/multiclassification/mcl_defect.hpp"

#include "ifaces/zel_ifc/iipmresult.hpp"
#include "zel/src/tools/log.hpp"

namespace zel::ccm::multiclassification::detail {
namespace {

using namespace iipmresult;

MembershipMap importMembership(const vorn::Mrcrd& rows) {
    ZEL_LOG(DEBUG3) << "MclCluster::importMembership()";
    MembershipMap areas;
    for (const auto row : rows) {
        // Rows with the same mask add up; a new key starts at 0.
        areas[row[Membership::MaskId]] += row[Membership::Area];
        ZEL_LOG(DEBUG3) << "MclCluster::importMembership() MaskId=" << int{row[Membership::MaskId]}
                        << " Area=" << row[Membership::Area];
    }
    return areas;
}

FuzzyMap importFuzzyValues(const vorn::Mrcrd& rows) {
    ZEL_LOG(DEBUG3) << "MclCluster::importFuzzyValues()";
    FuzzyMap levels;
    for (const auto row : rows) {
        // Unlike the areas, levels are not summed: if a class occurs twice, the later row counts.
        levels[row[FuzzyValues::Class]] = row[FuzzyValues::Level];
        ZEL_LOG(DEBUG3) << "MclCluster::importFuzzyValues() Class=" << row[FuzzyValues::Class]
                        << " Level=" << row[FuzzyValues::Level];
    }
    return levels;
}

} // namespace

void import_defects(const vorn::Mrcrd& defects, std::vector<MclDefect>& list) {
    ZEL_LOG(DEBUG) << "MclDefects import_defects()";
    for (const auto row : defects)
        list.push_back({.mId = row[Defect::Id],
                        .mClass = row[Defect::Class],
                        .mMagnitude = row[Defect::Magnitude],
                        .mRect = normalize(row[Defect::Rect]),
                        .mCenter = row[Defect::Center],
                        .mArea = row[Defect::Area],
                        .mPerimeter = row[Defect::Perimeter],
                        .mTextured = row[Defect::Textured],
                        .mStrategy = row[Defect::Strategy],
                        .mMembership = importMembership(row[Defect::Membership]),
                        .mFuzzyValues = importFuzzyValues(row[Defect::FuzzyValues])});
    // The order matters to the clusters: the first defect that one receives in a format sets the
    // bottom edge from which later distances are measured.
    std::ranges::stable_sort(list, {}, [](const MclDefect& defect) { return defect.mCenter.y; });
}

} // namespace zel::ccm::multiclassification::detail

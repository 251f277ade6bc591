/*
 * Checks how defects are gathered into clusters, from the rating of a single feature up to the
 * start, continuation and end of clusters in a list. Most list tests feed defects format by format
 * through one helper, which updates the list and then takes its report. The begun, updated and
 * ended rows of that report are what they compare. Ages and gaps are counted in formats, so the
 * format numbers are part of each expectation.
 */
#include "zel/src/ccm/common/defect_measure.hpp"
#include "zel/src/ccm/multiclassification/mcl_cluster_list.hpp"

#include <gmock/gmock.h>

namespace zel::ccm::multiclassification::detail {
namespace {

namespace Shape = iipmresult::DefectClass;
namespace Defect = izelresult::Defect;
using iface::ZelDefectClass;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using vorn::Drect;

// Magnitude, area and perimeter are constants that do not follow from the rect, so an expected
// value of 30 or 2 tells which measure was taken.
MclDefect defectAt(Drect rect, FuzzyMap levels = {}) {
    return {
        .mMagnitude = 30, .mRect = rect, .mCenter = rect.center(), .mArea = 2, .mPerimeter = 4, .mFuzzyValues = levels};
}

// Spots share one size and one magnitude, so between them only the position can lower a rate.
MclDefect spot(double x, double y) {
    return defectAt({x, y, x + 2, y + 2});
}

// The report has to follow the updates, because it sums up the whole format. With a format length
// of 600, y = 0 of format 2 lies at 1200 along the web.
izelresult::Result cycle(MclClusterList& list, uint32_t format, const std::vector<MclDefect>& defects) {
    for (const MclDefect& defect : defects)
        list.update(defect, format, 600);
    return list.report(format);
}

// The positions 80, 100 and 120 have a mean of 100 and a sample deviation of 20. The rate is
// therefore full up to 130, half at 135 (1.75 deviations) and zero from 140 on, and the same on
// the other side.
TEST(ClusterRating, FallsFromOneAndAHalfToTwoDeviations) {
    MclCluster::Features features;
    for (const double x : {80, 100, 120})
        features.update({.mMagnitude = 50, .mRect = {0, 0, 5, 12}, .mCenter = {x, 0}}, std::nullopt);

    for (const auto& [x, rate] : {std::pair{100, 1.0}, {130, 1.0}, {135, 0.5}, {65, 0.5}, {140, 0.0}, {900, 0.0}})
        EXPECT_DOUBLE_EQ(features.rateXPosition(x), rate) << x;
    // Without any spread, the floors hold.
    EXPECT_DOUBLE_EQ(features.rateYPosition(17.5), 0.5);
    // The floor for width and height is 10: 22.5 is 17.5 above the mean of 5, or 1.75 deviations,
    // and 30 is 18 above 12, or 1.8, which leaves 0.4.
    EXPECT_DOUBLE_EQ(features.rateWidth(22.5), 0.5);
    EXPECT_DOUBLE_EQ(features.rateHeight(30), 0.4);
    // The floor for magnitude is 15: (76.25 - 50) / 15 = 1.75.
    EXPECT_DOUBLE_EQ(features.rateMagnitude(76.25), 0.5);
}

TEST(Cluster, SumsUpItsLatestFormatOnly) {
    MclDefect first = defectAt({0, 5, 2, 8}, {{Shape::Spot, 0.8}});
    first.mArea = 0.25;
    first.mMembership = {{3, 10}};
    MclDefect second = defectAt({9, 20, 9, 23}, {{Shape::Spot, 0.4}});
    second.mArea = 0.75;
    second.mMembership = {{3, 5}, {4, 1}};

    MclCluster cluster(10, first, 100);
    cluster.update(10, second);
    const auto& info = cluster.mFormatInfo;
    EXPECT_EQ(info.mBoundingBox, (Drect{0, 5, 9, 23}));
    // Centers are weighted by area: 0.25 * 1 + 0.75 * 9 = 7, where a plain mean would give 5.
    EXPECT_EQ(info.mCenter.x, 7);
    EXPECT_EQ(info.mWorstArea, 0.25) << "of equal magnitudes the first stays the worst";
    EXPECT_THAT(info.mMembership, ElementsAre(Pair(3, 15), Pair(4, 1)));
    // Fuzzy levels are averaged without weights: (0.8 + 0.4) / 2. Weighting by area would give
    // 0.5.
    EXPECT_DOUBLE_EQ(info.mFuzzyValues.at(Shape::Spot), 0.6);
    EXPECT_EQ(cluster.mReelInfo.mNumFormats, 1);

    // A new format replaces the sums of the previous one, which `info` shows because it is a
    // reference into the cluster.
    cluster.update(12, defectAt({1, 3, 4, 6}));
    EXPECT_THAT(info.mRects, ElementsAre(Drect{1, 3, 4, 6}));
    EXPECT_THAT(info.mMembership, IsEmpty());
    EXPECT_EQ(cluster.mReelInfo.mNumFormats, 2);
    // Both distances count from the first defect: 20 - 5 = 15 within format 10, then (1200 + 3) -
    // (1000 + 5) = 198.
    EXPECT_EQ(cluster.mFeatures.mDistance.mMean, (15 + 198) / 2.0);
}

// A line counts as a streak only if its rect is lengthy: 10 by 1 is, 10 by 5 is not. The dot has
// neither extent nor perimeter and must give 0 instead of failing on a division.
TEST(ClusterList, ClassifiesAndMeasuresWhatRecurs) {
    MclDefect dot = defectAt({1, 1, 1, 1}, {{Shape::LineVertical, 1}});
    dot.mPerimeter = 0;
    const std::tuple<MclDefect, int16_t, double> cases[] = {
        {defectAt({0, 0, 1, 10}, {{Shape::LineVertical, 1}}), ZelDefectClass::Streak, 1000},
        {defectAt({0, 0, 10, 1}, {{Shape::LineHorizontal, 1}}), ZelDefectClass::Streak, 1000},
        {defectAt({0, 0, 10, 5}, {{Shape::LineHorizontal, 1}}), ZelDefectClass::Register, 1000},
        {defectAt({0, 0, 10, 1}, {{Shape::Contour, 1}}), ZelDefectClass::Register, 1000},
        {defectAt({0, 0, 5, 5}, {{Shape::LineFree, 0.5}, {Shape::Laminar, 0.5}}), ZelDefectClass::Flaw, 2},
        {defectAt({0, 0, 5, 5}, {{Shape::Spot, 0.5}, {Shape::Laminar, 0.6}}), ZelDefectClass::Colour, 30},
        {defectAt({0, 0, 5, 5}), ZelDefectClass::Register, 1000},
        {dot, ZelDefectClass::Register, 0},
    };
    for (const auto& [defect, defectClass, value] : cases) {
        // A fresh list for each case keeps the clusters apart. The third format is the first in
        // which the class is no longer sporadic.
        MclClusterList list;
        cycle(list, 1, {defect});
        cycle(list, 2, {defect});
        const vorn::Mrcrd rows = cycle(list, 3, {defect}).DefectUpd;
        EXPECT_EQ(rows[0][Defect::Class], defectClass) << defect.mRect;
        EXPECT_EQ(rows[0][Defect::Value], measureOf(defectClass)->toRecord(value)) << defect.mRect;
    }
}

// Two defects give one distance, which is not enough, so the maximum stands for "unknown". The
// third makes it (600 + 1800) / 2 = 1200, both counted from format 1.
TEST(ClusterList, GivesASporadicClusterADistanceFromItsThirdDefect) {
    MclClusterList list;
    list.mClassifier.mNumFormatsSporadic = 5;
    const auto distance = [&](uint32_t format) {
        return cycle(list, format, {spot(0, 0)}).DefectUpd[0][Defect::Value].get(0, izelresult::Sporadic::Distance);
    };
    cycle(list, 1, {spot(0, 0)});
    EXPECT_EQ(distance(2), std::numeric_limits<double>::max());
    EXPECT_EQ(distance(5), 1200);
}

TEST(ClusterList, TakesEverythingWhileYoungAndThenOnlyWhatFits) {
    MclClusterList list;
    const vorn::Mrcrd founded = cycle(list, 10, {spot(0, 0), spot(200, 200), spot(-200, 290)}).DefectBeg;
    ASSERT_EQ(founded.size(), 1u);
    EXPECT_EQ(founded[0][Defect::Rects].size(), 3u);

    const MclDefect huge = defectAt({0, 0, 100, 100});
    // The copy is taken before the update, so both lists face the huge defect with the same
    // cluster, once 4 formats after its start and once 5.
    MclClusterList later = list;
    EXPECT_EQ(cycle(list, 14, {huge}).DefectUpd.size(), 1u);
    EXPECT_EQ(cycle(later, 15, {huge}).DefectBeg.size(), 1u);
}

class TwoClusters : public ::testing::Test {
protected:
    TwoClusters() {
        // With 1 instead of the default, the left cluster is already selective in format 2, so the
        // right spot founds its own.
        list.mMinDistance = 1;
        list.mMatchThreshold = 0.5;
        left = cycle(list, 1, {spot(0, 0)}).DefectBeg[0][Defect::Id];
        right = cycle(list, 2, {spot(30, 100)}).DefectBeg[0][Defect::Id];
    }

    // Works on a copy, so each expectation starts from the same two clusters. Defects that found a
    // new cluster do not show, as only updated rows are returned.
    vorn::Mstr continued(const std::vector<MclDefect>& defects) const {
        MclClusterList copy = list;
        return cycle(copy, 3, defects).DefectUpd.column(Defect::Id);
    }

    MclClusterList list;
    std::string left, right;
};

// One good coordinate is enough. With a deviation floor of 10, x = -17 is 1.7 deviations from the
// left cluster and rates 0.6; x = 14 rates 1 for the left and 0.8 for the right; x = 15 rates 1
// for both.
TEST_F(TwoClusters, MatchAcrossOrAlongTheWeb) {
    EXPECT_THAT(continued({spot(0, 250)}), ElementsAre(left));
    EXPECT_THAT(continued({spot(250, 100)}), ElementsAre(right));
    EXPECT_THAT(continued({spot(-17, 250)}), ElementsAre(left));
    EXPECT_THAT(continued({spot(-17.5, 250)}), IsEmpty()) << "a rate equal to the threshold is too low";
    EXPECT_THAT(continued({spot(14, 250)}), ElementsAre(left)) << "the better rate wins";
    EXPECT_THAT(continued({spot(15, 250)}), ElementsAre(right)) << "the more recent wins a tie";
}

// At x = 17 the left cluster rates only 0.6 and the right one 1, yet the left wins because it has
// already taken a defect of this format. At x = 30 the left rates 0, so its advantage does not
// help.
TEST_F(TwoClusters, PreferTheOneThatThisFormatHasContinued) {
    EXPECT_THAT(continued({spot(0, 0), spot(17, 100)}), ElementsAre(left));
    EXPECT_THAT(continued({spot(0, 0), spot(30, 100)}), ElementsAre(right, left));
}

TEST_F(TwoClusters, EndOnceAndOldestFirst) {
    // A format before the clusters' own must not end them, as an unsigned 0 - 1 would by wrapping
    // round to a huge gap.
    EXPECT_THAT(list.report(0).DefectEnd, IsEmpty());
    // The left cluster was last seen in format 1, and a gap of 7 is still allowed. In format 10
    // the gaps are 9 and 8.
    EXPECT_THAT(list.report(8).DefectEnd, IsEmpty());
    EXPECT_THAT(list.report(10).DefectEnd, ElementsAre(left, right));
    EXPECT_THAT(list.report(11).DefectEnd, IsEmpty());
}

} // namespace
} // namespace zel::ccm::multiclassification::detail

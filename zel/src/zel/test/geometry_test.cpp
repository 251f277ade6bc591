/*
 * Checks the coordinate transformation, the attributes it is built from, and the names of the
 * defect classes. Most tests build a row of equal channels with layout, turn it into a transform
 * and compare the results with values that can be worked out by hand from pixel width and overlap.
 * Others add mapping points directly, in order to have columns that do not start at 0 or a rotated
 * camera. Two of them also read the log or a printed text.
 */
#include "zel/src/tools/testing/log_capture.hpp"
#include "zel/src/tools/zel_exception.hpp"
#include "zel/src/zel/defect_class.hpp"
#include "zel/src/zel/geometry_attributes.hpp"

#include <gmock/gmock.h>

#include <sstream>

namespace zel {
namespace {

using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Rect = TransformCoordinates::Rect;
using CamRect = TransformCoordinates::CamRect;
using CamPoint = TransformCoordinates::CamPoint;

// Gives a rectangle as the log prints it, so that an expected log line does not depend on the
// number format.
std::string toText(const Rect& rect) {
    std::ostringstream text;
    text << rect;
    return text.str();
}

/// Channels "ipm0", "ipm1", ... of 1000 pixels each, the first starting at 0 mm.
GeometryAttributes layout(int channels, double pixelWidth, double overlap) {
    GeometryAttributes geometry{.FormatLength = 250.0, .ResV = 0.25};
    const double width = 1000 * pixelWidth;
    // The points are added from right to left, whereas computeIpmInfo needs them sorted. The tests
    // thus also rely on the points being put in order on the way to the transform.
    for (int i = channels - 1; i >= 0; --i) {
        const double left = i * (width - overlap);
        geometry.IpmMapping.push_back({"ipm" + std::to_string(i), 999, left + width});
        geometry.IpmMapping.push_back({"ipm" + std::to_string(i), 0, left});
    }
    return geometry;
}

TEST(Layout, SharesTheOverlapBetweenNeighbours) {
    struct Case {
        double pixelWidth, overlap, searchRange, nettoGap, bruttoOverlap;
    };
    // In the second case 15 mm holds only 149 whole pixels, as 0.1 is slightly more than a tenth
    // in binary; brutto then loses 0.1 mm on each side, hence 29.8. In the third, half of 8 is
    // below the 10 mm minimum, so the netto ranges lie 10 + 10 - 8 = 12 mm apart. A gap of 5 mm
    // counts as overlap 0 and gives 10 + 10 + 5 = 25.
    for (const Case& c : {Case{0.125, 30, 15, 0, 30}, Case{0.1, 30, 14.9, 0, 29.8}, Case{0.125, 8, 10, 12, 8},
                          Case{0.125, -5, 10, 25, -5}}) {
        SCOPED_TRACE(c.overlap);
        const auto transform = layout(2, c.pixelWidth, c.overlap).transform();
        for (const IpmInfo& info : transform.ipmInfos())
            EXPECT_NEAR(info.searchRangeX(), c.searchRange, 1e-9);
        EXPECT_NEAR(transform.rangeOfIpm("ipm1", false).x1 - transform.rangeOfIpm("ipm0", false).x2, c.nettoGap, 1e-9);
        EXPECT_NEAR(transform.rangeOfIpm("ipm0", true).x2 - transform.rangeOfIpm("ipm1", true).x1, c.bruttoOverlap,
                    1e-9);
    }
}

TEST(Layout, TheBorderBelongsToBothChannels) {
    const auto transform = layout(2, 0.125, 30).transform();
    // The netto ranges are 15 to 110 and 110 to 205, the brutto ranges 0 to 125 and 95 to 220.
    EXPECT_THAT(transform.inRangeOfIpm(110, false), ElementsAre("ipm0", "ipm1"));
    EXPECT_THAT(transform.inRangeOfIpm(111, false), ElementsAre("ipm1"));
    EXPECT_THAT(transform.inRangeOfIpm(111, true), ElementsAre("ipm0", "ipm1"));
    EXPECT_THAT(transform.inRangeOfIpm(-1, true), IsEmpty());
}

TEST(Layout, RefusesAChannelWithoutWidthAndStaysAsItWas) {
    auto transform = layout(1, 0.125, 0).transform();
    EXPECT_THROW(transform.addMapping({{"single", 0, 100.0}}), ZelException);
    // The columns fall while the positions rise, so the second point does not widen the range and
    // the width stays 0.
    EXPECT_THROW(transform.addMapping({{"falling", 500, 100.0}, {"falling", 0, 200.0}}), ZelException);
    EXPECT_THROW(transform.addMapping({{"ipm0", 2000, NAN}}), ZelException);
    // Still the single channel from 0 to 125 mm, less 10 mm on each side; in the other direction
    // the format length of 250 is centred on 0.
    EXPECT_EQ(transform.rangeOfCcm(), Rect(10, -125, 115, 125));
}

TEST(Transform, GivesTheWindowsOfAChannel) {
    TransformCoordinates transform(1, 1, 0.0, 0.25, 250.0, 1, 1, 0);
    // 512 columns over 128 mm make 4 columns per mm. The left edge of the 100 mm wide format, at
    // -50, is therefore (-50 + 64) * 4 = 56 columns in. The search range takes 40 columns off each
    // side, which leaves 140 to 572, or 432 columns, for the format of 500 mm.
    transform.addMapping({{"ipm0", 100, -64.0}, {"ipm0", 612, 64.0}});
    EXPECT_EQ(transform.getAcqOffset("ipm0"), 100);
    EXPECT_EQ(transform.getAcqWidth("ipm0"), 512);
    EXPECT_EQ(transform.getSearchRangeX("ipm0"), 40);
    EXPECT_EQ(transform.product2camera("ipm0", transform.formatRect(100), false, true, true),
              CamRect(56, 0, 456, 1000));
    EXPECT_EQ(transform.product2camera("ipm0", transform.formatRect(500), false, true, false),
              CamRect(0, 0, 432, 1000));
    EXPECT_EQ(transform.product2camera("ipm0", {0, 100, 1, 200}, false, false, true), CamRect(256, 900, 260, 1300));
    EXPECT_EQ(transform.product2camera("ipm0", {60, 0, 70, 10}, false, true, true), CamRect{});
    // The exact column is 100 + 64.125 * 4 = 356.5.
    EXPECT_EQ(transform.lookup_IpmInfo_cam("ipm0", 0.125), 357) << "half a column rounds up";

    std::ostringstream text;
    transform.overview(text);
    EXPECT_THAT(text.str(), HasSubstr("ccm  mapped range: [-64mm .. 64mm]\n"));
    EXPECT_THAT(text.str(), HasSubstr("ipm0 netto range:  [140px .. 572px]\n"));
}

TEST(Transform, ARotatedCameraCountsItsColumnsFromTheFarEnd) {
    TransformCoordinatesTC transform(0.25, 250.0, 1, 1, 180);
    transform.addMapping({{"ipm0", 100, 0.0}, {"ipm0", 500, 100.0}});
    EXPECT_EQ(transform.x_camera_to_tool("ipm0", 0, Origin::Acquisition), -100.0);
    // Rotation flips the sign, so -25 is 25 mm on the mapping axis, or column 200. That is 300
    // columns from the far end at 500, and counted from there it becomes 100 + 300 = 400.
    EXPECT_EQ(transform.x_tool_to_camera("ipm0", -25.0, Origin::Sensor), 400);
}

TEST(Transform, RoundTripsAndSplitsInEveryOrientation) {
    // Each of the five bits flips one setting, so the 32 rounds cover every combination of them.
    for (int bits = 0; bits < 32; ++bits) {
        SCOPED_TRACE(bits);
        const auto sign = [bits](int bit) -> int16_t { return bits >> bit & 1 ? -1 : 1; };
        GeometryAttributes geometry = layout(3, 0.125, 30);
        geometry.KX = sign(0);
        geometry.KY = sign(1);
        geometry.XDir = sign(2);
        geometry.YDir = sign(3);
        geometry.Rotate = sign(4) < 0 ? 180 : 0;
        const int direction = sign(2) * sign(4);
        // ipm1 reaches from 95 to 220 mm. With its centre at the product's zero, its netto range
        // is -47.5 to 47.5 in every orientation, which keeps the expected values below the same.
        geometry.SheetOffsX = 157.5 * direction; // the centre of ipm1
        const auto transform = geometry.transform();

        const Rect small{-20, 10, 5, 40};
        const Rect back = transform.camera2product("ipm1", transform.product2camera("ipm1", small, false, true, false));
        // The tolerance is one pixel width, since the way through the camera rounds to whole
        // columns.
        for (auto edge : {&Rect::x1, &Rect::y1, &Rect::x2, &Rect::y2})
            EXPECT_NEAR(back.*edge, small.*edge, 0.125);

        double covered = 0;
        const auto pieces = transform.splitProduct({-100, 0, 100, 10}, false, &covered);
        const auto of = [](const char* ipm) { return Field(&IpmRectangle<Rect>::ipmName, ipm); };
        ASSERT_THAT(pieces,
                    ElementsAre(of(direction > 0 ? "ipm0" : "ipm2"), of("ipm1"), of(direction > 0 ? "ipm2" : "ipm0")));
        EXPECT_EQ(pieces[1].rect, Rect(-47.5, 0, 47.5, 10));
        // With KX negative the first piece is the one on the product's right, from 47.5 to 100.
        EXPECT_EQ(pieces[0].rect.x1, geometry.KX > 0 ? -100 : 47.5);
        EXPECT_EQ(covered, 200);

        int columns = 0;
        EXPECT_EQ(transform.splitAndTransform({-100, 0, 100, 10}, true, &columns).size(), 3u);
        // The rectangle spans both overlaps of 30 mm, and 0.125 mm per pixel makes 8 columns per
        // mm: 260 * 8 = 2080. The tolerance leaves room for rounding at the edges of the pieces.
        EXPECT_NEAR(columns, (200 + 2 * 30) * 8, 4) << "both neighbours report their overlap";
    }
}

TEST(Transform, TracesWhichEdgesOfARectangleEachChannelHolds) {
    // Netto ranges, in mm: ipm0 15 to 110, ipm1 110 to 205, ipm2 205 to 300.
    const auto transform = layout(3, 0.125, 30).transform();
    const testing::LogCapture log{tools::logDEBUG3};
    EXPECT_EQ(transform.splitTool({100, 0, 250, 10}, false).size(), 3u);
    EXPECT_EQ(transform.splitTool({120, 0, 130, 10}, false).size(), 1u);
    // The first three messages come from the wide rectangle, which starts in ipm0 and ends in
    // ipm2, the last three from the narrow one inside ipm1. Each must appear once over both calls.
    for (const char* step : {"L in ipm0", "Overlaps ipm1", "R in ipm2", "not in ipm0", "L&R in ipm1", "not in ipm2"})
        EXPECT_EQ(log.count(std::string("TransformCoordinatesTC.splitTool() ") + step), 1) << step;
    EXPECT_TRUE(log.contains("TransformCoordinatesTC.splitTool(" + toText(Rect{100, 0, 250, 10}) +
                             ") ipm1 ipm_left=110 ipm_right=205"));
}

TEST(Transform, NothingIsSplitOffOutsideTheChannelsOrWithoutArea) {
    const auto transform = layout(2, 0.125, 30).transform();
    EXPECT_THAT(transform.splitProduct({300, 0, 400, 10}, true), IsEmpty());
    EXPECT_THAT(transform.splitProduct({50, 5, 150, 5}, false), IsEmpty());
    // The right edge lies on the border at 110, which ipm1 shares, but a piece without width is
    // not returned.
    EXPECT_EQ(transform.splitProduct({50, 0, 110, 5}, false).size(), 1u);
    // The format reaches from -50 to 50, while the netto range of ipm0 starts at 15. ipm1 starts
    // at 110 and covers none of it.
    EXPECT_EQ(transform.coveredFormatRect(100), Rect(15, -125, 50, 125));
    EXPECT_EQ(transform.coveredFormatRect(100, "ipm1"), Rect{});
}

TEST(Transform, NeverExtrapolates) {
    const auto transform = layout(1, 0.125, 0).transform();
    EXPECT_EQ(transform.lookup_IpmInfo_tool("ipm0", 999), 125.0);
    EXPECT_THROW(transform.lookup_IpmInfo_tool("ipm0", 1000), ZelException);
    EXPECT_THROW(transform.lookup_IpmInfo_cam("ipm0", -0.01), ZelException);
    EXPECT_THROW(transform.camera2product("ipm0", CamPoint{920, 0}), ZelException);
    // An unknown channel throws when asked for its resolution but yields 0 as its width.
    EXPECT_THROW(transform.horizontalResolution("other"), ZelException);
    EXPECT_EQ(transform.getAcqWidth("other"), 0);
}

TEST(Transform, AViewStretchesTheCoarserAxis) {
    GeometryAttributes geometry = layout(1, 0.125, 0);
    geometry.ResV = 0.375;
    // Rows of 0.375 mm are three times as coarse as columns of 0.125, so y grows from 10 to 30.
    // With rows of 0.0625 the columns are the coarser ones, and x doubles.
    EXPECT_EQ(geometry.transform().camera2view("ipm0", {10, 10}), CamPoint(10, 30));
    geometry.ResV = 0.0625;
    EXPECT_EQ(geometry.transform().camera2view({10, 10}), CamPoint(20, 10));
}

TEST(GeometryAttributes, NamesTheFirstUnusableValue) {
    const std::pair<const char*, void (*)(GeometryAttributes&)> cases[] = {
        {"ResV", [](GeometryAttributes& g) { g.ResV = g.FormatLength = 0; }},
        {"FormatLength", [](GeometryAttributes& g) { g.FormatLength = NAN; }},
        {"FormatLength", [](GeometryAttributes& g) { g.FormatLength = INFINITY; }},
        {"KY", [](GeometryAttributes& g) { g.KY = 0; }},
        {"XDir", [](GeometryAttributes& g) { g.XDir = 2; }},
        {"Rotate", [](GeometryAttributes& g) { g.Rotate = 90; }},
        {"IpmMapping", [](GeometryAttributes& g) { g.IpmMapping.pop_back(); }},
    };
    for (const auto& [name, spoil] : cases) {
        GeometryAttributes geometry = layout(1, 0.125, 0);
        spoil(geometry);
        EXPECT_EQ(geometry.firstInvalid(), name);
    }
    EXPECT_TRUE(GeometryAttributes{.FormatLength = 1.0}.valid()) << "the layout may come later";
}

TEST(GeometryAttributes, AreReadFromASetThatMayLackSome) {
    const GeometryAttributes geometry{300.0, -1, 1, 12.5, 0.1, 1, -1, 180, layout(2, 0.125, 30).IpmMapping};
    // The mapping is compared in its unsorted order, so writing and reading must keep the sequence
    // of the points.
    EXPECT_EQ(GeometryAttributes::read(geometry.toAttributes()), geometry);
    // Attributes missing from the set keep their defaults, and an empty record gives an empty
    // mapping.
    EXPECT_EQ(GeometryAttributes::read({{"ResV", 0.5}, {"IpmMapping", vorn::Mrcrd{}}}),
              GeometryAttributes{.ResV = 0.5});
    // A double is refused for KX, even though 1.0 is a whole number.
    EXPECT_THROW(GeometryAttributes::read({{"KX", 1.0}}), std::invalid_argument);
}

TEST(DefectClass, NamesOnlyTheKnownClasses) {
    EXPECT_EQ(iface::ZelDefectClass::getString(5), "Sporadic");
    EXPECT_EQ(iface::ZelDefectClass::getString(6), "Not_Available");
    EXPECT_EQ(iface::ZelDefectClass::getString(-1), "Not_Available");
}

} // namespace
} // namespace zel

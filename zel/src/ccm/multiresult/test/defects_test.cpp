/*
 * Checks, without any port, the parts that the multi-result is built from: threshold tests,
 * conversion for clients, image geometry, composing and scaling of images, and the diagnosis
 * files. The Defects fixture holds a geometry whose two channels meet at x = 0, with 0.125 units
 * to the pixel, so ten units are 80 pixels. Scaling adds a stored image of 200 x 100 pixels, from
 * which scaled makes reduced copies. Fields that a case does not name keep the defaults of the
 * helper types.
 */
#include "ifaces/zel_ifc/iipmbuffer.hpp"
#include "platform/pixkit/png.hpp"
#include "platform/testing/files.hpp"
#include "platform/vorn/values/image_ops.hpp"
#include "zel/src/ccm/common/testing/layout.hpp"
#include "zel/src/ccm/multiresult/current_clusters.hpp"
#include "zel/src/ccm/multiresult/sens_sets.hpp"
#include "zel/src/ccm/multiresult/test/rows.hpp"
#include "zel/src/tools/testing/log_capture.hpp"

#include <gmock/gmock.h>

namespace zel::ccm::multiresult {
namespace {

using namespace iipmbuffer;
using namespace izelresult::DefectClass;
using namespace testing;
using ::testing::ElementsAre;
using vorn::Drect;
using vorn::Lpnt;
using vorn::Lrect;

constexpr double largest = std::numeric_limits<double>::max();
constexpr vorn::rgb24 grey = vorn::rgb(90, 90, 90), flawColour = vorn::rgb(224, 4, 130);

vorn::image greyImage(Lpnt size) {
    vorn::image image(vorn::ImageKind::Bgr, size.x, size.y);
    fillPixels(image, image.rect(), grey);
    return image;
}

// The 4 becomes mId, which responses and file names carry; the cluster's own id goes to mClustId.
MrsDefectInfo defectOf(const Cluster& cluster, ImagePlan plan = {}) {
    return {clusters({cluster})[0], 4, plan};
}

class Defects : public ::testing::Test {
protected:
    Defects() { geometry.mTransform.addMapping(mapping_from_mrcrd(twoChannels())); }

    LogCapture log;
    ImageGeometry geometry{.mTransform{1, 1, 0, 0.125, 600, 1, 1, 0}, .mFormatRect{-235, -300, 235, 300}};
};

TEST_F(Defects, AreTestedAgainstTheThresholdOfTheirClass) {
    struct Case {
        int16_t defectClass;
        double threshold, value;
        bool aboveIfNew, aboveIfUpdated;
    };
    // Updated, 9.5 counts as 10.45 and reaches 10, while 9 counts as 9.9 and does not. Sporadic is
    // limited from above, so there 10 counts as 11 and fails. A tenth more than the largest double
    // would be infinity; the row with -1 passes because the sum is capped.
    const Case cases[] = {
        {Flaw, 10, 10, true, true},
        {Flaw, 10, 9.5, false, true},
        {Flaw, 10, 9, false, false},
        {Streak, 10, 11, true, true},
        {Colour, 10, 11, true, true},
        {Register, 10, 8, false, false},
        {Sporadic, 10, 10, true, false},
        {Sporadic, 10, 9, true, true},
        {Sporadic, 10, largest, false, false},
        {Sporadic, -1, largest, true, true},
        {Flaw, 10, std::nan(""), false, false},
    };
    for (const Case& c : cases) {
        SensSets store("mrs");
        store.update(1, sets({{.defectClass = c.defectClass, .threshold = c.threshold}}));
        const vorn::Mrcrd rows = clusters({{.value = c.value, .defectClass = c.defectClass}});
        EXPECT_EQ(store.isAboveThreshold(rows[0], 1, false), c.aboveIfNew) << c.defectClass << ' ' << c.value;
        EXPECT_EQ(store.isAboveThreshold(rows[0], 1, true), c.aboveIfUpdated) << c.defectClass << ' ' << c.value;
    }
}

TEST_F(Defects, AreJudgedByTheFirstSetOfEachOfTheirLabels) {
    SensSets store("mrs");
    // Label 1 names two sets, of which only the first, streaks, is used, and it has no threshold
    // for a Flaw. The empty version 2 becomes the latest, yet version 1 can still be tested
    // against.
    store.update(1, sets({{"streaks", 1, Streak}, {"hidden", 1, Flaw}, {"flaws", 7, Flaw}}));
    store.update(2, {});
    const auto above = [&](Cluster cluster, int32_t version = 1) {
        return store.isAboveThreshold(clusters({cluster})[0], version, false);
    };
    EXPECT_FALSE(above({.labels{1}}));
    EXPECT_TRUE(above({.labels{3, 1, 7}}));
    EXPECT_TRUE(log.contains("mrs.isAboveThreshold() clustId=17 label=3 not found!"));
    EXPECT_FALSE(above({.labels{}}));
    EXPECT_FALSE(above({.labels{7}}, 2));
    EXPECT_FALSE(above({.labels{7}}, 3));
    // An Unclassified cluster needs a label with a set, but no threshold. Class 6 has no measure
    // and fails although its label has a set.
    EXPECT_TRUE(above({.defectClass = Unclassified}));
    EXPECT_FALSE(above({.defectClass = Unclassified, .labels{3}}));
    EXPECT_FALSE(above({.defectClass = 6, .labels{7}}));
}

TEST_F(Defects, GetTheirMagnitudeFromTheirValue) {
    // Sporadic runs the other way: the magnitude falls from 0.5 at distance 0 to 0.25 at 500 and 0
    // at the largest double, and a negative distance counts as 0. Unclassified gets 0 and loses
    // its value.
    const std::tuple<int16_t, double, double> cases[] = {
        {Register, 1000, 0.5},  {Streak, 250, 0.2},     {Colour, 3, 0.75},
        {Flaw, 100, 10.0 / 12}, {Sporadic, 500, 0.25},  {Sporadic, 0, 0.5},
        {Sporadic, -500, 0.5},  {Sporadic, largest, 0}, {Unclassified, 5, 0}};
    for (const auto& [defectClass, value, magnitude] : cases) {
        const Cluster cluster{.value = value, .defectClass = defectClass};
        const vorn::Mrcrd sent = convertCluster({defectOf(cluster)});
        EXPECT_NEAR(sent[0][izelresult::Defect::Magnitude], magnitude, 1e-12) << defectClass;
        EXPECT_EQ(sent[0][izelresult::Defect::Value],
                  defectClass == Unclassified ? vorn::Mrcrd{} : clusters({cluster})[0][izelresult::Defect::Value]);
    }
}

TEST_F(Defects, GetABorderOrAMinimumSizeWithinTheFormat) {
    geometry.mBorder = 5;
    geometry.mMinSize = 30;
    // Each side is treated alone. The width of 10 makes 20 with its borders, less than 30, so half
    // the minimum goes on either end: 100 - 15 = 85 and 110 + 15 = 125. The height of 30 gets just
    // the border.
    EXPECT_EQ(geometry.expandRect({100, 200, 110, 230}), (Drect{85, 195, 125, 235}));
    // The limit: 20 with two borders is 30 and suffices, while 19 falls short and gets 15 at each
    // end.
    EXPECT_EQ(geometry.expandRect({0, 0, 20, 19}), (Drect{-5, -15, 25, 34}));
    // Grows to 249 and 314 and is cut at the format's edges.
    EXPECT_EQ(geometry.expandRect({230, 290, 234, 299}), (Drect{215, 275, 235, 300}));
    EXPECT_EQ(geometry.expandRect({300, 0, 310, 10}), Drect{});
}

TEST_F(Defects, AreQueriedInSectionsThatAddUpToTheFittedSize) {
    const auto sizes = [&](Drect rect, Lpnt box) {
        SectionsByIpm queries;
        std::vector<Lpnt> asked;
        for (const std::string& ipm : geometry.makeIpmQueryList(0, rect, box, queries).mIpmNames)
            asked.push_back(queries.at(ipm)[0][ImageQry::Imgsize]);
        return asked;
    };
    // 120 x 80 pixels, cut at x = 0 into widths of 80 and 40. A larger box leaves the size alone,
    // and so does an empty one.
    EXPECT_THAT(sizes({-10, 0, 5, 10}, {640, 480}), ElementsAre(Lpnt{80, 80}, Lpnt{40, 80}));
    EXPECT_THAT(sizes({-10, 0, 5, 10}, {0, 0}), ElementsAre(Lpnt{80, 80}, Lpnt{40, 80}));
    // 160 pixels shrink to 51; the two widths are rounded so that they still add up to it.
    EXPECT_THAT(sizes({-10, 0, 10, 20}, {51, 480}), ElementsAre(Lpnt{26, 51}, Lpnt{25, 51}));
    // The right section would be a tenth of a pixel wide and is left out.
    EXPECT_THAT(sizes({-99, 0, 1, 100}, {10, 10}), ElementsAre(Lpnt{10, 10}));
    EXPECT_THAT(sizes({240, 0, 245, 10}, {10, 10}), ElementsAre());
}

TEST_F(Defects, AreComposedOfTheSectionsThatArrived) {
    MultiResultResult result{.mGeometry = std::make_shared<ImageGeometry>(geometry)};
    // silent sends nothing and otherDefect only a row for id 5, so neither takes part in the
    // image.
    result.mNewDefects.push_back(defectOf({}, {.mIpmNames{"low", "silent", "otherDefect", "high"}}));
    const auto respond = [&](const char* ipm, uint32_t id, Lpnt size, double scale) {
        vorn::Mrcrd& rows = result.mResponses[ipm] = vorn::Mrcrd(rdfImageRes());
        rows.append().set(ImageRes::Id, id).set(ImageRes::Image, greyImage(size)).set(ImageRes::Scale, scale);
    };
    respond("low", 4, {10, 5}, 0.5);
    respond("otherDefect", 5, {7, 7}, 0.1);
    respond("high", 4, {8, 6}, 0.75);

    CurrentClusters current("mrs");
    current.updCurrentClusters(result);
    const MrsDefectInfo shown = current.query({100, 100}).at(0);
    // The widths add up to 18 and the higher section sets the height of 6; the row below the lower
    // one stays empty.
    vorn::image expected = greyImage({18, 6});
    fillPixels(expected, {0, 5, 10, 6}, {});
    EXPECT_EQ(shown.mImage, expected);
    EXPECT_EQ(shown.mImgScale, 0.5);

    // The store is keyed by the cluster's own id, so mId finds nothing.
    current.eraseCurrentCluster(shown.mId);
    EXPECT_TRUE(log.contains("ERROR:\tmrs::eraseCurrentCluster() clustId=4 not found."));
    current.eraseCurrentCluster(shown.mClustId);
    EXPECT_THAT(current.query({}), ElementsAre());
}

TEST_F(Defects, HaveNoPixelBoxOutsideTheirImage) {
    const Drect shown{-10, -5, 10, 15};
    // 80 pixels for 20 units make 4 to the unit. The rectangle starts 5 units in, at 20, less the
    // margin of 4 is 16; it ends at 60 + 4, plus 1 because the end is exclusive.
    EXPECT_EQ(geometry.computeBndBox({-5, 0, 5, 10}, shown, {80, 80}, 4), (Lrect{16, 16, 65, 65}));
    EXPECT_EQ(geometry.computeBndBox({5, 0, 50, 10}, shown, {80, 80}, 0), (Lrect{60, 20, 80, 61}));
    EXPECT_FALSE(geometry.computeBndBox({50, 0, 60, 10}, shown, {80, 80}, 0));
    EXPECT_FALSE(geometry.computeBndBox({240, 0, 245, 10}, shown, {80, 80}, 0));
}

class Scaling : public Defects {
protected:
    Scaling() {
        stored.mInfo.mImage = greyImage({200, 100});
        stored.mInfo.mImgScale = 0.5;
    }

    MrsDefectInfo scaled(Lpnt size) const {
        MrsDefectInfo defect = stored.mInfo;
        defect.setScaledImage(stored, size);
        return defect;
    }

    StoredDefect stored{defectOf({}, {.mSectionSize{400, 200}})};
};

TEST_F(Scaling, ReducesButNeverEnlarges) {
    // The tighter side decides: for {300, 50} the height halves the image, and the scale goes from
    // 0.5 to 0.25. A side of zero or less gives no image.
    const std::tuple<Lpnt, Lpnt, double> cases[] = {{{300, 200}, {200, 100}, 0.5},
                                                    {{100, 100}, {100, 50}, 0.25},
                                                    {{300, 50}, {100, 50}, 0.25},
                                                    {{0, 100}, {0, 0}, 0},
                                                    {{-3, 100}, {0, 0}, 0}};
    for (const auto& [asked, size, scale] : cases) {
        EXPECT_EQ(scaled(asked).mImage.size(), size) << asked;
        EXPECT_EQ(scaled(asked).mImgScale, scale) << asked;
    }
    stored.mInfo.mPlan.mSectionSize = {4000, 200};
    stored.mRects = {{10, 20, 30, 40}};
    EXPECT_EQ(scaled({1, 1}).mImage, greyImage({1, 1}));
}

TEST_F(Scaling, DrawsOneOutlineAroundFramesThatOverlap) {
    // In pixels of the stored image, so they are halved with it: the first becomes {5, 10, 15,
    // 20}. Ten pixels of clearance and two of line end at 27 and 32, and the image's edge cuts the
    // other ends. The third lies outside and draws nothing.
    stored.mRects = {{10, 20, 30, 40}, {60, 20, 200, 30}, {900, 900, 910, 910}};
    vorn::image expected = greyImage({100, 50});
    // Both outer boxes are filled before the inner ones, which wipes out the lines inside the
    // overlap.
    fillPixels(expected, {0, 0, 27, 32}, flawColour);
    fillPixels(expected, {18, 0, 99, 27}, flawColour);
    fillPixels(expected, {1, 1, 25, 30}, grey);
    fillPixels(expected, {20, 1, 98, 25}, grey);
    EXPECT_EQ(scaled({100, 100}).mImage, expected);

    // At full size nothing is scaled, yet the outline must go into a copy: later copies are made
    // from the stored image.
    EXPECT_NE(scaled({200, 100}).mImage, stored.mInfo.mImage);
    EXPECT_EQ(stored.mInfo.mImage, greyImage({200, 100}));
    stored.mInfo.mClass = 6;
    EXPECT_EQ(scaled({200, 100}).mImage, stored.mInfo.mImage);
}

TEST_F(Defects, CanBeWrittenForDiagnosis) {
    namespace fs = std::filesystem;
    const test::TempDir folder;
    const fs::path home = fs::current_path();
    // diagnose writes to the current directory, so the test moves to a folder of its own and has
    // to move back before that folder ends.
    fs::current_path(folder.path());

    MultiResultResult result{.mFormatId = 7, .mAligned = true, .mEndedIds{9, 12}};
    result.mNewDefects.push_back(defectOf({.rect{30.5, 40, 10, 20}}, {.mImgRect{1, 2, 3, 4}}));
    result.mNewDefects[0].mImage = greyImage({3, 2});
    EXPECT_EQ(result.diagnose(false), 0);
    // The name holds the time of the run, so it is looked up as the only entry.
    const fs::path run = fs::directory_iterator(".")->path().filename();
    EXPECT_THAT(run.string(), ::testing::MatchesRegex("[0-9]{4}(-[0-9]{2}){2}_[0-9]{2}(-[0-9]{2}){2}"));
    EXPECT_EQ(test::readFile(run / "result_7.txt"),
              "FormatId=7\nAligned=true\n\nNewDefects (Size=1)\n\tClustId=4\n\tClass=Flaw\n\tMagnitude=0.833333\n"
              "\tRect=(10;20)(30.5;40)\n\tImgScale=0\n\tImgRect=(1;2)(3;4)\n\tStrategy=pixcomp\n\n"
              "UpdDefects (Size=0)\n\nOldDefects (Size=2)\n\tClustIds=9, 12");
    EXPECT_FALSE(fs::exists(run / "result_7"));

    // The second defect has no image, which is logged once and does not make the call fail.
    result.mUpdDefects = {result.mNewDefects[0], MrsDefectInfo{}};
    EXPECT_EQ(result.diagnose(true), 0);
    EXPECT_EQ(::pixkit::read_png_dimensions(run / "result_7/imageNew_4.png"), boost::gil::point_t(3, 2));
    EXPECT_TRUE(fs::exists(run / "result_7/imageUpd_4.png"));
    EXPECT_EQ(log.count("size of image is zero"), 1);

    fs::remove_all(run);
    EXPECT_EQ(result.diagnose(true), -1);
    fs::current_path(home);
}

} // namespace
} // namespace zel::ccm::multiresult

#include "zel/src/frmw/testing/rig.hpp"
#include "zel/src/ipm/classification/classification.hpp"
#include "zel/src/tools/zel_exception.hpp"

#include <gmock/gmock.h>

namespace zel::ipm::classification {
namespace {

namespace Defect = iipmresult::Defect;
namespace Class = iipmresult::DefectClass;

TEST(FuzzyClassifier, GivesEachClassTheDegreeOfItsStrongestRule) {
    const double below = 127 / 255.0; // the middle of a range falls between two table entries
    const double above = 128 / 255.0;
    const struct {
        Features defect;
        // In a tie the lower number is expected: with fill factor 0.25 and context 0.5, LineFree
        // and Contour both reach 127/255, and LineFree wins.
        int16_t verdict;
        // Indexed by class number, with omitted entries at 0. In the second case an area of 5
        // gives Small 127/255, so 1 - small limits LineVertical to 128/255.
        std::array<double, 8> degrees;
    } cases[] = {
        // clang-format off
        {{-0.95, 50, 0.9,  5,  0},   Class::LineVertical,   {0, 1}},
        {{-0.95, 5,  0.9,  5,  0},   Class::LineVertical,   {0, above}},
        {{-0.95, 5,  0.9,  5,  1},   Class::Contour,        {0, 0, 0, 0, 0, 1}},
        {{0.95,  2,  0.9,  5,  0},   Class::LineHorizontal, {0, 0, 0.2}},
        {{0.95,  50, 0.9,  5,  0.8}, Class::Contour,        {0, 0, 0.2, 0, 0, 0.8}},
        {{0,     5,  0.8,  40, 0},   Class::Spot,           {0, 0, 0, 0, 1}},
        {{0,     50, 0.1,  5,  0},   Class::LineFree,       {0, 0, 0, 0.8, 0.2}},
        {{0,     50, 0.1,  5,  1},   Class::Contour,        {0, 0, 0, 0, 0.2, 0.8}},
        {{0,     50, 1.5,  4,  0},   Class::Laminar,        {0, 0, 0, 0, 0.2, 0, 0.8}},
        {{0,     50, 0.25, 4,  0.5}, Class::LineFree,       {0, 0, 0, below, 0.2, below}},
        {{0,     50, 0.25, 5,  0.5}, Class::LineFree,       {0, 0, 0, below, 64 / 255.0, below}},
        {{0,     50, 0.5,  0,  0.3}, Class::Unclassified,   {}},
        {{NAN,   50, 1,    40, 0},   Class::LineHorizontal, {0, 0, 1}},
        // clang-format on
    };
    const detail::eFuzzyClassifier classifier{};
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        const FuzzyClassification result = classifier.inference(c.defect);
        // The tolerance absorbs floating-point rounding in terms such as 1 - small.
        EXPECT_THAT(result.degrees, ::testing::Pointwise(::testing::DoubleNear(1e-9), c.degrees));
        EXPECT_EQ(result.strongest(), c.verdict);
    }
}

TEST(FuzzyClassifier, NeverReadsOutsideItsClasses) {
    // The nearest numbers on either side of the valid range 0 to 7.
    for (const int number : {-1, 8}) {
        EXPECT_EQ(FuzzyClassification::getString(number), "Not_Available");
        EXPECT_THROW(FuzzyClassification().getValue(number), ZelException);
    }
}

struct ClassificationTest : ::testing::Test {
    ClassificationTest() {
        coordinator.provide("raw");
        rig.create<Classification>("clf", {{"scpIpmResult", "raw"}, {"spIpmResult", "classified"}});
        client.attach("classified");
        test::settle();
    }

    testing::Rig rig;
    // The coordinator's handlers read these fields when they are called, so a test changes a field
    // first and announces it afterwards.
    int32_t version = 3;
    vorn::Drect formatRect{-10, -20, 10, 20};
    vorn::Mrcrd strategies{iipmresult::rdfStrategy()};
    std::vector<iipmresult::Result> results;
    std::vector<int32_t> versions;
    iipmresult::Server coordinator{{.getFormatRect = [this] { return formatRect; },
                                    .getStrategy = [this] { return strategies; },
                                    .getSensVersion = [this] { return version; }}};
    iipmresult::Client client{{.cbSensVersion = [this](int32_t value) { versions.push_back(value); },
                               .cbResult = [this](const iipmresult::Result& result) { results.push_back(result); }}};
};

TEST_F(ClassificationTest, ClassifiesEveryDefectByItsShapeAndChangesNothingElse) {
    vorn::Mrcrd defects(iipmresult::rdfDefect());
    // The area follows from the sides and the fill: 0.25 by 44 gives 11, just past the 10 where
    // Small ends, so the thin shapes count fully as lines.
    const auto add = [&](double width, double height, double fill, double textured) {
        defects.append()
            .set(Defect::Rect, {-5, 7, -5 + width, 7 + height})
            .set(Defect::Area, width * height * fill)
            .set(Defect::Magnitude, 40)
            .set(Defect::Textured, textured)
            .set(Defect::Strategy, "pix");
    };
    add(2, 2.2, 1, 0);
    add(0.25, 44, 1, 0);
    add(44, 0.25, 1, 0);
    add(0.25, 44, 1, 1);
    // A fill of 0.05 gives sparse 0.9, so LineFree reaches 0.9 and Spot 0.1.
    add(20, 20, 0.05, 0);
    coordinator.open();
    test::settle();
    coordinator.cbResult({17, 0.9, defects});
    // A result without defects must still arrive as a result of its own.
    coordinator.cbResult({18, 0.0, vorn::Mrcrd(iipmresult::rdfDefect())});
    test::settle();

    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[1], (iipmresult::Result{18, 0.0, {}}));
    EXPECT_THAT(results[0].Defects.column(Defect::Class), ::testing::ElementsAre(4, 1, 2, 5, 3));
    const vorn::Mrcrd levels = results[0].Defects[0][Defect::FuzzyValues];
    EXPECT_THAT(levels.column(iipmresult::FuzzyValues::Class), ::testing::ElementsAre(0, 1, 2, 3, 4, 5, 6, 7));
    EXPECT_THAT(levels.column(iipmresult::FuzzyValues::Level), ::testing::ElementsAre(0, 0, 0, 0, 1, 0, 0, 0));
    // The input set neither of these fields, so once they are reset the record must equal the
    // input again if nothing else was touched.
    for (const auto defect : results[0].Defects)
        defect.set(Defect::Class, 0).set(Defect::FuzzyValues, {});
    EXPECT_EQ(results[0], (iipmresult::Result{17, 0.9, defects}));
}

TEST_F(ClassificationTest, MirrorsThePortAndTheValuesOfTheCoordinator) {
    EXPECT_FALSE(client.isopen());
    coordinator.open();
    test::settle();
    EXPECT_EQ(client.getSensVersion(), 3);

    version = 4;
    strategies.append().set(iipmresult::Strategy::Strategy, "pix");
    coordinator.cbSensVersion();
    coordinator.cbStrategy();
    test::settle();
    // The 3 fetched on opening raised no callback; the later change to 4 did.
    EXPECT_THAT(versions, ::testing::ElementsAre(4));
    EXPECT_EQ(client.getStrategy(), strategies);

    coordinator.close();
    test::settle();
    EXPECT_FALSE(client.isopen());
    // Changed while the port is closed and not announced, so the client sees it only if it is
    // fetched anew on reopening.
    formatRect.x1 = 15;
    coordinator.open();
    test::settle();
    EXPECT_EQ(client.getFormatRect(), formatRect);
}

} // namespace
} // namespace zel::ipm::classification

// That the press finds and classifies the planted defects is shown by the demo's system test.

#include "examples/press/labelweb/label_web.hpp"
#include "platform/pixkit/png.hpp"
#include "platform/pixkit/testing/images.hpp"
#include "platform/testing/files.hpp"
#include "platform/testing/process.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <numeric>

namespace labelweb {
namespace {

using pixkit::testing::samePixels;
using ::testing::DoubleNear;
using ::testing::HasSubstr;
using ::testing::Pointwise;

/// x0, y0, x1, y1 of the pixels that differ by more than half the faintest defect; empty if there are none.
std::vector<double> differingArea(const pixkit::bgr8_image_t& a, const pixkit::bgr8_image_t& b) {
    // The corner values start inverted, so the first differing pixel sets them. `b` must be at
    // least as large as `a`, since only `a`'s size bounds the loops.
    int x0 = a.width(), y0 = a.height(), x1 = 0, y1 = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uint8_t *first = pixkit::row_data(const_view(a), y), *second = pixkit::row_data(const_view(b), y);
        // Counts bytes, three to a pixel, so `i / 3` is the pixel's column: byte 7 belongs to
        // pixel 2 and gives x0 at most 2 and x1 at least 3.
        for (int i = 0; i < 3 * a.width(); ++i) {
            if (std::abs(first[i] - second[i]) > 10) {
                x0 = std::min(x0, i / 3);
                x1 = std::max(x1, i / 3 + 1);
                y0 = std::min(y0, y);
                // Rows come in rising order, so the last one that differs sets the end without a
                // maximum.
                y1 = y + 1;
            }
        }
    }
    // One differing pixel already makes x1 at least 1, so 0 can only mean that nothing differed.
    return x1 == 0 ? std::vector<double>{} : std::vector<double>{1. * x0, 1. * y0, 1. * x1, 1. * y1};
}

TEST(LabelWeb, ShowsEachDefectWhereAndWhenItIsListed) {
    const LabelWeb web({.width = 1200, .height = 600, .good = 2, .lasting = 2, .gap = 1});
    // Same size and seed as `web`, so that what differs between the two is the planted defects
    // alone.
    const LabelWeb clean({.width = 1200, .height = 600, .flawless = true});
    ASSERT_EQ(web.pictureCount(), 17);
    for (const auto& [defect, first, x0, y0, x1, y1] : web.planted()) {
        SCOPED_TRACE(defect.kind);
        const auto areaIn = [&](int index) { return differingArea(web.picture(index), clean.picture(index)); };
        // With `lasting` at 2 a defect shows in pictures `first` and `first + 1`; the picture
        // before it must match the flawless web.
        EXPECT_TRUE(areaIn(first - 1).empty());
        // Pointwise also compares the lengths, so an empty area fails here instead of passing with
        // nothing to compare. Each edge may be off by 2 pixels.
        EXPECT_THAT(areaIn(first), Pointwise(DoubleNear(2), std::array{x0, y0, x1, y1}));
        EXPECT_FALSE(areaIn(first + 1).empty());
    }
    // The last defect planted must reach over the middle of the 1200 pixels, by more than 8 on
    // either side.
    EXPECT_LT(web.planted().back().x0, 600 - 8);
    EXPECT_GT(web.planted().back().x1, 600 + 8);
}

/// The mean green of each line.
template <class View>
std::vector<double> lineMeans(const View& view) {
    // Index 1 is green in the BGR order. The sum starts from 0.0 and not 0, which keeps it in
    // floating point.
    std::vector<double> means;
    for (int y = 0; y < view.height(); ++y)
        means.push_back(std::accumulate(view.row_begin(y), view.row_end(y), 0.0,
                                        [](double sum, const auto& pixel) { return sum + pixel[1]; }) /
                        view.width());
    return means;
}

/// Of a repeating signal with itself.
double correlation(const std::vector<double>& signal, size_t shift) {
    // The mean is taken off first; otherwise the common brightness of all lines would count as
    // likeness.
    const double mean = std::reduce(signal.begin(), signal.end()) / signal.size();
    double shifted = 0, unshifted = 0;
    for (size_t i = 0; i < signal.size(); ++i) {
        // The index wraps round at the end, so every shift compares the full signal. Shift 0 gives
        // 1; the signal has to vary, or the division below is 0 by 0.
        shifted += (signal[i] - mean) * (signal[(i + shift) % signal.size()] - mean);
        unshifted += (signal[i] - mean) * (signal[i] - mean);
    }
    return shifted / unshifted;
}

TEST(LabelWeb, MatchesItselfOnlyInItsTruePosition) {
    constexpr double leastMatch = 0.7; // MinGlobCorr of the sample press
    const pixkit::bgr8_image_t picture = LabelWeb({}).picture(0);
    // Transposing turns columns into lines, so the same averaging serves both directions.
    const auto lines = lineMeans(const_view(picture)), columns = lineMeans(transposed_view(const_view(picture)));
    // Half the length is enough: because the signal wraps round, a shift of s and one of size - s
    // give the same value. Shifts below 10 lines still lie close to the true position and are left
    // out.
    for (size_t shift = 10; shift <= lines.size() / 2; ++shift)
        EXPECT_LT(correlation(lines, shift), leastMatch) << shift << " lines";
    // Short of a lane's pitch, beyond the width of the true position's peak.
    for (size_t shift = 30; shift <= 180; ++shift)
        EXPECT_LT(correlation(columns, shift), leastMatch) << shift << " columns";
}

TEST(LabelWeb, TheProgramWritesTheSamePicturesForTheSameSeed) {
    const test::TempDir folder;
    const auto run = [&](std::vector<std::string> arguments) {
        // These values must agree with the LabelWeb objects built below, or the pictures cannot be
        // equal.
        arguments.insert(arguments.end(), {"--out", folder / "web", "--width=500", "--height=350", "--good=2"});
        return test::Process("labelweb", arguments).wait();
    };
    // Reads from the disk at each call, so after a further run it returns that run's picture.
    const auto written = [&](int index) { return pixkit::read_png(folder / "web" / LabelWeb::fileName(index)); };
    const LabelWeb web({.width = 500, .height = 350, .seed = 7, .good = 2, .lasting = 1, .gap = 0});

    ASSERT_EQ(run({"--seed=7", "--lasting=1", "--gap=0"}), 0);
    for (int index = 0; index < web.pictureCount(); ++index)
        EXPECT_TRUE(samePixels(const_view(written(index)), const_view(web.picture(index)))) << index;
    // Two good pictures, then one picture for each defect with no gap: the second defect, at index
    // 1, falls in picture 3, hence web0003.png in its row.
    const Planted& streak = web.planted()[1];
    EXPECT_THAT(
        test::readFile(folder / "web/planted.csv"),
        HasSubstr(fmt::format("\nweb0003.png,streak,2,{},{},{},{}\n", streak.x0, streak.y0, streak.x1, streak.y1)));

    // The faults reach the pictures and the layout.
    ASSERT_EQ(run({"--seed=7", "--flawless", "--move", "PU2=0.44,-0.22", "--thin", "PU3=0.1", "--lane-defect=2"}), 0);
    // Lanes count from 1 on the command line and from 0 here, so `--lane-defect=2` is 1. The units
    // shift likewise: PU2 is `units[1]`, PU3 is `units[2]`.
    Faults faults{.laneDefect = 1};
    faults.units[1] = {.moveX = 0.44, .moveY = -0.22};
    faults.units[2].thinning = 0.1;
    const LabelWeb faulty({.width = 500, .height = 350, .seed = 7, .good = 2, .flawless = true, .faults = faults});
    EXPECT_TRUE(samePixels(const_view(written(1)), const_view(faulty.picture(1))));
    const std::string layout = test::readFile(folder / "web/layout.csv");
    EXPECT_THAT(layout, ::testing::StartsWith("kind,name,unit,lane,x0,y0,x1,y1\nlane,,,1,"));
    const auto b1 = std::ranges::find(faulty.layout(), "B1", &Element::name);
    ASSERT_NE(b1, faulty.layout().end());
    EXPECT_THAT(layout, HasSubstr(fmt::format("\nmark,B1,PU2,2,{:.2f},{:.2f},", b1->place.x, b1->place.y)));
    EXPECT_THAT(layout, HasSubstr("\nlane defect,,,2,"));
    EXPECT_THAT(layout, HasSubstr("\nbarcode,20962081,PU1,2,"));

    // Runs into the same folder as before. The first run wrote pictures beyond the two good ones,
    // so web0002.png must be gone now, and planted.csv must shrink to its heading.
    ASSERT_EQ(run({"--seed=8", "--flawless"}), 0);
    EXPECT_FALSE(samePixels(const_view(written(1)), const_view(web.picture(1))));
    EXPECT_FALSE(exists(folder / "web/web0002.png"));
    EXPECT_EQ(test::readFile(folder / "web/planted.csv"), "file,kind,class,x0,y0,x1,y1\n");
}

TEST(LabelWeb, TheProgramSaysWhatIsWrong) {
    const test::TempDir folder;
    // A folder that bears the second picture's name makes writing that file fail, whatever rights
    // the test runs with.
    create_directories(folder / "blocked/web0001.png");
    // Each case pairs the arguments with a part of the complaint expected. The wrong values sit
    // next to right ones: two numbers but no such unit, a lane just below the first.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{}, "'--out' is required"},
        {{"--out", folder.path(), "--width=0"}, "width must be from 500"},
        {{"--out", folder / "blocked", "--good=2", "--flawless"}, "web0001.png"},
        {{"--out", folder.path(), "--move", "PU4=1,1"}, "--move wants PU1, PU2 or PU3"},
        {{"--out", folder.path(), "--move", "PU2=1"}, "--move wants two numbers"},
        {{"--out", folder.path(), "--move", "PU2=1,x"}, "--move wants a number in PU2=1,x"},
        {{"--out", folder.path(), "--thin", "PU3=1.5"}, "--thin wants a share from 0 to 1"},
        {{"--out", folder.path(), "--lane-defect", "6"}, "there is no lane 6"},
        {{"--out", folder.path(), "--damaged-code", "0"}, "there is no lane 0"},
    };
    // Every complaint has to come with exit code 1 and on the error output.
    for (const auto& [arguments, complaint] : cases) {
        test::Process program("labelweb", arguments);
        EXPECT_EQ(program.wait(), 1);
        EXPECT_THAT(program.errors(), HasSubstr(complaint));
    }
}

} // namespace
} // namespace labelweb

/*
 * Exercises the stages that turn image lines into format ends. Lines are averaged to colour
 * entries, a ring keeps the latest of them, a reference pattern is correlated with them, and peaks
 * in the resulting curve are searched, refined and chosen. The tests take the stages one by one
 * with small inputs whose results can be worked out by hand. The noise comes from a default-seeded
 * generator, so it is the same in each run.
 */
#include "zel/src/ipm/alignment/match/peak_choice.hpp"
#include "zel/src/ipm/alignment/match/projection_jobs.hpp"
#include "zel/src/tools/zel_exception.hpp"

#include <gmock/gmock.h>

#include <random>

namespace zel::alignment {
namespace {

using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::IsEmpty;

GpDataArray noise(size_t count, int lowest = 0) {
    std::mt19937 random;
    const auto next = [&] { return static_cast<uint8_t>(lowest + random() % (256 - lowest)); };
    GpDataArray entries(count);
    for (GpEntry& entry : entries)
        entry = {next(), next(), next()};
    return entries;
}

/// Red is 30 per row plus the column; green and blue are constant.
::pixkit::bgr8_image_t ramp(int width, int height) {
    ::pixkit::bgr8_image_t image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            view(image)(x, y) = ::pixkit::bgr8_pixel_t(7, 100, 30 * y + x);
    return image;
}

auto reds(auto... values) {
    return ElementsAre(Field(&GpEntry::red, values)...);
}

TEST(Projection, AveragesLinesColumnsAndBands) {
    const auto image = ramp(64, 3);
    const auto pixels = const_view(image);
    EXPECT_EQ(GlobProjJobX(10, 4).process(pixels).at(1), GpEntry(41, 100, 7));
    // With the flag set, a line is also averaged with its two neighbours, and a border line counts
    // twice: column 30 holds 30, 60, 90, so the results are (30 + 30 + 60) / 3 = 40, 60 and (60 +
    // 90 + 90) / 3 = 80.
    EXPECT_THAT(GlobProjJobX(30, 1, true).process(pixels), reds(40, 60, 80));
    EXPECT_THAT(GlobProjJobX(0, 0).process(pixels), reds(0, 0, 0));
    EXPECT_THAT(GlobProjJobY(5, 2, 2).process(pixels), ElementsAre(GpEntry(20, 100, 7), GpEntry(21, 100, 7)));

    // The last of the eleven bands starts at 10 + 10 * 5 = 60 and ends with column 63, exactly at
    // the image border.
    const auto bands = GlobColumnsProjJob{10, 4, 5, 11}.process(pixels);
    for (int band = 0; band < 11; ++band)
        EXPECT_EQ(bands.at(band), GlobProjJobX(10 + 5 * band, 4).process(pixels));
}

// 25 greens of 100 sum to 2500. The float nearest to 1/25 lies slightly below it, so the product
// stays just under 100 and is cut to 99, where an integer division would give 100.
TEST(Projection, TheLineMeanUsesASinglePrecisionReciprocal) {
    const auto image = ramp(64, 1);
    EXPECT_EQ(GlobProjJobX(0, 25).process(const_view(image)).at(0).green, 99) << "1/25 rounds down";
    EXPECT_EQ(GlobProjJobX(0, 3).process(const_view(image)).at(0).green, 100) << "1/3 rounds up";
}

TEST(Projection, RefusesColumnsOutsideTheView) {
    const auto image = ramp(64, 3);
    const auto pixels = const_view(image);
    EXPECT_THROW(GlobProjJobX(61, 4).process(pixels), ZelException);
    EXPECT_THROW(GlobProjJobY(-1, 4, 3).process(pixels), ZelException);
    EXPECT_THROW(GlobProjJobY(0, 4, 4).process(pixels), ZelException);
    EXPECT_THROW(GlobColumnsProjJob(11, 4, 5, 11).process(pixels), ZelException);
}

TEST(Projection, TheRingHoldsTheLatestLinesInOnePiece) {
    const GpDataArray entries = noise(150);
    GlobProjection ring(100);
    ring.insert(0, GpSequence(entries).first(70));
    ring.insert(70, GpSequence(entries).subspan(70));
    // After 150 entries a ring of 100 holds 50 to 149. A range excludes its end and comes back
    // empty, not shortened, if part of it is not held: 49 is overwritten, 150 has not arrived.
    EXPECT_TRUE(std::ranges::equal(ring.getSeq(50, 150), GpSequence(entries).subspan(50)));
    EXPECT_THAT(ring.getSeq(49, 60), IsEmpty());
    EXPECT_THAT(ring.getSeq(140, 151), IsEmpty());

    ring.insert(160, noise(10));
    EXPECT_THAT(ring.getSeq(140, 165), IsEmpty()) << "there is a gap";
}

double correlate(const GpDataArray& test, GpSequence pattern, Line shift = 0) {
    Reference reference;
    reference.fill(pattern);
    CorrResultRing ring(test.size());
    EXPECT_EQ(Correlate::process(test, reference, 500, ring), std::ssize(test) - std::ssize(pattern) + 1);
    return ring[500 + shift];
}

TEST(Correlation, IsTheSquaredCoefficientWithoutAntiCorrelation) {
    const GpDataArray signal = noise(300);
    EXPECT_NEAR(correlate(signal, GpSequence(signal).subspan(77, 200), 77), 1.0, 1e-12);
    EXPECT_LT(correlate(signal, GpSequence(signal).subspan(77, 200), 76), 0.05);

    const GpDataArray rising{{1, 0, 9}, {2, 0, 9}, {3, 0, 9}};
    // About their means the reds are -1, 1, 0 and -1, 0, 1, which gives a coefficient of 1 / 2 and
    // a square of 0.25. The constant greens and blues add nothing, although they differ between
    // the signals.
    EXPECT_NEAR(correlate({{1, 50, 0}, {3, 50, 0}, {2, 50, 0}}, rising), 0.25, 1e-12);
    // The coefficient is -1 here, which squaring alone would turn into a perfect match. The
    // constant signal below has no variance and must give 0, not 0 / 0.
    EXPECT_EQ(correlate({{3, 0, 0}, {2, 0, 0}, {1, 0, 0}}, rising), 0.0);
    EXPECT_EQ(correlate(GpDataArray(3, {5, 5, 5}), rising), 0.0);
}

TEST(Correlation, IsTheSameWhenWorkersShareTheWindows) {
    const GpDataArray signal = noise(1'000, 240);
    Reference reference;
    reference.fill(GpSequence(signal).subspan(300, 400));
    ::pixkit::RowPool pool(3, "test");
    for (const Line windows : {1, 7, 8, 9, 601}) {
        const GpSequence test = GpSequence(signal).first(400 + windows - 1);
        CorrResultRing alone(1'000), shared(1'000);
        ASSERT_EQ(Correlate::process(test, reference, 0, alone), windows);
        ASSERT_EQ(Correlate::process(test, reference, 0, shared, &pool), windows);
        for (Line position = 0; position < windows; ++position)
            ASSERT_EQ(shared[position], alone[position]) << windows << " windows, at " << position;
    }
}

// Squares of at least 240 * 240 over 40'000 lines sum to 2'304'000'000 or more per colour, beyond
// a signed 32-bit integer, while the variance left after removing the mean is small.
TEST(Correlation, StaysExactOverVeryLongBrightFormats) {
    const GpDataArray signal = noise(40'002, 240);
    EXPECT_NEAR(correlate(signal, GpSequence(signal).subspan(1, 40'000), 1), 1.0, 1e-9);
}

CorrResultRing ringOf(Line start, std::initializer_list<double> values) {
    CorrResultRing ring(values.size());
    for (const double value : values)
        ring.store(start++, value);
    return ring;
}

// The 0.1 at 104 separates two runs. The second has a plateau at 105 and 106, of which the earlier
// position counts. The ring holds squared coefficients; a peak's quality is the root.
TEST(Peaks, EveryRunAboveTheThresholdGivesItsFirstHighestPoint) {
    const CorrResultRing ring = ringOf(100, {0.1, 0.5, 0.6, 0.5, 0.1, 0.7, 0.7});
    const PeakList peaks = Correlate::searchPeaksSimple({ring, 100, 7}, 0.6);
    ASSERT_THAT(peaks, ElementsAre(Field(&CorrMaxData::peakPos, 102), Field(&CorrMaxData::peakPos, 105)));
    EXPECT_DOUBLE_EQ(peaks[0].quality, std::sqrt(0.6));
    EXPECT_EQ(Correlate::searchBest({ring, 100, 7}).peakPos, 105);
}

TEST(Peaks, AreRefinedToTheCentroidOfTheirTop) {
    const CorrResultRing ring = ringOf(100, {0.0, 0.36, 1.0, 0.64, 0.04}); // 0, 0.6, 1, 0.8, 0.2
    const auto refined = [&](double thres, int range) {
        return Correlate::calcPrecisePeaks({ring, 100, 5}, {0.5, thres, range}).at(0).precisePos;
    };
    EXPECT_EQ(refined(0.5, 0), 102.0);
    // Only the part above 0.5 has weight: 0.1 at 101, 0.5 at 102 and 0.3 at 103, together 0.9.
    EXPECT_NEAR(refined(0.5, 2), 102 + (0.3 - 0.1) / 0.9, 1e-9);
    EXPECT_NEAR(refined(1.0, 0), 102 + (0.8 + 0.4 - 0.6) / 2.6, 1e-9) << "no top: the whole window counts";
}

PeakList peaksAt(std::initializer_list<std::pair<double, double>> points) {
    PeakList peaks;
    for (const auto& [position, quality] : points)
        peaks.push_back({quality, position, nearestLine(position)});
    return peaks;
}

// An expected 0 stands for no peak. 1002 beats the farther 990 despite a quality 0.03 lower, but
// not one 0.30 lower. At equal distance, 997 and 1003, a lead of 0.13 decides, while 0.03 leaves
// the choice open and gives none.
TEST(Peaks, TheNearestIsTheEndUnlessAnotherIsClearlyBetter) {
    const std::pair<PeakList, double> cases[] = {
        {peaksAt({{990, 0.83}, {1002, 0.80}}), 1002}, {peaksAt({{990, 0.90}, {1002, 0.60}}), 990},
        {peaksAt({{997, 0.70}, {1003, 0.83}}), 1003}, {peaksAt({{997, 0.80}, {1003, 0.83}}), 0},
        {peaksAt({{950, 0.99}, {1049.5, 0.99}}), 0},  {peaksAt({{1000, 0.80}, {1049.4, 0.81}}), 1000},
    };
    for (const auto& [peaks, end] : cases)
        EXPECT_EQ(findBestPeak(peaks, 1000, 50).value_or(CorrMaxData{}).precisePos, end) << peaks;
}

TEST(Peaks, RecoveryNeedsTwoThatLieOneFormatApart) {
    const std::tuple<PeakList, double, double> cases[] = {
        {peaksAt({{1000, 1}, {2000, 1}, {2600, 1}}), 2000, 1000},
        {peaksAt({{1000, 1}, {1990, 1}, {2000, 1}}), 2000, 1000},
        {peaksAt({{960, 1}, {1006, 1}, {2000, 1}}), 1006, 1040},
        {peaksAt({{950, 1}, {1050, 1}, {2000, 1}}), 0, 0},
    };
    for (const auto& [peaks, end, length] : cases) {
        const PeakPair pair = findFormatPeaks(peaks, 2005, 1000, 1000, 50).value_or(PeakPair{});
        EXPECT_EQ(std::pair(pair.end.precisePos, pair.length), std::pair(end, length)) << peaks;
    }
}

} // namespace
} // namespace zel::alignment

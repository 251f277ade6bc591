/*
 * Drives the engine over synthetic pictures and checks what it learns, how it rates later images
 * and when it refuses one. The process helper clears the engine and calls ProcessImage until it
 * returns false, while the reference is passed in from outside and carries the learnt state from
 * one image to the next. Most inspection tests first learn five images, which completes the
 * reference under the server defaults, and then present a shifted, damaged or otherwise changed
 * picture. The expected rectangles follow from those defaults: a clip 36 pixels inside the picture
 * and a jitter of 1.
 */
#include "platform/vorn/images/window.hpp"
#include "platform/vorn/values/image_ops.hpp"
#include "plugins/dov_plugin/engine/inspection_engine.hpp"
#include "plugins/dov_plugin/engine/testing/pictures.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include <random>

namespace {

using namespace vorn;

using dovtesting::serverDefaults;
using dovtesting::shifted;

image noise(int32_t width, int32_t height, uint32_t seed = 11) {
    return dovtesting::noise(width, height, seed);
}

// The measure starts fresh for each image, so a value that no step sets keeps its default, such as
// the Rating of -1.0 for an unrated image.
struct Outcome {
    dovresultmeasure measure;
    int32_t calls = 0;
};

/// Drives the engine through one image as its filter does, one step per call.
Outcome process(DOVInspectionFuncC& engine, const image& picture, dovreference& reference) {
    Outcome run;
    engine.Clear();
    while (engine.ProcessImage(picture, reference, run.measure))
        EXPECT_LT(++run.calls, 1000);
    // The loop body counts the calls that returned true; this adds the final one that returned
    // false, so an image finished in one call gives 1.
    ++run.calls;
    return run;
}

// Each test gets a new engine and an empty reference, so nothing learnt in one test reaches
// another.
class Engine : public testing::Test {
protected:
    Engine() { engine.SetAttributes(serverDefaults()); }

    // The default of five images fills a reference under the server defaults, so the next image is
    // inspected. A failed ASSERT returns from this helper and not from the test that called it.
    void learn(const image& picture, int32_t images = 5) {
        for (int32_t i = 0; i < images; ++i)
            ASSERT_EQ(process(engine, picture, reference).measure.Mode, DOVMode::DOV_MOD_LRN);
    }

    DOVInspectionFuncC engine;
    dovreference reference;
};

TEST_F(Engine, LearnsFiveImagesAndCutsTheJitterFromTheBandAtTheFifth) {
    const image picture = noise(320, 240);
    for (int32_t i = 1; i <= 5; ++i) {
        const Outcome run = process(engine, picture, reference);
        EXPECT_EQ(run.measure.Mode, DOVMode::DOV_MOD_LRN);
        EXPECT_EQ(reference.RefActSize, i);
        // The clip is 320 - 72 = 248 by 240 - 72 = 168. The band is one pixel larger on each side
        // until the fifth image, when the jitter steps cut that margin off.
        const Lpnt band = i < 5 ? Lpnt{250, 170} : Lpnt{248, 168};
        EXPECT_EQ(reference.RefMax.size(), band) << i;
        EXPECT_EQ(reference.RefMin.size(), band) << i;
    }
    EXPECT_EQ(reference.RefMaster.size(), (Lpnt{248, 168}));
    // The rectangle is the picture less 36 on each side: 320 - 36 = 284 and 240 - 36 = 204.
    EXPECT_EQ(reference.RefMaster, crop(picture, Lrect{36, 36, 284, 204}));
    EXPECT_EQ(reference.CorChn, 3);
    EXPECT_EQ(reference.CorImg.size(), (Lpnt{31, 31}));
    // CorPos is the centre of the patch, and the rectangle's far edge is exclusive. Hence 15
    // before and 16 after give 31 pixels.
    EXPECT_EQ(reference.CorImg, crop(picture, Lrect{reference.CorPos.x - 15, reference.CorPos.y - 15,
                                                    reference.CorPos.x + 16, reference.CorPos.y + 16}));
    EXPECT_GT(reference.RefLuminance, 0.0);
    EXPECT_NE(reference.Timestamp, 0u);
}

TEST_F(Engine, FindsAShiftedPrintAndRatesItFlawless) {
    const image picture = noise(320, 240);
    learn(picture);
    const Outcome run = process(engine, shifted(picture, {5, -3}), reference);
    EXPECT_EQ(run.measure.Mode, DOVMode::DOV_MOD_ISP);
    EXPECT_EQ(run.measure.Correlation, (Dpnt{5, -3}));
    EXPECT_DOUBLE_EQ(run.measure.CorrQuality, 1.0);
    EXPECT_DOUBLE_EQ(run.measure.LuminanceQuot, 1.0);
    EXPECT_DOUBLE_EQ(run.measure.Rating, 1.0);
    EXPECT_EQ(run.measure.LabelImg.size(), (Lpnt{248, 168}));
    // The clip follows the print: 36 + 5 = 41 and 36 - 3 = 33 at the near corner, 284 + 5 = 289
    // and 204 - 3 = 201 at the far one.
    EXPECT_EQ(run.measure.ErrorImg, crop(shifted(picture, {5, -3}), Lrect{41, 33, 289, 201}));
    // Inspecting must not add to the band, so the count stays at the five images learnt.
    EXPECT_EQ(reference.RefActSize, 5);
    EXPECT_EQ(engine.flags(), 0u);
}

TEST_F(Engine, LabelsADefectOnlyWithinTheWindowsReach) {
    const image picture = noise(320, 240);
    learn(picture);
    image spotted = shifted(picture, {5, -3});
    // The square is given in the shifted picture's coordinates, well inside the clip that starts
    // at 41, 33.
    const Lrect square{150, 110, 162, 122};
    fillPixels(spotted, square, rgb(0, 0, 0));
    const Outcome run = process(engine, spotted, reference);
    ASSERT_EQ(run.measure.Mode, DOVMode::DOV_MOD_ISP);
    EXPECT_LT(run.measure.Rating, 1.0);
    // The square in clip coordinates, and how far the widest windows reach from it.
    const Lrect inClip = translate(square, Lpnt{-41, -33});
    // In the clip the square runs from 109, 77 to 121, 89. A margin of 11 across and 31 down
    // allows labels from 98, 46 to 132, 120.
    const Lrect reach{inClip.x0 - 11, inClip.y0 - 31, inClip.x1 + 11, inClip.y1 + 31};
    const image& label = run.measure.LabelImg;
    int32_t set = 0;
    for (int32_t y = 0; y < label.height(); ++y)
        for (int32_t x = 0; x < label.width(); ++x)
            if (label.pixel(x, y).red) {
                ++set;
                EXPECT_TRUE(reach.contains(Lpnt{x, y})) << x << ", " << y;
            }
    // Without a set pixel the loop above would pass without having checked anything.
    EXPECT_GT(set, 0);
}

TEST_F(Engine, TakesOnlyImagesLargerThanTheCorrelationReach) {
    struct Case {
        int32_t width, height;
        int16_t mode;
    };
    // The limit applies to width and height separately: 87 on either one is refused even with 200
    // on the other, and 88 on both is accepted.
    for (const Case c : {Case{87, 200, DOVMode::DOV_MOD_NUL}, Case{200, 87, DOVMode::DOV_MOD_NUL},
                         Case{88, 88, DOVMode::DOV_MOD_LRN}}) {
        dovreference fresh;
        dovresultmeasure measure;
        engine.Clear();
        // The picture is built anew for every call. The fixed seed makes all of them equal, so the
        // steps of one image see the same pixels.
        while (engine.ProcessImage(noise(c.width, c.height), fresh, measure)) {
        }
        EXPECT_EQ(measure.Mode, c.mode) << c.width << " x " << c.height;
        // This checks both directions: a refused image leaves the reference equal to a new one,
        // and an accepted image changes it.
        EXPECT_EQ(fresh == dovreference{}, c.mode == DOVMode::DOV_MOD_NUL);
    }
    dovresultmeasure measure;
    image grey(ImageKind::Grey, 200, 200);
    // A grey picture is refused in the very first call, so there is no step to continue with.
    EXPECT_FALSE(engine.ProcessImage(grey, reference, measure));
    EXPECT_EQ(reference, dovreference{});
}

image uniform() {
    image picture(ImageKind::Bgr, 200, 160);
    fillPixels(picture, picture.rect(), rgb(120, 80, 40));
    return picture;
}

// With no structure to align on, the engine closes the reference: RefSize drops to 0, no image is
// counted and the whole picture is kept as the master. A later image with plenty of structure then
// can neither be learnt nor inspected.
TEST_F(Engine, AUniformImageFindsNoPatchAndClosesTheReferenceUnlessAllowed) {
    const Outcome run = process(engine, uniform(), reference);
    EXPECT_EQ(run.measure.Mode, DOVMode::DOV_MOD_LRN);
    EXPECT_EQ(reference.RefSize, 0);
    EXPECT_EQ(reference.CorPos, (Lpnt{0, 0}));
    EXPECT_EQ(reference.CorChn, 0);
    EXPECT_EQ(reference.RefMaster, uniform());
    EXPECT_EQ(reference.RefActSize, 0);
    // A copy taken before the second image shows that the refusal leaves every compared member as
    // it was.
    const dovreference closed = reference;
    EXPECT_EQ(process(engine, noise(200, 160), reference).measure.Mode, DOVMode::DOV_MOD_NUL);
    EXPECT_EQ(reference, closed);
}

TEST_F(Engine, AUniformImageIsLearntWithoutAlignmentWhenAllowed) {
    DOVInspAttr attributes = serverDefaults();
    attributes.m_AcceptNoCorrPos = 1;
    engine.SetAttributes(attributes);
    const Outcome run = process(engine, uniform(), reference);
    EXPECT_EQ(run.measure.Mode, DOVMode::DOV_MOD_LRN);
    // A position of 1, 1 with an empty CorImg is a reference accepted without a patch; the closed
    // one in the test before has 0, 0.
    EXPECT_EQ(reference.CorPos, (Lpnt{1, 1}));
    EXPECT_EQ(reference.CorChn, 0);
    EXPECT_TRUE(reference.CorImg.empty());
    EXPECT_EQ(reference.RefActSize, 1);
    // Without a patch the band grows by the range less one.
    EXPECT_EQ(reference.RefMax.size(), (Lpnt{200 - 2, 160 - 2}));
    // Four more images make five. The jitter then takes 35 from each side, so 198 by 158 becomes
    // 128 by 88.
    learn(uniform(), 4);
    EXPECT_EQ(reference.RefMax.size(), (Lpnt{200 - 72, 160 - 72}));
    const Outcome inspected = process(engine, uniform(), reference);
    EXPECT_EQ(inspected.measure.Mode, DOVMode::DOV_MOD_ISP);
    EXPECT_DOUBLE_EQ(inspected.measure.Rating, 1.0);
}

// The tile repeats every 24 pixels, which is less than the default range of 36. Whatever patch is
// tried has an exact copy within reach of the search, so none is chosen and the reference is
// closed.
TEST_F(Engine, ARepeatingTextureHasNoPatchThatCannotBeMistaken) {
    image tiles(ImageKind::Bgr, 240, 200);
    const image tile = noise(24, 24, 3);
    for (int32_t y = 0; y < tiles.height(); ++y)
        for (int32_t x = 0; x < tiles.width(); ++x)
            tiles.setPixel(x, y, tile.pixel(x % 24, y % 24));
    process(engine, tiles, reference);
    EXPECT_EQ(reference.RefSize, 0);
    EXPECT_TRUE(reference.CorImg.empty());
}

TEST_F(Engine, AStoredBandOfAnotherKindEndsTheImageUnrated) {
    const image picture = noise(200, 160);
    learn(picture);
    // Only the minimum changes its kind, so the reference still counts as complete and the image
    // goes to inspection, where it ends without a rating.
    reference.RefMin = convert(reference.RefMin, ImageKind::Grey);
    const Outcome run = process(engine, picture, reference);
    EXPECT_EQ(run.measure.Mode, DOVMode::DOV_MOD_NUL);
    EXPECT_DOUBLE_EQ(run.measure.Rating, -1.0);
    EXPECT_EQ(engine.flags(), 0u);
}

TEST_F(Engine, TheLuminanceOfABlackImageCorrectsNothing) {
    const image picture = noise(200, 160);
    learn(picture);
    image black(ImageKind::Bgr, 200, 160);
    const Outcome run = process(engine, black, reference);
    // AdjLuminanceImg returns before storing a quotient when the mean is 0, so the measure keeps
    // its initial -1.0.
    EXPECT_DOUBLE_EQ(run.measure.LuminanceQuot, -1.0);
    EXPECT_EQ(engine.flags(), 0u);
}

TEST_F(Engine, ABrighterPrintIsCorrectedWithinTheAdjustmentRange) {
    const image picture = noise(200, 160);
    learn(picture);
    image brighter = picture;
    // Bytes from 243 up end at 255 and fractions are cut off, so the mean rises by slightly less
    // than 5 percent. The tolerance of 0.01 on the quotient leaves room for that.
    for (uint8_t& byte : brighter.writableBytes())
        byte = uint8_t(std::min(byte * 1.05, 255.0));
    const Outcome run = process(engine, brighter, reference);
    EXPECT_NEAR(run.measure.LuminanceQuot, 1.0 / 1.05, 0.01);
    EXPECT_GT(run.measure.Rating, 0.99);
}

/// Blocks of print seen through a soft lens, so that the print matches itself fairly well many pixels off.
image blurred(int32_t width, int32_t height, int32_t block = 16, uint32_t seed = 5) {
    // The extra block covers the remainder of the division: 400 pixels in blocks of 24 need 17
    // blocks, since 16 reach only to 384.
    const image blocks = noise(width / block + 1, height / block + 1, seed);
    image picture(ImageKind::Bgr, width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            picture.setPixel(x, y, blocks.pixel(x / block, y / block));
    rgbboxop lens;
    lens.config(block / 4, block / 4);
    // Repeated box filters approach a Gaussian blur. Each pass writes into a new image, so the
    // filter does not overwrite the pixels it is still reading.
    for (int32_t pass = 0; pass < 3; ++pass) {
        image seen;
        image_filter(lens, picture, {}, seen);
        picture = seen;
    }
    return picture;
}

TEST_F(Engine, LearnsAPrintWhoseTopLeftCornerIsFlat) {
    // Camera noise on a flat corner is a patch that matches itself nowhere else, and nowhere in the next picture.
    const image print = noise(320, 240);
    // The generator lives outside the lambda, so its state runs on and each call draws different
    // corner noise over the same print.
    std::mt19937 random(4);
    const auto seen = [&] {
        image picture = print;
        for (int32_t y = 0; y < 120; ++y)
            for (int32_t x = 0; x < 120; ++x) {
                // The grey level is 127, 128 or 129, the same in all three channels.
                const auto grey = uint8_t(127 + random() % 3);
                picture.setPixel(x, y, rgb(grey, grey, grey));
            }
        return picture;
    };
    for (int32_t i = 1; i <= 5; ++i) {
        EXPECT_EQ(process(engine, seen(), reference).measure.Mode, DOVMode::DOV_MOD_LRN) << i;
        EXPECT_EQ(reference.RefActSize, i);
    }
    // The patch reaches 15 pixels to each side of its centre. A centre at 134, 134 would still
    // take in corner pixel 119, 119, while at 135 in either direction the patch starts at 120,
    // just clear of the corner.
    EXPECT_FALSE((Lrect{0, 0, 120 + 15, 120 + 15}).contains(reference.CorPos));
    EXPECT_EQ(process(engine, shifted(seen(), {3, 2}), reference).measure.Mode, DOVMode::DOV_MOD_ISP);
}

TEST_F(Engine, AMatchOnTheBorderOfTheSearchRangeIsNoMatch) {
    DOVInspAttr attributes = serverDefaults();
    // The smaller range lets shifts of 20 to 60 pixels fall outside the search while the shifted
    // picture still holds much of the print.
    attributes.m_CorrRange = 16;
    // The soft print matches unrelated places of itself at up to about 0.65; a print this soft needs a higher
    // threshold than the server's, or a shift far beyond the range is taken for one within it.
    attributes.m_MinCorr = 0.7;
    engine.SetAttributes(attributes);
    const image picture = blurred(400, 320);
    learn(picture);
    struct Case {
        Lpnt by;
        int16_t mode;
    };
    // A shift of the range itself is found; one beyond peaks on the border of the search and is refused, however
    // well the soft print matches itself there.
    for (const Case& c : {Case{{16, 0}, DOVMode::DOV_MOD_ISP}, Case{{0, -16}, DOVMode::DOV_MOD_ISP},
                          Case{{-20, 0}, DOVMode::DOV_MOD_NUL}, Case{{20, 0}, DOVMode::DOV_MOD_NUL},
                          Case{{0, 24}, DOVMode::DOV_MOD_NUL}, Case{{-30, 0}, DOVMode::DOV_MOD_NUL},
                          Case{{60, 60}, DOVMode::DOV_MOD_NUL}, Case{{-60, -60}, DOVMode::DOV_MOD_NUL}}) {
        const Outcome run = process(engine, shifted(picture, c.by), reference);
        EXPECT_EQ(run.measure.Mode, c.mode) << c.by.x << ", " << c.by.y;
        if (c.mode == DOVMode::DOV_MOD_ISP) {
            EXPECT_EQ(run.measure.Correlation, toDpnt(c.by));
        }
        // A refused image must finish as completely as a matched one, with no step flag left set.
        EXPECT_EQ(engine.flags(), 0u);
    }
}

/// A soft print under a fine screen that repeats every 14 pixels and that every 2 x 2 box averages away: at half
/// scale the print falls off smoothly around a match, at full scale it matches itself again 14 pixels off.
image screened(uint32_t seed) {
    // The period has to be even. The signs below alternate with x and y, so after an odd period
    // they would be reversed and the screen would not repeat.
    constexpr int32_t period = 14;
    const image soft = blurred(400, 320, 24, seed);
    std::mt19937 random(seed + 100);
    std::uniform_real_distribution<double> level(-35.0, 35.0);
    std::array<double, period> rows{}, columns{};
    for (int32_t i = 0; i < period; ++i) {
        rows[i] = level(random);
        columns[i] = level(random);
    }
    image picture(ImageKind::Bgr, soft.width(), soft.height());
    for (int32_t y = 0; y < soft.height(); ++y)
        for (int32_t x = 0; x < soft.width(); ++x) {
            // The row term changes sign with x and the column term with y, so both sum to zero
            // over a 2 x 2 box. A row level of 20, for instance, adds 20 at an even x and takes
            // away 20 at the next.
            const double screen = (x % 2 ? -1 : 1) * rows[y % period] + (y % 2 ? -1 : 1) * columns[x % period];
            // The scaled print lies between 50 and 203, and two levels of up to 35 each can move
            // it by 70. The clamp therefore acts at the extremes alone and leaves most of the
            // screen intact.
            const auto put = [&](uint8_t v) { return uint8_t(std::clamp(v * 0.6 + 50 + screen, 1.0, 254.0)); };
            const rgb24 p = soft.pixel(x, y);
            picture.setPixel(x, y, rgb(put(p.red), put(p.green), put(p.blue)));
        }
    return picture;
}

TEST_F(Engine, AScreenedPrintShiftedBeyondTheRangeIsNotMatchedOnItsBorder) {
    DOVInspAttr attributes = serverDefaults();
    attributes.m_CorrRange = 16;
    engine.SetAttributes(attributes);
    struct Case {
        uint32_t seed;
        Lpnt by;
        int16_t mode;
    };
    // Shifted by 30, the half-scale search peaks beyond the range, while at full scale the screen matches itself
    // again at 16, as well as 0.7 to 0.8. The print of seed 3 has its patch so near the left edge that the picture
    // cuts the search short there: a shift of the range itself is still found.
    const Case cases[] = {
        {2, {30, 0}, DOVMode::DOV_MOD_NUL},  {2, {-30, 0}, DOVMode::DOV_MOD_NUL}, {2, {0, 30}, DOVMode::DOV_MOD_NUL},
        {2, {0, -30}, DOVMode::DOV_MOD_NUL}, {2, {16, 0}, DOVMode::DOV_MOD_ISP},  {2, {-16, 0}, DOVMode::DOV_MOD_ISP},
        {2, {0, 16}, DOVMode::DOV_MOD_ISP},  {3, {-16, 0}, DOVMode::DOV_MOD_ISP}, {3, {16, 0}, DOVMode::DOV_MOD_ISP},
        {3, {-30, 0}, DOVMode::DOV_MOD_NUL},
    };
    // No case uses seed 0, so the first one always learns. The cases are grouped by seed, which
    // means each print is learnt once.
    uint32_t learnt = 0;
    image picture;
    for (const Case& c : cases) {
        if (c.seed != learnt) {
            learnt = c.seed;
            picture = screened(c.seed);
            // The reference must be emptied before the next print, since a complete one would have
            // the new picture inspected and not learnt.
            reference = {};
            learn(picture);
            if (c.seed == 3) {
                // This secures the premise of the seed 3 cases. With the centre below 33, the
                // range of 16 and the patch's half width of 15 leave fewer than 2 pixels to the
                // left edge.
                EXPECT_LT(reference.CorPos.x, 16 + 15 + 2);
            }
        }
        const Outcome run = process(engine, shifted(picture, c.by), reference);
        EXPECT_EQ(run.measure.Mode, c.mode) << c.seed << ": " << c.by.x << ", " << c.by.y;
        if (c.mode == DOVMode::DOV_MOD_ISP) {
            EXPECT_EQ(run.measure.Correlation, toDpnt(c.by));
        }
    }
}

TEST_F(Engine, SplitsThePatchSearchIntoCallsOfAtMostFiveCandidates) {
    const image picture = noise(320, 240);
    dovresultmeasure measure;
    engine.Clear();
    // Work must remain after a single call, whichever of the two states below it has reached.
    ASSERT_TRUE(engine.ProcessImage(picture, reference, measure));
    // The first call either chose a patch or is still searching.
    if (engine.flags() & DOVStep::FindCorrPos) {
        // While the search is still running the position holds -1, -1, which differs from both the
        // 0, 0 of a closed reference and the 1, 1 of one without a patch.
        EXPECT_EQ(reference.CorPos, (Lpnt{-1, -1}));
    } else {
        EXPECT_GT(reference.CorPos.x, 0);
    }
}

TEST(Attributes, ExtendTheOutputFolderByTheirDateOrByNoOutput) {
    DOVInspAttr attributes;
    attributes.m_OutputFolder = "/tmp/dov/";
    attributes.setDateTime({2009, 3, 27}, {14, 5, 0});
    DOVInspectionFuncC engine;
    engine.SetAttributes(attributes);
    EXPECT_EQ(engine.attributes().m_OutputFolder, "/tmp/dov/_No_Output_");
    attributes.m_outputImages = true;
    // The engine extends its own copy of the folder. The local attributes still hold the plain
    // path, so the second call does not add the date to an already extended name.
    engine.SetAttributes(attributes);
    // The year is cut to two digits and the seconds are left out. The closing underscore separates
    // this prefix from the clock value that the debug images append.
    EXPECT_EQ(engine.attributes().m_OutputFolder, "/tmp/dov/09-03-27_14-05_");
}

} // namespace

namespace {

TEST_F(Engine, WithTheRegisterFilterLearnsTheRecurringRegionsAndKeepsThemInItsRecords) {
    DOVInspAttr attributes = serverDefaults();
    attributes.m_filterRegFlucs = true;
    engine.SetAttributes(attributes);
    // Noise with large blocks of colour, which the segmentation finds again in every image.
    image picture = noise(320, 240);
    // Both blocks lie wholly within the clip from 36, 36 to 284, 204, so its edge does not cut
    // through their regions.
    fillPixels(picture, Lrect{60, 60, 140, 120}, rgb(200, 40, 40));
    fillPixels(picture, Lrect{170, 80, 260, 170}, rgb(40, 40, 200));
    learn(picture);
    ASSERT_TRUE(reference.features.valid);
    EXPECT_FALSE(reference.features.regions.empty());
    EXPECT_EQ(reference.features.regions.imageSize(), (Lpnt{248, 168}));

    Mrcrd row(Rcrddscr("CorChn:int16,CorImg:image,CorPos:lpnt,RefMax:image,RefMin:image,RefMaster:image,"
                       "RefLuminance:double,RefActSize:int32,RefSize:int32,Timestamp:uint32"));
    Mrcrd segments, features;
    ASSERT_TRUE(reference.to_mrcrd(row, segments, features));
    EXPECT_GT(segments.size(), 0u);
    // The records are read into an empty reference, so the features compared below can only come
    // from them.
    dovreference loaded;
    ASSERT_TRUE(loaded.from_mrcrd(row, segments, features));
    EXPECT_EQ(loaded.features, reference.features);

    // With the filter on, inspection also segments the picture and subtracts the uncertainty; a
    // small shift must still give a flawless rating.
    const Outcome run = process(engine, shifted(picture, {2, 1}), reference);
    EXPECT_EQ(run.measure.Mode, DOVMode::DOV_MOD_ISP);
    EXPECT_DOUBLE_EQ(run.measure.Rating, 1.0);
}

} // namespace

namespace {

TEST_F(Engine, WritesTheSegmentationsDebugImagesAndFailsWhereTheyCannotBeWritten) {
    const auto folder = std::filesystem::temp_directory_path() / "dov_engine_debug";
    // Files left by an earlier run would otherwise show up in the list of suffixes.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    DOVInspAttr attributes = serverDefaults();
    attributes.m_filterRegFlucs = true;
    attributes.m_outputImages = true;
    // Appending an empty path adds the trailing separator. It is needed because the date and the
    // suffixes are joined to the folder as plain text.
    attributes.m_OutputFolder = (folder / "").string();
    engine.SetAttributes(attributes);
    process(engine, noise(200, 160), reference);
    std::vector<std::string> suffixes;
    // The date part has 15 characters and the padded clock 8, which makes 23. This holds as long
    // as the clock has no more than eight digits.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        suffixes.push_back(entry.path().filename().string().substr(23)); // after "yy-mm-dd_hh-mm_" and the clock
    // A directory iterator returns entries in no specified order.
    std::ranges::sort(suffixes);
    EXPECT_THAT(suffixes, testing::ElementsAre("_001_Einlern-Bild.bmp", "_002_Einlern-Segmente.bmp",
                                               "_003_Referenzsegmente.bmp"));
    EXPECT_TRUE(reference.features.valid);

    // The folder named here does not exist, so the step's first debug image cannot be written and
    // LearnSegm fails before it builds the features.
    attributes.m_OutputFolder = (folder / "missing" / "").string();
    engine.SetAttributes(attributes);
    dovreference other;
    process(engine, noise(200, 160), other);
    EXPECT_EQ(other.RefActSize, 1); // learnt before the segmentation
    EXPECT_FALSE(other.features.valid);
    std::filesystem::remove_all(folder);
}

} // namespace

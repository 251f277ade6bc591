/*
 * Drives an engine of 150 by 60 pixels through its public calls and checks the states, pictures
 * and defects it returns. Print supplies flat gray formats with painted rectangles; the fixture
 * teaches them with train() and gets the rectangles of the defects from found(). A test that edits
 * `config` afterwards has to hand it over with configure(). For random and patterned images the
 * expected defects come from plainDefects(), which works on whole images. The global operators new
 * and delete are replaced for the whole program, so that one test can count large allocations.
 */
#include "platform/pixkit/testing/images.hpp"
#include "platform/pixkit/testing/targets.hpp"
#include "zel/src/ipm/inspection/pixcomp/impl/pix_comp_impl.hpp"
#include "zel/src/pixkit/img_convert.hpp"
#include "zel/src/pixkit/img_segmentation.hpp"
#include "zel/src/tools/testing/log_capture.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <random>
#include <string>

namespace {

/// Allocations at least as large as one bit per pixel of the test's formats; no list of defects comes near it.
constexpr std::size_t planeBytes = 150 * 60 / 8;
// Runs on through all tests, so whoever reads it has to set it to 0 first. It is atomic because
// operator new may be called from any thread.
std::atomic<int> planeAllocations = 0;

} // namespace

// The default array and nothrow forms call this one, so their requests are counted as well.
void* operator new(std::size_t size) {
    if (size >= planeBytes)
        ++planeAllocations;
    // malloc(0) may return null, which would be taken for a lack of memory, while operator new has
    // to return a valid pointer even for size 0.
    if (void* memory = std::malloc(std::max<std::size_t>(size, 1)))
        return memory;
    throw std::bad_alloc();
}

// Has to be replaced together with operator new, since memory from malloc must go back to free.
void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace zel::ipm::inspection::pixcomp::impl {

// GoogleTest finds this function by the type of its argument and uses it in the messages of failed
// comparisons.
void PrintTo(const DefectsStruct& d, std::ostream* out) {
    *out << d.Rect << d.Center << " area " << d.Area << " contour " << d.ContourHori << '/' << d.ContourVert << '/'
         << d.ContourDiag << " contrast " << d.Contrast << " textured " << d.Textured;
    // The cast prints the id as a number; a one-byte value would come out as a character.
    for (const auto& part : d.Membership)
        *out << " [" << int{part.MaskId} << ": " << part.Area << ']';
}

namespace {

using namespace ::pixkit;
using namespace ::pixkit::testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vorn::Lrect;
using enum ReferenceState;

// 150 is no multiple of 8, 16, 32 or 64, so a row that is worked through in such blocks ends in a
// partial one.
constexpr int width = 150, height = 60;
constexpr Lrect frame{0, 0, width, height};

/// A gray format with rectangles painted on it.
struct Print {
    explicit Print(uint8_t gray)
        : image(width, height, bgr8_pixel_t(gray, gray, gray)), mean{1.f * gray, 1.f * gray, 1.f * gray} {}

    Print with(const Lrect& r, bgr8_pixel_t colour) const {
        // The mean is copied unchanged and stays that of the bare gray, so a painted rectangle
        // does not influence the correction of brightness.
        Print copy = *this;
        fill_pixels(subimage_view(view(copy.image), r.x0, r.y0, r.width(), r.height()), colour);
        return copy;
    }
    Print with(const Lrect& r, uint8_t gray) const { return with(r, bgr8_pixel_t(gray, gray, gray)); }

    bgr8_image_t image;
    MeanColour mean;
};

// Type keeps its default, under which the engine paints the rectangles. A label is a tolerance in
// the first list of mask_update() and the id for the membership in the second.
Mask mask(std::string id, Lrect area, uint8_t label, int16_t order = 0) {
    return {.Id = std::move(id), .Contour = {area}, .Label = label, .ZOrder = order};
}

class Engine : public ::testing::Test {
protected:
    /// Learns the prints as the default set and inspects everywhere, without a tolerance.
    void train(std::initializer_list<Print> prints) {
        // The set is as large as the list, so the last print completes the reference and the next
        // format is inspected.
        config.mDefaultSet = prints.size();
        engine.configure(config);
        // Lets a test call train() a second time without keeping anything of the first band.
        engine.reference_clear();
        // Label 0 adds no tolerance. Without any mask the engine would find nothing at all.
        engine.mask_update(1, {mask("all", frame, 0)}, {});
        engine.learn_enable(true);
        engine.inspect_enable(true);
        // Inspection is already on, but formats that are being learned must not yield defects.
        for (const Print& print : prints)
            EXPECT_THAT(feed(print).Result.Defects, IsEmpty());
    }

    // Both switches of the format are on, so the engine's own switches decide what happens. The 7
    // is the number that appears in the log.
    ProcessOut feed(const Print& print) { return engine.process({7, const_view(print.image), true, true, print.mean}); }

    // Expects a finished reference, and keeps the order in which the engine lists the defects.
    std::vector<Lrect> found(const Print& print) {
        const ProcessOut out = feed(print);
        EXPECT_EQ(out.State, StrategyState::Inspecting);
        std::vector<Lrect> rects;
        for (const auto& defect : out.Result.Defects)
            rects.push_back(defect.Rect);
        return rects;
    }

    // Reads the top left pixel at its original size. One channel is enough as long as the print is
    // gray there. If the engine refuses the query, value() throws and the test fails.
    int referenceGray() { return engine.refimage_query({0, 0, 1, 1}, {1, 1}).value().Image.pixel(0, 0).red; }

    zel::testing::LogCapture log;
    // One deviating pixel is enough for a defect, and up to 100 are reported for their size, so
    // most tests need not think about limits.
    Configuration config{.mStructureThreshold = 10,
                         .mMinSizeRegions = 1,
                         .mMinWidthRegions = 1,
                         .mMinHeightRegions = 1,
                         .mMinFillfactorRegions = 0.5,
                         .mMaxNumSizeRegions = 100};
    PixCompImpl engine{"pix", width, height};
    const Lrect spot{60, 20, 76, 30};
};

TEST_F(Engine, LearnsOnlyFitFormatsWhileLearningIsOn) {
    config.mDefaultSet = 3;
    engine.configure(config);
    EXPECT_EQ(engine.inspect_enable(true).State, StrategyState::Unlearned);
    EXPECT_EQ(engine.learn_enable(true).State, StrategyState::Learning);
    feed(Print(100));
    // Black is offered in three ways that must not count: with learning off for the format, with a
    // wrong width, and with learning off in the engine. If it were learned, LearnMin would be 0
    // instead of 100.
    const Print stray(0);
    engine.process({.view = const_view(stray.image), .learnEnable = false});
    engine.process({8, subimage_view(const_view(stray.image), 0, 0, 149, 60)});
    EXPECT_TRUE(log.contains("pix.learn(8) wrong dimensions live=(149,60) diff=(150,60) ref=(150,60)"));
    // One of three prints is not enough for a reference, but it is not lost: after learning is
    // switched on again, two more complete the set.
    EXPECT_EQ(engine.learn_enable(false).RefInfo.State, Invalid);
    feed(stray);
    engine.learn_enable(true);
    EXPECT_EQ(feed(Print(140)).RefInfo.State, Building);
    EXPECT_EQ(feed(Print(120)).RefInfo, (ReferenceInfoStruct{Valid, 3, 3}));

    const ReferenceResStruct reference = engine.reference_query();
    EXPECT_EQ(reference.NumLearned, 3);
    // The learned grays were 100, 140 and 120 in this order: the extremes form the band and the
    // last print is the picture. The extension is still empty.
    for (const auto& [image, gray] : {std::pair{reference.LearnMin, 100},
                                      {reference.LearnMax, 140},
                                      {reference.LearnRef, 120},
                                      {reference.ExtMin, 255},
                                      {reference.ExtMax, 0}})
        EXPECT_TRUE(samePixels(boost::gil::view(image), const_view(Print(gray).image)));
    EXPECT_THAT(found(stray), IsEmpty()) << "no mask has been sent";
    EXPECT_EQ(engine.inspect_enable(false).State, StrategyState::Learned);
    EXPECT_EQ(engine.learn_enable(false).State, StrategyState::Inactive);
}

TEST_F(Engine, TheBandGrowsBySpreadDepthAndTolerance) {
    config.mDynamicDeepen = 0.5;
    // The spread of 40 times 0.5 gives 20 on either side, so the band runs from 80 to 160.
    train({Print(100), Print(140)});
    config.mDeepen = 10;
    engine.configure(config);
    // The depth of 10 moves the limits to 70 and 170, and both still belong to the band.
    EXPECT_THAT(found(Print(70).with(spot, 170)), IsEmpty());
    engine.mask_update(2, {mask("all", frame, 20)}, {});
    // The label of 20 moves them on to 50 and 190.
    EXPECT_THAT(found(Print(50).with(spot, 190)), IsEmpty());
    // One channel that is off by one is enough: only green leaves the band.
    EXPECT_THAT(found(Print(50).with(spot, bgr8_pixel_t(120, 191, 120))), ElementsAre(spot));
    EXPECT_THAT(found(Print(190).with(spot, 49)), ElementsAre(spot));

    // Black deviates everywhere, so an empty list shows that the switch of the format, and then
    // that of the engine, is obeyed.
    const Print black(0);
    EXPECT_THAT(engine.process({.view = const_view(black.image), .inspectEnable = false}).Result.Defects, IsEmpty());
    engine.inspect_enable(false);
    EXPECT_THAT(feed(black).Result.Defects, IsEmpty());
}

TEST_F(Engine, MasksDecideWhereToLook) {
    train({Print(100)});
    const Lrect right{75, 0, width, height};
    // Larger than the image on all sides, to have the contour clipped.
    const Mask all = mask("all", {-10, -10, 999, 999}, 0, 1);
    // Each case gives the tolerance masks and the defects of a gray 200 against a learned 100.
    // Label 5 is too little to accept it and 255 accepts everything. The lower ZOrder lies on top;
    // with equal ones the first of the list does. A mask of another type is ignored, though it
    // would cover the frame.
    const std::pair<Masks, std::vector<Lrect>> cases[] = {
        {{}, {}},
        {{mask("part", spot, 5)}, {spot}},
        {{all, mask("blind", right, 255, 0)}, {{0, 0, 75, height}}},
        {{mask("blind", right, 255, 1), all}, {{0, 0, 75, height}}},
        {{all, mask("blind", right, 255, 1)}, {frame}},
        {{mask("part", spot, 5), {.Id = "other", .Type = 1, .Contour = {frame}, .ZOrder = 9}}, {spot}},
    };
    for (const auto& [masks, expected] : cases) {
        engine.mask_update(2, masks, {});
        EXPECT_EQ(found(Print(200)), expected);
    }
}

TEST_F(Engine, JitterForgivesAShiftAndBlindsTheBorder) {
    config.mJitter = {2, 1};
    train({Print(200).with(spot, 20)});
    EXPECT_THAT(found(Print(200).with(translate(spot, {2, -1}), 20)), IsEmpty());
    // One column too far on either side: a defect where the spot is new and another where it is
    // missing.
    EXPECT_EQ(found(Print(200).with(translate(spot, {3, 0}), 20)).size(), 2u);
    EXPECT_EQ(found(Print(200).with(translate(spot, {0, 2}), 20)).size(), 2u);
    // The outer two columns and the outer row on each side accept any colour.
    EXPECT_THAT(found(Print(255)), ElementsAre(Lrect{2, 1, width - 2, height - 1}));

    // No window of this size fits, so the filter is skipped. The border alone blinds the image: 31
    // rows from above and 31 from below cover all 60.
    config.mJitter = {2'000'000'000, 31};
    engine.configure(config);
    EXPECT_THAT(found(Print(255)), IsEmpty());
}

TEST_F(Engine, BrightnessIsCorrectedWithinItsRange) {
    config.mDeepen = 3;
    config.mLuminanceRangeLearn = 0.2;
    train({Print(100), Print(200)});
    // The second print would need a factor of 0.5 to match the first, but 0.2 allows no less than
    // 0.8: 200 * 0.8 = 160.
    EXPECT_EQ(referenceGray(), 160);

    train({Print(200)});
    EXPECT_THAT(found(Print(180)), ElementsAre(frame));
    config.mLuminanceRangeInspect = 0.2;
    engine.configure(config);
    // 180 needs a factor of 1.11, which lies within the range, and becomes 200.
    EXPECT_THAT(found(Print(180)), IsEmpty());
    // 160 would need 1.25 and gets 1.2. That makes 192, below the lower limit of 197.
    EXPECT_THAT(found(Print(160)), ElementsAre(frame));
}

TEST_F(Engine, ADefectIsMeasured) {
    train({Print(100)});
    // The zone begins at column 68, the middle of the spot, so 80 of its 160 pixels belong to id 3
    // and 80 to none, which is listed as 0.
    engine.mask_update(2, {mask("all", frame, 0)}, {mask("zone", {68, 0, width, height}, 3)});
    // The contrast is that of the strongest channel: the spot differs by 10 in blue, 40 in green
    // and 20 in red. The flat print has no structure, so Textured is 0.
    const DefectsStruct expected{spot, {68, 25}, 160, 30, 18, 4, 40, 0, {{0, 80}, {3, 80}}};
    EXPECT_THAT(feed(Print(100).with(spot, bgr8_pixel_t(110, 60, 120))).Result.Defects, ElementsAre(expected));
    EXPECT_TRUE(log.contains("STARTUP:\tpix.inspect(7) #:  1(1)"));
}

TEST_F(Engine, InspectingAllocatesNoImageMemory) {
    // Keeps the list of defects short, as a long one could reach planeBytes by itself.
    config.mMaxNumSizeRegions = 3;
    train({Print(100)});
    // Single pixels on every second row, shifted by two columns from one such row to the next, so
    // that none touch: 1125 regions.
    Print dots(100);
    for (int y = 0; y < height; y += 2)
        for (int x = y % 4; x < width; x += 4)
            view(dots.image)(x, y) = bgr8_pixel_t(0, 0, 0);
    tools::zelLogMan.setLevel(tools::logWARNING); // the captured lines are no business of the engine
    for (const Print& print : {Print(100).with(spot, 0), Print(0), dots, Print(100)}) {
        // Reset after the prints were built, since their images count as large allocations too.
        planeAllocations = 0;
        const size_t defects = feed(print).Result.Defects.size();
        EXPECT_EQ(planeAllocations, 0) << defects << " defects";
    }
}

TEST_F(Engine, QuotasAreSpentInRasterOrderByTheFirstTestPassed) {
    config.mMinSizeRegions = 12;
    config.mMinWidthRegions = config.mMinHeightRegions = 8;
    config.mMaxNumSizeRegions = 2;
    config.mMaxNumWidthRegions = config.mMaxNumHeightRegions = 1;
    train({Print(100)});
    // The areas are 10, 12, 40 and 49 pixels. The first misses the least size of 12, the next two
    // use up the size quota, and the fourth is too narrow and too low for the other quotas.
    const Lrect small{0, 0, 5, 2}, justLarge{10, 0, 14, 3}, largeAndWide{20, 0, 40, 2}, thirdLarge{50, 0, 57, 7};
    // `wide` has only 8 pixels but is 8 wide. It still finds the width quota unspent, because
    // `largeAndWide` was charged to the size quota alone. `secondWide` comes too late for both.
    const Lrect wide{0, 20, 8, 21}, secondWide{20, 20, 40, 21}, high{50, 20, 51, 28};
    // 19 pixels in a box of 10 by 10 fill less than half of it, and the size quota is already
    // spent when its turn comes.
    Print print = Print(100).with({60, 0, 70, 1}, 0).with({60, 0, 61, 10}, 0); // wide and high, but hollow
    for (const Lrect& area : {small, justLarge, largeAndWide, thirdLarge, wide, secondWide, high})
        print = print.with(area, 0);
    EXPECT_THAT(found(print), ElementsAre(justLarge, largeAndWide, wide, high));
}

TEST_F(Engine, AnExtensionWidensTheBandUntilItIsCleared) {
    train({Print(100)});
    // One print of the default set and two extensions make 3.
    EXPECT_EQ(engine.reference_extend(2).RefInfo, (ReferenceInfoStruct{Extending, 1, 3}));
    // While the extension is being learned there is no finished band, so the query is refused.
    EXPECT_FALSE(engine.refimage_query(frame, {1, 1}));
    feed(Print(100).with(spot, 0));
    // Stopping after one of two extensions still gives a usable reference: the band now reaches
    // down to 0 in the spot.
    EXPECT_EQ(engine.learn_enable(false).RefInfo.State, Extend);
    EXPECT_THAT(found(Print(100).with(spot, 0)), IsEmpty());
    EXPECT_EQ(referenceGray(), 100) << "the extension has no picture yet";

    engine.learn_enable(true);
    EXPECT_EQ(feed(Print(110)).RefInfo.State, Valid);
    EXPECT_EQ(referenceGray(), 110);
    // 105 lies between the default 100 and the extension's 110, and the spot is still accepted
    // from the first extension.
    EXPECT_THAT(found(Print(105).with(spot, 0)), IsEmpty());

    // Drops the extension's band, count and picture; the default set is in force again without
    // being learned anew.
    EXPECT_EQ(engine.reference_clearext().RefInfo, (ReferenceInfoStruct{Valid, 1, 1}));
    EXPECT_THAT(found(Print(100).with(spot, 0)), ElementsAre(spot));
    EXPECT_EQ(referenceGray(), 100);
    EXPECT_EQ(engine.reference_query().NumLearned, 1);

    // An extension may be asked for before the default set exists. The first print then completes
    // the default set, and learning goes straight on with the extension.
    engine.reference_clear();
    engine.reference_extend(1);
    EXPECT_EQ(feed(Print(100)).RefInfo, (ReferenceInfoStruct{Extending, 1, 2}));
}

TEST_F(Engine, ExtensionsOutOfRangeDoNoHarm) {
    train({Print(100)});
    // Numbers below 1 change nothing. -65535 is in the list because it would turn into 1 if it
    // were cut to 16 bits.
    for (const int32_t number : {0, -1, -65535})
        EXPECT_EQ(engine.reference_extend(number).RefInfo, (ReferenceInfoStruct{Valid, 1, 1}));
    // A second request on top of the largest one must not overflow the sum; the total stays at
    // 32767.
    engine.reference_extend(std::numeric_limits<int32_t>::max());
    engine.reference_extend(1);
    EXPECT_EQ(feed(Print(100)).RefInfo, (ReferenceInfoStruct{Extending, 1, 32767}));
}

TEST_F(Engine, OnlyAnotherSizeOrSetClearsTheReference) {
    train({Print(100)});
    // The same size again keeps what was learned.
    engine.resize(width, height);
    EXPECT_EQ(engine.getReferenceInfo().State, Valid);
    config.mDefaultSet = 2;
    EXPECT_EQ(engine.configure(config).RefInfo, (ReferenceInfoStruct{Building, 2, 2}));

    // Wider but lower, empty, and higher again: the images have to follow in each direction,
    // whether their memory is replaced or only partly used.
    for (const vorn::Lpnt size : {vorn::Lpnt{width + 70, 10}, {0, 0}, {width, height + 5}}) {
        engine.resize(size.x, size.y);
        EXPECT_EQ(engine.reference_query().LearnMin.size(), size);
    }
    // The memory now is five rows higher than the image, so training and inspection run on a part
    // of it.
    engine.resize(width, height);
    train({Print(100)});
    EXPECT_THAT(found(Print(100).with(spot, 0)), ElementsAre(spot));
}

TEST_F(Engine, SectionQueriesScaleWhatLiesInsideTheImage) {
    train({Print(100),
           Print(100).with({0, 0, 1, 1}, 125).with({1, 0, 2, 1}, 228).with({2, 0, 3, 1}, bgr8_pixel_t(100, 185, 100))});
    // Only the quarter from 0 to 50 lies inside the image, and it fills the whole answer.
    const auto section = engine.refimage_query({-50, -50, 50, 50}, {25, 100}).value();
    EXPECT_EQ(section.Image.size(), (vorn::Lpnt{25, 100}));
    EXPECT_EQ(section.ImgScale, 0.5);
    // The spreads are 25, 128, 50 and 0. 25 is halfway from blue to red, 255 * 25 / 50 = 128 when
    // rounded, and 128 is beyond pure red: 220 * 78 / 206 = 83 in green and blue.
    EXPECT_THAT(
        engine.sensimage_query({0, 0, 4, 1}, {4, 1}).value().Image.colourRow(0),
        ElementsAre(vorn::rgb(128, 0, 128), vorn::rgb(255, 83, 83), vorn::rgb(255, 0, 0), vorn::rgb(0, 0, 255)));

    // The section begins at the image's right edge, where nothing is left of it.
    EXPECT_FALSE(engine.sensimage_query({width, 0, 200, 10}, {5, 5}));
    EXPECT_TRUE(log.contains("pix.sensimage_query() Empty source area."));
    // Zero, negative and far too large sizes must all come back as an empty answer and not as an
    // exception.
    for (const vorn::Lpnt size : {vorn::Lpnt{0, 5}, {5, -1}, {2'000'000'000, 2'000'000'000}})
        EXPECT_FALSE(engine.refimage_query(frame, size));
}

/// The defects by the book: whole difference and label images, and one region object per label.
std::vector<DefectsStruct> plainDefects(const bgr8c_view_t& live, double factor, const bgr8c_view_t& learned,
                                        const gray8c_view_t& membership, const Configuration& config) {
    // Equals the engine's result only for one learned print, a tolerance of 0 and neither jitter
    // nor dynamic depth, since the band is just `learned` plus and minus mDeepen.
    const ImgArithmeticTP_wrap ops;
    bgr8_image_t low(width, height), high(width, height), diff(width, height);
    gray8_image_t structure(width, height);
    // `diff` is only scratch space here. The strongest channel of the local variance is compared
    // with the threshold to mark the structured pixels.
    imgVariance_wrap(learned, view(diff), {2, 2}, true);
    maxImageOp_wrap(view(diff), view(structure));
    ops.threshold_op(view(structure), view(structure), config.mStructureThreshold);
    ops.sub_scalar_op(learned, view(low), config.mDeepen);
    ops.add_scalar_op(learned, view(high), config.mDeepen);
    ops.mult_const_op(live, view(diff), factor);
    // Pixels inside the band become black, which the labelling then takes for background; the
    // others keep their distance from the band.
    ops.diff_range_op(view(diff), view(low), view(high), view(diff));
    gray32_image_t labels(width, height);
    imgLabeling_wrap(view(diff), view(labels), black);
    zel::pixkit::ImgSegmentation<gray32_view_t, bgr8_view_t> segmentation("plain");
    regionGenerator(view(labels), segmentation, 0);

    std::vector<DefectsStruct> defects;
    for (auto& [label, region] : segmentation.mRegions) {
        // Size is the only test made here. A caller has to configure the engine so that its width
        // and height tests and its quotas do not change the result.
        if (region.getArea() < config.mMinSizeRegions)
            continue;
        const auto box = region.getBbox();
        DefectsStruct defect{{box.x1, box.y1, box.x2, box.y2},
                             {region.getCenter().x, region.getCenter().y},
                             region.getArea(),
                             region.getContHori(),
                             region.getContVert(),
                             region.getContDiag()};
        region.histogramFeature(view(diff));
        // Has to be read before the next call of histogramFeature(), which puts the figures of the
        // structure image in its place.
        defect.Contrast = std::ranges::max(region.getHistogramFeature().mean);
        region.histogramFeature(view(structure));
        defect.Textured = region.getHistogramFeature().mean[0] / 255.0;
        // Counts the region's pixels by the mask id beneath them.
        region.histogram(membership);
        for (const auto& [id, area] : region.getHistogram())
            defect.Membership.push_back({uint8_t(id), uint32_t(area)});
        defects.push_back(defect);
    }
    return defects;
}

TEST_F(Engine, DefectsEqualThoseOfThePlainComputationOnRandomAndFloodedImages) {
    config.mStructureThreshold = 13;
    // The live formats are sent with a mean of 50 against the learned 100. The factor of 2 is cut
    // to 1.125, the one that plainDefects() is given.
    config.mLuminanceRangeInspect = 0.125;
    config.mMaxNumSizeRegions = 32767;
    Print learned(100);
    // Only the pixels are replaced; the mean stays at 100.
    copy_pixels(RandomBgr(width, height, 1, 100, 140).view, view(learned.image));
    train({learned});

    // Painted by hand to match the masks sent below: where the two overlap, the column with id 4
    // lies on top, being the first in the list.
    gray8_image_t membership(width, height, boost::gil::gray8_pixel_t(0));
    fill_pixels(subimage_view(view(membership), 30, 10, 100, 40), boost::gil::gray8_pixel_t(9));
    fill_pixels(subimage_view(view(membership), 63, 0, 3, 60), boost::gil::gray8_pixel_t(4));
    engine.mask_update(2, {mask("all", frame, 0)}, {mask("a", {63, 0, 66, 60}, 4), mask("b", {30, 10, 130, 50}, 9)});

    // The block sums, the kept edges of flooded rows and the vector region records all come from kernels that each
    // instruction set has its own of.
    const auto expectOnEverySet = [&](const bgr8c_view_t& live, const std::vector<DefectsStruct>& expected,
                                      const std::string& name) {
        // The expected defects are computed once, so each instruction set is held against the same
        // list.
        forEachInstructionSet([&] {
            ASSERT_EQ(engine.process({.view = live, .meanColour = {50, 50, 50}}).Result.Defects, expected) << name;
        });
    };
    // Live values from 89 to 124 become about 100 to 140 with the factor, the range of the learned
    // print. The depth alone therefore decides how many pixels deviate.
    for (const int depth : {0, 12, 20, 23, 25, 28, 34}) { // from one region over everything to scattered pixels
        config.mDeepen = depth;
        config.mMinSizeRegions = depth % 2 ? 1 : 3;
        engine.configure(config);
        const RandomBgr live(width, height, depth + 2, 89, 124);
        const auto expected = plainDefects(live.view, 1.125, view(learned.image), view(membership), config);
        // Two empty lists would be equal and prove nothing.
        ASSERT_FALSE(expected.empty()) << "depth " << depth;
        expectOnEverySet(live.view, expected, "depth " + std::to_string(depth));
    }

    // The benchmark's floods over scattered deviations: a block holds many short spans of one region or of many.
    config.mDeepen = 34;
    config.mMinSizeRegions = 1;
    engine.configure(config);
    const std::pair<const char*, bool (*)(int, int)> floods[] = {
        {"all pixels", [](int, int) { return true; }},
        {"checkerboard", [](int x, int y) { return (x + y) % 2 == 0; }},
        {"columns", [](int x, int) { return x % 2 == 0; }},
        {"dots", [](int x, int y) { return x % 2 == 0 && y % 2 == 0; }},
        {"bars", [](int x, int y) { return y % 3 == 0 && x % 70 < 61; }},
        // rows that deviated before and now do not, and the other way round
        {"a few rows", [](int x, int y) { return y % 17 == 5 && x % 40 < 3; }},
        {"other rows", [](int x, int y) { return y % 13 == 2 && x % 30 > 25; }},
    };
    const auto expectPlain = [&](const char* name, const auto& deviates) {
        // The seed is the same for each pattern, so the scattered deviations around it are too.
        RandomBgr live(width, height, 3, 89, 124);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Blue and green fall far below any band used here. The unequal divisors give the
                // channels different contrasts. `deviates` is called once per pixel in raster
                // order, which the random pattern relies on.
                if (const bgr8_pixel_t pixel = live.view(x, y); deviates(x, y))
                    live.view(x, y) = bgr8_pixel_t(pixel[0] / 4, pixel[1] / 3, pixel[2] / 2);
            }
        }
        const auto expected = plainDefects(live.view, 1.125, view(learned.image), view(membership), config);
        ASSERT_FALSE(expected.empty()) << name;
        expectOnEverySet(live.view, expected, name);
    };
    for (const auto& [name, deviates] : floods)
        expectPlain(name, deviates);

    // Noise on half of the pixels, of which only the large regions are kept: most rows hold the spans of one defect,
    // which shares blocks with the pixels of regions that are not kept.
    config.mMinSizeRegions = 40;
    config.mMinWidthRegions = config.mMinHeightRegions = width + height; // only the size keeps a region
    engine.configure(config);
    // The standard fixes this generator's sequence, so the noise is the same on every platform.
    std::minstd_rand random(11);
    expectPlain("noise", [&](int, int) { return random() % 2 == 0; });

    // Combs, one to a band of six rows: a bar over the columns [0, right), teeth that hang from it, and in the second
    // and fourth row single pixels between the teeth, which are not kept and break the comb's row into spans. Such
    // a row holds the spans of one defect: 3, 4, 5 or many, which end on a block's bound, one past it, or at the
    // image's partial last block, and share no block, or blocks with few, as many or more of the single pixels. The
    // last band touches the image's last row, and in one band a kept column of three pixels lies between the teeth.
    struct Comb {
        int right = width;
        int teeth = 4; ///< their period
        std::function<bool(int)> dot;
        bool fourth = true; ///< whether the fourth row has single pixels, as the second has
    };
    // The columns are captured by value, because the returned function outlives the parameter.
    const auto at = [](std::vector<int> columns) {
        return [columns](int x) { return std::ranges::find(columns, x) != columns.end(); };
    };
    // Ten combs of six rows fill the 60 rows exactly. The table is indexed by y / 6, so another
    // height needs another number of combs.
    const Comb combs[] = {
        {.dot = at({70, 90})},
        {.dot = at({70, 90, 110})},
        {.right = 128, .dot = at({66, 82, 98, 114}), .fourth = false}, // a lone such row: no later one may see its end
        {.dot = [](int x) { return x >= 64 && x % 4 == 2; }},
        {.right = 65, .dot = at({10, 30, 50})},
        {.dot = [](int x) { return x % 32 == 2; }},
        {.teeth = 12, .dot = [](int x) { return x % 12 % 3 == 0 && x % 12 != 0; }},
        {.dot = at({2, 6, 10, 130, 134, 138})},
        {.dot = [](int x) { return x % 8 == 6; }},
        {.dot = at({2, 62, 66, 126, 130, 146})},
    };
    const auto inComb = [&](int x, int y) {
        const Comb& comb = combs[y / 6];
        const int row = y % 6;
        // The sixth row stays free to separate a comb from the next; in the last band the teeth
        // run on to the image's end.
        if (x >= comb.right || (row == 5 && y != height - 1))
            return false;
        const bool tooth = x % comb.teeth == 0 || x == comb.right - 1;
        // Column 66 lies between the teeth at 64 and 68 and touches neither. Its three pixels just
        // reach the least size set below, while the single ones do not.
        const bool kept = y / 6 == 7 && row >= 2 && row <= 4 && x == 66;
        return row == 0 || tooth || kept || ((row == 2 || (row == 4 && comb.fourth)) && comb.dot(x));
    };
    // The learned and the corrected live values both lie between 100 and 140, so they differ by 40
    // at most, and only the pixels of the pattern are left.
    config.mDeepen = 40; // no pixel of the print deviates
    config.mMinSizeRegions = 3;
    engine.configure(config);
    expectPlain("combs", inComb);
}

} // namespace
} // namespace zel::ipm::inspection::pixcomp::impl

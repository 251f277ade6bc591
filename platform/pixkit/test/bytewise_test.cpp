/*
 * Runs the byte kernels for saturating sums, thresholds, uncached copies and grey conversion, and
 * compares them with scalar loops written out beside them. Inputs come from fixed seeds or, for
 * grey, from counting through the 24-bit colours. The kernels run inside the callback of
 * forEachInstructionSet, so one body serves each set. In the copy and grey tests, bytes of value 7
 * next to the output show writes outside the count.
 */
#include "platform/pixkit/bytewise.hpp"
#include "platform/pixkit/grey.hpp"
#include "platform/pixkit/testing/targets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

TEST(Bytewise, EqualsPlainLoopsAtEveryLengthOnEveryInstructionSet) {
    std::vector<uint8_t> a(300), b(300);
    std::minstd_rand random(3);
    std::ranges::generate(a, random);
    std::ranges::generate(b, random);
    pixkit::testing::forEachInstructionSet([&] {
        for (size_t count = 0; count < 150; ++count) {
            std::vector<uint8_t> sum(count), difference(count), binary(count);
            std::vector<uint8_t> sumWanted(count), differenceWanted(count), binaryWanted(count);
            for (size_t i = 0; i < count; ++i) {
                // The bytes are promoted to int, so 200 + 100 is 300 before the clamp to 255.
                // Reading `a` from its second byte gives the two sources different alignments.
                sumWanted[i] = uint8_t(std::min(a[i + 1] + b[i], 255));
                differenceWanted[i] = uint8_t(std::max(a[i + 1] - b[i], 0));
                // The limit itself counts as above: 100 gives 255 and 99 gives 0.
                binaryWanted[i] = a[i + 1] >= 100 ? 255 : 0;
            }
            pixkit::add_saturated(&a[1], b.data(), sum.data(), count);
            pixkit::subtract_saturated(&a[1], b.data(), difference.data(), count);
            pixkit::binarize(&a[1], binary.data(), count, 100);
            ASSERT_EQ(sum, sumWanted);
            ASSERT_EQ(difference, differenceWanted);
            ASSERT_EQ(binary, binaryWanted);
        }
    });
}

TEST(Bytewise, CopiesPastTheCachesAtEveryLengthAndAlignmentOnEveryInstructionSet) {
    std::vector<uint8_t> from(1000);
    std::minstd_rand random(5);
    std::ranges::generate(from, random);
    pixkit::testing::forEachInstructionSet([&] {
        for (const size_t count : {0, 1, 63, 64, 65, 200, 997})
            for (size_t offset = 0; offset < 3; ++offset) {
                // The copy starts at index 1 or 2, so the two spare bytes lie on both sides of it
                // or both before it.
                std::vector<uint8_t> to(count + 2, 7);
                pixkit::copy_streaming(from.data() + offset, to.data() + 1 + offset % 2, count);
                pixkit::end_streaming();
                std::vector<uint8_t> wanted(count + 2, 7);
                std::copy_n(from.begin() + offset, count, wanted.begin() + 1 + offset % 2);
                ASSERT_EQ(to, wanted) << count << " bytes from offset " << offset;
            }
    });
}

TEST(Grey, IsTheRoundedDownWeightedSumOfEveryColourOnEveryInstructionSet) {
    constexpr size_t colours = 1 << 24;
    std::vector<uint8_t> bgr(3 * colours), grey(colours + 1);
    for (size_t i = 0; i < colours; ++i) {
        bgr[3 * i] = uint8_t(i);
        bgr[3 * i + 1] = uint8_t(i >> 8);
        bgr[3 * i + 2] = uint8_t(i >> 16);
    }
    pixkit::testing::forEachInstructionSet([&] {
        // One pixel short of the end, so that the rest after the vectors is taken too.
        grey.back() = 7;
        pixkit::bgr_to_grey(bgr.data(), grey.data(), colours - 1);
        EXPECT_EQ(grey.back(), 7);
        // Adding 500 before the division rounds to the nearest: blue 255 alone gives 29570 / 1000
        // = 29.
        for (size_t i = 0; i + 1 < colours; ++i)
            ASSERT_EQ(grey[i], (114 * bgr[3 * i] + 587 * bgr[3 * i + 1] + 299 * bgr[3 * i + 2] + 500) / 1000) << i;
    });
}

} // namespace

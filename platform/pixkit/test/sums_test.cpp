/*
 * Compares the sums over columns, channels and products with plain loops over pseudo-random bytes,
 * and with closed formulas over long runs of 255. The loops run under each instruction set in turn
 * through forEachInstructionSet. The bytes come from fixed seeds, so a failure repeats.
 */
#include "platform/pixkit/sums.hpp"
#include "platform/pixkit/testing/targets.hpp"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(Sums, EqualPlainLoopsAtEveryLengthOnEveryInstructionSet) {
    // Large enough for the longest case: at count 199 the columns read up to index 799 and the
    // channels up to 597.
    std::vector<uint8_t> data(1000);
    std::ranges::generate(data, std::minstd_rand());
    pixkit::testing::forEachInstructionSet([&] {
        for (size_t count = 0; count < 200; ++count) {
            std::array<uint32_t, 3> channels{};
            std::vector<uint32_t> columns(count);
            uint64_t products = 0;
            for (size_t i = 0; i < count; ++i) {
                for (size_t c = 0; c < 3; ++c)
                    channels[c] += data[1 + 3 * i + c];
                columns[i] = data[601 + i] + data[301 + i] + data[1 + i];
                products += data[1 + i] * data[502 + i];
            }
            std::vector<uint32_t> sums(count);
            // The negative step takes the rows from 601 down to 301 and 1, the same three that the
            // loop above adds.
            pixkit::sum_columns(&data[601], -300, 3, sums);
            EXPECT_EQ(sums, columns);
            EXPECT_EQ(pixkit::sum_channels(&data[1], count), channels);
            EXPECT_EQ(pixkit::sum_products(&data[1], &data[502], count), products);
        }
    });
}

// Rows are added a few at once, and in chunks that the 16-bit partial sums can hold: any count of rows, with steps
// either way, gives what a loop over the bytes gives.
TEST(Sums, ColumnsOfAnyNumberOfRowsEqualAPlainLoopOnEveryInstructionSet) {
    // Wider than the 5 bytes of offset plus 197 columns, so each row's bytes stay within its own
    // step.
    constexpr std::ptrdiff_t step = 211;
    constexpr size_t mostRows = 520, count = 197;
    std::vector<uint8_t> data(step * mostRows);
    std::ranges::generate(data, std::minstd_rand(7));
    pixkit::testing::forEachInstructionSet([&] {
        // A 16-bit sum holds at most 257 rows of 255, which make 65535; the counts lie on both
        // sides of that limit.
        for (const size_t rows : {1, 3, 4, 5, 7, 8, 9, 256, 257, 258, 520})
            for (const bool upwards : {false, true}) {
                // Going upwards starts at the last row, so that the negative step ends at the
                // first.
                const uint8_t* first = upwards ? &data[(rows - 1) * step + 5] : &data[5];
                const std::ptrdiff_t by = upwards ? -step : step;
                // Both start at 1 rather than 0, which shows that sum_columns adds to what the
                // sums hold instead of overwriting it.
                std::vector<uint32_t> expected(count, 1), sums(count, 1);
                for (size_t y = 0; y < rows; ++y)
                    for (size_t i = 0; i < count; ++i)
                        expected[i] += first[std::ptrdiff_t(y) * by + std::ptrdiff_t(i)];
                pixkit::sum_columns(first, by, rows, sums);
                ASSERT_EQ(sums, expected) << rows << (upwards ? " rows upwards" : " rows");
            }
    });
}

TEST(Sums, DoNotWrapOverLongWhiteRuns) {
    // Read as 3000 rows of 100 columns, as 100,000 pixels of three channels, and as one run of
    // 300,000 bytes.
    const std::vector<uint8_t> white(300'000, 255);
    std::vector<uint32_t> sums(100);
    pixkit::sum_columns(white.data(), 100, 3000, sums);
    EXPECT_EQ(sums, std::vector<uint32_t>(100, 255 * 3000));
    EXPECT_EQ(pixkit::sum_channels(white.data(), 100'000)[2], 25'500'000u);
    // About 19.5 billion, more than 32 bits hold; the ull suffix makes the expected product 64
    // bits wide from its first factor on.
    EXPECT_EQ(pixkit::sum_products(white.data(), white.data(), white.size()), 300'000ull * 255 * 255);
}

} // namespace

#include "platform/pixkit/sums.hpp"
#include "platform/pixkit/testing/targets.hpp"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(Sums, EqualPlainLoopsAtEveryLengthOnEveryInstructionSet) {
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
            pixkit::sum_columns(&data[601], -300, 3, sums);
            EXPECT_EQ(sums, columns);
            EXPECT_EQ(pixkit::sum_channels(&data[1], count), channels);
            EXPECT_EQ(pixkit::sum_products(&data[1], &data[502], count), products);
        }
    });
}

TEST(Sums, DoNotWrapOverLongWhiteRuns) {
    const std::vector<uint8_t> white(300'000, 255);
    std::vector<uint32_t> sums(100);
    pixkit::sum_columns(white.data(), 100, 3000, sums);
    EXPECT_EQ(sums, std::vector<uint32_t>(100, 255 * 3000));
    EXPECT_EQ(pixkit::sum_channels(white.data(), 100'000)[2], 25'500'000u);
    EXPECT_EQ(pixkit::sum_products(white.data(), white.data(), white.size()), 300'000ull * 255 * 255);
}

} // namespace

#include "platform/pixkit/bytewise.hpp"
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
                sumWanted[i] = uint8_t(std::min(a[i + 1] + b[i], 255));
                differenceWanted[i] = uint8_t(std::max(a[i + 1] - b[i], 0));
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

} // namespace

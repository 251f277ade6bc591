#include "platform/pixkit/edges.hpp"
#include "platform/pixkit/testing/targets.hpp"

#include <gtest/gtest.h>

#include <random>

namespace pixkit {
namespace {

/// Each column whose pixel differs from the one on its left, one pixel at a time.
std::vector<int> plainEdges(const std::vector<BitImage::Word>& row) {
    std::vector<int> edges;
    bool before = false;
    for (int x = 0; x <= int(row.size()) * BitImage::wordBits; ++x) {
        const bool pixel = x < int(row.size()) * BitImage::wordBits && (row[x / 64] >> x % 64 & 1);
        if (pixel != before)
            edges.push_back(x);
        before = pixel;
    }
    return edges;
}

// Sparse rows take the scalar steps and dense ones the vectors, a word of each kind beside the other.
TEST(Edges, EqualAPlainScanAtEveryDensityOnEveryInstructionSet) {
    constexpr int untouched = -7;
    std::minstd_rand random(41);
    testing::forEachInstructionSet([&] {
        for (const int words : {1, 2, 3, 7, 64, 65, 130}) {
            for (const int percent : {0, 2, 10, 30, 50, 70, 90, 98, 100}) {
                SCOPED_TRACE(::testing::Message() << words << " words, " << percent << " %");
                std::vector<BitImage::Word> row(words);
                for (int x = 0; x < words * BitImage::wordBits; ++x) {
                    // every third word as dense as it can be, so that the two ways meet
                    const bool dense = x / BitImage::wordBits % 3 == 2 && percent == 50;
                    // and at 10 %, three words in four clear, as beside small defects
                    const bool clear = x / BitImage::wordBits % 4 != 1 && percent == 10;
                    if (dense ? x % 2 == 0 : !clear && int(random() % 100) < percent)
                        row[x / 64] |= BitImage::Word{1} << x % 64;
                }
                const std::vector<int> expected = plainEdges(row);
                std::vector<int> edges(expected.size() + edgeSlack + 1, untouched);
                int* const end = writeEdges(row.data(), words, edges.data());
                ASSERT_EQ(end - edges.data(), std::ptrdiff_t(expected.size()));
                EXPECT_EQ(std::vector<int>(edges.begin(), edges.begin() + (end - edges.data())), expected);
                EXPECT_EQ(edges.back(), untouched) << "beyond the slack";
            }
        }
    });
}

} // namespace
} // namespace pixkit

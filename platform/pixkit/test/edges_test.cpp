// Checked also on the newer AVX-512 machines, which the labelling's counts use (edges.cpp).
#define HWY_WANT_AVX3_DL
#include "platform/pixkit/edges.hpp"
#include "platform/pixkit/testing/targets.hpp"

#include <gtest/gtest.h>

#include <bit>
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

// The runs of a row at every density, against three other rows whose bits are counted one by one; runs enough for the
// vectors and a rest for the scalar steps.
TEST(Edges, CountsTheBitsBeforeEachRunAsAPlainCountOnEveryInstructionSet) {
    std::minstd_rand random(43);
    const auto randomRow = [&](int words, int percent) {
        std::vector<BitImage::Word> row(words);
        for (int x = 0; x < words * BitImage::wordBits; ++x) {
            if (int(random() % 100) < percent)
                row[x / 64] |= BitImage::Word{1} << x % 64;
        }
        return row;
    };
    const auto counted = [](const std::vector<BitImage::Word>& bits) {
        std::vector<CountedWord> words;
        std::uint64_t before = 0;
        for (const BitImage::Word word : bits) {
            words.push_back({word, before});
            before += std::popcount(word);
        }
        words.push_back({0, before}); // past the last word
        return words;
    };
    const auto plainCount = [](const std::vector<BitImage::Word>& bits, int x) {
        std::uint32_t count = 0;
        for (int column = 0; column < x; ++column)
            count += bits[column / 64] >> column % 64 & 1;
        return count;
    };
    testing::forEachInstructionSet([&] {
        for (const int words : {1, 2, 3, 64, 65}) {
            for (const int percent : {2, 30, 50, 90, 100}) {
                SCOPED_TRACE(::testing::Message() << words << " words, " << percent << " %");
                const auto runs = randomRow(words, percent), a = randomRow(words, 50), b = randomRow(words, 50),
                           c = randomRow(words, percent);
                std::vector<int> edges(words * BitImage::wordBits + 1 + edgeSlack);
                const int count = int(writeEdges(runs.data(), words, edges.data()) - edges.data()) / 2;
                const auto startWords = counted(a), endWords0 = counted(b), endWords1 = counted(c);
                std::vector<std::array<CountedWord, 2>> startRow, endRow;
                for (int i = 0; i <= words; ++i) {
                    startRow.push_back({startWords[i], {~BitImage::Word{0}, 1000}}); // the second is not read
                    endRow.push_back({endWords0[i], endWords1[i]});
                }
                std::vector<std::uint32_t> start(count), end0(count), end1(count);
                countBefore(edges.data(), count, startRow.data(), endRow.data(), start.data(), end0.data(),
                            end1.data());
                for (int run = 0; run < count; ++run) {
                    const int left = edges[2 * run], right = edges[2 * run + 1];
                    ASSERT_EQ(start[run], plainCount(a, left)) << "run " << run;
                    ASSERT_EQ(end0[run], plainCount(b, right)) << "run " << run;
                    ASSERT_EQ(end1[run], plainCount(c, right)) << "run " << run;
                }
            }
        }
    });
}

// Rows at every density and one whose gaps fall on the words' ends, over rows above and below that join them or do
// not; enough words for the vectors, whose gaps the word before begins, and a rest for the scalar steps.
TEST(Edges, CloseTheGapsThatTheLabellingJoinsAsAPlainScanOnEveryInstructionSet) {
    constexpr BitImage::Word untouched = 0x5a5a5a5a5a5a5a5a;
    std::minstd_rand random(47);
    testing::forEachInstructionSet([&] {
        for (const int width : {1, 64, 130, 511, 512, 600, 1088, 8320}) {
            for (const int percent : {30, 60, 80, 95, -1}) {
                SCOPED_TRACE(::testing::Message() << "width " << width << ", " << percent << " %");
                BitImage rows;
                rows.resize(width, 3);
                for (int y = 0; y < 3; ++y) {
                    for (int x = 0; x < width; ++x) {
                        // -1: gaps of one and two pixels at each word's end, under pixels that join them
                        const int inWord = x % BitImage::wordBits;
                        const bool gap = y == 1 && (inWord == 63 || (inWord == 0 && x / 64 % 2 == 1) || inWord == 31);
                        if (percent < 0 ? !gap : int(random() % 100) < (y == 1 ? percent : 70))
                            rows.set(x, y);
                    }
                }
                const auto at = [&](int x, int y) { return x >= 0 && x < width && rows.test(x, y); };
                const int words = rows.wordsPerRow();
                std::vector<BitImage::Word> closed(words + BitImage::readSlack, untouched);
                closeGaps(rows.row(0), rows.row(1), rows.row(2), closed.data(), words);
                for (int x = 0; x < words * BitImage::wordBits; ++x) {
                    const auto joins = [&](int column) { return at(column, 0) || at(column, 2); };
                    const auto pairJoins = [&](int column) {
                        return (at(column, 0) && at(column + 1, 0)) || (at(column, 2) && at(column + 1, 2));
                    };
                    const auto wideGap = [&](int column) { // of the columns column and column + 1
                        return at(column - 1, 1) && !at(column, 1) && !at(column + 1, 1) && at(column + 2, 1) &&
                               pairJoins(column);
                    };
                    const bool expected =
                        at(x, 1) || (at(x - 1, 1) && at(x + 1, 1) && joins(x)) || wideGap(x) || wideGap(x - 1);
                    ASSERT_EQ(bool(closed[x / 64] >> x % 64 & 1), expected) << "column " << x;
                }
                for (int i = words; i < int(closed.size()); ++i)
                    EXPECT_EQ(closed[i], untouched) << "beyond the row";
            }
        }
    });
}

} // namespace
} // namespace pixkit

#include "platform/pixkit/sums.hpp"
#include "zel/src/ipm/alignment/match/column_blocks.hpp"

#include <gtest/gtest.h>

#include <random>

namespace zel::alignment {
namespace {

constexpr int width = 40, firstColumn = 3, columns = 30;
constexpr Line block = ColumnBlocks::blockLines;

class ColumnBlocksTest : public ::testing::Test {
protected:
    ColumnBlocksTest() {
        std::minstd_rand random;
        for (auto& pixel : boost::gil::view(image))
            pixel = {uint8_t(random()), uint8_t(random()), uint8_t(random())};
        blocks.configure(firstColumn, columns, 4 * block);
    }

    pixkit::bgr8c_view_t lines(Line first, Line end) const {
        return pixkit::part_of(boost::gil::const_view(image), 0, int(first), width, int(end - first));
    }

    std::vector<uint32_t> direct(Line first, Line end) const {
        std::vector<uint32_t> sums(3 * columns);
        if (end > first)
            pixkit::sum_columns(pixkit::row_data(lines(first, end), 0) + 3 * firstColumn,
                                pixkit::row_step(boost::gil::const_view(image)), size_t(end - first), sums);
        return sums;
    }

    std::vector<uint32_t> kept(Line first, Line end) const {
        std::vector<uint32_t> sums(3 * columns);
        blocks.sumColumns(first, lines(first, end), sums);
        return sums;
    }

    pixkit::bgr8_image_t image{width, int(8 * block)};
    ColumnBlocks blocks;
};

TEST_F(ColumnBlocksTest, EqualTheDirectSumsOverAnyRangeOfFramesWithAGap) {
    // Frames that do not end at blocks, and a gap that loses the block in which it lies and all before.
    const std::vector<std::pair<Line, Line>> frames{{0, 100},    {100, 300},   {300, 700},  {700, 701},
                                                    {701, 1100}, {1200, 1500}, {1500, 2000}};
    for (const auto& [first, end] : frames)
        blocks.add(first, lines(first, end));
    for (const auto& [first, end] : std::vector<std::pair<Line, Line>>{
             {0, 2000}, {0, 0}, {0, 1}, {256, 512}, {255, 513}, {1300, 1800}, {1536, 1792}, {1537, 2000}, {100, 1400}})
        EXPECT_EQ(kept(first, end), direct(first, end)) << first << " to " << end;
}

TEST_F(ColumnBlocksTest, TakeWholeBlocksFromWhatWasAddedAndReadOnlyTheRest) {
    blocks.add(0, lines(0, 4 * block));
    const std::vector<uint32_t> before = kept(10, 3 * block + 10);
    ASSERT_EQ(before, direct(10, 3 * block + 10));
    // A pixel changed in a held block is not seen, one in the lines before the first whole block is.
    const auto blueAt = [&](Line line) -> uint8_t& {
        return pixkit::row_data(boost::gil::view(image), line)[3 * firstColumn];
    };
    blueAt(block + 5) = uint8_t(blueAt(block + 5) + 1);
    EXPECT_EQ(kept(10, 3 * block + 10), before);
    const uint8_t old = blueAt(20);
    blueAt(20) = uint8_t(old ^ 1);
    EXPECT_EQ(kept(10, 3 * block + 10)[0], before[0] - old + uint8_t(old ^ 1));
}

// As the format match's workers sum a frame: each takes bands of rows into sums of its own, gathered afterwards.
TEST_F(ColumnBlocksTest, SummedByBandsOfRowsKeepTheLatestBlocksOfAFrameLongerThanTheRing) {
    const auto addByBands = [&](Line first, Line end) {
        const auto view = lines(first, end);
        const ColumnBlocks::Plan plan = blocks.prepare(first, view);
        std::vector<ColumnBlocks::Partial> partials(3);
        for (ColumnBlocks::Partial& partial : partials)
            blocks.blank(plan, partial);
        for (Line top = 0, worker = 0; top < end - first; top += 100, worker = (worker + 1) % 3)
            blocks.sum(plan, view, top, std::min(top + 100, end - first), partials[worker]);
        for (const ColumnBlocks::Partial& partial : partials)
            blocks.gather(plan, partial);
        blocks.finish(plan);
    };
    addByBands(0, 10);
    addByBands(10, 8 * block); // six blocks fit the ring: the first two are pushed out by the later ones
    for (const auto& [first, end] : std::vector<std::pair<Line, Line>>{{0, 8 * block}, {block + 3, 5 * block}})
        EXPECT_EQ(kept(first, end), direct(first, end)) << first << " to " << end;

    const std::vector<uint32_t> before = kept(0, 8 * block);
    const auto blueAt = [&](Line line) -> uint8_t& {
        return pixkit::row_data(boost::gil::view(image), line)[3 * firstColumn];
    };
    blueAt(8 * block - 1) ^= 1; // in a held block, so not seen
    EXPECT_EQ(kept(0, 8 * block), before);
    blueAt(8 * block - 1) ^= 1;
    blueAt(block + 7) ^= 1; // in one pushed out, so read again
    EXPECT_EQ(kept(0, 8 * block), direct(0, 8 * block));
    EXPECT_NE(kept(0, 8 * block), before);
}

TEST_F(ColumnBlocksTest, ForgetAllWhenTheLinesGoBackOrTheSettingsChange) {
    const auto changeLine = [&](Line line) { ++pixkit::row_data(boost::gil::view(image), line)[3 * firstColumn]; };
    blocks.add(0, lines(0, 2 * block));
    changeLine(5);
    blocks.add(0, lines(0, 2 * block)); // counted from 0 again, with other pixels
    EXPECT_EQ(kept(0, 2 * block), direct(0, 2 * block));

    blocks.configure(firstColumn, columns, 4 * block);
    changeLine(6);
    EXPECT_NE(kept(0, 2 * block), direct(0, 2 * block)) << "the same settings keep the blocks";
    blocks.configure(firstColumn, columns, 8 * block);
    EXPECT_EQ(kept(0, 2 * block), direct(0, 2 * block));
}

} // namespace
} // namespace zel::alignment

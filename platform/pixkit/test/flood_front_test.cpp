#include "platform/pixkit/flood_front.hpp"
#include "platform/pixkit/testing/targets.hpp"

#include <gtest/gtest.h>

#include <random>

namespace pixkit {
namespace {

using Pixels = std::vector<bool>;

Pixels pixelsOf(const BitImage::Word* words, int width) {
    Pixels pixels(width);
    for (int x = 0; x < width; ++x)
        pixels[x] = words[x / BitImage::wordBits] >> x % BitImage::wordBits & 1;
    return pixels;
}

/// The runs of `row` of which some pixel has one of `from` above, beside or below it, pixel by pixel.
Pixels touching(const Pixels& from, const Pixels& row) {
    const int width = int(row.size());
    Pixels reached(width);
    for (int left = 0; left < width;) {
        if (!row[left]) {
            ++left;
            continue;
        }
        int right = left;
        bool touches = false;
        for (; right < width && row[right]; ++right)
            touches =
                touches || from[right] || (right > 0 && from[right - 1]) || (right + 1 < width && from[right + 1]);
        for (int x = left; x < right; ++x)
            reached[x] = touches;
        left = right;
    }
    return reached;
}

// Rows of short runs, as noise gives, and of long ones that cross words, whole words and the 64 words that the carries
// between words are taken for at once, with a front that reaches them at one end only as often as at many points.
TEST(FloodFront, FollowsTheRunsThatTouchItAsAPlainScanOnEveryInstructionSet) {
    std::minstd_rand random(47);
    const auto randomRow = [&](BitImage& image, int y, int longest, int widest) {
        for (int x = int(random() % widest); x < image.width();) {
            const int length = 1 + int(random() % longest);
            for (int end = std::min(x + length, image.width()); x < end; ++x)
                image.set(x, y);
            x += 1 + int(random() % widest);
        }
    };
    testing::forEachInstructionSet([&] {
        for (const int width : {1, 63, 64, 130, 400, 4096, 4160, 8192 + 37}) {
            for (const auto& [longest, widest] : {std::pair{3, 3}, {300, 3}, {3000, 2}, {40, 300}}) {
                SCOPED_TRACE(::testing::Message()
                             << "width " << width << ", runs up to " << longest << ", gaps up to " << widest);
                BitImage rows;
                rows.resize(width, 7);
                FloodFront front;
                front.resize(width);
                Pixels expected(width);
                for (int x = int(random() % width); x < width; x += 1 + int(random() % 500)) {
                    front.add(x, x + 1);
                    expected[x] = true;
                }
                for (int y = 0; y + 1 < rows.height(); y += 2) {
                    randomRow(rows, y, longest, widest);
                    randomRow(rows, y + 1, longest, widest);
                    const Pixels row = pixelsOf(rows.row(y), width), below = pixelsOf(rows.row(y + 1), width);
                    const Pixels reached = touching(expected, row);
                    const Pixels further = touching(touching(reached, below), row);
                    for (int x = 0; x < width; ++x)
                        expected[x] = reached[x] || further[x];
                    front.advance(rows.row(y), rows.row(y + 1));
                    ASSERT_EQ(pixelsOf(front.words(), width), expected) << "row " << y;
                    Pixels left = row;
                    for (int x = 0; x < width; ++x)
                        left[x] = row[x] && !expected[x];
                    ASSERT_EQ(pixelsOf(rows.row(y), width), left) << "row " << y;
                }
            }
        }
    });
}

} // namespace
} // namespace pixkit

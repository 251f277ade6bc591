// Checked also on the newer AVX-512 machines, whose vector bit count the sums take (span_shape.cpp).
#define HWY_WANT_AVX3_DL
#include "platform/pixkit/span_shape.hpp"
#include "platform/pixkit/testing/targets.hpp"

#include <fmt/format.h>

#include <random>
#include <tuple>

namespace pixkit::testing {
namespace {

/// The sums pixel by pixel: each window of 2 x 2 pixels that counts towards the contour at the pixel.
ShapeSums plainSums(const BitImage& image, const RunLabeling::Span& span) {
    // Columns outside the picture count as empty. Rows go to image.test as they are, including -1
    // and height for spans in the first and last row.
    const auto at = [&](int x, int y) { return x >= 0 && x < image.width() && image.test(x, y); };
    ShapeSums sum;
    // Only pixels inside the span are counted, but their neighbours come from the whole picture,
    // so the end of a span is not taken for an edge of the shape.
    for (int x = span.left; x < span.right; ++x) {
        const int y = span.y;
        if (!at(x, y))
            continue;
        ++sum.pixels;
        sum.columns += x;
        sum.rows += y;
        // A window counts as diagonal when one of its pixels is set, and as horizontal or vertical
        // when two adjoining ones are. Such pairs are looked for only to the right or below, so
        // each window is counted once. A block of 2 x 2 pixels gives 4 diagonal, 2 horizontal and
        // 2 vertical; a lone pixel gives 4 diagonal.
        for (const int other : {y - 1, y + 1}) {
            if (at(x, other))
                continue;
            sum.diagonal += (!at(x - 1, y) && !at(x - 1, other)) + (!at(x + 1, y) && !at(x + 1, other));
            sum.horizontal += at(x + 1, y) && !at(x + 1, other);
        }
        if (at(x, y + 1))
            sum.vertical += (!at(x - 1, y) && !at(x - 1, y + 1)) + (!at(x + 1, y) && !at(x + 1, y + 1));
    }
    return sum;
}

// Spans of one word and of many, at the row's edges and inside, of choices that follow each other or alternate.
TEST(SpanShapes, AgreeWithThePixelsOnEveryInstructionSet) {
    forEachInstructionSet([] {
        for (const int width : {1, 63, 64, 65, 130, 700}) {
            for (const int percent : {0, 30, 50, 90, 100}) {
                SCOPED_TRACE(fmt::format("width {}, {} %", width, percent));
                // The seed depends only on the case, so every instruction set gets the same
                // picture and spans.
                std::mt19937 random(width * 101 + percent);
                const int height = 9;
                BitImage image;
                image.resize(width, height);
                for (int y = 0; y < height; ++y) {
                    for (int x = 0; x < width; ++x) {
                        if (int(random() % 100) < percent)
                            image.set(x, y);
                    }
                }
                std::vector<RunLabeling::Span> spans;
                for (int y = 0; y < height; ++y) {
                    for (int left = 0; left < width;) {
                        // Spans fill the row without gaps, at most 9 columns long in rows 0 to 3
                        // and up to 300 in the others. Every third row uses choice 0 throughout,
                        // which makes equal choices follow each other.
                        const int right = std::min(width, left + 1 + int(random() % (y < 4 ? 9 : 300)));
                        spans.push_back({y, left, right, y % 3 == 0 ? 0u : std::uint32_t(random() % 3)});
                        left = right;
                    }
                }
                std::vector<ShapeSums> sums(3), expected(3);
                addSpanShapes(image, spans, sums);
                for (const auto& span : spans) {
                    const ShapeSums plain = plainSums(image, span);
                    ShapeSums& sum = expected[span.choice];
                    sum.pixels += plain.pixels;
                    sum.columns += plain.columns;
                    sum.rows += plain.rows;
                    sum.horizontal += plain.horizontal;
                    sum.vertical += plain.vertical;
                    sum.diagonal += plain.diagonal;
                }
                const auto fields = [](const ShapeSums& s) {
                    return std::tie(s.pixels, s.columns, s.rows, s.horizontal, s.vertical, s.diagonal);
                };
                for (int choice = 0; choice < 3; ++choice)
                    EXPECT_EQ(fields(sums[choice]), fields(expected[choice])) << "choice " << choice;
            }
        }
    });
}

} // namespace
} // namespace pixkit::testing

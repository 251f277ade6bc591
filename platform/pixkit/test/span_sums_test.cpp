// Checked also on the newer AVX-512 machines, whose vector bit count the sums take (span_sums.cpp).
#define HWY_WANT_AVX3_DL
#include "platform/pixkit/span_sums.hpp"
#include "platform/pixkit/testing/images.hpp"
#include "platform/pixkit/testing/targets.hpp"

#include <fmt/format.h>

#include <map>
#include <random>
#include <tuple>

namespace pixkit::testing {
namespace {

// The value that addSpanSums is told to count as marked. Values puts it on odd rows and among its
// random pixels, so words wholly marked, partly marked and unmarked all occur.
constexpr std::uint8_t marked = 255;

/// The sums pixel by pixel: each window of 2 x 2 pixels that counts towards the contour at the pixel.
SpanSums plainSums(const BitImage& image, const RunLabeling::Span& span, const gray8c_view_t& marks,
                   std::map<std::uint8_t, std::uint32_t>& classCounts, const gray8c_view_t& classes) {
    // Columns outside the image count as clear here, while the rows just above and below it are
    // passed on to image.test, which has to answer for them.
    const auto at = [&](int x, int y) { return x >= 0 && x < image.width() && image.test(x, y); };
    SpanSums sum;
    for (int x = span.left; x < span.right; ++x) {
        const int y = span.y;
        if (!at(x, y))
            continue;
        // Only set pixels get this far, so marks and classes under clear pixels of the span have
        // no influence on any sum.
        ++sum.pixels;
        sum.marked += marks(x, y)[0] == marked;
        ++classCounts[classes(x, y)[0]];
        sum.columns += x;
        sum.rows += y;
        // Looks once up and once down; a set neighbour there means no contour between the two rows
        // at this pixel. A lone pixel adds 2 to diagonal on either side, 4 in all, and nothing to
        // horizontal or vertical.
        for (const int other : {y - 1, y + 1}) {
            if (at(x, other))
                continue;
            sum.diagonal += (!at(x - 1, y) && !at(x - 1, other)) + (!at(x + 1, y) && !at(x + 1, other));
            // A pair of set pixels with two clear ones beside it is counted at its left pixel, so
            // that it counts once, even where a span ends between the two. Two pixels alone in a
            // row give horizontal 2 (above and below) and diagonal 4.
            sum.horizontal += at(x + 1, y) && !at(x + 1, other);
        }
        // The same for pairs one above the other, counted at the upper pixel: one for a clear left
        // side and one for a clear right side.
        if (at(x, y + 1))
            sum.vertical += (!at(x - 1, y) && !at(x - 1, y + 1)) + (!at(x + 1, y) && !at(x + 1, y + 1));
    }
    return sum;
}

/// Values over words of one value and words of several, and one value that continues over rows; 255 among them.
struct Values : RandomGray {
    // The random pixels lie within 253 to 255, so the words that keep them mix few values, 255
    // included.
    Values(int width, int height, int seed) : RandomGray(width, height, seed, 253, 255) {
        for (int y = 0; y < height; ++y) {
            const std::uint8_t wide = y % 2 ? 255 : std::uint8_t(y);
            for (int x = 0; x < width; ++x) {
                // One word in three keeps its random pixels, shifted by one from row to row. The
                // others take the row's value up to three quarters of the width and the seed after
                // that. At width 700 the change falls at x = 525, inside word 8, which then holds
                // two values where it is filled.
                if ((x / 64 + y + seed) % 3 != 0)
                    view(x, y)[0] = x < 3 * width / 4 ? wide : std::uint8_t(seed);
            }
        }
        // Has to follow the last write to the view, since the words summarise the pixels as they
        // are now and go on referring to them.
        words.assign(view);
    }

    ValueWords words;
};

// Spans of one word and of many, at the row's edges and inside, of choices that follow each other or alternate, over
// gray images whose words hold one value or several.
TEST(SpanSums, AgreeWithThePixelsOnEveryInstructionSet) {
    forEachInstructionSet([] {
        for (const int width : {1, 63, 64, 65, 130, 700}) {
            for (const int percent : {0, 30, 50, 90, 100}) {
                SCOPED_TRACE(fmt::format("width {}, {} %", width, percent));
                // Seeded inside the body, so that each instruction set gets the same image and
                // spans for a given width and percentage.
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
                        // Spans cover each row without gaps or overlap, as each starts where the
                        // last one ended. They are 1 to 9 pixels long in the first four rows and
                        // up to 300 below, cut off at the width.
                        const int right = std::min(width, left + 1 + int(random() % (y < 4 ? 9 : 300)));
                        // Every third row gives all its spans choice 0, so that neighbouring spans
                        // add to the same sums; elsewhere the choice may change from span to span.
                        spans.push_back({y, left, right, y % 3 == 0 ? 0u : std::uint32_t(random() % 3)});
                        left = right;
                    }
                }
                // Different seeds put the mixed words of marks and classes in different places, so
                // a word can be uniform in one and mixed in the other.
                const Values marks(width, height, 1), classes(width, height, 2);
                std::vector<SpanSums> sums(3), expected(3);
                std::vector<ValuePixels> values{{1, 7, 5}}; // kept, and added to
                std::vector<BitImage::Word> columns;
                addSpanSums(image, spans, marks.words, marked, classes.words, sums, values, columns);
                std::map<std::uint8_t, std::uint32_t> classCounts[3], counted[3];
                // Entries are added up by choice and value, so neither their order nor a value
                // split over several entries matters, but an entry without pixels fails.
                for (const ValuePixels& entry : values) {
                    ASSERT_LT(entry.choice, 3u);
                    EXPECT_NE(entry.pixels, 0u);
                    counted[entry.choice][entry.value] += entry.pixels;
                }
                // Stands for the entry that values held before the call, which has to survive it.
                classCounts[1][7] = 5;
                for (const auto& span : spans) {
                    const SpanSums plain = plainSums(image, span, marks.view, classCounts[span.choice], classes.view);
                    SpanSums& sum = expected[span.choice];
                    sum.pixels += plain.pixels;
                    sum.columns += plain.columns;
                    sum.rows += plain.rows;
                    sum.horizontal += plain.horizontal;
                    sum.vertical += plain.vertical;
                    sum.diagonal += plain.diagonal;
                    sum.marked += plain.marked;
                }
                // The expected sums never touch lastValue and lastValuePixels, so comparing them
                // demands that addSpanSums leaves both at their initial values when it returns.
                const auto fields = [](const SpanSums& s) {
                    return std::tie(s.pixels, s.columns, s.rows, s.horizontal, s.vertical, s.diagonal, s.marked,
                                    s.lastValue, s.lastValuePixels);
                };
                for (int choice = 0; choice < 3; ++choice) {
                    EXPECT_EQ(fields(sums[choice]), fields(expected[choice])) << "choice " << choice;
                    std::erase_if(classCounts[choice], [](const auto& entry) { return entry.second == 0; });
                    EXPECT_EQ(counted[choice], classCounts[choice]) << "choice " << choice;
                }
            }
        }
    });
}

} // namespace
} // namespace pixkit::testing

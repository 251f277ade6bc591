// Checked also on the newer AVX-512 machines, whose vector bit count the labelling's counts take (edges.cpp).
#define HWY_WANT_AVX3_DL
#include "platform/pixkit/labeling.hpp"
#include "platform/pixkit/testing/images.hpp"
#include "platform/pixkit/testing/targets.hpp"

namespace pixkit::testing {
namespace {

const bgr8_pixel_t background(1, 2, 3);

/// Labels by flooding from each unlabelled pixel in raster order.
std::size_t flood(const bgr8_view_t& source, const gray32_view_t& labels) {
    std::uint32_t count = 0;
    for (int i = 0; i < int(source.size()); ++i) {
        if (source[i] != background && labels[i][0] == 0)
            ++count;
        std::vector<std::pair<int, int>> open{{i % source.width(), i / source.width()}};
        while (!open.empty()) {
            const auto [x, y] = open.back();
            open.pop_back();
            const bool inside = x >= 0 && y >= 0 && x < source.width() && y < source.height();
            if (!inside || source(x, y) == background || labels(x, y)[0] != 0)
                continue;
            labels(x, y) = count;
            for (int neighbour = 0; neighbour < 9; ++neighbour)
                open.emplace_back(x + neighbour % 3 - 1, y + neighbour / 3 - 1);
        }
    }
    return count;
}

/// The regions' areas and boxes, and the largest of them, as the labels give them.
void expectRegionsOf(const gray32_view_t& labels, const bgr8_view_t& source) {
    BitImage image;
    image.resize(source.width(), source.height());
    std::vector<RunLabeling::Region> expected;
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            const std::uint32_t label = labels(x, y)[0];
            if (label == 0)
                continue;
            image.set(x, y);
            if (label > expected.size())
                expected.push_back({0, x, y, x + 1, y + 1});
            auto& region = expected[label - 1];
            region = {region.area + 1, std::min(region.left, x), region.top, std::max(region.right, x + 1), y + 1};
        }
    }
    static RunLabeling labeling; // used again, as the engine does
    // The rows with pixels, as marking gives them, change nothing but what is read.
    std::vector<std::uint8_t> markedRows(source.height());
    for (int y = 0; y < source.height(); ++y)
        markedRows[y] = std::any_of(image.row(y), image.row(y) + image.wordsPerRow(), std::identity());
    for (const bool givenRows : {false, true}) {
        SCOPED_TRACE(givenRows ? "with the marked rows" : "alone");
        const auto regions = labeling.label(image, givenRows ? markedRows : std::span<const std::uint8_t>());
        ASSERT_EQ(regions.size(), expected.size());
        RunLabeling::Extent largest{0, 0, 0};
        for (std::size_t i = 0; i < regions.size(); ++i) {
            const auto& [area, left, top, right, bottom] = regions[i];
            EXPECT_EQ(
                std::tie(area, left, top, right, bottom),
                std::tie(expected[i].area, expected[i].left, expected[i].top, expected[i].right, expected[i].bottom))
                << "region " << i;
            largest.cover(regions[i]);
        }
        EXPECT_EQ(std::tie(labeling.largest().area, labeling.largest().width, labeling.largest().height),
                  std::tie(largest.area, largest.width, largest.height));
    }
}

// On every instruction set, since the counts of the runs above are taken a vector of runs at a time.
TEST(Labeling, AgreesWithAFloodFillAtEveryDensityOnEveryInstructionSet) {
    forEachInstructionSet([] {
        for (const int width : {1, 63, 64, 65, 128, 151, 400}) {
            for (const int percent : {0, 10, 40, 45, 50, 55, 65, 90, 100}) {
                SCOPED_TRACE(fmt::format("width {}, {} %", width, percent));
                RandomBgr source(width, 41, width + percent, 0, 99);
                for (auto& pixel : source.view)
                    pixel = pixel[0] < percent ? bgr8_pixel_t(1, 2, 4) : background;
                for (const int repeated : {0, 1, 2, 9, 17, 18, 39})
                    std::copy_n(source.view.row_begin(repeated), width, source.view.row_begin(repeated + 1));
                // A bar that spans whole words, and a gap that ends every region.
                fill_pixels(subimage_view(source.view, width / 4, 25, width / 2, 1), bgr8_pixel_t(0, 0, 0));
                fill_pixels(subimage_view(source.view, 0, 29, width, 1), background);
                gray32_image_t expected(width, 41, boost::gil::gray32_pixel_t(0));
                RandomImage<gray32_image_t> labels(width, 41, 1);
                EXPECT_EQ(imgLabeling_wrap(source.view, labels.view, background, 2),
                          flood(source.view, view(expected)));
                EXPECT_TRUE(samePixels(labels.view, view(expected)));
                expectRegionsOf(view(expected), source.view);
            }
        }
    });
}

// The floods of the inspection's benchmark and patterns that close gaps of one and two pixels, or must not: each
// a table row, checked as the random images are.
TEST(Labeling, AgreesWithAFloodFillOnRegularPatterns) {
    const std::pair<const char*, bool (*)(int, int)> patterns[] = {
        {"checkerboard", [](int x, int y) { return (x + y) % 2 == 0; }},
        {"columns", [](int x, int) { return x % 2 == 0; }},
        {"rows", [](int, int y) { return y % 2 == 0; }},
        {"dots", [](int x, int y) { return x % 2 == 0 && y % 2 == 0; }},
        {"diagonals", [](int x, int y) { return (x + 2 * y) % 5 == 0; }},
        {"two-pixel gaps under pairs", [](int x, int y) { return y % 2 == 0 ? x % 4 != 1 && x % 4 != 2 : x % 4 < 2; }},
        {"two-pixel gaps under a pixel", [](int x, int y) { return y % 2 == 0 ? x % 4 == 0 : x % 8 == 1; }},
        {"three-pixel gaps", [](int x, int y) { return y % 3 == 0 ? x % 5 == 0 : x % 5 == 2 && y % 3 == 1; }},
        {"one-pixel gaps", [](int x, int y) { return y % 2 == 0 ? x % 2 == 0 : x % 6 == 3; }},
        {"staircase", [](int x, int y) { return x / 3 == y / 2 || x % 64 == 63; }},
    };
    for (const int width : {2, 63, 64, 65, 130, 400}) {
        for (const auto& [name, deviates] : patterns) {
            SCOPED_TRACE(fmt::format("{}, width {}", name, width));
            const int height = 37;
            bgr8_image_t source(width, height, background);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    if (deviates(x, y))
                        view(source)(x, y) = bgr8_pixel_t(1, 2, 4);
                }
            }
            gray32_image_t expected(width, height, boost::gil::gray32_pixel_t(0));
            gray32_image_t labels(width, height);
            EXPECT_EQ(imgLabeling_wrap(view(source), view(labels), background), flood(view(source), view(expected)));
            EXPECT_TRUE(samePixels(view(labels), view(expected)));
            expectRegionsOf(view(expected), view(source));
        }
    }
}

// As many regions as an image can hold, each of a pixel: the most labels that the labelling makes room for.
TEST(Labeling, CountsIsolatedDotsAtTheirDensest) {
    for (const int width : {1, 2, 63, 64, 65, 151}) {
        SCOPED_TRACE(fmt::format("width {}", width));
        const int height = 41;
        bgr8_image_t source(width, height, background);
        for (int y = 0; y < height; y += 2) {
            for (int x = 0; x < width; x += 2)
                view(source)(x, y) = bgr8_pixel_t(1, 2, 4);
        }
        gray32_image_t expected(width, height, boost::gil::gray32_pixel_t(0));
        gray32_image_t labels(width, height);
        EXPECT_EQ(imgLabeling_wrap(view(source), view(labels), background), flood(view(source), view(expected)));
        EXPECT_TRUE(samePixels(view(labels), view(expected)));
        expectRegionsOf(view(expected), view(source));
    }
}

} // namespace
} // namespace pixkit::testing

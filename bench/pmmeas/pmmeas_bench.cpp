// How many times as fast as a plain loop the ring filter answers over a camera image of 752 x 572 colour pixels with
// marks of 10 pixels, on one thread. The plain loop reads every probe on its own, clamped into the image.

#include "bench/instruction_set.hpp"
#include "bench/timing.hpp"
#include "platform/vorn/loop/loop.hpp"
#include "plugins/pmmeas_plugin/operators/rmarkfilt.hpp"

#include <fmt/format.h>

#include <random>

namespace {

using vorn::image;

constexpr double threshold = 0.5;
constexpr double diameter = 10;
constexpr double tolerance = 0.2;

// The seed is fixed, so each run measures the same picture.
image markedPicture() {
    image picture(vorn::ImageKind::Bgr, 752, 572);
    std::mt19937 random(3);
    std::uniform_int_distribution<int> noise(-8, 8);
    for (int32_t y = 0; y < picture.height(); ++y) {
        auto row = picture.writableColourRow(y);
        for (int32_t x = 0; x < picture.width(); ++x) {
            // Discs centred on 30, 90, 150 and so on in both directions. The limit 25 is the
            // radius 5 squared, so along a centre row x = 25 to 35 is dark.
            const bool mark = (x % 60 - 30) * (x % 60 - 30) + (y % 60 - 30) * (y % 60 - 30) <= 25;
            // The noise is at most 8 either way, so channels stay within 32 to 48 or 212 to 228
            // and the casts below cannot wrap.
            const int base = mark ? 40 : 220;
            row[size_t(x)] = {uint8_t(base + noise(random)), uint8_t(base + noise(random)),
                              uint8_t(base + noise(random))};
        }
    }
    return picture;
}

void plainRingFilter(const image& picture, image& out) {
    // Must get the same diameter and tolerances as the filter in main, or the two answers may
    // differ.
    const pmmeas::RingProbes probes(diameter, tolerance, tolerance);
    const int32_t w = picture.width(), h = picture.height();
    for (int32_t y = 0; y < h; ++y) {
        auto row = out.writableRow(y);
        for (int32_t x = 0; x < w; ++x) {
            const vorn::rgb24 c = picture.colourRow(y)[size_t(x)];
            int32_t sums[2] = {0, 0}, squares = 0;
            for (size_t i = 0; i < 16; ++i) {
                const int32_t px = std::clamp(x + probes.offsets[i].x, 0, w - 1);
                const int32_t py = std::clamp(y + probes.offsets[i].y, 0, h - 1);
                const vorn::rgb24 p = picture.colourRow(py)[size_t(px)];
                // The channel that differs most decides: from a centre of 220 to a probe of 40, d
                // is 180.
                const int32_t d =
                    std::max({std::abs(p.blue - c.blue), std::abs(p.green - c.green), std::abs(p.red - c.red)});
                // Probes 0 to 7 add to the first sum, 8 to 15 to the second; the squares run over
                // all 16, at most 16 * 255 * 255 = 1040400.
                sums[i / 8] += d;
                squares += d * d;
            }
            row[size_t(x)] = pmmeas::ring_response(sums[0], sums[1], squares, threshold);
        }
    }
}

} // namespace

int main() {
    bench::printInstructionSet("pmmeas");
    const image picture = markedPicture();
    pmmeas::rmarkfilt filter{nullptr};
    filter.config(threshold, tolerance, tolerance, 0.5, 20);
    filter.adjust(diameter);
    image filtered(vorn::ImageKind::Grey, picture.width(), picture.height());
    image plain(vorn::ImageKind::Grey, picture.width(), picture.height());

    const auto ringFilter = [&] {
        vorn::image_filter(filter, picture, {}, filtered);
        // The filter may still be busy when image_filter returns, so the measured time includes
        // the wait for its answer.
        vorn::loop().runUntil([&] { return !filter.busy(); }, std::chrono::seconds(60));
    };
    const auto plainLoop = [&] { plainRingFilter(picture, plain); };

    // One untimed run of each gives two answers to compare before anything is timed; busy()
    // catches a filter that outlasted the wait.
    ringFilter();
    plainLoop();
    if (filtered != plain || filter.busy()) {
        fmt::print(stderr, "the ring filter and the plain loop answer differently\n");
        return 1;
    }
    const auto [ours, theirs] = bench::shortestTimes(7, ringFilter, plainLoop);
    fmt::print("ringfilter_ms {:.2f}\nringfilter_vs_plain {:.2f}\n", ours, theirs / ours);
}

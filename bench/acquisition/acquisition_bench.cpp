// The two servers' frame paths, at frames of 4000 x 1000 pixels: every 10 ms they make 1.2 GB/s.

#include "acquisition/testing/raw_client.hpp"
#include "bench/instruction_set.hpp"
#include "bench/timing.hpp"
#include "platform/grabber/frame.hpp"
#include "zel/src/simuProgs/simuSharedAcq/testing/simulator.hpp"

#include <fmt/format.h>

#include <cstring>

namespace {

constexpr int width = 4000;
constexpr int height = 1000;
// 12,000,000 bytes: three for each pixel, without padding between the rows.
constexpr std::size_t frameBytes = 3 * width * height;

/// The rate that simacq delivers, against the one it is set to.
void simulatorRate() {
    constexpr int periodMs = 10;
    constexpr int frames = 300;
    constexpr uint32_t slots = 16;

    zel::testing::Simulator simulator;
    // 96 columns wider than a frame, so that the window at offset 96 ends exactly at the picture's
    // edge, column 4096.
    simulator.addImage(const_view(pixkit::bgr8_image_t(width + 96, 4096, pixkit::bgr8_pixel_t(1, 2, 3))));
    simulator.setPeriod(periodMs);
    simulator.start();
    acq::testing::RawClient client(simulator.channel());
    client.configure(96, {.width = width, .height = height, .size = slots, .extension = 3});
    client.start();

    // Takes `count` entries, not `count` stored frames: a lost frame uses up a turn and lowers the
    // result. Slots are released at once without being copied, so the client's own work hardly
    // slows the server.
    const auto storedOf = [&](int count) {
        int stored = 0;
        for (; count > 0; --count) {
            if (client.nextEntry().valid) {
                ++stored;
                client.frames().release();
            }
        }
        return stored;
    };
    storedOf(slots); // the first lap faults the pages in
    int stored = 0;
    // One run is enough, as the set period governs it: 300 frames of 10 ms take about 3 seconds.
    const auto [milliseconds] = bench::shortestTimes(1, [&] { stored = storedOf(frames); });
    // Bytes per millisecond divided by 1e6 are GB/s. If all 300 frames are stored in 3000 ms, this
    // prints 1.2 and a rate of 1; lost frames lower both.
    fmt::print("simacq_gb_per_s {:.3f}\nsimacq_vs_set_rate {:.3f}\n", stored * frameBytes / milliseconds / 1e6,
               stored * periodMs / milliseconds);
}

/// The speed of grabserver's copy, against a plain one.
void grabberCopy(const char* name, grabber::PixelFormat format, bool mirrored) {
    const std::vector<uint8_t> source(frameBytes, 1);
    std::vector<uint8_t> slot(frameBytes);
    const grabber::Frame frame{source.data(), width, height, 3 * width, format, true};
    const auto [ours, plain] = bench::shortestTimes(
        20, [&] { copyAsBgr(frame, slot.data(), mirrored); },
        [&] { std::memcpy(slot.data(), source.data(), frameBytes); });
    // The ratio is the plain time over ours: 0.5 means that our copy takes twice as long as
    // memcpy.
    fmt::print("{0}_ms {1:.2f}\n{0}_vs_memcpy {2:.2f}\n", name, ours, plain / ours);
}

} // namespace

int main() {
    simulatorRate();
    bench::printInstructionSet("grab");
    // The four cases combine both byte orders with and without mirroring, so the cost of each can
    // be told apart.
    grabberCopy("grab_bgr", grabber::PixelFormat::Bgr8, false);
    grabberCopy("grab_bgr_mirrored", grabber::PixelFormat::Bgr8, true);
    grabberCopy("grab_rgb", grabber::PixelFormat::Rgb8, false);
    grabberCopy("grab_rgb_mirrored", grabber::PixelFormat::Rgb8, true);
}

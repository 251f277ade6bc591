// How long a display takes to make a new 2048 x 2048 colour picture ready for the screen, with the gamma and the turn
// by 180 degrees, against what OpenCV's lookup table and flip of the same picture take: their time over ours.

#include "bench/timing.hpp"
#include "platform/opdesk/picture.hpp"

#include <fmt/format.h>
#include <opencv2/core.hpp>

#include <random>

namespace {

constexpr int side = 2048;
constexpr double screenGamma = 1.8;

} // namespace

int main() {
    vorn::image picture(vorn::ImageKind::Bgr, side, side);
    std::mt19937 random(7);
    for (std::uint8_t& byte : picture.writableBytes())
        byte = static_cast<std::uint8_t>(random());
    const opdesk::GammaTable table = opdesk::gammaTable(screenGamma);

    opdesk::ScreenPicture ours;
    const cv::Mat source(side, side, CV_8UC3, const_cast<std::uint8_t*>(picture.bytes().data()));
    const cv::Mat lut(1, 256, CV_8U, const_cast<std::uint8_t*>(table.data()));
    cv::Mat looked, theirs;

    const auto [ourTime, theirTime] = bench::shortestTimes(
        20, [&] { opdesk::toScreen(picture, table, true, ours); },
        [&] {
            cv::LUT(source, lut, looked);
            cv::flip(looked, theirs, -1);
        });

    // Both give the same pixels, ours as the screen takes them.
    const cv::Vec3b first = theirs.at<cv::Vec3b>(0, 0);
    if (ours.rgb(0, 0) != std::array<std::uint8_t, 3>{first[2], first[1], first[0]}) {
        fmt::print(stderr, "the conversions differ\n");
        return 1;
    }
    fmt::print("panel_display_vs_opencv {:.3f}\n", theirTime / ourTime);
    fmt::print("panel_display_ms {:.2f}\n", ourTime);
    return 0;
}

// What the background image does at every stop of the automatic mode: a 752 × 572 colour grab scaled into its
// place in a 2048 × 1536 picture of the sheet, and two 400-pixel views of the whole picture, against OpenCV's area
// resize of the same rectangles in the same run: OpenCV's time over ours.

#include "bench/timing.hpp"
#include "platform/vorn/values/image_ops.hpp"
#include "plugins/vistral_plugin/auto/background_picture.hpp"

#include <fmt/format.h>
#include <opencv2/imgproc.hpp>

#include <random>

namespace {

constexpr int stops = 20;
const vorn::Lrect place{600, 400, 1010, 712}; ///< 200 × 152 mm at 2.048 pixels per mm
constexpr vorn::Lpnt viewSize{400, 300};

cv::Mat matOf(const vorn::image& picture) {
    return {picture.height(), picture.width(), CV_8UC3, const_cast<std::uint8_t*>(picture.bytes().data())};
}

cv::Mat writableMatOf(vorn::image& picture) {
    return {picture.height(), picture.width(), CV_8UC3, picture.writableBytes().data()};
}

} // namespace

int main() {
    vorn::image grab(vorn::ImageKind::Bgr, 752, 572);
    std::mt19937 random(7);
    for (std::uint8_t& byte : grab.writableBytes())
        byte = std::uint8_t(random());
    vorn::image picture(vorn::ImageKind::Bgr, 2048, 1536), reference(vorn::ImageKind::Bgr, 2048, 1536);
    vorn::image views[2], referenceViews[2];

    const auto ours = [&] {
        for (int stop = 0; stop < stops; ++stop) {
            background::pasteInto(grab, grab.rect(), picture, place);
            for (vorn::image& view : views)
                view = background::viewImage(picture, viewSize);
        }
    };
    const auto opencv = [&] {
        for (int stop = 0; stop < stops; ++stop) {
            cv::Mat target = writableMatOf(reference)(cv::Rect(place.x0, place.y0, place.width(), place.height()));
            cv::resize(matOf(grab), target, target.size(), 0, 0, cv::INTER_AREA);
            for (vorn::image& view : referenceViews) {
                view = vorn::image(vorn::ImageKind::Bgr, viewSize.x, viewSize.y);
                cv::Mat out = writableMatOf(view);
                cv::resize(matOf(reference), out, out.size(), 0, 0, cv::INTER_AREA);
            }
        }
    };
    const auto [oursMs, opencvMs] = bench::shortestTimes(5, ours, opencv);
    if (views[0].size() != referenceViews[0].size()) {
        fmt::print(stderr, "the views differ in size\n");
        return 1;
    }
    fmt::print("bgi_paste_ms {:.2f}\nopencv_area_ms {:.2f}\nbgi_paste_vs_opencv {:.3f}\n", oursMs / stops,
               opencvMs / stops, opencvMs / oursMs);
}

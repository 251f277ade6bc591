// Our stock operators on a colour picture against the OpenCV functions that do the same, the correlation operator
// against OpenCV's template matching, and the correlation over a picture's edge against inside it.

#include "bench/images/images_bench.hpp"
#include "platform/vorn/images/arithmetic.hpp"
#include "platform/vorn/images/colour.hpp"
#include "platform/vorn/images/correlation.hpp"
#include "platform/vorn/images/geometry.hpp"
#include "platform/vorn/images/window.hpp"
#include "platform/vorn/values/image_ops.hpp"

#include <opencv2/imgproc.hpp>

namespace bench::images {
namespace {

constexpr int rounds = 30;

/// Times `op` from the noise picture into a destination made once, against `reference` on OpenCV's matrices.
template <class Reference>
void compare(const char* name, vorn::img2op& op, vorn::image destination, Reference reference) {
    const vorn::image& picture = noise();
    destination.writableBytes();
    const cv::Mat source = matOf(picture);
    cv::Mat theirs = writableMatOf(destination).clone();
    const auto [ours, opencv] = shortestTimes(
        rounds, [&] { vorn::image_filter(op, picture, {}, destination); }, [&] { reference(source, theirs); });
    printRatio(name, "opencv", ours, opencv);
}

void printOperators() {
    using vorn::ImageKind;
    const vorn::image colour(ImageKind::Bgr, width, height);
    const vorn::image grey(ImageKind::Grey, width, height);

    vorn::rgbboxop box;
    box.config(3, 3);
    compare("box", box, colour, [](const cv::Mat& in, cv::Mat& out) { cv::blur(in, out, {3, 3}); });

    const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, {3, 3});
    vorn::rgbminop minimum;
    minimum.config(1, 1);
    compare("minimum", minimum, colour, [&](const cv::Mat& in, cv::Mat& out) { cv::erode(in, out, square); });
    vorn::rgbmaxop maximum;
    maximum.config(1, 1);
    compare("maximum", maximum, colour, [&](const cv::Mat& in, cv::Mat& out) { cv::dilate(in, out, square); });

    vorn::rgbaddop add;
    compare("add", add, noise(), [](const cv::Mat& in, cv::Mat& out) { cv::add(out, in, out); });

    vorn::rgbtobwop toGrey;
    compare("grey", toGrey, grey, [](const cv::Mat& in, cv::Mat& out) { cv::cvtColor(in, out, cv::COLOR_BGR2GRAY); });

    vorn::rgbzoomop zoom;
    compare("half_zoom", zoom, vorn::image(ImageKind::Bgr, width / 2, height / 2),
            [](const cv::Mat& in, cv::Mat& out) { cv::resize(in, out, out.size()); });
}

void printCorrelation() {
    constexpr int side = 31, positions = 73;
    const vorn::image picture = vorn::crop(noise(), {0, 0, side + positions - 1, side + positions - 1});
    const vorn::Lrect patch{40, 30, 40 + side, 30 + side};
    vorn::rgbcorrop correlation;
    correlation.config(vorn::crop(picture, patch));
    const vorn::Lrect centres{side / 2, side / 2, side / 2 + positions, side / 2 + positions};
    vorn::image map(vorn::ImageKind::Grey, positions, positions);
    const cv::Mat source = matOf(picture);
    const cv::Mat templ = source(cv::Rect(patch.x0, patch.y0, side, side));
    cv::Mat theirs;
    const auto [ours, opencv] = shortestTimes(
        rounds, [&] { vorn::image_filter(correlation, picture, centres, map); },
        [&] { cv::matchTemplate(source, templ, theirs, cv::TM_CCOEFF_NORMED); });
    printRatio("correlation", "opencv", ours, opencv);
}

/// A 63 x 63 template over a band of positions along a 512 x 512 picture's top edge, where it reaches over the edge,
/// against as many positions just below, where it lies inside.
void printCorrelationEdge() {
    constexpr int side = 63, edge = 512;
    const vorn::image picture = vorn::crop(noise(), {0, 0, edge, edge});
    vorn::rgbcorrop correlation;
    correlation.config(vorn::crop(picture, {200, 200, 200 + side, 200 + side}));
    const vorn::Lrect over{0, 0, edge, side / 2}, inside{0, side / 2, edge, side};
    vorn::image map(vorn::ImageKind::Grey, edge, side / 2);
    const auto [overTime, insideTime] = shortestTimes(
        rounds / 3, [&] { vorn::image_filter(correlation, picture, over, map); },
        [&] { vorn::image_filter(correlation, picture, inside, map); });
    printRatio("correlation_edge", "inside", overTime, insideTime);
}

const Figures operators(printOperators);
const Figures correlation(printCorrelation);
const Figures correlationEdge(printCorrelationEdge);

} // namespace
} // namespace bench::images

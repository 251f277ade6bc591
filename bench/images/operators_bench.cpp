// Our stock operators on a colour picture against the OpenCV functions that do the same.

#include "bench/images/images_bench.hpp"
#include "platform/vorn/images/arithmetic.hpp"

#include <opencv2/core.hpp>

namespace bench::images {
namespace {

constexpr int rounds = 30;

void printOperators() {
    using vorn::ImageKind;
    const vorn::image& picture = noise();
    vorn::image ours = noise();
    ours.writableBytes();
    cv::Mat theirs = matOf(picture).clone();

    vorn::rgbaddop add;
    const cv::Mat source = matOf(picture);
    const auto [added, cvAdded] = shortestTimes(
        rounds, [&] { vorn::image_filter(add, picture, {}, ours); }, [&] { cv::add(theirs, source, theirs); });
    printRatio("add", "opencv", added, cvAdded);
}

const Figures figures(printOperators);

} // namespace
} // namespace bench::images

// How many times as fast as cv::warpAffine the resize pool warps a format, on the same number of threads.

#include "bench/instruction_set.hpp"
#include "bench/timing.hpp"
#include "platform/pixkit/resize.hpp"

#include <fmt/format.h>
#include <opencv2/imgproc.hpp>

namespace {

pixkit::bgr8_view_t viewOf(cv::Mat& image) {
    return boost::gil::interleaved_view(image.cols, image.rows, image.ptr<pixkit::bgr8_pixel_t>(), image.step);
}

/// `upsideDown` writes the format from its last row, as the warping thread does; OpenCV cannot, so it writes as usual.
void compare(const char* name, int threads, const pixkit::SourceRect& rect, bool upsideDown = false) {
    cv::Mat lines(4110, 4200, CV_8UC3), format(4096, 4096, CV_8UC3);
    cv::randu(lines, 0, 256);
    const double scaleX = (rect.right - rect.left) / format.cols, scaleY = (rect.bottom - rect.top) / format.rows;
    const cv::Matx23d toSource(scaleX, 0, rect.left + (scaleX - 1) / 2, 0, scaleY, rect.top + (scaleY - 1) / 2);

    pixkit::ResizeTP_wrap pool(threads, "warp_bench");
    cv::setNumThreads(threads);
    const auto [ours, theirs] = bench::shortestTimes(
        7,
        [&] {
            const auto destination = viewOf(format);
            pool.run(viewOf(lines), rect, upsideDown ? pixkit::upside_down(destination) : destination);
        },
        [&] {
            cv::warpAffine(lines, format, toSource, format.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                           cv::BORDER_REPLICATE);
        });
    fmt::print("{0}_ms {1:.2f}\n{0}_vs_opencv {2:.2f}\n", name, ours, theirs / ours);
}

} // namespace

int main() {
    bench::printInstructionSet("warp");
    const pixkit::SourceRect format{50.3, 0.6, 4146.3, 4104.9};
    compare("warp", 4, format);
    compare("warp_one_thread", 1, format);
    compare("warp_stretched", 4, {20.3, 0.6, 4170.8, 4104.9});
    compare("warp_upside_down", 4, format, true);
}

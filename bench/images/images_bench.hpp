// The image benchmark: each of its files registers a function that prints `<name>_vs_<reference>` lines, the
// reference's time over ours on one thread, both measured in the same run with bench::shortestTimes.
#pragma once

#include "bench/timing.hpp"
#include "platform/vorn/values/image.hpp"

#include <opencv2/core.hpp>

namespace bench::images {

constexpr int width = 1280;
constexpr int height = 1024;

/// Noise of the benchmark's size, the same in every file.
const vorn::image& noise(vorn::ImageKind kind = vorn::ImageKind::Bgr);

/// The pixels of `picture` seen by OpenCV, not copied.
cv::Mat matOf(const vorn::image& picture);
/// Writable pixels of `picture`, taken after any copy that sharing needs.
cv::Mat writableMatOf(vorn::image& picture);

/// Prints "<name>_vs_<reference> <ratio>", the ratio being theirs / ours.
void printRatio(const char* name, const char* reference, double ours, double theirs);

/// A static one of these in a file adds its figures; they are printed in the order the files were linked.
struct Figures {
    explicit Figures(void (*print)());
};

} // namespace bench::images

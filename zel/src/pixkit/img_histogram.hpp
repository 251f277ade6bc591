// What an image holds under a region: the counts of its gray values, and each channel's range and mean.
#pragma once

#include "platform/pixkit/plane.hpp"
#include "zel/src/pixkit/img_runlength.hpp"

#include <span>
#include <vector>

namespace zel::pixkit {

struct Histogram {
    /// Throws ZelException for a value without a bin.
    void increment(unsigned value);

    std::vector<int32_t> counts;
};

/// Adds the pixels under the runs. Throws ZelException at a run that leaves the view.
void region_gray_hist(const boost::gil::gray8c_view_t& view, std::span<const ImgRunlength> runs, Histogram& histogram);

namespace detail {

/// One element per channel, in memory order.
struct HistogramFeature {
    /// Throws ZelException for a channel that is not there.
    void set(unsigned dimension, int32_t lowest, int32_t highest, float average);

    std::vector<int32_t> min;
    std::vector<int32_t> max;
    std::vector<float> mean;
    std::vector<float> reserved1;
    std::vector<float> reserved2;
    std::vector<float> reserved3;
};

/// The part of a run inside an image of that size; its length may be 0 or less.
ImgRunlength clipped(const ImgRunlength& run, int width, int height);

/// Pixels outside the image do not count. Without any pixel the mean is NaN.
HistogramFeature intensityOf(const ::pixkit::ConstPlane& image, std::span<const ImgRunlength> runs);

} // namespace detail
} // namespace zel::pixkit

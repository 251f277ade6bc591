/*
 * Measures the pixels of an image under a list of runs, in two ways that treat the image border
 * differently. region_gray_hist() counts gray values into bins and throws at a run that crosses
 * the border, whereas intensityOf() cuts such runs and measures the rest. Both rely on clipped()
 * for the border, and on runs whose end column is included.
 */
#include "zel/src/pixkit/img_histogram.hpp"

#include "zel/src/tools/log.hpp"
#include "zel/src/tools/zel_exception.hpp"

#include <limits>

namespace zel::pixkit {

void Histogram::increment(unsigned value) {
    // The bins are not grown on demand: a histogram whose counts were never sized refuses even the
    // value 0.
    if (value >= counts.size()) {
        ZEL_LOG(ERROR) << "pixkit::Histogram::increment(" << value << ") out of bounds.";
        throw ZelException("pixkit::Histogram::increment() out of bounds.");
    }
    ++counts[value];
}

void region_gray_hist(const boost::gil::gray8c_view_t& view, std::span<const ImgRunlength> runs, Histogram& histogram) {
    ZEL_LOG(DEBUG) << "pixkit::ImgHistogramOp::region_gray_hist()";
    for (const ImgRunlength& run : runs) {
        // A run that clipping changes reaches outside. The check is made run by run, so the counts
        // of earlier runs remain when a later one throws.
        if (detail::clipped(run, view.width(), view.height()) != run) {
            const char* text = "pixkit::ImgHistogramOp::region_gray_hist() Runlength out of imgage-bounds";
            ZEL_LOG(ERROR) << text;
            throw ZelException(text);
        }
        for (int x = run.start; x <= run.end; ++x)
            histogram.increment(view(x, run.row)[0]);
    }
}

namespace detail {

void HistogramFeature::set(unsigned dimension, int32_t lowest, int32_t highest, float average) {
    if (dimension >= min.size())
        throw ZelException("pixko::ImgRegion::HistogramFeature::set() Dim out of bounds.");
    min[dimension] = lowest;
    max[dimension] = highest;
    mean[dimension] = average;
    reserved1[dimension] = reserved2[dimension] = reserved3[dimension] = 0;
}

ImgRunlength clipped(const ImgRunlength& run, int width, int height) {
    // From 0 to -1 is an empty run, as the end is inclusive. In a row that exists, width 4 turns
    // 2..9 into 2..3 and 6..9 into 6..3, which loops skip as well.
    if (run.row < 0 || run.row >= height)
        return {run.row, 0, -1};
    return {run.row, std::max(run.start, 0), std::min(run.end, width - 1)};
}

HistogramFeature intensityOf(const ::pixkit::ConstPlane& image, std::span<const ImgRunlength> runs) {
    // set() writes by index and does not grow the vectors, so each needs its element per channel
    // beforehand.
    const std::vector<int32_t> wholes(image.channels);
    const std::vector<float> fractions(image.channels);
    HistogramFeature feature{wholes, wholes, fractions, fractions, fractions, fractions};
    for (int channel = 0; channel < image.channels; ++channel) {
        int32_t lowest = std::numeric_limits<int32_t>::max(), highest = std::numeric_limits<int32_t>::min();
        // 64 bits are needed: 3000 x 3000 pixels of 255 add up to 2,295,000,000, more than an
        // int32_t holds.
        int64_t sum = 0, count = 0;
        for (const ImgRunlength& whole : runs) {
            const ImgRunlength run = clipped(whole, image.width, image.height);
            for (int x = run.start; x <= run.end; ++x, ++count) {
                const int32_t value = image.row(run.row)[x * image.channels + channel];
                lowest = std::min(lowest, value);
                highest = std::max(highest, value);
                sum += value;
            }
        }
        // If no pixel was counted, the minimum stays at the largest int32_t and the maximum at the
        // smallest.
        feature.set(channel, lowest, highest, double(sum) / double(count));
    }
    return feature;
}

} // namespace detail
} // namespace zel::pixkit

// Operators that measure an area of one image and keep what they found until their next run.
#pragma once

#include "platform/vorn/images/operator.hpp"

#include <array>
#include <optional>

namespace vorn {

/// Sum and count of the grey values of an area; a binary image of 0 and 1 gives its number of set pixels.
class bwstatop : public img1op {
public:
    bwstatop() : img1op(ImageKind::Grey) {}
    int32_t exec(const image& picture, const Lrect& area) override;

    uint64_t sum() const { return sum_; }
    uint64_t count() const { return count_; }

private:
    uint64_t sum_ = 0;
    uint64_t count_ = 0;
};

using Histogram = std::array<uint32_t, 256>;

/// The mean of a histogram's classes and their population standard deviation.
struct HistogramFigures {
    double mean;
    double deviation;
};

/// Nothing for a histogram without entries.
std::optional<HistogramFigures> hist_evaluate(const Histogram& histogram);

/// The number of pixels of each value, in one histogram for grey images and one per channel for colour ones.
template <ImageKind Kind>
class histop : public img1op {
public:
    static constexpr size_t channels = size_t(Kind);

    histop() : img1op(Kind) {}
    int32_t exec(const image& picture, const Lrect& area) override;

    /// 0 is the grey or the blue channel, 1 green, 2 red.
    const Histogram& histogram(size_t channel = 0) const { return histograms_.at(channel); }

private:
    std::array<Histogram, channels> histograms_{};
};

using bwhistop = histop<ImageKind::Grey>;
using rgbhistop = histop<ImageKind::Bgr>;

/// The moments of an area with the grey values as weights, pixel (x, y) standing for its centre (x + 0.5, y + 0.5):
/// the centroid and the central second moments divided by the total weight.
class bwmomop : public img1op {
public:
    bwmomop() : img1op(ImageKind::Grey) {}
    /// -1 when the area weighs nothing; the moments are then all 0.
    int32_t exec(const image& picture, const Lrect& area) override;

    Dpnt centroid() const { return centroid_; }
    double m20() const { return m20_; }
    double m02() const { return m02_; }
    double m11() const { return m11_; }
    double weight() const { return weight_; }

private:
    Dpnt centroid_{};
    double m20_ = 0, m02_ = 0, m11_ = 0, weight_ = 0;
};

/// The mean of each channel over the area cut to the image.
class rgbmeanop : public img1op {
public:
    rgbmeanop() : img1op(ImageKind::Bgr) {}
    /// -1 for an area outside the image; the mean is then black.
    int32_t exec(const image& picture, const Lrect& area) override;

    double red() const { return mean_[2]; }
    double green() const { return mean_[1]; }
    double blue() const { return mean_[0]; }

private:
    std::array<double, 3> mean_{};
};

/// Counts the clipped pixels: those at 255 in all three channels.
class rgbclipop : public img1op {
public:
    rgbclipop() : img1op(ImageKind::Bgr) {}
    int32_t exec(const image& picture, const Lrect& area) override;

    uint64_t count() const { return count_; }

private:
    uint64_t count_ = 0;
};

} // namespace vorn

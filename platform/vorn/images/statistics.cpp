/*
 * Walks the rows of an area and reduces its pixels to sums, counts, histograms or moments, which
 * the operators keep as members for their getters. A new run replaces the former result instead of
 * adding to it. `hist_evaluate` stands apart: it takes a finished histogram and derives mean and
 * deviation from its counts.
 */
#include "platform/vorn/images/statistics.hpp"

#include "platform/pixkit/sums.hpp"
#include "platform/vorn/values/image_ops.hpp"

namespace vorn {

int32_t bwstatop::exec(const image& picture, const Lrect& area) {
    sum_ = 0;
    for (int32_t y = 0; y < area.height(); ++y)
        for (const uint8_t value : areaRow(picture, area, y))
            sum_ += value;
    // The sides are widened before they are multiplied, so the product is formed in 64 bits.
    count_ = uint64_t(area.width()) * uint64_t(area.height());
    return 0;
}

std::optional<HistogramFigures> hist_evaluate(const Histogram& histogram) {
    double count = 0, sum = 0;
    for (size_t value = 0; value < histogram.size(); ++value) {
        count += histogram[value];
        sum += double(value) * histogram[value];
    }
    // Tested before the division, which an empty histogram would turn into 0 / 0.
    if (count == 0)
        return {};
    // Two entries of value 1 and two of value 3 give a mean of 2; their squared distances add up
    // to 4, and the root of 4 / 4 is a deviation of 1.
    const double mean = sum / count;
    double squares = 0;
    for (size_t value = 0; value < histogram.size(); ++value)
        squares += histogram[value] * (value - mean) * (value - mean);
    return HistogramFigures{mean, std::sqrt(squares / count)};
}

template <ImageKind Kind>
int32_t histop<Kind>::exec(const image& picture, const Lrect& area) {
    histograms_ = {};
    for (int32_t y = 0; y < area.height(); ++y) {
        const auto row = areaRow(picture, area, y);
        // A row starts at a pixel boundary, so the remainder of the byte index is the channel. In
        // a colour row bytes 0, 3 and 6 count as blue.
        for (size_t i = 0; i < row.size(); ++i)
            ++histograms_[i % channels][row[i]];
    }
    return 0;
}

// Two passes are needed: the first finds the weight and the centroid, the second measures
// distances from that centroid.
int32_t bwmomop::exec(const image& picture, const Lrect& area) {
    double w = 0, sx = 0, sy = 0;
    for (int32_t y = 0; y < area.height(); ++y) {
        const auto row = areaRow(picture, area, y);
        for (int32_t x = 0; x < area.width(); ++x) {
            w += row[x];
            // Coordinates are those of the image, not of the area. A lone weighted pixel at (4, 2)
            // has its centroid at (4.5, 2.5) and second moments of 0.
            sx += row[x] * (area.x0 + x + 0.5);
            sy += row[x] * (area.y0 + y + 0.5);
        }
    }
    // Reset before the weight is tested, so a black or empty area leaves zeros and not the figures
    // of the last run.
    centroid_ = {};
    m20_ = m02_ = m11_ = weight_ = 0;
    if (w == 0)
        return -1;
    centroid_ = {sx / w, sy / w};
    // Central moments about the centroid, so that large coordinates lose no precision.
    for (int32_t y = 0; y < area.height(); ++y) {
        const auto row = areaRow(picture, area, y);
        const double dy = area.y0 + y + 0.5 - centroid_.y;
        for (int32_t x = 0; x < area.width(); ++x) {
            const double dx = area.x0 + x + 0.5 - centroid_.x;
            m20_ += row[x] * dx * dx;
            m02_ += row[x] * dy * dy;
            m11_ += row[x] * dx * dy;
        }
    }
    weight_ = w;
    // The sums become averages per unit of weight, so doubling the grey values leaves them
    // unchanged.
    m20_ /= w;
    m02_ /= w;
    m11_ /= w;
    return 0;
}

int32_t rgbmeanop::exec(const image& picture, const Lrect& area) {
    mean_ = {};
    if (area.empty())
        return -1;
    std::array<uint64_t, 3> sums{};
    for (int32_t y = 0; y < area.height(); ++y) {
        // `sum_channels` gets the width in pixels, not in bytes, and its sums for the row are
        // added to 64-bit totals.
        const auto row = pixkit::sum_channels(areaRow(picture, area, y).data(), size_t(area.width()));
        for (size_t c = 0; c < 3; ++c)
            sums[c] += row[c];
    }
    // The first factor is a double, so the product is not formed in 32 bits.
    const double count = double(area.width()) * area.height();
    for (size_t c = 0; c < 3; ++c)
        mean_[c] = double(sums[c]) / count;
    return 0;
}

int32_t rgbclipop::exec(const image& picture, const Lrect& area) {
    count_ = 0;
    for (int32_t y = 0; y < area.height(); ++y)
        for (const rgb24 pixel : picture.colourRow(area.y0 + y).subspan(area.x0, area.width()))
            count_ += pixel == rgb(255, 255, 255);
    return 0;
}

template class histop<ImageKind::Grey>;
template class histop<ImageKind::Bgr>;

} // namespace vorn

/*
 * Scores a picture's places by sliding a window over sums of second differences and channel
 * values. rowTerms turns one image row into integer terms; exec holds their sums down the window's
 * rows per column and runs a second sum across those columns, so a step adds what enters and takes
 * away what leaves. The destination is written twice: first with every row scaled to its own
 * maximum, then rescaled to the run's maximum and cut at the threshold. config sets the window and
 * threshold that exec reads, so it comes first.
 */
#include "plugins/dov_plugin/engine/texture_op.hpp"

#include "platform/vorn/values/image_ops.hpp"

#include <cmath>

using namespace vorn;

namespace {

constexpr double varianceScale = 49152.0;

/// The per-pixel terms that the window sums add up, for `channels` channels: Txx, Tyy, Txy, the sum of squares over
/// the channels, then per channel the value and whether it is 255.
struct Terms {
    // With three channels there are 10 terms: 0 to 2 the tensor, 3 the squares, 4 to 6 the values,
    // 7 to 9 the counts of 255.
    explicit Terms(int32_t channels) : channels(channels), count(4 + 2 * channels) {}
    int32_t channels;
    int32_t count;
};

/// Fills `out` with the terms of the image row `y` for the columns `first` to `first + columns - 1`.
void rowTerms(const image& picture, int32_t y, int32_t first, int32_t columns, const Terms& terms,
              std::vector<int64_t>& out) {
    const int32_t last = picture.height() - 1;
    const auto above = picture.row(std::max(y - 1, 0));
    const auto here = picture.row(y);
    const auto below = picture.row(std::min(y + 1, last));
    const int32_t width = picture.width();
    const int32_t n = terms.channels;
    // The tensor and the squares are added up over the channels, so they must start at zero; edge
    // columns leave the tensor at zero.
    std::fill(out.begin(), out.end(), 0);
    for (int32_t column = 0; column < columns; ++column) {
        const int32_t x = first + column;
        int64_t* t = out.data() + size_t(column) * terms.count;
        for (int32_t c = 0; c < n; ++c) {
            const auto v = [&](std::span<const uint8_t> row, int32_t at) { return int64_t(row[size_t(at) * n + c]); };
            const int64_t value = v(here, x);
            t[3] += value * value;
            t[4 + c] = value;
            t[4 + n + c] = value == 255;
            if (x == 0 || x == width - 1)
                continue;
            const int64_t hxx = v(here, x + 1) + v(here, x - 1) - 2 * value;
            const int64_t hyy = v(above, x) + v(below, x) - 2 * value;
            // The division drops the remainder, 7 / 4 giving 1, and keeps the term an integer, so
            // a row taken out of the sums cancels exactly.
            const int64_t hxy = (v(above, x - 1) + v(below, x + 1) - v(above, x + 1) - v(below, x - 1)) / 4;
            t[0] += hxx * hxx + hxy * hxy;
            t[1] += hyy * hyy + hxy * hxy;
            t[2] += hxy * (hxx + hyy);
        }
    }
}

} // namespace

template <ImageKind Kind>
int32_t dovgripop<Kind>::config(int32_t a, int32_t b, double x) {
    // Written as a negation so that a NaN is refused too.
    if (!(x >= 0.0 && x <= 1.0) || a < 0 || b < 0)
        return -1;
    a_ = a;
    b_ = b;
    threshold_ = uint8_t(std::floor(x * 255.0 + 0.5));
    return 0;
}

template <ImageKind Kind>
int32_t dovgripop<Kind>::exec(const image& source, const Lrect& from, image& destination, const Lrect& to) {
    const Terms terms(int32_t(source.bytesPerPixel()));
    const int32_t n = terms.channels;
    const double count = (2.0 * a_ + 1) * (2.0 * b_ + 1);
    // Columns that any window reaches; beyond the picture the edge column stands in.
    const int32_t first = std::max(from.x0 - a_, 0);
    const int32_t columns = std::min(from.x1 + a_, source.width()) - first;
    std::vector<int64_t> row(size_t(columns) * terms.count);
    std::vector<int64_t> sums(row.size(), 0); // down the window's rows, per column
    // Rows beyond the picture repeat its edge row. The same clamp applies when a row is taken out
    // with -1, so it removes what was added.
    const auto addRow = [&](int32_t y, int64_t times) {
        rowTerms(source, std::clamp(y, 0, source.height() - 1), first, columns, terms, row);
        for (size_t i = 0; i < row.size(); ++i)
            sums[i] += times * row[i];
    };
    for (int32_t y = from.y0 - b_; y <= from.y0 + b_; ++y)
        addRow(y, 1);

    std::vector<double> raw(size_t(from.width()));
    std::vector<double> rowMaxima(size_t(from.height()));
    std::vector<int64_t> window(size_t(terms.count));
    maximum_ = 0.0;
    for (int32_t y = 0; y < from.height(); ++y) {
        // After a row's last pixel the entering column lies past those held; the clamp keeps the
        // index inside, and that window is not used.
        const auto column = [&](int32_t x) { return std::clamp(x, first, first + columns - 1) - first; };
        std::fill(window.begin(), window.end(), 0);
        for (int32_t x = from.x0 - a_; x <= from.x0 + a_; ++x)
            for (int32_t i = 0; i < terms.count; ++i)
                window[i] += sums[size_t(column(x)) * terms.count + i];
        double rowMaximum = 0.0;
        for (int32_t x = 0; x < from.width(); ++x) {
            bool saturated = true;
            // The channels may reach 255 at different pixels of the window; one such pixel per
            // channel is enough.
            for (int32_t c = 0; c < n; ++c)
                saturated = saturated && window[4 + n + c] > 0;
            double value = 0.0;
            if (!saturated) {
                const double sxx = double(window[0]), syy = double(window[1]), sxy = double(window[2]);
                const double h = (sxx + syy) * 0.5;
                const double det = std::max(sxx * syy - sxy * sxy, 0.0);
                // h + r is the larger eigenvalue, and the determinant over it the smaller: sums 5,
                // 5 and 3 give h = 5, r = 3, and 16 / 8 = 2.
                const double r = std::sqrt((sxx - syy) * (sxx - syy) * 0.25 + sxy * sxy);
                if (h + r != 0.0)
                    value = det / ((h + r) * count);
                // N Q - sum s^2 is N^2 times the summed variances, and exact in integers.
                int64_t spread = int64_t(count) * window[3];
                for (int32_t c = 0; c < n; ++c)
                    spread -= window[4 + c] * window[4 + c];
                // Values 0, 3 and 6 in a window of three pixels give a spread of 3 * 45 - 81 = 54,
                // and 54 / 9 is the variance 6.
                value *= std::sqrt(double(std::max<int64_t>(spread, 0)) / (count * count * varianceScale));
            }
            raw[size_t(x)] = value;
            rowMaximum = std::max(rowMaximum, value);
            const int32_t leaving = from.x0 + x - a_, entering = from.x0 + x + a_ + 1;
            for (int32_t i = 0; i < terms.count; ++i)
                window[i] +=
                    sums[size_t(column(entering)) * terms.count + i] - sums[size_t(column(leaving)) * terms.count + i];
        }
        // The run's maximum is not known yet, so the row is scaled to its own. A value 1 in a row
        // of maximum 2 becomes 128, and with a run maximum of 4 later 64.
        auto out = writableAreaRow(destination, to, y);
        for (int32_t x = 0; x < from.width(); ++x)
            out[size_t(x)] = rowMaximum > 0.0 ? uint8_t(std::floor(255.0 * raw[size_t(x)] / rowMaximum + 0.5)) : 0;
        rowMaxima[size_t(y)] = rowMaximum;
        maximum_ = std::max(maximum_, rowMaximum);
        if (y + 1 < from.height()) {
            addRow(from.y0 + y - b_, -1);
            addRow(from.y0 + y + b_ + 1, 1);
        }
    }
    // The first pass has already written zeros everywhere.
    if (maximum_ <= 0.0)
        return 0;
    for (int32_t y = 0; y < from.height(); ++y)
        for (uint8_t& out : writableAreaRow(destination, to, y)) {
            const auto value = uint8_t(std::floor(out * rowMaxima[size_t(y)] / maximum_ + 0.5));
            out = value > threshold_ ? value : 0;
        }
    return 0;
}

template class dovgripop<ImageKind::Bgr>;
template class dovgripop<ImageKind::Grey>;

#include "platform/pixkit/box_sums.hpp"

#include "platform/pixkit/box_rows.hpp"

#include <fmt/format.h>

#include <bit>
#include <stdexcept>
#include <vector>

namespace pixkit {
namespace {

void check(ConstPlane source, Area area, boost::gil::point_t reach) {
    if (reach.x < 0 || reach.y < 0 || (2 * int64_t(reach.x) + 1) * (2 * int64_t(reach.y) + 1) > maxBoxPixels ||
        area.left < 0 || area.top < 0 || area.right > source.width || area.bottom > source.height ||
        area.left > area.right || area.top > area.bottom)
        throw std::invalid_argument(
            fmt::format("box sums: the area ({}, {}, {}, {}) or the reach ({}, {}) does not fit", area.left, area.top,
                        area.right, area.bottom, reach.x, reach.y));
}

/// Up to this window width, the row sums add shifted copies of the columns, which vectorises; wider ones slide.
constexpr int maxShiftedAdds = 9;

/// The column sums of the source columns that the windows of one area touch, edge columns repeated, and the window
/// sums of one row from them. `Sum` must hold the sum of a whole window.
template <class Sum>
class Columns {
public:
    Columns(ConstPlane source, Area area, boost::gil::point_t reach)
        : mSource(source),
          mArea(area),
          mReach(reach),
          mChannels(source.channels),
          mPadded{std::vector<uint8_t>(std::size_t(area.right - area.left + 2 * reach.x) * source.channels),
                  std::vector<uint8_t>(std::size_t(area.right - area.left + 2 * reach.x) * source.channels)},
          mSums(mPadded[0].size(), 0),
          mWindow(std::size_t(area.right - area.left) * source.channels) {
        for (int y = area.top - reach.y; y <= area.top + reach.y; ++y) {
            const uint8_t* row = paddedRow(y, 0);
            if constexpr (std::is_same_v<Sum, uint16_t>)
                box_rows::add(mSums.data(), row, mSums.size());
            else
                for (std::size_t i = 0; i < mSums.size(); ++i)
                    mSums[i] += row[i];
        }
    }

    /// Moves the window from row `y` down to row y + 1.
    void advance(int y) {
        const uint8_t* leaving = paddedRow(y - mReach.y, 0);
        const uint8_t* entering = paddedRow(y + mReach.y + 1, 1);
        if constexpr (std::is_same_v<Sum, uint16_t>)
            box_rows::slide(mSums.data(), entering, leaving, mSums.size());
        else
            for (std::size_t i = 0; i < mSums.size(); ++i)
                mSums[i] += entering[i] - leaving[i];
    }

    /// The window means of the current row, for 16-bit sums.
    void mean(uint8_t* out, uint16_t half, const Divider16& divide) const {
        box_rows::mean(mSums.data(), mWindow.size(), std::size_t(mChannels), 2 * mReach.x + 1, half, divide.magic(),
                       divide.shift(), out);
    }

    /// The window sums of the current row.
    std::span<const Sum> window() {
        const std::size_t count = mWindow.size();
        const Sum* sums = mSums.data();
        Sum* out = mWindow.data();
        if (2 * mReach.x + 1 > maxShiftedAdds) {
            // Wide windows slide along the row: each sum is the one before it, plus the column entering, less the
            // one leaving.
            const std::size_t c = std::size_t(mChannels), span = std::size_t(2 * mReach.x + 1) * c;
            for (std::size_t i = 0; i < c; ++i) {
                Sum sum = 0;
                for (std::size_t k = i; k < span; k += c)
                    sum += sums[k];
                out[i] = sum;
            }
            for (std::size_t i = c; i < count; ++i)
                out[i] = Sum(out[i - c] + sums[i - c + span] - sums[i - c]);
            return mWindow;
        }
        std::copy_n(sums, count, out);
        for (int k = 1; k <= 2 * mReach.x; ++k) {
            const Sum* shifted = sums + std::size_t(k) * mChannels;
            for (std::size_t i = 0; i < count; ++i)
                out[i] += shifted[i];
        }
        return mWindow;
    }

private:
    /// The row's bytes from area.left - reach.x on, beyond the edges repeated, in padding buffer `buffer` if need be.
    const uint8_t* paddedRow(int y, int buffer) {
        const uint8_t* row = mSource.row(std::clamp(y, 0, mSource.height - 1));
        const int first = mArea.left - mReach.x;
        const int last = mArea.right + mReach.x;
        if (first >= 0 && last <= mSource.width)
            return row + std::ptrdiff_t(first) * mChannels;
        // The part inside in one piece, then the edge pixels repeated over the few columns beyond.
        uint8_t* out = mPadded[buffer].data();
        const int inFirst = std::max(first, 0), inLast = std::min(last, mSource.width);
        const std::ptrdiff_t c = mChannels;
        std::copy(row + inFirst * c, row + inLast * c, out + (inFirst - first) * c);
        for (int x = first; x < inFirst; ++x)
            std::copy_n(row, c, out + (x - first) * c);
        for (int x = inLast; x < last; ++x)
            std::copy_n(row + (mSource.width - 1) * c, c, out + (x - first) * c);
        return mPadded[buffer].data();
    }

    ConstPlane mSource;
    Area mArea;
    boost::gil::point_t mReach;
    int mChannels;
    std::vector<uint8_t> mPadded[2];
    std::vector<Sum> mSums;
    std::vector<Sum> mWindow;
};

} // namespace

Divider16::Divider16(uint16_t divisor) {
    if (divisor == 0)
        throw std::invalid_argument("Divider16: division by 0");
    // Granlund and Montgomery's round-up method: m = 2^16 (2^l - d) / d + 1 with l = ceil(log2 d).
    mShift = std::bit_width(unsigned(divisor - 1));
    if (mShift > 0)
        mMagic = uint16_t(((uint32_t(1) << 16) * ((uint32_t(1) << mShift) - divisor)) / divisor + 1);
}

void box_sums(ConstPlane source, Area area, boost::gil::point_t reach,
              const std::function<void(int y, std::span<const uint32_t> sums)>& row) {
    check(source, area, reach);
    if (area.left == area.right || area.top == area.bottom)
        return;
    Columns<uint32_t> columns(source, area, reach);
    for (int y = area.top; y < area.bottom; ++y) {
        row(y, columns.window());
        if (y + 1 < area.bottom)
            columns.advance(y);
    }
}

void box_mean(ConstPlane source, Area area, boost::gil::point_t reach, Plane destination) {
    check(source, area, reach);
    if (destination.width != area.right - area.left || destination.height != area.bottom - area.top ||
        destination.channels != source.channels)
        throw std::invalid_argument("box_mean: the destination does not have the area's size and channels");
    if (destination.empty())
        return;
    const uint64_t count = uint64_t(2 * reach.x + 1) * uint64_t(2 * reach.y + 1);
    if (count * 255 + count / 2 > UINT16_MAX) {
        box_sums(source, area, reach, [&](int y, std::span<const uint32_t> sums) {
            uint8_t* out = destination.row(y - area.top);
            for (std::size_t i = 0; i < sums.size(); ++i)
                out[i] = uint8_t((sums[i] + count / 2) / count);
        });
        return;
    }
    // Half-width sums double the lanes of the vector loops.
    const auto half = uint16_t(count / 2);
    const Divider16 divide{uint16_t(count)};
    Columns<uint16_t> columns(source, area, reach);
    for (int y = area.top; y < area.bottom; ++y) {
        columns.mean(destination.row(y - area.top), half, divide);
        if (y + 1 < area.bottom)
            columns.advance(y);
    }
}

} // namespace pixkit

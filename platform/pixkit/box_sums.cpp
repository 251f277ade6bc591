#include "platform/pixkit/box_sums.hpp"

#include <fmt/format.h>

#include <bit>
#include <stdexcept>
#include <vector>

namespace pixkit {
namespace {

void check(ConstPlane source, Area area, boost::gil::point_t reach) {
    if (reach.x < 0 || reach.y < 0 || area.left < 0 || area.top < 0 || area.right > source.width ||
        area.bottom > source.height || area.left > area.right || area.top > area.bottom)
        throw std::invalid_argument(
            fmt::format("box sums: the area ({}, {}, {}, {}) or the reach ({}, {}) does not fit", area.left, area.top,
                        area.right, area.bottom, reach.x, reach.y));
}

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
          mPadded(std::size_t(area.right - area.left + 2 * reach.x) * source.channels),
          mSums(mPadded.size(), 0),
          mWindow(std::size_t(area.right - area.left) * source.channels) {
        for (int y = area.top - reach.y; y <= area.top + reach.y; ++y)
            add(y, +1);
    }

    /// Moves the window from row `y` down to row y + 1.
    void advance(int y) {
        add(y - mReach.y, -1);
        add(y + mReach.y + 1, +1);
    }

    /// The window sums of the current row.
    std::span<const Sum> window() {
        const std::size_t count = mWindow.size();
        const Sum* sums = mSums.data();
        Sum* out = mWindow.data();
        std::copy_n(sums, count, out);
        for (int k = 1; k <= 2 * mReach.x; ++k) {
            const Sum* shifted = sums + std::size_t(k) * mChannels;
            for (std::size_t i = 0; i < count; ++i)
                out[i] += shifted[i];
        }
        return mWindow;
    }

private:
    /// The row's bytes from area.left - reach.x on, beyond the edges repeated.
    const uint8_t* paddedRow(int y) {
        const uint8_t* row = mSource.row(std::clamp(y, 0, mSource.height - 1));
        const int first = mArea.left - mReach.x;
        const int last = mArea.right + mReach.x;
        if (first >= 0 && last <= mSource.width)
            return row + std::ptrdiff_t(first) * mChannels;
        uint8_t* out = mPadded.data();
        for (int x = first; x < last; ++x) {
            const uint8_t* pixel = row + std::ptrdiff_t(std::clamp(x, 0, mSource.width - 1)) * mChannels;
            out = std::copy_n(pixel, mChannels, out);
        }
        return mPadded.data();
    }

    void add(int y, int sign) {
        const uint8_t* row = paddedRow(y);
        Sum* sums = mSums.data();
        const std::size_t count = mSums.size();
        if (sign > 0)
            for (std::size_t i = 0; i < count; ++i)
                sums[i] = Sum(sums[i] + row[i]);
        else
            for (std::size_t i = 0; i < count; ++i)
                sums[i] = Sum(sums[i] - row[i]);
    }

    ConstPlane mSource;
    Area mArea;
    boost::gil::point_t mReach;
    int mChannels;
    std::vector<uint8_t> mPadded;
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
    // Half-width sums double the lanes of the vector loops that the compiler makes of the plain ones.
    const auto half = uint16_t(count / 2);
    const Divider16 divide{uint16_t(count)};
    Columns<uint16_t> columns(source, area, reach);
    for (int y = area.top; y < area.bottom; ++y) {
        const std::span<const uint16_t> sums = columns.window();
        uint8_t* out = destination.row(y - area.top);
        for (std::size_t i = 0; i < sums.size(); ++i)
            out[i] = uint8_t(divide(uint16_t(sums[i] + half)));
        if (y + 1 < area.bottom)
            columns.advance(y);
    }
}

} // namespace pixkit

// Compares a colour image with a tolerance band in one pass over memory, writing no intermediate image.
#pragma once

#include "platform/pixkit/bit_image.hpp"
#include "platform/pixkit/gain.hpp"
#include "platform/pixkit/image.hpp"
#include "platform/pixkit/row_pool.hpp"

#include <array>

namespace pixkit {

/// Answers questions about the difference image that mult_const_op followed by diff_range_op would give.
class BandCheck {
public:
    /// The views must have one size (else std::invalid_argument) and outlive this object.
    BandCheck(const bgr8c_view_t& source, double factor, const bgr8c_view_t& min, const bgr8c_view_t& max);

    /// Sets exactly the pixels whose difference is not black. `deviating` must have the views' size. With a pool,
    /// its workers share the rows.
    void mark(BitImage& deviating, RowPool* pool = nullptr) const;

    /// The sums of the differences in blue, green and red over the columns [left, right) of row `y`.
    std::array<std::uint64_t, 3> sum(int y, int left, int right) const;

private:
    bgr8c_view_t mSource;
    Gain mGain;
    bgr8c_view_t mMin;
    bgr8c_view_t mMax;
};

} // namespace pixkit

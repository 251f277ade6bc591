// The arithmetic of one bilinear resize, in rows that several threads can share out.
#pragma once

#include "platform/pixkit/resize.hpp"

#include <vector>

namespace pixkit {

/// Blends two source rows into 16-bit values, then neighbouring columns of those. Weights are in 1/256.
class Resampler {
public:
    /// The two source rows or columns behind one of the destination, and the share of the second.
    struct Tap {
        int first, second;
        std::uint16_t weight;
    };

    Resampler(const bgr8c_view_t& source, const SourceRect& rect, const bgr8_view_t& destination);
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    int rows() const { return mRows.size(); }
    /// The number of values that writeRows needs as scratch: a row, and one that is read but not used.
    std::size_t scratchSize() const { return 3 * mSourceColumns + 1; }

    /// Writes the destination's rows [top, bottom).
    void writeRows(int top, int bottom, std::uint16_t* scratch) const;

private:
    void findShiftedColumns();

    bgr8_image_t mSourceCopy; ///< only when the destination overlaps the source
    bgr8c_view_t mSource;
    bgr8_view_t mDestination;
    std::vector<Tap> mRows;
    std::vector<Tap> mColumns; ///< counted from mFirstSourceColumn
    int mFirstSourceColumn = 0;
    int mSourceColumns = 0;
    /// Destination columns that are the source moved by a constant fraction, as nearly all of a warped format are.
    int mShiftedBegin = 0;
    int mShiftedEnd = 0;
};

} // namespace pixkit

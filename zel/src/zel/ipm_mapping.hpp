// The channel layout: which position across the web each camera column sees, and which part of the
// width each image-processing process (IPM) acquires and answers for. See docs/geometry.md.
#pragma once

#include "platform/vorn/values/record.hpp"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace zel {

/// Ties one camera column of one channel to a position on the mapping axis.
struct IpmMapping {
    std::string IpmId;
    int32_t CamX = 0;
    double ToolX = 0.0; ///< mm

    bool operator==(const IpmMapping&) const = default;
    /// Left to right; at one position the larger column comes first.
    bool operator<(const IpmMapping& other) const {
        return ToolX < other.ToolX || (ToolX == other.ToolX && CamX > other.CamX);
    }
};

std::ostream& operator<<(std::ostream& os, const IpmMapping& point);

/// The rows of the attribute `IpmMapping`, and back.
std::vector<IpmMapping> mapping_from_mrcrd(const vorn::Mrcrd& record);
vorn::Mrcrd mapping_to_mrcrd(const std::vector<IpmMapping>& points);

/// The range of one channel on the mapping axis, in mm. "Brutto" is what the channel acquires;
/// "netto" is what it answers for: brutto less the search range on each side.
struct IpmInfo {
    std::string mIpmId;
    double mToolLeft;
    double mToolRight;
    double mLeftOverlap = 0.0;
    double mRightOverlap = 0.0;
    int32_t mCamLeft;
    int32_t mCamRight;
    double mPixelWidth = 0.0; ///< 0 until a second point has widened the range

    IpmInfo(std::string name, double toolX, int32_t camX);

    /// Widens the range by a further point, provided that the columns grow with the positions.
    void update(const std::string& name, double toolX, int32_t camX);
    void setLeftOverlap(double overlap);
    void setRightOverlap(double overlap);

    int32_t pixelCount() const { return mCamRight + 1 - mCamLeft; }
    /// How far the web may wander sideways: half the overlap, at least 10 mm, in whole pixels.
    double searchRangeX() const;
    double toolLeft(bool brutto) const;
    double toolRight(bool brutto) const;
    /// Both ends belong to the range.
    bool contains(double x, bool brutto) const;
};

std::ostream& operator<<(std::ostream& os, const IpmInfo& info);

/// The ranges of all channels from left to right, with their overlaps. `points` must be sorted.
std::vector<IpmInfo> computeIpmInfo(const std::vector<IpmMapping>& points);

} // namespace zel

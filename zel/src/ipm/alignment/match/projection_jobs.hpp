// The three ways to project camera lines. Each `process` logs an error and throws ZelException if its
// columns do not lie within the view.
#pragma once

#include "platform/pixkit/image.hpp"
#include "zel/src/ipm/alignment/match/projection.hpp"

namespace zel::alignment {

/// One entry per line: the mean of a range of columns. No columns give black.
struct GlobProjJobX {
    int firstColumn;
    int width;
    bool filter = false; ///< smooth over three lines, repeating the view's first and last

    GpDataArray process(const ::pixkit::bgr8c_view_t& view) const;

    /// Whether `process` finds its columns in the view.
    bool fits(const ::pixkit::bgr8c_view_t& view) const;
    /// What `process` makes of the sums of the three channels, in memory order, over the columns of each line.
    GpDataArray meansOf(std::span<const std::array<uint32_t, 3>> sums) const;
};

/// One entry per column: its mean over the first `height` lines. No lines give black.
struct GlobProjJobY {
    int firstColumn;
    int width;
    int height;

    GpDataArray process(const ::pixkit::bgr8c_view_t& view) const;

    /// The means of `sums` of 3 channels for each column, over `height` lines (at least 1).
    static GpDataArray meansOf(std::span<const uint32_t> sums, int height);
};

/// What GlobProjJobX gives for each of several bands, every one `step` columns right of the one before.
struct GlobColumnsProjJob {
    int firstColumn;
    int width;
    int step;
    int bands;

    std::vector<GpDataArray> process(const ::pixkit::bgr8c_view_t& view) const;
};

} // namespace zel::alignment

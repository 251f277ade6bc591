/*
 * Computes area, moments, equivalent ellipse and outline of a region straight from its runs,
 * without visiting single pixels. The results build on each other: the moments need the centre,
 * the ellipse needs area and moments, and the compactness needs the area. The outline comes from
 * sweeping two neighbouring rows at a time and classifying the 2 x 2 windows where either row
 * changes. Raster order and gaps between the runs of a row are taken for granted.
 */
#include "platform/pixkit/region_features.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace pixkit {
namespace {

/// Rounding can leave a value that is 0 in theory just below it.
double rootOf(double value) {
    return std::sqrt(std::max(value, 0.0));
}

/// Walks along a row from one end of a run to the next.
class RowSweep {
public:
    // Larger than any real change, so the minimum over two sweeps reaches it only when both are
    // done.
    static constexpr int32_t finished = std::numeric_limits<int32_t>::max();

    explicit RowSweep(Runs runs) : mRuns(runs) {}

    bool inside() const { return mInside; }
    int32_t nextChange() const { return mRuns.empty() ? finished : mInside ? mRuns[0].end + 1 : mRuns[0].start; }

    /// Returns whether column `x` is inside; no change may lie before it.
    bool advanceTo(int32_t x) {
        // Entering a run only flips the state; leaving it also drops the run. One change per
        // column is handled, which is why runs of a row must not touch.
        if (nextChange() == x) {
            mRuns = mRuns.subspan(mInside ? 1 : 0);
            mInside = !mInside;
        }
        return mInside;
    }

private:
    Runs mRuns;
    bool mInside = false;
};

// One pixel in the window makes a diagonal step, two side by side a horizontal one, two on top of
// each other a vertical one. Three pixels, or two across a diagonal, count nothing.
void countContourNeighborhood(bool upperLeft, bool upperRight, bool lowerLeft, bool lowerRight, ContourFeature& steps) {
    const int pixels = upperLeft + upperRight + lowerLeft + lowerRight;
    steps.contDiag += pixels == 1;
    steps.contHori += pixels == 2 && upperLeft == upperRight;
    steps.contVert += pixels == 2 && upperLeft == lowerLeft;
}

/// The windows between two neighbouring rows, either of which may be empty.
void countContourRows(Runs upperRuns, Runs lowerRuns, ContourFeature& steps) {
    RowSweep upper(upperRuns), lower(lowerRuns);
    // `counted` is the first window not yet counted, a window being named by its right column. For
    // an empty row above a run 2 to 4, the window at 2 is diagonal, those at 3 and 4 give 5 - 3 =
    // 2 horizontal steps, and the one at 5 is diagonal again.
    for (int32_t counted = 0, x; (x = std::min(upper.nextChange(), lower.nextChange())) != RowSweep::finished;) {
        const bool upperLeft = upper.inside(), lowerLeft = lower.inside();
        if (upperLeft != lowerLeft)
            steps.contHori += x - counted;
        countContourNeighborhood(upperLeft, upper.advanceTo(x), lowerLeft, lower.advanceTo(x), steps);
        counted = x + 1;
    }
}

} // namespace

GeometricFeature geometryOf(Runs runs) {
    GeometricFeature geometry;
    if (runs.empty())
        return geometry;
    auto& box = geometry.bbox;
    // Raster order gives the rows from the first and last run; the columns need the loop.
    box = {runs.front().start, runs.front().row, runs.front().end + 1, runs.back().row + 1};
    int64_t columnSum = 0, rowSum = 0;
    for (const Run& run : runs) {
        const int64_t length = run.length();
        geometry.area += length;
        // The sum of the columns of the run: 3 to 6 gives 4 * 9 / 2 = 18. The product is even for
        // any run, so the division is exact.
        columnSum += length * (int64_t{run.start} + run.end) / 2;
        rowSum += length * run.row;
        box.x1 = std::min(box.x1, run.start);
        box.x2 = std::max(box.x2, run.end + 1);
    }
    const double area = geometry.area;
    geometry.center = {columnSum / area + 0.5, rowSum / area + 0.5};
    geometry.fillfactor = area / (double(box.width()) * box.height());
    return geometry;
}

MomentFeature momentsOf(Runs runs, const GeometricFeature& geometry) {
    MomentFeature moments;
    for (const Run& run : runs) {
        const double n = run.length();
        const double dx = geometry.center.x - (run.start + n / 2);
        const double dy = geometry.center.y - (run.row + 0.5);
        moments.m11 += n * dx * dy;
        moments.m20 += n * dy * dy;
        moments.m02 += n * dx * dx + n * (n * n - 1) / 12; // the run's centre, and the run about its centre
    }
    // The eigenvalues of the symmetric matrix of m20, m02 and m11, so ia >= ib. Rounding can push
    // ib just below 0, which rootOf absorbs.
    const double mean = (moments.m20 + moments.m02) / 2;
    const double spread = std::hypot((moments.m20 - moments.m02) / 2, moments.m11);
    moments.ia = mean + spread;
    moments.ib = mean - spread;
    return moments;
}

EllipseFeature ellipseOf(const GeometricFeature& geometry, const MomentFeature& moments) {
    EllipseFeature ellipse{.center = geometry.center};
    if (const double area = geometry.area; area > 0) {
        // A filled ellipse with half axis r has the moment area * r * r / 4 along it, hence the
        // factor 2.
        ellipse.ra = 2 * rootOf(moments.ia / area);
        ellipse.rb = 2 * rootOf(moments.ib / area);
        ellipse.phi = -0.5 * std::atan2(2 * moments.m11, moments.m02 - moments.m20);
        // A line one pixel wide has rb = 0; its anisometry is set to 0 instead of dividing, and
        // the structure factor becomes -1.
        ellipse.anisometry = ellipse.rb == 0 ? 0 : ellipse.ra / ellipse.rb;
        ellipse.bulkiness = std::numbers::pi * ellipse.ra * ellipse.rb / area;
    }
    ellipse.structure_factor = ellipse.anisometry * ellipse.bulkiness - 1;
    return ellipse;
}

ContourFeature contourOf(Runs runs, const GeometricFeature& geometry) {
    ContourFeature contour;
    Runs above;
    while (!runs.empty()) {
        const int32_t y = runs.front().row;
        const Runs row(runs.begin(), std::ranges::find_if(runs, [y](const auto& run) { return run.row != y; }));
        // After skipped rows, the row above is closed against an empty one, and the exchange makes
        // the current row start against an empty one too.
        if (!above.empty() && above.front().row != y - 1)
            countContourRows(std::exchange(above, {}), {}, contour);
        countContourRows(std::exchange(above, row), row, contour);
        runs = runs.subspan(row.size());
    }
    countContourRows(above, {}, contour);
    contour.contlength = contour.contHori + contour.contVert + std::numbers::sqrt2 * contour.contDiag;
    // A single pixel has four diagonal steps, so the length is 4 * sqrt(2) and the compactness 32
    // / (4 * pi), about 2.55.
    contour.compactness = contour.contlength * contour.contlength / (geometry.area * 4.0 * std::numbers::pi);
    return contour;
}

} // namespace pixkit

/*
 * Edits the sorted run list of a region and serves its features from a cache filled on demand.
 * Both edits keep raster order with gaps between the runs of one row, which the binary search and
 * the feature functions rely on, and drop the cache once pixels change. Each feature first fetches
 * those it is built from, so callers may ask in any order.
 */
#include "platform/pixkit/region.hpp"

#include <algorithm>
#include <stdexcept>

namespace pixkit {

bool Region::addSegment(const Run& segment) {
    if (segment.length() <= 0)
        return false;
    if (segments.empty() || segments.back().isInFront(segment)) {
        segments.push_back(segment);
        resetFeatures();
        return true;
    }
    // The last run failed isInFront above, so the partition point is a real element and may be
    // dereferenced.
    const auto first = std::ranges::partition_point(segments, [&](const auto& run) { return run.isInFront(segment); });
    if (first->isInside(segment))
        return false;
    Run joined = segment;
    // Adding 3 to 3 between the runs 0 to 2 and 4 to 6 gives one run 0 to 6. With nothing to join,
    // the erased range is empty and the segment is simply inserted.
    auto last = first;
    for (; last != segments.end() && !joined.isInFront(*last); ++last)
        joined = {joined.row, std::min(joined.start, last->start), std::max(joined.end, last->end)};
    segments.insert(segments.erase(first, last), joined);
    resetFeatures();
    return true;
}

bool Region::removeSegment(const Run& segment) {
    const auto overlaps = [&](const Run& run) { return run.isOverlap(segment) || run.isInside(segment); };
    const auto first = std::ranges::find_if(segments, overlaps);
    const auto last = std::find_if_not(first, segments.end(), overlaps);
    if (first == last || segment.length() <= 0)
        return false;
    // Taking 4 to 6 out of 2 to 9 leaves 2 to 3 and 7 to 9. Where the cut reaches past an end, the
    // rest has no length and addSegment refuses it.
    const Run leftRest{segment.row, first->start, segment.start - 1};
    const Run rightRest{segment.row, segment.end + 1, last[-1].end};
    segments.erase(first, last);
    addSegment(leftRest);
    addSegment(rightRest);
    // Needed when both rests are empty, since addSegment then leaves the cache alone.
    resetFeatures();
    return true;
}

bool Region::findSegment(const Run& segment, Segments::const_iterator& found) const {
    found = std::ranges::find(segments, segment);
    return found != segments.end();
}

bool Region::isInside(const Run& segment) const {
    // Runs of one row do not touch, so a segment held in full lies within a single run.
    return std::ranges::any_of(segments, [&](const auto& run) { return run.isInside(segment); });
}

const GeometricFeature& Region::calcGeometric() const {
    return cache.geometric ? *cache.geometric : cache.geometric.emplace(geometryOf(segments));
}

const MomentFeature& Region::calcMoments() const {
    return cache.moments ? *cache.moments : cache.moments.emplace(momentsOf(segments, calcGeometric()));
}

const EllipseFeature& Region::calcEllipse() const {
    return cache.ellipse ? *cache.ellipse : cache.ellipse.emplace(ellipseOf(calcGeometric(), calcMoments()));
}

const ContourFeature& Region::calcContour() const {
    // An empty region has area 0, by which contourOf would divide.
    if (segments.empty())
        throw std::length_error("ImgRegion::calcContour() called without run-lengths");
    return cache.contour ? *cache.contour : cache.contour.emplace(contourOf(segments, calcGeometric()));
}

void Region::calcFeatures() const {
    calcEllipse();
    calcContour();
}

EllipseFit Region::getEllipse_fit() const {
    const auto& ellipse = calcEllipse();
    return {ellipse.center.x, ellipse.center.y, ellipse.ra, ellipse.rb, ellipse.phi};
}

} // namespace pixkit

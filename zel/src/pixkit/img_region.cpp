#include "zel/src/pixkit/img_region.hpp"

namespace zel::pixkit {

bool RunRegion::addSegment(const ImgRunlength& segment) {
    if (segment.length() <= 0)
        return false;
    if (segments.empty() || segments.back().isInFront(segment)) {
        segments.push_back(segment);
        resetFeatures();
        return true;
    }
    const auto first = std::ranges::partition_point(segments, [&](const auto& run) { return run.isInFront(segment); });
    if (first->isInside(segment))
        return false;
    ImgRunlength joined = segment;
    auto last = first;
    for (; last != segments.end() && !joined.isInFront(*last); ++last)
        joined = {joined.row, std::min(joined.start, last->start), std::max(joined.end, last->end)};
    segments.insert(segments.erase(first, last), joined);
    resetFeatures();
    return true;
}

bool RunRegion::removeSegment(const ImgRunlength& segment) {
    const auto overlaps = [&](const ImgRunlength& run) { return run.isOverlap(segment) || run.isInside(segment); };
    const auto first = std::ranges::find_if(segments, overlaps);
    const auto last = std::find_if_not(first, segments.end(), overlaps);
    if (first == last || segment.length() <= 0)
        return false;
    const ImgRunlength leftRest{segment.row, first->start, segment.start - 1};
    const ImgRunlength rightRest{segment.row, segment.end + 1, last[-1].end};
    segments.erase(first, last);
    addSegment(leftRest);
    addSegment(rightRest);
    resetFeatures();
    return true;
}

bool RunRegion::findSegment(const ImgRunlength& segment, Segments::const_iterator& found) const {
    found = std::ranges::find(segments, segment);
    return found != segments.end();
}

bool RunRegion::isInside(const ImgRunlength& segment) const {
    return std::ranges::any_of(segments, [&](const auto& run) { return run.isInside(segment); });
}

const detail::GeometricFeature& RunRegion::calcGeometric() const {
    return cache.geometric ? *cache.geometric : cache.geometric.emplace(detail::geometryOf(segments));
}

const detail::MomentFeature& RunRegion::calcMoments() const {
    return cache.moments ? *cache.moments : cache.moments.emplace(momentsOf(segments, calcGeometric()));
}

const detail::EllipseFeature& RunRegion::calcEllipse() const {
    return cache.ellipse ? *cache.ellipse : cache.ellipse.emplace(ellipseOf(calcGeometric(), calcMoments()));
}

const detail::ContourFeature& RunRegion::calcContour() const {
    if (segments.empty())
        throw std::length_error("ImgRegion::calcContour() called without run-lengths");
    return cache.contour ? *cache.contour : cache.contour.emplace(contourOf(segments, calcGeometric()));
}

void RunRegion::calcFeatures() const {
    calcEllipse();
    calcContour();
}

EllipseFit RunRegion::getEllipse_fit() const {
    const auto& ellipse = calcEllipse();
    return {ellipse.center.x, ellipse.center.y, ellipse.ra, ellipse.rb, ellipse.phi};
}

void RunRegion::histogram(const boost::gil::gray8c_view_t& view) {
    grayHistogram.counts.assign(256, 0);
    region_gray_hist(view, segments, grayHistogram);
}

const std::map<int, int>& RunRegion::getHistogram() {
    histogramMap.clear();
    for (size_t bin = 0; bin < grayHistogram.counts.size(); ++bin) {
        if (grayHistogram.counts[bin] != 0)
            histogramMap[bin] = grayHistogram.counts[bin];
    }
    return histogramMap;
}

void RunRegion::refuse(const std::string& operation) {
    throw ::MethodNotImplemented("ImgRegion::" + operation);
}

} // namespace zel::pixkit

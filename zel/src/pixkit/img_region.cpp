/*
 * Fills a region's gray histogram and lists its occupied bins; getHistogram() reads what the last
 * histogram() call left.
 */
#include "zel/src/pixkit/img_region.hpp"

namespace zel::pixkit {

void RunRegion::histogram(const boost::gil::gray8c_view_t& view) {
    // One bin for each 8-bit value, so increment() cannot run out of range; assigning also drops
    // the counts of an earlier call.
    grayHistogram.counts.assign(256, 0);
    region_gray_hist(view, getSegments(), grayHistogram);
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

/*
 * Searches a grey area row by row for its high values and reports them with their positions in the
 * whole image. The list operator collects candidates, sorts them and cuts the list to its limit;
 * the other one keeps a single running best. Both drop the result of the previous run before they
 * look at the new area.
 */
#include "platform/vorn/images/maxima.hpp"

#include "platform/vorn/images/window.hpp"
#include "platform/vorn/values/image_ops.hpp"

#include <algorithm>

namespace vorn {

int32_t bwmaxlistop::config(uint8_t threshold, Lpnt halfSizes, int32_t limit, bool localOnly) {
    if (halfSizes.x < 0 || halfSizes.y < 0 || limit < 0)
        return -1;
    threshold_ = threshold;
    halfSizes_ = halfSizes;
    limit_ = limit;
    localOnly_ = localOnly;
    return 0;
}

int32_t bwmaxlistop::exec(const image& picture, const Lrect& area) {
    list_.clear();
    image largest;
    if (localOnly_) {
        bwmaxop window;
        window.config(halfSizes_.x, halfSizes_.y);
        // `largest` starts empty and so takes the size of the area: it is indexed from 0, without
        // the area's origin.
        if (image_filter(window, picture, area, largest) < 0)
            return -1;
    }
    for (int32_t y = 0; y < area.height(); ++y) {
        const auto row = areaRow(picture, area, y);
        // A pixel equal to its window's maximum passes, so a plateau of equal values yields an
        // entry for each of its pixels.
        for (int32_t x = 0; x < area.width(); ++x)
            if (row[x] >= threshold_ && !(localOnly_ && row[x] < largest.row(y)[x]))
                list_.push_back({{area.x0 + x, area.y0 + y}, row[x]});
    }
    // Candidates arrive in raster order, and only a stable sort keeps that order among equal
    // values.
    std::ranges::stable_sort(list_, std::ranges::greater(), &ValuePos::value);
    // Cutting before the sort would keep the first places instead of the strongest.
    list_.resize(std::min(list_.size(), size_t(limit_)));
    return 0;
}

int32_t bwmaxcorrop::exec(const image& picture, const Lrect& area) {
    best_ = {};
    if (area.empty())
        return -1;
    best_ = {area.origin(), picture.row(area.y0)[area.x0]};
    for (int32_t y = 0; y < area.height(); ++y) {
        const auto row = areaRow(picture, area, y);
        const auto top = std::ranges::max_element(row);
        // The strict comparison keeps the earlier place when a later row has the same maximum.
        if (*top > best_.value)
            best_ = {{area.x0 + int32_t(top - row.begin()), area.y0 + y}, *top};
    }
    return 0;
}

} // namespace vorn

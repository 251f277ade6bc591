/*
 * Keeps one running sum per column over the window's height and slides along these sums to get
 * each pixel's result. The constructor fills the column sums for the area's first row; each
 * `nextRow` reads them and then moves them one row down.
 */
#include "ifaces/dov_ifc/image/box_sums.hpp"

namespace {

/// Calls `add(position, times)` for a window over the positions 0 to `size` - 1, whose two ends stand in for whatever
/// lies beyond them.
void sumWindow(int64_t centre, int64_t radius, int64_t size, auto add) {
    // With centre 0, radius 2 and size 5, positions 0 to 2 count once and position 0 twice more,
    // which makes the full five.
    const int64_t first = std::max<int64_t>(centre - radius, 0);
    const int64_t last = std::min(centre + radius, size - 1);
    for (int64_t position = first; position <= last; ++position)
        add(position, 1);
    add(first, first - (centre - radius));
    add(last, centre + radius - last);
}

} // namespace

BoxSums::BoxSums(vorn::image source, const vorn::Lrect& area, vorn::Lpnt radius)
    : source_(std::move(source)),
      area_(area),
      radius_(radius),
      y_(area.y0),
      firstColumn_(std::max(area.x0 - radius.x, 0)),
      columnSums_(std::min<int64_t>(int64_t(area.x1) + radius.x, source_.width()) - firstColumn_),
      sums_(area.width()) {
    sumWindow(y_, radius_.y, source_.height(), [&](int64_t y, int64_t times) { addRow(y, times); });
}

std::span<const int64_t> BoxSums::nextRow() {
    const int64_t columns = std::ssize(columnSums_);
    int64_t x = area_.x0 - firstColumn_;
    int64_t sum = 0;
    sumWindow(x, radius_.x, columns, [&](int64_t column, int64_t times) { sum += times * columnSums_[column]; });
    for (int64_t& result : sums_) {
        result = sum;
        // Adds the column that enters and takes out the one that leaves, both held at the border.
        sum += columnSums_[std::min(x + radius_.x + 1, columns - 1)] - columnSums_[std::max<int64_t>(x - radius_.x, 0)];
        ++x;
    }
    addRow(int64_t(y_) - radius_.y, -1);
    addRow(int64_t(y_) + radius_.y + 1, 1);
    ++y_;
    return sums_;
}

void BoxSums::addRow(int64_t y, int64_t times) {
    const uint8_t* bytes = source_.row(int32_t(std::clamp<int64_t>(y, 0, source_.height() - 1))).data() + firstColumn_;
    for (int64_t& sum : columnSums_)
        sum += times * *bytes++;
}

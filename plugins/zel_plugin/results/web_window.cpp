/*
 * Keeps the shown stretch of web in step with the newest format and converts format ranges and
 * defect rectangles to sheet coordinates, clipped to the sheet; both conversions count from
 * `start`, so follow() has to run before anything is drawn for a new format.
 */
#include "plugins/zel_plugin/results/web_window.hpp"

bool WebWindow::follow(std::int32_t format) {
    const std::int32_t before = start;
    start = std::min(start, format);
    // With size.y = 100 and start = 0, format 101 still fits; format 102 gives an excess of 1,
    // which is rounded up to one step and moves start to 50.
    const std::int64_t excess = std::int64_t(format) - start - (std::int64_t(std::max(size.y, 0)) + 1);
    if (excess > 0)
        start = std::int32_t(start + (excess + step - 1) / step * step);
    return start != before;
}

vorn::Drect WebWindow::band(std::int32_t firstFormat, std::int32_t endFormat) const {
    const double halfWidth = size.x / 2;
    const double halfLength = size.y / 2;
    const auto row = [&](double format) { return halfLength + 1 - std::max(0.0, format - start); };
    const double bottom = std::min(row(firstFormat), halfLength);
    const double top = std::max(row(endFormat), 1 - halfLength);
    return {-halfWidth, std::min(top, bottom), halfWidth, bottom};
}

vorn::Drect WebWindow::defect(std::int32_t format, const vorn::Drect& rect, double formatWidth, bool mirrored) const {
    const vorn::Drect strip = band(format > 0 ? format - 1 : format, format);
    const double scale = formatWidth > 0 ? size.x / formatWidth : size.x;
    double left = rect.x0 * scale;
    double right = std::max(rect.x1 * scale, left + minDefectWidth);
    if (right < strip.x0 || left > strip.x1)
        return {};
    left = std::max(left, strip.x0);
    right = std::min(right, strip.x1);
    return mirrored ? vorn::Drect{-right, strip.y0, -left, strip.y1} : vorn::Drect{left, strip.y0, right, strip.y1};
}

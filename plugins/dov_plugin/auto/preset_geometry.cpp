/*
 * Looks up directions and fields of view by camera id and converts between store and tool
 * coordinates with them. factor turns a direction of 0 into 1, so no conversion divides by zero
 * and the two point conversions undo each other. The rectangle functions convert only a centre and
 * build the edges around it.
 */
#include "plugins/dov_plugin/auto/preset_geometry.hpp"

#include <cstdlib>

namespace dovgeometry {

namespace {

double factor(int16_t direction) {
    return direction == 0 ? 1.0 : double(direction);
}

} // namespace

int16_t directionOf(const vorn::Mrcrd& directions, std::string_view id) {
    const size_t row = directions.find(DirDef::Id, vorn::Str(id));
    return row < directions.size() ? directions.get(row, DirDef::Direction) : int16_t(0);
}

// `fault` is written only on failure, so a caller that reads it after success sees its own earlier
// value.
std::optional<int16_t> unitDirection(const vorn::Mrcrd& directions, std::string_view id, const char*& fault) {
    const size_t row = directions.find(DirDef::Id, vorn::Str(id));
    if (row >= directions.size()) {
        fault = "missing";
        return {};
    }
    const int16_t direction = directions.get(row, DirDef::Direction);
    if (direction != 1 && direction != -1) {
        fault = "range";
        return {};
    }
    return direction;
}

Directions directionsOf(const vorn::Mrcrd& kx, const vorn::Mrcrd& ky, std::string_view id) {
    return {directionOf(kx, id), directionOf(ky, id)};
}

std::optional<vorn::Dpnt> viewSizeOf(const vorn::Mrcrd& viewSizes, std::string_view id) {
    const size_t row = viewSizes.find(ViewSizeDef::Id, vorn::Str(id));
    if (row >= viewSizes.size())
        return {};
    return viewSizes.get(row, ViewSizeDef::ViewSize);
}

vorn::Dpnt storeToTool(vorn::Dpnt store, Directions directions, double sheetOffsX) {
    return {store.x / factor(directions.x) + sheetOffsX, store.y / factor(directions.y)};
}

vorn::Dpnt toolToStore(vorn::Dpnt tool, Directions directions, double sheetOffsX) {
    return {(tool.x - sheetOffsX) * factor(directions.x), tool.y * factor(directions.y)};
}

vorn::Drect storeToTool(const vorn::Drect& store, Directions directions, double sheetOffsX) {
    // Converting the edges themselves would swap them for a direction of -1. With x from 10 to 30,
    // direction -1 and offset 100, the centre 20 becomes 80 and the result runs from 70 to 90.
    const vorn::Dpnt centre =
        storeToTool(vorn::Dpnt{(store.x0 + store.x1) / 2, (store.y0 + store.y1) / 2}, directions, sheetOffsX);
    const double w = store.width(), h = store.height();
    return {centre.x - 0.5 * w, centre.y - 0.5 * h, centre.x + 0.5 * w, centre.y + 0.5 * h};
}

double zoomFor(vorn::Dpnt viewSize, const vorn::Drect& rect) {
    // The tighter axis decides: a view of 100 by 80 and a rectangle of 50 by 20 give min(2, 4) =
    // 2, at which 50 by 40 is visible.
    return std::min(viewSize.x / rect.width(), viewSize.y / rect.height());
}

double clipToRange(double pos, double min, double max) {
    if (pos < min)
        pos = min;
    if (pos > max)
        pos = max;
    return pos;
}

vorn::Drect resultRect(vorn::Dpnt tool, double zoom, Directions directions, double sheetOffsX, vorn::Dpnt viewSize,
                       double rectFact) {
    const vorn::Dpnt centre = toolToStore(tool, directions, sheetOffsX);
    // The zoom divides below, so 0 must not get through. A view width of 100 with `rectFact` 0.9
    // and zoom 2 gives a width of 45.
    const double z = zoom > 0 ? zoom : 0.1;
    const double w = rectFact * viewSize.x / z, h = rectFact * viewSize.y / z;
    return {centre.x - 0.5 * w, centre.y - 0.5 * h, centre.x + 0.5 * w, centre.y + 0.5 * h};
}

int64_t channelNumber(std::string_view name) {
    // A string_view need not end in a zero, which strtoll needs, hence the copy. Text after the
    // number is ignored: "12a" reads 12.
    const vorn::Str text(name);
    return std::strtoll(text.c_str(), nullptr, 0);
}

std::optional<size_t> positionDataChannel(std::span<const vorn::Str> names, int32_t keyId) {
    if (names.empty())
        return {};
    // Takes the first match in list order, not the nearest number. For names 10, 20, 30, key 10
    // gives index 1, since equal is not greater, and key 30 falls through to index 0.
    for (size_t i = 0; i < names.size(); ++i)
        if (channelNumber(names[i]) > keyId)
            return i;
    return 0;
}

} // namespace dovgeometry

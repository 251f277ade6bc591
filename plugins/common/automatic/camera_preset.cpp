/*
 * Holds the calculations behind moving a camera to a stored position. A position number selects a
 * server, the axis signs turn a stored rectangle into camera coordinates, and that rectangle
 * becomes four preset values which are then clamped to device ranges. Separately, `PositionWalk`
 * steps through the positions of a pass and `Repetitions` counts the results due at each one.
 */
#include "plugins/common/automatic/camera_preset.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace automatic {

vorn::Rcrddscr rdfDirDef() {
    return {DirDef::Id, DirDef::Direction};
}

WebCondition webCondition(const WebFigures& web, double oprSpeed, double accLimit) {
    // The limits are per minute, the figures in mm and seconds: 1500 mm/s counts as 90 m/min, and
    // 10 mm/s² as 36 m/min². A web that is not moving fails the speed test whatever its speed
    // figure says.
    return {web.moving && metresPerMinute(web.speed) >= oprSpeed, std::fabs(metresPerMinute2(web.accel)) <= accLimit};
}

std::optional<long long> positionNumber(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    // `strtoll` sets `errno` on overflow but does not clear it on success, so an old error would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || end == text.c_str() || *end != '\0')
        return std::nullopt;
    return value;
}

std::optional<std::size_t> serverFor(const std::vector<std::string>& names, int32_t position) {
    if (names.empty())
        return std::nullopt;
    // With the names "100" and "0x100", position 150 gets index 1, since 256 is the first number
    // above it, while position 300 falls back to index 0. Names that are not numbers are passed
    // over here, yet the fallback can still pick one.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (const auto n = positionNumber(names[i]); n && *n > position)
            return i;
    return 0;
}

AxisFault checkAxis(std::optional<double> direction) {
    if (!direction)
        return AxisFault::Missing;
    return *direction == 1.0 || *direction == -1.0 ? AxisFault::None : AxisFault::Range;
}

Axis axisOf(const vorn::Mrcrd& directions, const vorn::Str& id) {
    const std::size_t row = directions.find(DirDef::Id, id);
    const auto sign = directions.tryGet(row, DirDef::Direction);
    const AxisFault fault = checkAxis(sign ? std::optional<double>(*sign) : std::nullopt);
    // A faulty sign yields +1 as a placeholder, so callers have to look at `fault` before using
    // `sign`.
    return {fault == AxisFault::None ? int(*sign) : 1, fault};
}

vorn::Drect cameraToStore(const vorn::Drect& c, int kx, int ky, double offsetX) {
    // The offset comes off before the sign is applied, the reverse of `storeToCamera`; a sign of
    // +1 or -1 is its own inverse.
    const double px = ((c.x0 + c.x1) * 0.5 - offsetX) * kx;
    const double py = (c.y0 + c.y1) * 0.5 * ky;
    const double w = c.x1 - c.x0, h = c.y1 - c.y0;
    return {px - 0.5 * w, py - 0.5 * h, px + 0.5 * w, py + 0.5 * h};
}

vorn::Drect storeToCamera(const vorn::Drect& s, int kx, int ky, double offsetX) {
    // Only the centre is mirrored, so x0 stays below x1 even for a sign of -1. With kx -1 and
    // offset 5, x from 10 to 30 has its centre moved from 20 to -15 and becomes -25 to -5.
    const double cx = (s.x0 + s.x1) * 0.5 * kx + offsetX;
    const double cy = (s.y0 + s.y1) * 0.5 * ky;
    const double w = s.x1 - s.x0, h = s.y1 - s.y0;
    return {cx - 0.5 * w, cy - 0.5 * h, cx + 0.5 * w, cy + 0.5 * h};
}

std::vector<PresetValue> buildPreset(const PresetDims& dims, const vorn::Drect& c, std::optional<vorn::Dpnt> view,
                                     double iris) {
    // The smaller ratio wins so that both sides fit: a 200 x 150 view and a 100 x 50 rectangle
    // give min(2, 3) = 2.
    const double zoom = view ? std::min(view->x / (c.x1 - c.x0), view->y / (c.y1 - c.y0)) : 0.0;
    return {{dims.traverse, (c.x0 + c.x1) * 0.5},
            {dims.trigger, (c.y0 + c.y1) * 0.5},
            {dims.zoom, zoom},
            {dims.iris, iris}};
}

std::optional<std::string> clampToRanges(std::vector<PresetValue>& values, const std::vector<DeviceRange>& ranges) {
    for (PresetValue& v : values) {
        const auto r = std::find_if(ranges.begin(), ranges.end(), [&](const DeviceRange& d) { return d.dim == v.dim; });
        // Values ahead of the missing dimension have already been clamped in place and stay so;
        // those after it are untouched.
        if (r == ranges.end())
            return v.dim;
        v.pos = std::min(std::max(v.pos, r->min), r->max);
    }
    return std::nullopt;
}

void PositionWalk::assign(const std::vector<int32_t>& slots) {
    ids_.clear();
    std::copy_if(slots.begin(), slots.end(), std::back_inserter(ids_), [](int32_t id) { return id >= 0; });
    index_ = 0;
    // An empty list also leaves 0 here, which is a valid id, so `empty()` is what tells the two
    // apart.
    current_ = ids_.empty() ? 0 : ids_.front();
}

bool PositionWalk::next() {
    // The place is looked up by id, not taken from `index_`, because `assign` may have replaced
    // the list.
    const auto it = std::find(ids_.begin(), ids_.end(), current_);
    if (it != ids_.end() && it + 1 != ids_.end()) {
        index_ = std::size_t(it - ids_.begin()) + 1;
        current_ = ids_[index_];
        return true;
    }
    index_ = 0;
    current_ = ids_.empty() ? 0 : ids_.front();
    return false;
}

void Repetitions::start(int perPosition, int onError) {
    perPosition_ = perPosition;
    onError_ = onError;
    remaining_ = perPosition;
    repeatedOnError_ = false;
}

void Repetitions::update(int perPosition, int onError) {
    perPosition_ = perPosition;
    onError_ = onError;
    // `repeatedOnError_` is left alone, unlike in `start`, so a position that has had its raise
    // does not get a second one.
    remaining_ = perPosition;
}

bool Repetitions::result(bool bad) {
    --remaining_;
    if (bad && !repeatedOnError_) {
        repeatedOnError_ = true;
        // With 3 per position and 5 on error, a bad first result leaves max(2, 5) = 5 more, six in
        // all. The maximum keeps a small `onError_` from cutting the regular count short.
        remaining_ = std::max(remaining_, onError_);
    }
    if (remaining_ > 0)
        return true;
    // Rearms the counter for the next position with the same counts.
    start(perPosition_, onError_);
    return false;
}

} // namespace automatic

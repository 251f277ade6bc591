// What an automatic measurement over stored camera positions computes between the position data and the camera
// preset: whether the web runs steadily enough, which position server holds a position, where a stored rectangle
// lies in camera coordinates, the preset of a camera rectangle, and its clamping into the device ranges. All of it is
// plain arithmetic on values; the owner reads the records and sends the requests.
#pragma once

#include "platform/vorn/values/basic.hpp"
#include "platform/vorn/values/record.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace automatic {

/// The web drive's figures, as it serves them.
struct WebFigures {
    bool moving = false;
    double speed = 0; ///< mm/s
    double accel = 0; ///< mm/s²
};

struct WebCondition {
    bool speedOk = true;
    bool accelOk = true;
    bool steady() const { return speedOk && accelOk; }
};

/// Speed acceptable while the web moves at `oprSpeed` m/min or more, acceleration while its magnitude is at most
/// `accLimit` m/min².
WebCondition webCondition(const WebFigures& web, double oprSpeed, double accLimit);
inline double metresPerMinute(double mmPerSecond) {
    return mmPerSecond * 60.0 / 1000.0;
}
inline double metresPerMinute2(double mmPerSecond2) {
    return mmPerSecond2 * 3600.0 / 1000.0;
}

/// A position number as its server's name or a list entry writes it: decimal, 0x hexadecimal or 0 octal.
std::optional<long long> positionNumber(const std::string& text);

/// The position servers are named by the last position number of their range: the first whose number (decimal,
/// 0x hexadecimal or 0 octal) is greater than `position`, else the first. None when there is no server.
std::optional<std::size_t> serverFor(const std::vector<std::string>& names, int32_t position);

/// The sign of a stored axis in the camera's coordinates: +1 or -1 only.
enum class AxisFault { None, Missing, Range };
AxisFault checkAxis(std::optional<double> direction);

/// The columns of a table of axis signs, one row per camera.
namespace DirDef {
inline constexpr vorn::Field<vorn::Str> Id{"Id"};
inline constexpr vorn::Field<int16_t> Direction{"Direction"}; ///< +1 or -1
} // namespace DirDef
/// Those columns, as an attribute that holds such a table takes them.
vorn::Rcrddscr rdfDirDef();

struct Axis {
    int sign = 1;
    AxisFault fault = AxisFault::None;
};
/// The sign of the first `DirDef` row of the camera `id`, as `checkAxis` judges it.
Axis axisOf(const vorn::Mrcrd& directions, const vorn::Str& id);

/// A stored rectangle in camera coordinates: its centre with each axis turned by `kx`, `ky` and x moved by `offsetX`,
/// its size kept.
vorn::Drect storeToCamera(const vorn::Drect& stored, int kx, int ky, double offsetX);
/// The inverse of `storeToCamera`: a camera rectangle in stored coordinates.
vorn::Drect cameraToStore(const vorn::Drect& camera, int kx, int ky, double offsetX);

struct PresetValue {
    std::string dim;
    double pos = 0;
};

/// The names of the four preset dimensions.
struct PresetDims {
    std::string traverse, trigger, zoom, iris;
};

/// Traverse and trigger at the rectangle's centre, the zoom that fits the rectangle into the field of view at zoom 1
/// (0 without a view size), and the iris.
std::vector<PresetValue> buildPreset(const PresetDims& dims, const vorn::Drect& camera,
                                     std::optional<vorn::Dpnt> viewSize, double iris);

struct DeviceRange {
    std::string dim;
    double min = 0, max = 0;
};

/// Clamps each value into the range of its dimension, in order, and stops at the first dimension without a range:
/// that dimension's name, or none when every value had a range.
std::optional<std::string> clampToRanges(std::vector<PresetValue>& values, const std::vector<DeviceRange>& ranges);

/// The walk over the stored positions of one pass.
class PositionWalk {
public:
    /// Non-negative ids in list order; negative ones are empty slots.
    void assign(const std::vector<int32_t>& slots);
    bool empty() const { return ids_.empty(); }
    int32_t current() const { return current_; }
    std::size_t index() const { return index_; }
    /// To the next position; at the end of the list (or when the current id left it) back to the first, and false.
    bool next();
    const std::vector<int32_t>& ids() const { return ids_; }

private:
    std::vector<int32_t> ids_;
    std::size_t index_ = 0;
    int32_t current_ = 0;
};

/// How often one position is measured: `perPosition` times, and when its first result is bad, at least `onError`
/// more times from there.
class Repetitions {
public:
    void start(int perPosition, int onError);
    /// New counts for the position under way: `perPosition` more from here; a raise that a bad result made is kept.
    void update(int perPosition, int onError);
    /// Counts one result; `bad` raises the remaining count once per position. True while more are due.
    bool result(bool bad);
    int remaining() const { return remaining_; }

private:
    int perPosition_ = 1, onError_ = 0;
    int remaining_ = 1;
    bool repeatedOnError_ = false;
};

} // namespace automatic

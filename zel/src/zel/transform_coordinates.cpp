/*
 * Converts positions between product mm, tool mm and the columns and lines of single camera
 * channels. The points given to addMapping() are kept sorted and drive the column lookups, while
 * the channel summaries computed from them drive the range queries, so x conversions throw until
 * points exist. A product rectangle passes product2tool(), is cut at the channel borders by
 * splitTool(), and then gets columns by interpolating between neighbouring points and lines by a
 * linear scale; camera2product() runs the other way. Stored points lie on a mapping axis, which is
 * tool x times direction().
 */
#include "zel/src/zel/transform_coordinates.hpp"

#include "platform/vorn/values/basic.hpp"
#include "zel/src/tools/log.hpp"
#include "zel/src/tools/zel_exception.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <ostream>

namespace zel {
namespace {

using Rect = TransformCoordinatesTC::Rect;
using CamRect = TransformCoordinatesTC::CamRect;
using Point = TransformCoordinatesTC::Point;
using CamPoint = TransformCoordinatesTC::CamPoint;

// Must be declared before cameraToTool(): that template logs points, and argument-dependent lookup
// would search only std and boost::gil, not this namespace.
template <class T>
std::ostream& operator<<(std::ostream& os, const boost::gil::point<T>& point) {
    return os << "(" << point.x << ", " << point.y << ")";
}

// Accepts any two opposite corners. The conversions multiply by signs, so a left edge can come out
// on the right: (5, 0, 2, 1) becomes (2, 0, 5, 1).
template <class T>
pixkit::rectangle<T> ordered(T x1, T y1, T x2, T y2) {
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

/// All zero for rectangles that lie apart.
Rect intersection(const Rect& a, const Rect& b) {
    const Rect both{std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2), std::min(a.y2, b.y2)};
    // Rectangles that merely touch do not count as apart: they give a rectangle of zero width or
    // height at the shared edge. Callers that need an area have to test for it themselves.
    return both.x2 < both.x1 || both.y2 < both.y1 ? Rect{} : both;
}

// Sums the widths of the pieces, so a strip seen by two overlapping channels counts twice. A null
// `width` means the caller does not want the sum; with no pieces it becomes 0.
template <class T>
void reportWidth(const std::vector<IpmRectangle<pixkit::rectangle<T>>>& pieces, T* width) {
    if (!width)
        return;
    *width = 0;
    for (const auto& piece : pieces)
        *width += piece.rect.x2 - piece.rect.x1;
}

/// The channel's two points that enclose `value` in the given coordinate: one point twice on a hit,
/// a null pointer beyond either end.
template <class T>
std::pair<const IpmMapping*, const IpmMapping*> enclosing(const std::vector<IpmMapping>& points, const std::string& ipm,
                                                          T IpmMapping::*coordinate, T value) {
    // Relies on the channel's points ascending in the chosen coordinate. With columns 0, 1000 and
    // 2000, the value 250 gives {0, 1000}, 1000 gives the middle point twice and 2500 gives {2000,
    // null}. If neighbours differ, the value lies strictly between them, so callers can divide by
    // their distance. Among points with equal coordinates the first one wins. NaN matches neither
    // comparison and leaves both pointers null.
    const IpmMapping* lower = nullptr;
    for (const IpmMapping& point : points) {
        if (point.IpmId != ipm)
            continue;
        if (point.*coordinate <= value)
            lower = &point;
        if (point.*coordinate >= value)
            return {lower, &point};
    }
    return {lower, nullptr};
}

} // namespace

TransformCoordinatesTC::TransformCoordinatesTC(double resV, double formatLength, int xDir, int yDir, int rotate)
    : mResV(resV), mFormatLength(formatLength), mXDir(xDir), mYDir(yDir), mRotate(rotate) {
    // Written as a negation so that NaN is refused too. Lines are computed by dividing by this
    // value.
    if (!(resV > 0.0))
        throw ZelException("TransformCoordinatesTC.TransformCoordinatesTC() vertical Resolution <= 0.0!");
}

// Adds to the points already present and recomputes the summaries of all channels. Both lists are
// replaced, so pointers from findIpm() and references from ipmInfos() must not be kept across a
// call, and no other thread may query the object meanwhile.
void TransformCoordinatesTC::addMapping(const std::vector<IpmMapping>& points) {
    if (!std::ranges::all_of(points, [](const IpmMapping& point) { return std::isfinite(point.ToolX); }))
        throw ZelException("TransformCoordinatesTC.addMapping() ToolX is not a number.");
    // Works on copies up to the last check. The members are touched only by the two moves at the
    // end, so a throw leaves points and summaries matching each other.
    std::vector<IpmMapping> mappings = mMappings;
    mappings.insert(mappings.end(), points.begin(), points.end());
    // Points that compare equal keep the order in which they were added. The scan in enclosing()
    // depends on this sorting.
    std::stable_sort(mappings.begin(), mappings.end());

    std::vector<IpmInfo> infos = computeIpmInfo(mappings);
    for (const IpmInfo& info : infos)
        if (info.mPixelWidth <= 0.0)
            throw ZelException("TransformCoordinatesTC.addMapping() '" + info.mIpmId +
                               "' needs two points with CamX rising with ToolX.");
    mMappings = std::move(mappings);
    mIpmInfos = std::move(infos);
}

// The pointer refers into mIpmInfos and is null for an unknown channel. Callers differ in how they
// treat null: the pixel getters warn and return 0, while horizontalResolution() throws.
const IpmInfo* TransformCoordinatesTC::findIpm(const std::string& ipm) const {
    const auto found = std::ranges::find(mIpmInfos, ipm, &IpmInfo::mIpmId);
    return found == mIpmInfos.end() ? nullptr : &*found;
}

const IpmInfo* TransformCoordinatesTC::findIpmOrWarn(const char* operation, const std::string& ipm) const {
    const IpmInfo* info = findIpm(ipm);
    if (!info)
        ZEL_LOG(WARNING) << "TransformCoordinatesTC::" << operation << "() no info about " << ipm;
    return info;
}

double TransformCoordinatesTC::lookup_IpmInfo_tool(const std::string& ipm, int camX) const {
    ZEL_LOG(DEBUG2) << "TransformCoordinatesTC.lookup_IpmInfo_tool(" << ipm << ", " << camX << ")";
    // There is no extrapolation: a column before the first or after the last point of the channel
    // lacks a neighbour and throws. An unknown channel has no points and ends the same way.
    const auto [lower, upper] = enclosing(mMappings, ipm, &IpmMapping::CamX, camX);
    if (!lower || !upper) {
        ZEL_LOG(ERROR) << "TransformCoordinatesTC.lookup_IpmInfo_tool() No IpmMapping for camx=" << camX << " in "
                       << ipm;
        throw ZelException("TransformCoordinatesTC.lookup_IpmInfo_tool() Not enough points.");
    }
    // Linear between the neighbours. With points (column 0, 0 mm) and (column 1000, 100 mm),
    // column 250 gives 0 + 250 * 0.1 = 25 mm. An exact hit must be taken apart, since both
    // neighbours are then one point and the slope would be 0 / 0.
    const double toolX =
        lower == upper
            ? lower->ToolX
            : lower->ToolX + (camX - lower->CamX) * ((upper->ToolX - lower->ToolX) / (upper->CamX - lower->CamX));
    ZEL_LOG(DEBUG3) << "TransformCoordinatesTC.lookup_IpmInfo_tool() returns " << toolX;
    return toolX;
}

int TransformCoordinatesTC::lookup_IpmInfo_cam(const std::string& ipm, double mapX) const {
    ZEL_LOG(DEBUG2) << "TransformCoordinatesTC.lookup_IpmInfo_cam(" << ipm << ", " << mapX << ")";
    const auto [lower, upper] = enclosing(mMappings, ipm, &IpmMapping::ToolX, mapX);
    if (!lower || !upper) {
        ZEL_LOG(ERROR) << "TransformCoordinatesTC.lookup_IpmInfo_cam() No IpmMapping for toolx=" << mapX << " in "
                       << ipm;
        throw ZelException("TransformCoordinatesTC.lookup_IpmInfo_cam() Not enough points.");
    }
    if (lower == upper) {
        ZEL_LOG(DEBUG3) << "TransformCoordinatesTC.lookup_IpmInfo_cam() returns (exact match) " << lower->CamX;
        return lower->CamX;
    }
    // The inverse interpolation, rounded to a whole column. Going from a column to mm and back is
    // therefore stable, but a position between two columns is not recovered exactly.
    const int camX = vorn::roundHalfUp(lower->CamX + (mapX - lower->ToolX) *
                                                         ((upper->CamX - lower->CamX) / (upper->ToolX - lower->ToolX)));
    ZEL_LOG(DEBUG3) << "TransformCoordinatesTC.lookup_IpmInfo_cam() returns (interpolated) " << camX;
    return camX;
}

// Reflects a sensor column about the middle of the acquisition window. With offset 100 and width
// 800, twice the middle is 1000, so column 100 becomes 900 and 900 becomes 100. Applying it twice
// restores the column, which is why both x conversions can use the same function.
int TransformCoordinatesTC::mirrorIfRotated(const char* operation, const std::string& ipm, int column) const {
    if (mRotate == 0)
        return column;
    // The middle of the window is a whole or half column, so twice it is whole.
    const int twiceMiddle = 2 * getAcqOffset(ipm) + getAcqWidth(ipm);
    ZEL_LOG(DEBUG4) << "TransformCoordinatesTC." << operation << "() middle=" << 0.5 * twiceMiddle;
    return twiceMiddle - column;
}

// Runs in a fixed order: add the origin's offset to get a sensor column, mirror it if the camera
// is rotated, look up the mapping position, then apply the sign. The offset comes first because
// the mirror and the points count in sensor columns.
double TransformCoordinatesTC::x_camera_to_tool(const std::string& ipm, int camX, Origin origin) const {
    const int offset = getCamOffset(ipm, origin);
    ZEL_LOG(DEBUG2) << "TransformCoordinatesTC.x_camera_to_tool(" << ipm << ", " << camX << ", "
                    << static_cast<int>(origin) << ") offs=" << offset << " mXDir=" << mXDir << " mRotate=" << mRotate;
    const double toolX =
        lookup_IpmInfo_tool(ipm, mirrorIfRotated("x_camera_to_tool", ipm, offset + camX)) * direction();
    ZEL_LOG(DEBUG3) << "TransformCoordinatesTC.x_camera_to_tool() returns " << toolX;
    return toolX;
}

// Undoes x_camera_to_tool() step by step in reverse, so the offset is subtracted last. Multiplying
// by direction() again cancels the sign only because it is 1 or -1; the constructor does not check
// `xDir`. The result is negative for positions before the chosen origin.
int TransformCoordinatesTC::x_tool_to_camera(const std::string& ipm, double toolX, Origin origin) const {
    const int offset = getCamOffset(ipm, origin);
    ZEL_LOG(DEBUG2) << "TransformCoordinatesTC.x_tool_to_camera(" << ipm << ", " << toolX << ", "
                    << static_cast<int>(origin) << ") offs=" << offset << " mXDir=" << mXDir << " mRotate=" << mRotate;
    const int camX = mirrorIfRotated("x_tool_to_camera", ipm, lookup_IpmInfo_cam(ipm, toolX * direction())) - offset;
    ZEL_LOG(DEBUG3) << "TransformCoordinatesTC.x_tool_to_camera() returns " << camX;
    return camX;
}

double TransformCoordinatesTC::y_camera_to_tool(int line) const {
    const double y = (line * mResV - 0.5 * mFormatLength) * mYDir;
    ZEL_LOG(DEBUG3) << "TransformCoordinatesTC.y_camera_to_tool(" << line << ") returns " << y;
    return y;
}

// Applies the sign before adding the half format, the reverse order of y_camera_to_tool(). The
// line is not limited to the format, so a y outside it gives a negative or too large line.
int TransformCoordinatesTC::y_tool_to_camera(double y) const {
    const int line = vorn::roundHalfUp((y * mYDir + 0.5 * mFormatLength) / mResV);
    ZEL_LOG(DEBUG3) << "TransformCoordinatesTC.y_tool_to_camera(" << y << ") returns " << line;
    return line;
}

// Converts a length, not a position, so neither the half format nor the direction enters.
int TransformCoordinatesTC::ydim_tool_to_camera(double length) const {
    const int lines = vorn::roundHalfUp(length / mResV);
    ZEL_LOG(DEBUG3) << "TransformCoordinatesTC.ydim_tool_to_camera(" << length << ") returns " << lines;
    return lines;
}

// The Format origin lies one search range further in than the acquisition offset. For an unknown
// channel this yields 0 after a warning, but a column lookup that follows still throws.
int TransformCoordinatesTC::getCamOffset(const std::string& ipm, Origin origin) const {
    ZEL_LOG(DEBUG4) << "TransformCoordinates::getCamOffset(" << ipm << ", " << static_cast<int>(origin) << ")";
    if (origin == Origin::Sensor)
        return 0;
    return getAcqOffset(ipm) + (origin == Origin::Format ? getSearchRangeX(ipm) : 0);
}

int TransformCoordinatesTC::getAcqOffset(const std::string& ipm) const {
    ZEL_LOG(DEBUG4) << "TransformCoordinates::getAcqOffset(" << ipm << ")";
    const IpmInfo* info = findIpmOrWarn("getAcqOffset", ipm);
    if (!info)
        return 0;
    // Uses the raw lookup rather than x_tool_to_camera(), which would call back into this function
    // through mirrorIfRotated() and getCamOffset() and never end. The offset is thus an unmirrored
    // sensor column, as the mirror needs it.
    const int offset = lookup_IpmInfo_cam(ipm, info->toolLeft(true));
    ZEL_LOG(DEBUG2) << "TransformCoordinatesTC::getAcqOffset(" << ipm << ")=" << offset;
    return offset;
}

int TransformCoordinatesTC::getAcqWidth(const std::string& ipm) const {
    ZEL_LOG(DEBUG4) << "TransformCoordinates::getAcqWidth(" << ipm << ")";
    const IpmInfo* info = findIpmOrWarn("getAcqWidth", ipm);
    if (!info)
        return 0;
    // The difference of two rounded columns, not a rounded width, so that offset plus width is
    // exactly the column of the right brutto edge.
    const int width = lookup_IpmInfo_cam(ipm, info->toolRight(true)) - lookup_IpmInfo_cam(ipm, info->toolLeft(true));
    ZEL_LOG(DEBUG2) << "TransformCoordinatesTC::getAcqWidth(" << ipm << ")=" << width;
    return width;
}

int TransformCoordinatesTC::getSearchRangeX(const std::string& ipm) const {
    const IpmInfo* info = findIpmOrWarn("getSearchRangeX", ipm);
    return info ? vorn::roundHalfUp(info->searchRangeX() / info->mPixelWidth) : 0;
}

double TransformCoordinatesTC::horizontalResolution(const std::string& ipm) const {
    const IpmInfo* info = findIpm(ipm);
    if (!info) {
        ZEL_LOG(ERROR) << "TransformCoordinatesTC.horizontalResolution() No info for ipm = " << ipm;
        throw ZelException("TransformCoordinatesTC.horizontalResolution() No info.");
    }
    return (info->toolRight(true) - info->toolLeft(true)) / info->pixelCount();
}

// Divides total width by total pixels, which weights each channel by its size. Channels of 100 mm
// on 1000 pixels and 60 mm on 500 give 160 / 1500, about 0.107, not the plain mean of 0.11.
double TransformCoordinatesTC::horizontalResolution() const {
    if (mIpmInfos.empty()) {
        ZEL_LOG(ERROR) << "TransformCoordinatesTC.horizontalResolution() Not enough points";
        throw ZelException("TransformCoordinatesTC.horizontalResolution() Not enough points.");
    }
    double width = 0.0;
    int pixels = 0;
    for (const IpmInfo& info : mIpmInfos) {
        width += info.toolRight(true) - info.toolLeft(true);
        pixels += info.pixelCount();
    }
    return width / pixels;
}

// Turns a span of the mapping axis into tool coordinates. A negative direction swaps the ends, so
// 0 to 100 becomes -100 to 0. In y it always spans the whole format.
Rect TransformCoordinatesTC::toolRange(double mapLeft, double mapRight) const {
    return ordered(direction() * mapLeft, -0.5 * mFormatLength, direction() * mapRight, 0.5 * mFormatLength);
}

Rect TransformCoordinatesTC::rangeOfIpm(const std::string& ipm, bool brutto) const {
    const IpmInfo* info = findIpm(ipm);
    if (!info) {
        ZEL_LOG(WARNING) << "TransformCoordinatesTC.rangeOfIpm() unknown ipm: " << ipm;
        // Zero width but full height: tool2camera() then finds no area in it and returns an empty
        // result for an unknown channel.
        return toolRange(0.0, 0.0);
    }
    return toolRange(info->toolLeft(brutto), info->toolRight(brutto));
}

Rect TransformCoordinatesTC::rangeOfCcm() const {
    if (mIpmInfos.empty()) {
        ZEL_LOG(WARNING) << "TransformCoordinatesTC::rangeOfCcm() mIpmInfos empty!";
        return {};
    }
    // Relies on the channels being ordered along the mapping axis. Only the outermost edges count,
    // so a gap between two channels lies within this range.
    return toolRange(mIpmInfos.front().toolLeft(false), mIpmInfos.back().toolRight(false));
}

std::vector<std::string> TransformCoordinatesTC::inRangeOfIpm(double toolX, bool brutto) const {
    std::vector<std::string> names;
    for (const IpmInfo& info : mIpmInfos)
        if (info.contains(toolX * direction(), brutto))
            names.push_back(info.mIpmId);
    return names;
}

CamRect TransformCoordinatesTC::tool2camera(const std::string& ipm, const Rect& tool, bool brutto, bool clipY,
                                            bool acqOrigin) const {
    ZEL_LOG(DEBUG2) << "TransformCoordinatesTC.tool2camera(" << ipm << ", " << tool << ", " << brutto << ", " << clipY
                    << ", " << acqOrigin << ")";
    Rect range = rangeOfIpm(ipm, brutto);
    ZEL_LOG(DEBUG3) << "TransformCoordinatesTC.tool2camera() rangeOfIpm=" << range;
    // Without clipping, the range takes over the rectangle's own y edges, so the intersection cuts
    // in x alone and lines outside the format may result.
    if (!clipY) {
        range.y1 = tool.y1;
        range.y2 = tool.y2;
    }
    const Rect part = intersection(range, tool);
    // Strict comparisons also reject a rectangle that merely touches the channel, and one whose
    // corners are not in ascending order.
    if (!(part.x1 < part.x2 && part.y1 < part.y2)) {
        ZEL_LOG(WARNING) << "TransformCoordinatesTC.tool2camera() empty intersection " << ipm;
        return {};
    }
    const Origin origin = acqOrigin ? Origin::Acquisition : Origin::Format;
    // With the Format origin and `brutto` set, columns can be negative: a piece starting at the
    // edge of the acquired window, with a search range of 20 pixels, starts at column -20.
    const CamRect camera = ordered(x_tool_to_camera(ipm, part.x1, origin), y_tool_to_camera(part.y1),
                                   x_tool_to_camera(ipm, part.x2, origin), y_tool_to_camera(part.y2));
    ZEL_LOG(DEBUG3) << "TransformCoordinatesTC.tool2camera() returns " << camera;
    return camera;
}

// The callers see one uniform ZelException; the original reason survives only in the log. The
// deduced return type requires this definition to stand before both camera2tool() overloads.
template <class Camera, class Convert>
auto TransformCoordinatesTC::cameraToTool(const std::string& ipm, const Camera& camera, Convert convert) const {
    ZEL_LOG(DEBUG2) << "TransformCoordinatesTC.camera2tool(" << ipm << ", " << camera << ")";
    try {
        return convert();
    } catch (const std::exception& error) {
        ZEL_LOG(ERROR) << "TransformCoordinatesTC.camera2tool() reason: " << error.what();
        ZEL_LOG(ERROR) << "TransformCoordinatesTC.camera2tool() cam=" << camera;
        throw ZelException("TransformCoordinatesTC.camera2tool() Not enough points.");
    }
}

Rect TransformCoordinatesTC::camera2tool(const std::string& ipm, const CamRect& camera) const {
    return cameraToTool(ipm, camera, [&] {
        return ordered(x_camera_to_tool(ipm, camera.x1, Origin::Format), y_camera_to_tool(camera.y1),
                       x_camera_to_tool(ipm, camera.x2, Origin::Format), y_camera_to_tool(camera.y2));
    });
}

Point TransformCoordinatesTC::camera2tool(const std::string& ipm, const CamPoint& camera) const {
    return cameraToTool(ipm, camera, [&] {
        return Point{x_camera_to_tool(ipm, camera.x, Origin::Format), y_camera_to_tool(camera.y)};
    });
}

// Resolutions are mm per pixel, so the larger value is the coarser axis, and only that one is
// stretched. With resH 0.5 and resV 0.25, the point (100, 50) becomes (200, 50). Fractions are cut
// off, not rounded.
CamPoint TransformCoordinatesTC::squarePixels(std::string_view ipm, const CamPoint& camera, double resH) const {
    const CamPoint view = mResV <= resH ? CamPoint{static_cast<int>(camera.x * resH / mResV), camera.y}
                                        : CamPoint{camera.x, static_cast<int>(camera.y * mResV / resH)};
    ZEL_LOG(DEBUG2) << "TransformCoordinatesTC.camera2view(" << ipm << (ipm.empty() ? "" : ", ") << camera << ")"
                    << " resH=" << resH << " resV=" << mResV << " returns " << view;
    return view;
}

CamPoint TransformCoordinatesTC::camera2view(const std::string& ipm, const CamPoint& camera) const {
    return squarePixels(ipm, camera, horizontalResolution(ipm));
}

CamPoint TransformCoordinatesTC::camera2view(const CamPoint& camera) const {
    return squarePixels({}, camera, horizontalResolution());
}

// Compares edges in tool coordinates and cuts in x only; y is taken over unclipped. For channels
// covering 0 to 100 and 100 to 200, a rectangle from 50 to 250 gives pieces 50 to 100 and 100 to
// 200, with a covered width of 150.
std::vector<IpmRectangle<Rect>> TransformCoordinatesTC::splitTool(const Rect& tool, bool brutto,
                                                                  double* coveredWidth) const {
    ZEL_LOG(DEBUG2) << "TransformCoordinatesTC.splitTool(" << tool << ") mIpmInfos.size()=" << mIpmInfos.size();
    std::vector<IpmRectangle<Rect>> pieces;
    for (const IpmInfo& info : mIpmInfos) {
        const std::string& ipm = info.mIpmId;
        const Rect range = toolRange(info.toolLeft(brutto), info.toolRight(brutto));
        ZEL_LOG(DEBUG3) << "TransformCoordinatesTC.splitTool(" << tool << ") " << ipm << " ipm_left=" << range.x1
                        << " ipm_right=" << range.x2;
        const auto inside = [&](double x) { return info.contains(x * direction(), brutto); };
        // Which of the rectangle's edges fall into the channel, and so which edges the piece has.
        std::optional<std::pair<double, double>> edges;
        const char* trace = "not in ";
        if (tool.x1 < range.x1) {
            if (inside(tool.x2))
                edges = {range.x1, tool.x2}, trace = "R in ";
            else if (tool.x2 > range.x2)
                edges = {range.x1, range.x2}, trace = "Overlaps ";
        } else if (inside(tool.x1) && inside(tool.x2)) {
            edges = {tool.x1, tool.x2}, trace = "L&R in ";
        } else if (inside(tool.x1) && tool.x2 > range.x2) {
            edges = {tool.x1, range.x2}, trace = "L in ";
        }
        ZEL_LOG(DEBUG3) << "TransformCoordinatesTC.splitTool() " << trace << ipm;
        if (!edges)
            continue;
        const Rect piece = ordered(edges->first, tool.y1, edges->second, tool.y2);
        ZEL_LOG(DEBUG3) << "TransformCoordinatesTC.splitTool(" << tool << ") ipmrect=" << piece;
        // Drops pieces without area, such as those of a flat rectangle or of one that only meets a
        // channel's border.
        if (piece.width() * piece.height() != 0)
            pieces.push_back({ipm, piece});
    }
    // The loop follows the mapping axis, which runs against tool x when the direction is negative.
    // Reversing restores ascending tool order.
    if (direction() < 0)
        std::ranges::reverse(pieces);
    reportWidth(pieces, coveredWidth);
    return pieces;
}

// The mm figures are positions on the mapping axis, without the sign of direction().
void TransformCoordinatesTC::overview(std::ostream& os) const {
    os << "TransformCoordinatesTC::overview():\n";
    if (mIpmInfos.empty()) {
        os << "no information available";
        return;
    }
    const auto line = [&os](const std::string& name, const char* label, auto from, auto to, const char* unit) {
        os << name << label << from << unit << " .. " << to << unit << "]\n";
    };
    const auto millimetres = [&line](const std::string& name, const IpmInfo& first, const IpmInfo& last) {
        line(name, " mapped range: [", first.mToolLeft, last.mToolRight, "mm");
        line(name, " brutto range: [", first.toolLeft(true), last.toolRight(true), "mm");
        line(name, " netto range:  [", first.toolLeft(false), last.toolRight(false), "mm");
    };
    millimetres("ccm ", mIpmInfos.front(), mIpmInfos.back());
    for (const IpmInfo& info : mIpmInfos) {
        const std::string& name = info.mIpmId;
        // Multiplies by direction() because x_tool_to_camera() does so again, which returns to the
        // mapping axis. For a rotated camera the columns come out mirrored, so these px ranges can
        // run downwards, unlike the mapped range, which prints the stored columns.
        const auto column = [&](double mapX) { return x_tool_to_camera(name, mapX * direction(), Origin::Sensor); };
        millimetres(name, info, info);
        os << name << " search range: " << info.searchRangeX() << "mm\n";
        line(name, " mapped range: [", info.mCamLeft, info.mCamRight, "px");
        line(name, " brutto range: [", column(info.toolLeft(true)), column(info.toolRight(true)), "px");
        line(name, " netto range:  [", column(info.toolLeft(false)), column(info.toolRight(false)), "px");
    }
}

// A factor of 1 or -1 is its own inverse, so the way back multiplies instead of dividing. With
// factor -1 and offset 100, product x 30 becomes tool x 70, and (70 - 100) * -1 is 30 again.
TransformCoordinatesPT::TransformCoordinatesPT(int xFactor, int yFactor, double xOffset)
    : mXFactor(xFactor), mYFactor(yFactor), mXOffset(xOffset) {
    if (std::abs(xFactor) != 1)
        throw ZelException("TransformCoordinatesPT.TransformCoordinatesPT() Wrong x-factor, only -1;1 are allowed.");
    if (std::abs(yFactor) != 1)
        throw ZelException("TransformCoordinatesPT.TransformCoordinatesPT() Wrong y-factor, only -1;1 are allowed.");
}

Rect TransformCoordinatesPT::product2tool(const Rect& product) const {
    return ordered(x_product_to_tool(product.x1), y_product_to_tool(product.y1), x_product_to_tool(product.x2),
                   y_product_to_tool(product.y2));
}

Rect TransformCoordinatesPT::tool2product(const Rect& tool) const {
    return ordered(x_tool_to_product(tool.x1), y_tool_to_product(tool.y1), x_tool_to_product(tool.x2),
                   y_tool_to_product(tool.y2));
}

TransformCoordinates::TransformCoordinates(int kx, int ky, double sheetOffsX, double resV, double formatLength,
                                           int xDir, int yDir, int rotate)
    : TransformCoordinatesPT(kx, ky, sheetOffsX), TransformCoordinatesTC(resV, formatLength, xDir, yDir, rotate) {}

std::vector<IpmRectangle<Rect>> TransformCoordinates::splitProduct(const Rect& product, bool brutto,
                                                                   double* coveredWidth) const {
    // Clips to the netto range of all channels and to the format even if `brutto` is set. Brutto
    // pieces may therefore overlap at inner channel borders but never reach past the outer netto
    // edges. A product outside that range becomes all zero, and splitTool() drops it for lack of
    // height.
    const Rect tool = intersection(product2tool(product), rangeOfCcm());
    ZEL_LOG(DEBUG2) << "TransformCoordinates.splitProduct(" << product << ") tool=" << tool;
    auto pieces = splitTool(tool, brutto);
    for (auto& [ipm, rect] : pieces) {
        rect = tool2product(rect);
        ZEL_LOG(DEBUG3) << "TransformCoordinates.splitProduct() " << ipm << ": " << rect;
    }
    // Measured after the conversion back; mirroring and shifting leave widths unchanged. The
    // pieces stay in tool order, so with an x factor of -1 their product x runs downwards.
    reportWidth(pieces, coveredWidth);
    return pieces;
}

CamRect TransformCoordinates::product2camera(const std::string& ipm, const Rect& product, bool brutto, bool clipY,
                                             bool acqOrigin) const {
    const CamRect camera = tool2camera(ipm, product2tool(product), brutto, clipY, acqOrigin);
    ZEL_LOG(DEBUG2) << "TransformCoordinates::product2camera(" << ipm << ", " << product << ", " << brutto
                    << ")=" << camera;
    return camera;
}

std::vector<IpmRectangle<CamRect>> TransformCoordinates::splitAndTransform(const Rect& product, bool brutto,
                                                                           int* coveredColumns) const {
    ZEL_LOG(DEBUG2) << "TransformCoordinates.splitAndTransform(" << product << ")";
    std::vector<IpmRectangle<CamRect>> pieces;
    for (const auto& [ipm, rect] : splitProduct(product, brutto)) {
        // Each piece goes back through tool coordinates, clipped in y and counted from the Format
        // origin. Emptiness is tested in mm, before rounding, so a piece narrower than a pixel can
        // still appear here with zero columns.
        pieces.push_back({ipm, product2camera(ipm, rect, brutto, true, false)});
        ZEL_LOG(DEBUG3) << "TransformCoordinates.splitAndTransform() " << ipm << ": " << pieces.back().rect;
    }
    reportWidth(pieces, coveredColumns);
    return pieces;
}

Rect TransformCoordinates::camera2product(const std::string& ipm, const CamRect& camera) const {
    const Rect product = tool2product(camera2tool(ipm, camera));
    ZEL_LOG(DEBUG2) << "TransformCoordinates::camera2product(" << ipm << ", " << camera << ")=" << product;
    return product;
}

Point TransformCoordinates::camera2product(const std::string& ipm, const CamPoint& camera) const {
    const Point tool = camera2tool(ipm, camera);
    const Point product{x_tool_to_product(tool.x), y_tool_to_product(tool.y)};
    ZEL_LOG(DEBUG2) << "TransformCoordinates::camera2product(" << ipm << ", " << camera << ")=" << product;
    return product;
}

Rect TransformCoordinates::formatRect(double formatWidth) const {
    return ordered(-0.5 * formatWidth, -0.5 * formatLength(), 0.5 * formatWidth, 0.5 * formatLength());
}

// The channel's netto range is brought into product coordinates first, so the sheet offset and
// mirroring are accounted for before it is cut with the format.
Rect TransformCoordinates::coveredFormatRect(double formatWidth, const std::string& ipm) const {
    return intersection(formatRect(formatWidth), tool2product(rangeOfIpm(ipm, false)));
}

// Gaps between channels count as covered here, because rangeOfCcm() spans from the first channel
// to the last. Use splitProduct() where the individual channels matter.
Rect TransformCoordinates::coveredFormatRect(double formatWidth) const {
    return intersection(formatRect(formatWidth), tool2product(rangeOfCcm()));
}

} // namespace zel

// Conversions between camera coordinates (columns and lines of one channel), tool coordinates (mm,
// shared by all channels) and product coordinates (mm on the print). See docs/geometry.md.
// The transforms are values, and their queries change nothing, so threads may share a const one.
#pragma once

#include "zel/src/tools/rectangle.hpp"
#include "zel/src/zel/ipm_mapping.hpp"

#include <boost/gil/point.hpp>

#include <iosfwd>
#include <string>
#include <vector>

namespace zel {

/// The transforms work on `rectangle`; ports and records carry the framework's Lrect and Drect.
template <class T>
constexpr pixkit::rectangle<T> toRectangle(const vorn::BasicRect<T>& rect) {
    return {rect.x0, rect.y0, rect.x1, rect.y1};
}

template <class T>
constexpr vorn::BasicRect<T> toVornRect(const pixkit::rectangle<T>& rect) {
    return {rect.x1, rect.y1, rect.x2, rect.y2};
}

/// The part of a rectangle that falls to one channel.
template <class Rect>
struct IpmRectangle {
    std::string ipmName;
    Rect rect;
};

/// Where a channel's column 0 lies.
enum class Origin {
    Sensor = 0,      ///< the first pixel of the camera line
    Acquisition = 1, ///< the first acquired column
    Format = 2,      ///< the first column of a format image: one search range into the acquired ones
};

/// Tool to camera coordinates and back. Positions outside a channel's mapping throw ZelException.
class TransformCoordinatesTC {
public:
    using Rect = pixkit::rectangle<double>;
    using CamRect = pixkit::rectangle<int>;
    using Point = boost::gil::point<double>;
    using CamPoint = boost::gil::point<int>;

    /// `resV` is in mm per line and must be positive; any `rotate` but 0 turns the camera round.
    TransformCoordinatesTC(double resV, double formatLength, int xDir, int yDir, int rotate);

    /// Throws, and changes nothing, if that would leave a channel without two points whose columns
    /// grow with their positions.
    void addMapping(const std::vector<IpmMapping>& points);

    double verticalResolution() const { return mResV; }
    double formatLength() const { return mFormatLength; }
    /// From left to right on the mapping axis.
    const std::vector<IpmInfo>& ipmInfos() const { return mIpmInfos; }

    /// Sensor column to mapping axis, and back to the nearest column.
    double lookup_IpmInfo_tool(const std::string& ipm, int camX) const;
    int lookup_IpmInfo_cam(const std::string& ipm, double mapX) const;

    double x_camera_to_tool(const std::string& ipm, int camX, Origin origin) const;
    int x_tool_to_camera(const std::string& ipm, double toolX, Origin origin) const;
    double y_camera_to_tool(int line) const;
    int y_tool_to_camera(double y) const;
    int ydim_tool_to_camera(double length) const;

    /// In pixels; 0 for a channel that the layout does not have.
    int getCamOffset(const std::string& ipm, Origin origin) const;
    int getAcqOffset(const std::string& ipm) const;
    int getAcqWidth(const std::string& ipm) const;
    int getSearchRangeX(const std::string& ipm) const;

    /// mm per pixel, of one channel or over all.
    double horizontalResolution(const std::string& ipm) const;
    double horizontalResolution() const;

    Rect rangeOfIpm(const std::string& ipm, bool brutto) const;
    /// The netto range of all channels together.
    Rect rangeOfCcm() const;
    /// The channels that see a position.
    std::vector<std::string> inRangeOfIpm(double toolX, bool brutto) const;

    /// The part of `tool` within the channel, all zero if there is none. Columns count from
    /// Origin::Acquisition if `acqOrigin` is set, else from Origin::Format.
    CamRect tool2camera(const std::string& ipm, const Rect& tool, bool brutto, bool clipY, bool acqOrigin) const;
    /// Columns count from Origin::Format.
    Rect camera2tool(const std::string& ipm, const CamRect& camera) const;
    Point camera2tool(const std::string& ipm, const CamPoint& camera) const;
    /// Stretches the coarser axis so that pixels become square.
    CamPoint camera2view(const std::string& ipm, const CamPoint& camera) const;
    CamPoint camera2view(const CamPoint& camera) const;

    /// Cuts a rectangle at the channel borders; the pieces run from left to right.
    std::vector<IpmRectangle<Rect>> splitTool(const Rect& tool, bool brutto, double* coveredWidth = nullptr) const;

    void overview(std::ostream& os) const;

private:
    /// The sign that turns a position on the mapping axis into a tool x, and back.
    int direction() const { return mRotate == 0 ? mXDir : -mXDir; }
    const IpmInfo* findIpm(const std::string& ipm) const;
    const IpmInfo* findIpmOrWarn(const char* operation, const std::string& ipm) const;
    Rect toolRange(double mapLeft, double mapRight) const;
    /// A rotated camera's columns are mirrored about the middle of the acquisition window.
    int mirrorIfRotated(const char* operation, const std::string& ipm, int column) const;
    CamPoint squarePixels(std::string_view ipm, const CamPoint& camera, double resH) const;
    /// Turns an exception of `convert` into one that names the conversion.
    template <class Camera, class Convert>
    auto cameraToTool(const std::string& ipm, const Camera& camera, Convert convert) const;

    double mResV;
    double mFormatLength;
    int mXDir;
    int mYDir;
    int mRotate;
    std::vector<IpmMapping> mMappings; ///< sorted
    std::vector<IpmInfo> mIpmInfos;
};

/// Product to tool coordinates and back: a mirroring and a shift across the web.
class TransformCoordinatesPT {
public:
    /// The factors must be 1 or -1; `xOffset` is the tool x of the product's origin.
    TransformCoordinatesPT(int xFactor, int yFactor, double xOffset);

    double x_product_to_tool(double x) const { return mXFactor * x + mXOffset; }
    double x_tool_to_product(double x) const { return (x - mXOffset) * mXFactor; }
    double y_product_to_tool(double y) const { return mYFactor * y; }
    double y_tool_to_product(double y) const { return mYFactor * y; }

    pixkit::rectangle<double> product2tool(const pixkit::rectangle<double>& product) const;
    pixkit::rectangle<double> tool2product(const pixkit::rectangle<double>& tool) const;

private:
    int mXFactor;
    int mYFactor;
    double mXOffset;
};

/// Product to camera coordinates and back.
class TransformCoordinates : public TransformCoordinatesPT, public TransformCoordinatesTC {
public:
    /// An empty layout, for components that have no attributes yet.
    TransformCoordinates() : TransformCoordinates(1, 1, 0.0, 1.0, 0.0, 1, 1, 0) {}
    TransformCoordinates(int kx, int ky, double sheetOffsX, double resV, double formatLength, int xDir, int yDir,
                         int rotate);

    /// Cuts what the channels cover of a rectangle at their borders; the pieces come in tool order.
    std::vector<IpmRectangle<Rect>> splitProduct(const Rect& product, bool brutto,
                                                 double* coveredWidth = nullptr) const;
    CamRect product2camera(const std::string& ipm, const Rect& product, bool brutto, bool clipY, bool acqOrigin) const;
    /// The pieces of splitProduct() in the columns and lines of each channel's format image.
    std::vector<IpmRectangle<CamRect>> splitAndTransform(const Rect& product, bool brutto,
                                                         int* coveredColumns = nullptr) const;
    Rect camera2product(const std::string& ipm, const CamRect& camera) const;
    Point camera2product(const std::string& ipm, const CamPoint& camera) const;

    /// The whole format in product coordinates, whose origin is its centre.
    Rect formatRect(double formatWidth) const;
    /// What one channel, or all of them, answer for of formatRect(); all zero if nothing.
    Rect coveredFormatRect(double formatWidth, const std::string& ipm) const;
    Rect coveredFormatRect(double formatWidth) const;
};

} // namespace zel

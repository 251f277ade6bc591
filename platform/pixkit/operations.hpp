// Whole-image operations on 8-bit views. Each runs on the calling thread, accepts any row step and a destination
// that is also a source, and throws std::invalid_argument when the views do not match.
#pragma once

#include "platform/pixkit/plane.hpp"

#include <string>

namespace pixkit {

/// Arithmetic per pixel and channel, saturating at 0 and 255, on gray or colour views.
class ImgArithmeticTP_wrap {
public:
    /// `name` appears in error texts.
    explicit ImgArithmeticTP_wrap(std::string name = "ImgArithmetic") : mName(std::move(name)) {}

    void add_op(ConstPlane a, ConstPlane b, Plane destination) const;
    void sub_op(ConstPlane a, ConstPlane b, Plane destination) const;
    void min_op(ConstPlane a, ConstPlane b, Plane destination) const;
    void max_op(ConstPlane a, ConstPlane b, Plane destination) const;
    void add_scalar_op(ConstPlane source, Plane destination, int value) const;
    void sub_scalar_op(ConstPlane source, Plane destination, int value) const;
    /// Rounds as Gain does; a factor of 1.0 copies.
    void mult_const_op(ConstPlane source, Plane destination, double factor) const;
    /// 255 where the source is above `threshold`, else 0.
    void threshold_op(ConstPlane source, Plane destination, double threshold) const;
    /// The distance from the band: max(min - source, source - max, 0).
    void diff_range_op(ConstPlane source, ConstPlane min, ConstPlane max, Plane destination) const;

private:
    std::string mName;
};

/// The minimum or maximum of each channel over a window centred on each pixel and cut off at the image's edges.
class ImgMinMaxRectTP_bgr8 {
public:
    enum class Mode { Minimum = 0, Maximum = 1 };

    explicit ImgMinMaxRectTP_bgr8(std::string name = "ImgMinMaxRect") : mName(std::move(name)) {}

    /// Width and height of `window` must be odd.
    void run(ConstPlane source, Plane destination, boost::gil::point_t window, Mode mode) const;

private:
    std::string mName;
};

/// Replaces every channel value, alpha included, by its entry in a table of 256 bytes.
void lut_op_wrap(ConstPlane source, Plane destination, const std::uint8_t* table);

/// Colours a gray view through three tables of 256 bytes.
void lut_op_wrap(const gray8c_view_t& source, const bgr8_view_t& destination, const std::uint8_t* red,
                 const std::uint8_t* green, const std::uint8_t* blue);

/// The largest of each pixel's three channels.
void maxImageOp_wrap(const bgr8c_view_t& source, const gray8_view_t& destination);

/// The variance of each channel over the (2 reach.x + 1) x (2 reach.y + 1) pixels around each pixel, edge pixels
/// repeated, rounded and limited to 255. With `asDeviation` it is the square root, in gray levels.
void imgVariance_wrap(ConstPlane source, Plane destination, boost::gil::point_t reach, bool asDeviation);

} // namespace pixkit

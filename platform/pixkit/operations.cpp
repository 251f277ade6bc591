/*
 * Runs arithmetic, table, window and variance operations on 8-bit views by wrapping the caller's
 * memory in cv::Mat headers, so that OpenCV writes straight into the destination. Arithmetic and
 * table lookups on planes go through forEachRow(), one row at a time; window filters need the
 * neighbouring rows, so filterWhole() wraps the whole plane. Both check the layout first, since
 * OpenCV would give a destination header of another size or type a new buffer and leave the
 * caller's pixels unwritten.
 */
#include "platform/pixkit/operations.hpp"

#include "platform/pixkit/gain.hpp"

#include <fmt/format.h>
#include <opencv2/imgproc.hpp>

#include <array>
#include <stdexcept>

namespace pixkit {
namespace {

// The callers decide how many threads work, so OpenCV's own stay off.
[[maybe_unused]] const bool openCvIsSerial = (cv::setNumThreads(0), true);

void requireSameSize(std::string_view name, const ConstPlane& a, const ConstPlane& b) {
    if (a.width != b.width || a.height != b.height)
        throw std::invalid_argument(
            fmt::format("{}: the views are {} x {} and {} x {}", name, a.width, a.height, b.width, b.height));
}

void requireSameLayout(std::string_view name, const ConstPlane& a, const ConstPlane& b) {
    requireSameSize(name, a, b);
    if (a.channels != b.channels)
        throw std::invalid_argument(fmt::format("{}: the views have {} and {} channels", name, a.channels, b.channels));
}

// Copies nothing: the header points into the plane. Channels become columns of a single-channel
// row, so scalars and thresholds apply to each of them alike. The cast is needed because cv::Mat
// has no constructor for const data; sources are only read.
cv::Mat rowOf(const ConstPlane& plane, int y) {
    return {1, plane.width * plane.channels, CV_8U, const_cast<std::uint8_t*>(plane.row(y))};
}

/// Calls `operation(source rows..., destination row)`. Row by row, because a cv::Mat cannot step backwards.
template <class Operation, class... Sources>
void forEachRow(std::string_view name, Operation operation, const Plane& destination, const Sources&... sources) {
    (requireSameLayout(name, sources, destination), ...);
    // By now every source has been checked against the destination, so a mismatch throws before
    // any row is written.
    for (int y = 0; y < destination.height; ++y)
        operation(rowOf(sources, y)..., rowOf(destination, y));
}

/// Calls `filter(source, destination)` with the rows in memory order, which a symmetric window does not notice.
template <class Filter>
void filterWhole(std::string_view name, Filter filter, const ConstPlane& source, const Plane& destination) {
    requireSameLayout(name, source, destination);
    if (destination.empty())
        return;
    // Starts at the lowest address with a positive step, the only kind cv::Mat takes; a bottom-up
    // plane therefore appears upside down.
    const auto wrap = [](const ConstPlane& plane) {
        return cv::Mat(plane.height, plane.width, CV_8UC(plane.channels), const_cast<std::uint8_t*>(plane.lowestRow()),
                       std::abs(plane.step));
    };
    cv::Mat result = wrap(destination);
    filter(wrap(source), result);
    // With opposite row directions the result lies upside down: the bottom row of a bottom-up
    // source comes first in memory and lands in the top row of a top-down destination. With equal
    // directions both are reversed alike.
    if ((source.step < 0) != (destination.step < 0))
        cv::flip(result, result, 0);
}

using Row = const cv::Mat&;

} // namespace

void ImgArithmeticTP_wrap::add_op(ConstPlane a, ConstPlane b, Plane destination) const {
    forEachRow(
        mName, [](Row x, Row y, cv::Mat out) { cv::add(x, y, out); }, destination, a, b);
}

void ImgArithmeticTP_wrap::sub_op(ConstPlane a, ConstPlane b, Plane destination) const {
    forEachRow(
        mName, [](Row x, Row y, cv::Mat out) { cv::subtract(x, y, out); }, destination, a, b);
}

void ImgArithmeticTP_wrap::min_op(ConstPlane a, ConstPlane b, Plane destination) const {
    forEachRow(
        mName, [](Row x, Row y, cv::Mat out) { cv::min(x, y, out); }, destination, a, b);
}

void ImgArithmeticTP_wrap::max_op(ConstPlane a, ConstPlane b, Plane destination) const {
    forEachRow(
        mName, [](Row x, Row y, cv::Mat out) { cv::max(x, y, out); }, destination, a, b);
}

void ImgArithmeticTP_wrap::add_scalar_op(ConstPlane source, Plane destination, int value) const {
    // The conversion to double comes before abs(), which would overflow on the lowest int. Amounts
    // above 255 saturate to 255 as they enter the 8-bit row.
    const cv::Mat amount(1, source.width * source.channels, CV_8U, cv::Scalar(std::abs(double(value))));
    const auto shift = [&](Row x, cv::Mat out) { value < 0 ? cv::subtract(x, amount, out) : cv::add(x, amount, out); };
    forEachRow(mName, shift, destination, source);
}

void ImgArithmeticTP_wrap::sub_scalar_op(ConstPlane source, Plane destination, int value) const {
    // Clamping keeps the negation from overflowing and loses nothing, as 255 already takes any
    // byte to its limit: 300 becomes -255, and every result is 0.
    add_scalar_op(source, destination, -std::clamp(value, -255, 255));
}

void ImgArithmeticTP_wrap::mult_const_op(ConstPlane source, Plane destination, double factor) const {
    // Checked here too, so that the error carries this object's name and not that of
    // lut_op_wrap().
    requireSameLayout(mName, source, destination);
    const Gain gain(factor);
    std::array<std::uint8_t, 256> table;
    // A byte has only 256 values, so the gain is worked out once for each and not per pixel.
    for (std::size_t value = 0; value < table.size(); ++value)
        table[value] = gain(value);
    lut_op_wrap(source, destination, table.data());
}

void ImgArithmeticTP_wrap::threshold_op(ConstPlane source, Plane destination, double threshold) const {
    const auto compare = [=](Row x, cv::Mat out) { cv::compare(x, threshold, out, cv::CMP_GT); };
    forEachRow(mName, compare, destination, source);
}

void ImgArithmeticTP_wrap::diff_range_op(ConstPlane source, ConstPlane min, ConstPlane max, Plane destination) const {
    cv::Mat below, above;
    const auto distance = [&](Row x, Row low, Row high, cv::Mat out) {
        // Saturation turns negative differences into 0. For a band of 50 to 100, a source of 30
        // gives 20 and 0, hence 20; 70 gives 0 and 0; 110 gives 0 and 10, hence 10. Both
        // differences are taken before `out` is written, as it may share memory with an input.
        cv::subtract(low, x, below);
        cv::subtract(x, high, above);
        cv::max(below, above, out);
    };
    forEachRow(mName, distance, destination, source, min, max);
}

void ImgMinMaxRectTP_bgr8::run(ConstPlane source, Plane destination, boost::gil::point_t window, Mode mode) const {
    // Comparing with 1 also turns away zero and negative odd sizes, whose remainder is 0 or -1.
    if (window.x % 2 != 1 || window.y % 2 != 1)
        throw std::invalid_argument(fmt::format("{}: a window of {} x {} has no centre", mName, window.x, window.y));
    // OpenCV filters a full rectangle by rows and then by columns.
    const auto filter = [&](const cv::Mat& in, cv::Mat& out) {
        // A window of 2 * cols - 1 reaches every column from any centre, so a wider one changes
        // nothing: for 10 columns, 19 reaches 9 to each side. The limit is odd, so the window
        // keeps its centre.
        const cv::Size size(std::min<std::ptrdiff_t>(window.x, 2 * in.cols - 1),
                            std::min<std::ptrdiff_t>(window.y, 2 * in.rows - 1));
        cv::morphologyEx(in, out, mode == Mode::Minimum ? cv::MORPH_ERODE : cv::MORPH_DILATE,
                         cv::getStructuringElement(cv::MORPH_RECT, size), {-1, -1}, 1, cv::BORDER_REPLICATE);
    };
    filterWhole(mName, filter, source, destination);
}

void lut_op_wrap(ConstPlane source, Plane destination, const std::uint8_t* table) {
    const cv::Mat entries(1, 256, CV_8U, const_cast<std::uint8_t*>(table));
    forEachRow(
        "lut_op_wrap", [&](Row x, cv::Mat out) { cv::LUT(x, entries, out); }, destination, source);
}

void lut_op_wrap(const gray8c_view_t& source, const bgr8_view_t& destination, const std::uint8_t* red,
                 const std::uint8_t* green, const std::uint8_t* blue) {
    // Only the sizes can be compared, as the channel counts differ by design.
    requireSameSize("lut_op_wrap", source, destination);
    transform_pixels(source, destination,
                     [=](std::uint8_t gray) { return bgr8_pixel_t(blue[gray], green[gray], red[gray]); });
}

void maxImageOp_wrap(const bgr8c_view_t& source, const gray8_view_t& destination) {
    requireSameSize("maxImageOp_wrap", source, destination);
    transform_pixels(source, destination, [](const bgr8_pixel_t& pixel) { return static_max(pixel); });
}

void imgVariance_wrap(ConstPlane source, Plane destination, boost::gil::point_t reach, bool asDeviation) {
    if (reach.x < 0 || reach.y < 0)
        throw std::invalid_argument("imgVariance_wrap: negative reach");
    const cv::Size window(2 * reach.x + 1, 2 * reach.y + 1);
    const auto filter = [&](const cv::Mat& in, cv::Mat& out) {
        // Each band's filter reads rows of the band before it, which by then hold results if
        // source and destination share memory.
        const cv::Mat pixels = may_overlap(source, destination) ? in.clone() : in;
        // Bands keep the floating-point images small. A band's filter still sees the rows around it.
        constexpr int bandRows = 32;
        cv::Mat mean, variance;
        for (int top = 0; top < in.rows; top += bandRows) {
            const cv::Range rows(top, std::min(top + bandRows, in.rows));
            cv::boxFilter(pixels.rowRange(rows), mean, CV_32F, window, {-1, -1}, true, cv::BORDER_REPLICATE);
            cv::sqrBoxFilter(pixels.rowRange(rows), variance, CV_32F, window, {-1, -1}, true, cv::BORDER_REPLICATE);
            cv::multiply(mean, mean, mean);
            // The mean of the squares less the square of the mean: 10, 10 and 40 give 600 - 400 =
            // 200. Rounding can take the difference just below 0 in flat areas, and absdiff()
            // keeps it from giving the square root a negative input.
            cv::absdiff(variance, mean, variance);
            if (asDeviation)
                cv::sqrt(variance, variance);
            // The limit of 255 applies after the root, so a variance of 400 still gives a
            // deviation of 20.
            variance.convertTo(out.rowRange(rows), CV_8U);
        }
    };
    filterWhole("imgVariance_wrap", filter, source, destination);
}

} // namespace pixkit

#include "platform/pixkit/correlation.hpp"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <stdexcept>

namespace pixkit {
namespace {

cv::Mat matOf(ConstPlane plane, int x, int y, int width, int height) {
    if (plane.step < 0)
        throw std::invalid_argument("correlate: a bottom-up plane");
    return {height, width, CV_8UC(plane.channels), const_cast<uint8_t*>(plane.row(y) + x * plane.channels),
            std::size_t(plane.step)};
}

/// The correlation at one position over the part of the template inside the image, in double precision.
float correlateAt(ConstPlane image, ConstPlane templ, int x0, int y0) {
    const int c = image.channels;
    const int left = std::max(0, -x0), top = std::max(0, -y0);
    const int right = std::min(templ.width, image.width - x0), bottom = std::min(templ.height, image.height - y0);
    if (left >= right || top >= bottom)
        return 0;
    const double n = double(right - left) * (bottom - top);
    double meanT[3] = {}, meanI[3] = {};
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            for (int k = 0; k < c; ++k) {
                meanT[k] += templ.row(y)[x * c + k];
                meanI[k] += image.row(y0 + y)[(x0 + x) * c + k];
            }
    for (int k = 0; k < c; ++k) {
        meanT[k] /= n;
        meanI[k] /= n;
    }
    double products = 0, squaresT = 0, squaresI = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            for (int k = 0; k < c; ++k) {
                const double t = templ.row(y)[x * c + k] - meanT[k];
                const double i = image.row(y0 + y)[(x0 + x) * c + k] - meanI[k];
                products += t * i;
                squaresT += t * t;
                squaresI += i * i;
            }
    // Below this, what is left of the squares is rounding: the template or the window is flat.
    constexpr double flat = 1e-6;
    return squaresT < flat || squaresI < flat ? 0.0f : float(products / std::sqrt(squaresT * squaresI));
}

bool isFlat(ConstPlane templ) {
    for (int y = 0; y < templ.height; ++y)
        for (int i = 0; i < templ.width * templ.channels; ++i)
            if (templ.row(y)[i] != templ.row(0)[i % templ.channels])
                return false;
    return true;
}

} // namespace

std::vector<float> correlate(ConstPlane image, ConstPlane templ, Area positions) {
    if (image.channels != templ.channels || image.channels > 3)
        throw std::invalid_argument("correlate: the image and the template differ in their channels");
    const int width = positions.right - positions.left, height = positions.bottom - positions.top;
    std::vector<float> map(std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0)), 0.0f);
    if (map.empty() || templ.empty() || image.empty() || isFlat(templ))
        return map;
    const int cx = templ.width / 2, cy = templ.height / 2;
    // The positions whose window lies wholly inside the image go to OpenCV in one piece.
    const Area inner{std::max(positions.left, cx), std::max(positions.top, cy),
                     std::min(positions.right, image.width - templ.width + cx + 1),
                     std::min(positions.bottom, image.height - templ.height + cy + 1)};
    const bool hasInner = inner.left < inner.right && inner.top < inner.bottom;
    if (hasInner) {
        const cv::Mat window = matOf(image, inner.left - cx, inner.top - cy, inner.right - inner.left + templ.width - 1,
                                     inner.bottom - inner.top + templ.height - 1);
        cv::Mat result;
        cv::matchTemplate(window, matOf(templ, 0, 0, templ.width, templ.height), result, cv::TM_CCOEFF_NORMED);
        for (int y = 0; y < result.rows; ++y) {
            const float* values = result.ptr<float>(y);
            float* out = &map[std::size_t(inner.top - positions.top + y) * width + (inner.left - positions.left)];
            for (int x = 0; x < result.cols; ++x)
                out[x] = std::clamp(values[x], -1.0f, 1.0f);
        }
    }
    for (int y = positions.top; y < positions.bottom; ++y)
        for (int x = positions.left; x < positions.right; ++x) {
            const bool isInner = hasInner && x >= inner.left && x < inner.right && y >= inner.top && y < inner.bottom;
            if (!isInner)
                map[std::size_t(y - positions.top) * width + (x - positions.left)] =
                    correlateAt(image, templ, x - cx, y - cy);
        }
    return map;
}

} // namespace pixkit

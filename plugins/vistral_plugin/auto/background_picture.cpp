/*
 * Places camera grabs on a sheet picture and edits its pixels. The functions share no state: a row
 * from splitRow fits cutRows and rollRows, while a rectangle from sheetRect is in mm and needs the
 * factors of pictureSize before pasteInto can take it as pixels. rollRows and shiftColumns build
 * their result in a second image and move it in at the end, so a failed copy leaves the picture as
 * it was.
 */
#include "plugins/vistral_plugin/auto/background_picture.hpp"

#include "platform/vorn/values/image_ops.hpp"

#include <cmath>

namespace background {

// Only the centre is mirrored, width and height stay. The axis signs are divisors, hence
// Frame::usable. With sheetW 1000, offsX 100 and a camera x range of 100 to 300, left is 500 for
// xDir 1 and 300 for xDir -1.
vorn::Drect sheetRect(const vorn::Drect& camera, const Frame& frame) {
    const double w = camera.x1 - camera.x0, h = camera.y1 - camera.y0;
    const double cx = camera.x0 + 0.5 * w, cy = camera.y0 + 0.5 * h;
    const double newx = (cx - frame.offsX) / frame.xDir + frame.offsX;
    const double newy = cy / frame.yDir;
    const double left = newx - 0.5 * w - frame.offsX + 0.5 * frame.sheetW;
    const double top = newy - 0.5 * h + 0.5 * frame.sheetH;
    return {left, top, left + w, top + h};
}

PictureSize pictureSize(double sheetW, double sheetH, std::int32_t destW, std::int32_t destH) {
    PictureSize size;
    if (sheetW > sheetH) {
        size.width = destW;
        size.height = std::int32_t(std::floor(sheetH * destW / sheetW + 0.5));
        size.fw = destW / sheetW;
        size.fh = destW / sheetH;
    } else {
        size.width = std::int32_t(std::floor(sheetW * destH / sheetH + 0.5));
        size.height = destH;
        size.fw = destH / sheetW;
        size.fh = destH / sheetH;
    }
    // The minimum is the scale of the longer side: 1000 x 500 mm into 500 pixels gives 0.5 and 1,
    // hence 0.5.
    size.pixPerMm = std::min(size.fw, size.fh);
    return size;
}

std::optional<std::int32_t> splitRow(const vorn::image& picture, double difference, double period) {
    if (picture.empty() || !(period > 0) || !std::isfinite(difference))
        return std::nullopt;
    // -100 of 400 mm becomes 300, which is row 600 of 800. Rounding may yield the height itself,
    // which cutRows and rollRows accept.
    if (difference < 0)
        difference += period;
    const double rest = std::fmod(difference, period);
    return std::int32_t(std::floor(rest * picture.height() / period + 0.5));
}

bool cutRows(vorn::image& picture, std::int32_t row) {
    if (row < 0 || row > picture.height())
        return false;
    vorn::image lower = vorn::crop(picture, {0, row, picture.width(), picture.height()});
    picture = std::move(lower);
    return true;
}

bool rollRows(vorn::image& picture, std::int32_t rows) {
    const std::int32_t height = picture.height(), width = picture.width();
    if (rows < 0 || rows > height)
        return false;
    if (rows == 0 || rows == height)
        return true;
    vorn::image rolled(picture.kind(), width, height);
    if (!vorn::copyPixels(picture, {0, rows, width, height}, rolled, {0, 0, width, height - rows}) ||
        !vorn::copyPixels(picture, {0, 0, width, rows}, rolled, {0, height - rows, width, height}))
        return false;
    picture = std::move(rolled);
    return true;
}

bool shiftColumns(vorn::image& picture, std::int32_t columns) {
    const std::int32_t width = picture.width(), height = picture.height();
    vorn::image shifted(picture.kind(), width, height);
    // A shift by the whole width or more copies nothing. Zero takes the second branch and copies
    // the full width.
    if (std::abs(columns) < width) {
        const bool copied =
            columns > 0
                ? vorn::copyPixels(picture, {columns, 0, width, height}, shifted, {0, 0, width - columns, height})
                : vorn::copyPixels(picture, {0, 0, width + columns, height}, shifted, {-columns, 0, width, height});
        if (!copied)
            return false;
    }
    picture = std::move(shifted);
    return true;
}

bool pasteInto(const vorn::image& grab, const vorn::Lrect& from, vorn::image& picture, const vorn::Lrect& to) {
    if (grab.kind() == picture.kind())
        return vorn::scalePixels(grab, from, picture, to);
    return vorn::scalePixels(vorn::convert(grab, picture.kind()), from, picture, to);
}

vorn::image viewImage(const vorn::image& picture, vorn::Lpnt size) {
    if (picture.empty())
        return {};
    const double width = picture.width(), height = picture.height();
    const bool landscape = height < width;
    const auto w = std::int32_t(landscape ? size.x : std::floor(width * size.y / height + 0.5));
    const auto h = std::int32_t(landscape ? std::floor(size.x * height / width + 0.5) : size.y);
    if (w <= 0 || h <= 0 || w > maxPictureSide || h > maxPictureSide)
        return {};
    vorn::image view(vorn::ImageKind::Bgr, w, h);
    if (!pasteInto(picture, picture.rect(), view, view.rect()))
        return {};
    return view;
}

} // namespace background

/*
 * Works on image areas row by row, once the source and destination areas have been cut to a common
 * size. The minimum and maximum share one byte loop and differ only in the function they hand to
 * it. The box filter turns window sums into bytes with a single integer formula; the window size
 * picks how the sums are made and whether the results come from a table. The overlay works in
 * layers, first the copy, then the mask, then the line, so a later layer covers an earlier one.
 */
#include "ifaces/dov_ifc/image/operators.hpp"

#include "ifaces/dov_ifc/image/box_sums.hpp"
#include "platform/pixkit/box_sums.hpp"
#include "platform/vorn/values/image_ops.hpp"

using namespace vorn;

namespace {

// Gains are held as whole hundredths, cut toward zero: 0.999 counts as 99 / 100.
constexpr int64_t gainUnit = 100;
constexpr int64_t maxWindow = std::numeric_limits<int32_t>::max();
/// Windows up to this many pixels are scaled through a table of all their sums.
constexpr int64_t maxLookedUp = 4096;

FittedAreas fit(const image& src, dovarea srcrect, const image& dst, dovarea dstrect) {
    return area_fit(srcrect.value_or(src.rect()), src.rect(), dstrect.value_or(dst.rect()), dst.rect());
}

/// The areas are fitted to each other by `image_filter`, which also keeps the source apart from the destination.
int32_t combineBytes(const image& src, const Lrect& from, image& dst, const Lrect& to, auto combine) {
    for (int32_t y = 0; y < from.height(); ++y) {
        const auto in = areaRow(src, from, y);
        const auto out = writableAreaRow(dst, to, y);
        // The destination row is both second input and output, so each byte is combined with what
        // it held before.
        std::transform(in.begin(), in.end(), out.begin(), out.begin(), combine);
    }
    return 0;
}

/// Toward zero. NaN gives 0, and huge values stop where sums with them cannot overflow.
int64_t truncated(double value) {
    constexpr double limit = 0x1p60;
    return std::isnan(value) ? 0 : int64_t(std::clamp(value, -limit, limit));
}

uint8_t scaledToByte(int64_t value, int64_t factor, int64_t divisor) {
    int64_t product = 0;
    // An overflowing product is about 2^63 or more in size, while the box filter's divisor is at
    // most 100 * (2^31 - 1). The true quotient is therefore far outside a byte, and the signs
    // alone choose 255 or 0.
    if (__builtin_mul_overflow(value, factor, &product))
        return (value < 0) == (factor < 0) ? 255 : 0;
    return product <= 0 ? 0 : uint8_t(std::min<int64_t>(product / divisor, 255));
}

/// Bresenham's line, both ends included.
void drawLine(image& dst, Lpnt from, Lpnt delta, rgb24 colour) {
    const Lpnt diagonal{delta.x < 0 ? -1 : 1, delta.y < 0 ? -1 : 1};
    const int64_t major = std::max(std::abs(delta.x), std::abs(delta.y));
    const int64_t minor = std::min(std::abs(delta.x), std::abs(delta.y));
    const Lpnt straight = std::abs(delta.x) == major ? Lpnt{diagonal.x, 0} : Lpnt{0, diagonal.y};
    int64_t decision = 2 * minor - major;
    for (int64_t step = 0; step <= major; ++step) {
        dst.setPixel(from.x, from.y, colour);
        // The move comes before the update because both must use the same decision. For a delta of
        // (2, 1) the decision runs 0, 2, 0: one straight step, then a diagonal one, through (0,
        // 0), (1, 0) and (2, 1).
        from = from + (decision >= 1 ? diagonal : straight);
        decision += decision >= 1 ? 2 * (minor - major) : 2 * minor;
    }
}

void drawShift(image& dst, const Lrect& area, Dpnt shift, rgb24 colour) {
    const Lpnt centre = area.center();
    // Adding 0.5 and cutting toward zero turns 2.5 into 3, but -2.5 into -2 and -0.7 into 0. A
    // small shift that ends at 0 still draws the centre and its markers, since only an exact zero
    // is skipped.
    const Dpnt whole{std::trunc(shift.x + 0.5), std::trunc(shift.y + 0.5)};
    if (shift == Dpnt() || !toDrect(area).contains(toDpnt(centre) + whole))
        return;
    const Lpnt delta = roundHalfUp(whole);
    drawLine(dst, centre, delta, colour);
    // The markers lie across the longer direction of the line; an exact diagonal gets them above
    // and below.
    const Lpnt across = std::abs(delta.y) <= std::abs(delta.x) ? Lpnt{0, 1} : Lpnt{1, 0};
    for (const Lpnt marker : {centre - across, centre + across})
        dst.setPixel(marker.x, marker.y, colour);
}

} // namespace

int32_t dovminop::exec(const image& src, const Lrect& from, image& dst, const Lrect& to) {
    return combineBytes(src, from, dst, to, [](uint8_t a, uint8_t b) { return std::min(a, b); });
}

int32_t dovmaxop::exec(const image& src, const Lrect& from, image& dst, const Lrect& to) {
    return combineBytes(src, from, dst, to, [](uint8_t a, uint8_t b) { return std::max(a, b); });
}

/// The grey pixels of an image as the kernels see them.
pixkit::ConstPlane greyPlane(const image& picture) {
    // The view borrows the picture's bytes without copying them, so the picture must outlive it.
    return boost::gil::interleaved_view(picture.width(), picture.height(),
                                        reinterpret_cast<const boost::gil::gray8_pixel_t*>(picture.bytes().data()),
                                        picture.bytesPerRow());
}

bool dovrectop::exec(const image& src, dovarea srcrect, image& dst, dovarea dstrect) const {
    // Computed in double, because half sizes near the int32_t limit would overflow an integer
    // product before the range check.
    const double window = (2.0 * rx + 1) * (2.0 * ry + 1);
    if (src.kind() != ImageKind::Grey || dst.kind() != ImageKind::Grey || rx < 0 || ry < 0 || window > maxWindow)
        return false;
    const FittedAreas areas = fit(src, srcrect, dst, dstrect);
    if (areas.empty())
        return true;
    // The offset is scaled up to the window instead of dividing the sum first, which keeps the
    // fraction of the mean. With a 3 x 3 window, gain 1 and no offset, a sum of 900 gives 900 *
    // 100 / 900 = 100.
    const int64_t windowOffset = truncated(window * offset);
    const int64_t factor = truncated(gain * gainUnit);
    const int64_t divisor = gainUnit * int64_t(window);
    const auto scaled = [=](int64_t sum) { return scaledToByte(sum + windowOffset, factor, divisor); };
    if (window > double(pixkit::maxBoxPixels)) {
        BoxSums sums(src, areas.from, {rx, ry});
        for (int32_t y = 0; y < areas.to.height(); ++y)
            std::ranges::transform(sums.nextRow(), writableAreaRow(dst, areas.to, y).begin(), scaled);
        return true;
    }
    // Every window sum lies in 0 .. 255 * window: for small windows one table holds all the answers.
    std::vector<uint8_t> byteOf(window <= double(maxLookedUp) ? size_t(255 * int64_t(window) + 1) : 0);
    // A 3 x 3 window needs 255 * 9 + 1 = 2296 entries. Above the limit the table stays empty,
    // which also tells the row callback to compute each value.
    for (size_t sum = 0; sum < byteOf.size(); ++sum)
        byteOf[sum] = scaled(int64_t(sum));
    const Lrect& from = areas.from;
    // The destination may be the source: the sums then read a copy.
    const image source = src;
    pixkit::box_sums(greyPlane(source), {from.x0, from.y0, from.x1, from.y1}, {rx, ry},
                     [&](int y, std::span<const uint32_t> sums) {
                         uint8_t* out = writableAreaRow(dst, areas.to, y - from.y0).data();
                         if (byteOf.empty())
                             std::ranges::transform(sums, out, scaled);
                         else
                             for (size_t x = 0; x < sums.size(); ++x)
                                 out[x] = byteOf[sums[x]];
                     });
    return true;
}

bool dovoverlayop::exec(const image& src, dovarea srcrect, const image& mask, dovarea maskrect, image& dst,
                        dovarea dstrect) const {
    if (src.kind() != ImageKind::Bgr || mask.kind() != ImageKind::Grey || dst.kind() != ImageKind::Bgr ||
        srcrect.value_or(src.rect()).size() != maskrect.value_or(mask.rect()).size())
        return false;
    const Lrect target = dstrect.value_or(dst.rect());
    const FittedAreas picture = fit(src, srcrect, dst, target);
    // The mask is fitted to the uncut target and then limited to the area the picture really
    // covers, so both lose the same rows and columns at the edges.
    const FittedAreas masked = area_fit(maskrect.value_or(mask.rect()), mask.rect(), target, picture.to);
    copyPixels(src, picture.from, dst, picture.to);
    for (int32_t y = 0; y < masked.to.height(); ++y) {
        const auto set = areaRow(mask, masked.from, y);
        const auto pixels = dst.writableColourRow(masked.to.y0 + y).subspan(masked.to.x0);
        for (size_t x = 0; x < set.size(); ++x)
            if (set[x])
                pixels[x] = maskcolour;
    }
    drawShift(dst, picture.to, shift, linecolour);
    return true;
}

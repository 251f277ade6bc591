/*
 * Rates, locates and outlines the errors of a grey error image. Outlines come from growing the
 * errors twice with `BoxSums` and keeping the difference, which is then laid over the colour
 * image. Locating labels the errors' regions, takes the centre of the largest and, for a clip
 * rectangle, places the wanted size around it.
 */
#include "ifaces/dov_ifc/image/error_functions.hpp"

#include "ifaces/dov_ifc/image/box_sums.hpp"
#include "platform/vorn/regions/region_ops.hpp"
#include "platform/vorn/values/image_ops.hpp"

#include <functional>
#include <numeric>

using namespace vorn;

namespace dovimgfunc {
namespace {

/// 1 wherever a pixel within `radius` is set.
image dilate(const image& binary, Lpnt radius) {
    image grown(ImageKind::Grey, binary.width(), binary.height());
    // `BoxSums` needs an area that is not empty.
    if (grown.empty())
        return grown;
    // A radius of the image's size already reaches every pixel, so a larger one is cut without
    // changing the result. The repeated border does no harm either: it only counts border pixels
    // that the window holds anyway.
    BoxSums sums(binary, binary.rect(), {std::min(radius.x, binary.width()), std::min(radius.y, binary.height())});
    for (int32_t y = 0; y < grown.height(); ++y)
        std::ranges::transform(sums.nextRow(), grown.writableRow(y).begin(), [](int64_t sum) { return sum > 0; });
    return grown;
}

image ringAround(const image& error, Lpnt margin, Lpnt lineWidth) {
    const image inner = dilate(error, margin);
    image ring = dilate(inner, lineWidth);
    const auto bytes = ring.writableBytes();
    // Both images hold 0 or 1 and `ring` covers `inner`, so the exclusive or leaves just the line.
    // An error at column 10 with margin 2 and line width 1 gives 8 to 12, then 7 to 13, and leaves
    // 7 and 13.
    std::ranges::transform(bytes, inner.bytes(), bytes.begin(), std::bit_xor<uint8_t>());
    return ring;
}

/// The part of `error` inside `area`, cleared along its edges so that the outlines close inside it.
image innerErrors(const image& error, const Lrect& area, Lpnt margin) {
    // One more than the margin leaves room for the line's first pixel: with margin 2, an error in
    // column 3 grows to column 1 and its line falls on column 0.
    const Lpnt border{std::min(margin.x, area.width()) + 1, std::min(margin.y, area.height()) + 1};
    image part(ImageKind::Grey, area.width(), area.height());
    copyPixels(error, inflate(area, border * -1), part, inflate(part.rect(), border * -1));
    return part;
}

/// Where a stretch of `length` around `centre` begins, once it is moved inside 0 to `limit`.
int32_t startWithin(int32_t centre, int32_t length, int32_t limit) {
    // A length of 20 around 95 within 100 would begin at 85 and is moved to 80. A length above the
    // limit begins at 0 and is left for the caller to cut.
    return std::clamp(centre - length / 2, 0, std::max(limit - length, 0));
}

} // namespace

double rate_error(const image& error) {
    if (error.empty())
        return 1.0;
    const auto sum = std::accumulate(error.bytes().begin(), error.bytes().end(), int64_t(0));
    // Pixels above 1 can push the mean past 1, hence the lower bound: one pixel of 255 among 100
    // gives 1 - 2.55, so 0.
    return std::max(1.0 - double(sum) / (double(error.width()) * error.height()), 0.0);
}

bool draw_reference(const image& src, dovarea rect, image& dst) {
    if (rect && src.kind() != ImageKind::Bgr)
        return false;
    dst = crop(src, rect.value_or(src.rect()));
    return true;
}

bool draw_error(const image& src, const image& error, dovarea clip, Lpnt margin, Lpnt lineWidth, image& out) {
    if (error.kind() != ImageKind::Grey || std::min({margin.x, margin.y, lineWidth.x, lineWidth.y}) < 0)
        return false;
    const Lrect area = intersect(clip.value_or(src.rect()), src.rect());
    // The ring has the size of the error image without a clip, and that of `area` with one.
    const image ring = ringAround(clip ? innerErrors(error, area, margin) : error, margin, lineWidth);
    image drawn(ImageKind::Bgr, area.width(), area.height());
    if (!dovoverlayop{.maskcolour = outlineColour}.exec(src, area, ring, {}, drawn, {}))
        return false;
    out = std::move(drawn);
    return true;
}

std::optional<Dpnt> find_error_center(const image& error) {
    if (error.kind() != ImageKind::Grey)
        return std::nullopt;
    bwlabelop label;
    if (image_analyze(label, error) < 0)
        return std::nullopt;
    // Keys follow the raster order of the regions' first pixels: of equals the first wins.
    const pixkit::Region* largest = nullptr;
    // Starting from 0 and asking for strictly more keeps the first of equal regions and passes
    // over empty ones.
    for (const auto& [key, entry] : label.regions().regions())
        if (entry.region.getArea() > (largest ? largest->getArea() : 0))
            largest = &entry.region;
    if (!largest)
        return Dpnt();
    const auto centre = largest->getCenter();
    return Dpnt{centre.x, centre.y};
}

std::optional<Lrect> find_error_cliprect(const image& error, int32_t width, int32_t height) {
    const auto centre = find_error_center(error);
    if (!centre || width < 0 || height < 0)
        return std::nullopt;
    const Lpnt pixel = roundHalfUp(*centre);
    const Lpnt start{startWithin(pixel.x, width, error.width()), startWithin(pixel.y, height, error.height())};
    return clip(translate(Lrect{0, 0, width, height}, start), error.rect());
}

} // namespace dovimgfunc

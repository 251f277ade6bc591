/*
 * Splits a section of the web into the parts that the single processes can show, and pastes their
 * pictures into one image. The image size is fixed first, from the cameras' view of the section
 * and the client's limit, and the width of each part follows from it. Pictures may then be placed
 * in any order.
 */
#include "zel/src/ccm/multiinspection/image_query.hpp"

#include "platform/vorn/values/image_ops.hpp"
#include "zel/src/pixkit/img_tools.hpp"

namespace zel::ccm::multiinspection {
namespace {

constexpr bool netto = false;

vorn::Dpnt fittedSize(const TransformCoordinates& layout, const vorn::Drect& section, const vorn::Lpnt& maxSize) {
    int columns = 0;
    const auto pieces = layout.splitAndTransform(toRectangle(section), netto, &columns);
    if (pieces.empty())
        return {};
    const auto view = layout.camera2view({columns, pieces.front().rect.height()});
    vorn::Dpnt size{double(view.x), double(view.y)};
    pixkit::scale_fit_aspect(vorn::toDpnt(maxSize), &size);
    return size;
}

} // namespace

ImageQuery::ImageQuery(const TransformCoordinates& layout, const vorn::Drect& section, const vorn::Lpnt& maxSize)
    : mSection(section) {
    const vorn::Dpnt size = section.empty() ? vorn::Dpnt{} : fittedSize(layout, section, maxSize);
    // The size is cut to whole pixels below, so a side under 1 would become 0.
    if (size.x < 1 || size.y < 1)
        return;
    mImage = vorn::image(vorn::ImageKind::Bgr, int32_t(size.x), int32_t(size.y));
    // Each part gets its share of the width: 40 of 100 units in a 200-pixel image make 80 pixels.
    for (const auto& [ipm, rect] : layout.splitProduct(toRectangle(section), netto)) {
        // To a process, a width of 0 would mean full resolution.
        if (const int32_t width = vorn::roundHalfUp(rect.width() / section.width() * size.x); width > 0)
            mParts.push_back({ipm, toVornRect(rect), {width, mImage.height()}});
    }
}

vorn::Lrect ImageQuery::place(const Part& part, const vorn::image& picture) {
    const vorn::Dpnt offset = part.rect.origin() - mSection.origin();
    // Scales the offset from section units to pixels: a part that begins 250 into a section 500
    // wide starts at column 500 of 1000.
    const vorn::Dpnt at{offset.x * mImage.width() / mSection.width(), offset.y * mImage.height() / mSection.height()};
    const vorn::Lrect target = vorn::translate(picture.rect(), vorn::roundHalfUp(at));
    if (!picture.empty())
        vorn::copyPixels(vorn::convert(picture, vorn::ImageKind::Bgr), picture.rect(), mImage, target);
    return target;
}

} // namespace zel::ccm::multiinspection

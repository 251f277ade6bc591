/*
 * Copies the source area first and then sets line pixels over it; the other order would let the
 * copy wipe out the drawing. Both operators end in `draw`, which walks a line and passes its
 * pixels to `plot`, where they are cut to the destination area. The configured lines or rectangle
 * stay in the operator, so one configuration serves several runs.
 */
#include "platform/vorn/images/drawing.hpp"

#include "platform/vorn/values/image_ops.hpp"

namespace vorn {
namespace {

void plot(image& destination, const Lrect& to, Lpnt at, rgb24 colour) {
    // Cutting per pixel lets a line start or end outside the area and still keep its exact course
    // inside it.
    if (to.contains(at))
        destination.setPixel(at.x, at.y, colour);
}

void draw(image& destination, const Lrect& to, const Line& line) {
    forEachLinePixel(line.start, line.end, [&](Lpnt at) { plot(destination, to, at, line.colour); });
}

} // namespace

template <ImageKind Kind>
int32_t lineop<Kind>::config(const Mrcrd& lines) {
    const Rcrddscr& columns = lines.descriptor();
    if (columns.typeOf("Start") != FieldType::Lpnt || columns.typeOf("End") != FieldType::Lpnt ||
        columns.typeOf("Color") != FieldType::Rgb24)
        return -1;
    // Clearing waits until the columns have passed, so a refused list leaves the earlier lines in
    // place.
    lines_.clear();
    for (size_t row = 0; row < lines.size(); ++row)
        lines_.push_back({lines.get<Lpnt>(row, "Start"), lines.get<Lpnt>(row, "End"), lines.get<rgb24>(row, "Color")});
    return 0;
}

template <ImageKind Kind>
int32_t lineop<Kind>::exec(const image& source, const Lrect& from, image& destination, const Lrect& to) {
    copyPixels(source, from, destination, to);
    // Where lines cross, the later one wins.
    for (const Line& line : lines_)
        draw(destination, to, line);
    return 0;
}

template <ImageKind Kind>
int32_t rectop<Kind>::exec(const image& source, const Lrect& from, image& destination, const Lrect& to) {
    copyPixels(source, from, destination, to);
    // Without this return an empty rectangle would still yield corners at x1 - 1 and y1 - 1, and
    // lines between them.
    if (rect_.empty())
        return 0;
    // Clockwise from the top left. The rectangle {2, 3, 6, 5} gives (2, 3), (5, 3), (5, 4) and (2,
    // 4).
    const Lpnt corners[] = {
        rect_.origin(), {rect_.x1 - 1, rect_.y0}, {rect_.x1 - 1, rect_.y1 - 1}, {rect_.x0, rect_.y1 - 1}};
    // The remainder joins the last corner to the first. In a one-pixel rectangle the four corners
    // coincide and each line is that pixel.
    for (size_t i = 0; i < 4; ++i)
        draw(destination, to, {corners[i], corners[(i + 1) % 4], colour_});
    return 0;
}

template class lineop<ImageKind::Bgr>;
template class lineop<ImageKind::Grey>;
template class rectop<ImageKind::Bgr>;
template class rectop<ImageKind::Grey>;

} // namespace vorn

#include "plugins/zel_plugin/editors/sheet_geometry.hpp"

#include "platform/vorn/values/text.hpp"

namespace sheet {
namespace {

/// Dragging a side below these sizes does not change it.
constexpr double minDraggedMask = 4.0;
constexpr double minDraggedAnchor = 2.0;

/// One axis of a rectangle.
struct Span {
    double from = 0;
    double to = 0;

    double size() const { return std::abs(to - from); }
    double centre() const { return (from + to) / 2; }
    /// +1 where `from` is the lower end.
    double sense() const { return to > from ? 1 : -1; }
    Span moved(double by) const { return {from + by, to + by}; }
};

Span across(const Drect& rect) {
    return {rect.x0, rect.x1};
}

Span along(const Drect& rect) {
    return {rect.y0, rect.y1};
}

Drect rectOf(Span x, Span y) {
    return {x.from, y.from, x.to, y.to};
}

/// The panel would show a negative zero as "-0".
double unsignedZero(double value) {
    return value + 0.0;
}

double exact(double value) {
    return value;
}

double whole(double value) {
    return unsignedZero(std::trunc(value));
}

Span whole(Span span) {
    return {whole(span.from), whole(span.to)};
}

/// Each end in turn makes up half of what is then missing, so the span gains three quarters of its shortfall.
Span widened(Span span, double minSize, double (*round)(double)) {
    if (span.size() >= minSize)
        return span;
    const double sense = span.sense();
    span.from = round(span.from - sense * (minSize - span.size()) / 2);
    span.to = round(span.to + sense * (minSize - span.size()) / 2);
    return span;
}

Span narrowed(Span span, double maxSize) {
    const double step = span.sense() * std::max(span.size() - maxSize, 0.0) / 2;
    return {span.from + step, span.to - step};
}

Span clamped(Span span, double width) {
    const auto clamp = [edge = width / 2](double x) { return std::abs(x) > edge ? std::copysign(edge, x) : x; };
    return {clamp(span.from), clamp(span.to)};
}

/// Keeps the size, and puts the first end that is outside the format on its edge.
Span pushedInside(Span span, double width) {
    const double edge = width / 2;
    const double size = span.size();
    if (std::abs(span.from) > edge)
        return span.from > 0 ? Span{edge, edge - size} : Span{-edge, size - edge};
    if (std::abs(span.to) > edge)
        return span.to > 0 ? Span{edge - size, edge} : Span{size - edge, -edge};
    return span;
}

Span draggedAcross(Span stored, Span dragged, double width, double minSize) {
    if (dragged.size() == stored.size())
        return pushedInside(dragged, width);
    return dragged.size() >= minSize ? clamped(dragged, width) : stored;
}

Span draggedAlong(Span stored, Span dragged, double length, double minSize) {
    const double edge = length / 2;
    if (dragged.size() < minSize)
        return stored;
    if (dragged.size() > length)
        return dragged.from <= 0 ? Span{-edge, edge} : Span{edge, -edge};
    if (dragged.from > edge && dragged.to > edge)
        return dragged.moved(-length);
    if (dragged.from < -edge && dragged.to < -edge)
        return dragged.moved(length);
    return dragged;
}

Drect drag(const Drect& stored, const Drect& dragged, Direction direction, Dpnt format, double minSize) {
    if (!isFinite(dragged))
        return stored;
    const Drect wanted = direction.mirror(normalize(dragged));
    return rectOf(draggedAcross(across(stored), across(wanted), format.x, minSize),
                  draggedAlong(along(stored), along(wanted), format.y, minSize));
}

/// A drawing in the format frame, in whole units and inside the format's width.
Drect anchorDrawing(const Drect& drawn, Direction direction, Dpnt format, Lpnt minSize) {
    const Drect rect = normalize(drawn);
    const Span x = widened(whole(across(rect)), minSize.x, whole);
    const Span y = widened(whole(along(rect)), minSize.y, whole);
    return direction.mirror(rectOf(whole(pushedInside(x, format.x)), y));
}

std::vector<double> columnOffsets(Span master, int count, double pitch, double width) {
    if (count == 1)
        return {0};
    std::vector<double> offsets;
    const auto fits = [&](double x) { return std::ssize(offsets) < count && std::abs(x) <= width / 2; };
    for (int step = 0; fits(master.from - step * pitch); ++step)
        offsets.push_back(-step * pitch);
    for (int step = 1; fits(master.to + step * pitch); ++step)
        offsets.push_back(step * pitch);
    return offsets;
}

/// A row for which the length has no room repeats the row before it.
std::vector<Span> rowSpans(Span master, int count, double pitch, double length) {
    if (count == 1)
        return {master};
    std::vector<Span> rows;
    Span row;
    for (int step = 0; step < count; ++step) {
        // A pitch of length / count must leave room for the last row, however it was rounded.
        const double needed = pitch * (step + 1);
        if (needed <= length || vorn::nearlyEqual(needed, length)) {
            row = master.moved(-step * pitch);
            if (std::abs(row.from) > length / 2)
                row = row.moved(row.from < 0 ? length : -length);
        }
        rows.push_back(row);
    }
    return rows;
}

} // namespace

Drect Direction::mirror(const Drect& rect) const {
    return {unsignedZero(rect.x0 * x), unsignedZero(rect.y0 * y), unsignedZero(rect.x1 * x), unsignedZero(rect.y1 * y)};
}

bool isFinite(const Drect& rect) {
    return std::isfinite(rect.width()) && std::isfinite(rect.height());
}

Drect parseRect(std::string_view text) {
    const auto rect = vorn::fromText<Drect>(text);
    return rect && isFinite(*rect) ? *rect : Drect{};
}

Drect drawMask(const Drect& drawn, Direction direction, Dpnt format, double minSize) {
    const Drect rect = normalize(drawn);
    return direction.mirror(
        rectOf(clamped(widened(across(rect), minSize, exact), format.x), widened(along(rect), minSize, exact)));
}

Drect dragMask(const Drect& stored, const Drect& dragged, Direction direction, Dpnt format) {
    return drag(stored, dragged, direction, format, minDraggedMask);
}

Drect drawAnchor(const Drect& drawn, Direction direction, Dpnt format, Lpnt minSize, Lpnt maxSize) {
    const Drect rect = anchorDrawing(drawn, direction, format, minSize);
    return rectOf(whole(narrowed(across(rect), maxSize.x)), whole(narrowed(along(rect), maxSize.y)));
}

Drect moveAnchor(const Drect& stored, const Drect& drawn, Direction direction, Dpnt format, Lpnt minSize) {
    const Drect target = anchorDrawing(drawn, direction, format, minSize);
    const auto centred = [](Span span, Span on) { return whole(span.moved(whole(on.centre()) - span.centre())); };
    return rectOf(whole(pushedInside(centred(across(stored), across(target)), format.x)),
                  centred(along(stored), along(target)));
}

Drect dragAnchor(const Drect& stored, const Drect& dragged, Direction direction, Dpnt format, Lpnt maxSize) {
    if (across(dragged).size() > maxSize.x || along(dragged).size() > maxSize.y)
        return stored;
    Drect rect = drag(stored, dragged, direction, format, minDraggedAnchor);

    // A side that kept its stored size may still be too long.
    const double excessX = std::max(across(rect).size() - maxSize.x, 0.0);
    if (rect.x1 >= 0)
        rect.x0 += excessX;
    else
        rect.x1 -= excessX;
    const double excessY = std::max(along(rect).size() - maxSize.y, 0.0);
    if (rect.height() > 0)
        rect.y1 -= excessY;
    else
        rect.y0 += excessY;
    return rect;
}

std::vector<Repeat> repeats(const Drect& master, const Pattern& pattern, Dpnt format) {
    const auto offsets = columnOffsets(across(master), pattern.count.x, pattern.pitch.x, format.x);
    const auto rows = rowSpans(along(master), pattern.count.y, pattern.pitch.y, format.y);
    std::vector<Repeat> places;
    for (int column = 0; column < std::ssize(offsets); ++column) {
        for (int row = 0; row < std::ssize(rows); ++row) {
            const Drect rect = rectOf(across(master).moved(offsets[column]), rows[row]);
            if (!nearlyEqual(rect, master))
                places.push_back({column, row, rect});
        }
    }
    return places;
}

} // namespace sheet

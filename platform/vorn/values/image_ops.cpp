/*
 * Fills, copies and scales rectangles of images row by row. Copying first cuts both rectangles to
 * what they share inside their images. Scaling works out, for each direction, which source
 * positions feed a target position and with what weights; source rows are then mixed into a float
 * buffer, and the buffer's columns into target bytes. Copying and scaling hold a second reference
 * to the source, so that writing the target cannot change what is still to be read.
 */
#include "platform/vorn/values/image_ops.hpp"

namespace vorn {
namespace {

/// Wide enough for the differences of any 32-bit coordinates.
using WideRect = BasicRect<int64_t>;

WideRect shifted(const Lrect& r, int64_t dx, int64_t dy) {
    return {r.x0 + dx, r.y0 + dy, r.x1 + dx, r.y1 + dy};
}

// Only for rectangles already cut to 32-bit bounds, since the casts do not check.
Lrect narrow(const WideRect& r) {
    return {int32_t(r.x0), int32_t(r.y0), int32_t(r.x1), int32_t(r.y1)};
}

/// The source columns or rows that make up one target column or row.
struct Taps {
    int32_t target;
    int32_t first;
    // `weights[i]` belongs to source position `first + i`; together they add up to 1, apart from
    // rounding.
    std::vector<float> weights;
};

/// One direction of a rectangle, and the size of its image in that direction.
struct Extent {
    double begin;
    double end;
    double limit;
};

/// Taps for every target position inside its image whose centre comes from inside the source image.
std::vector<Taps> tapsAlong(Extent from, Extent to, ScaleQuality quality) {
    // Source pixels per target pixel. It comes from the uncut rectangles, so an image edge does
    // not change the scale. The caller has ruled out empty rectangles, which would divide by zero.
    const double step = (from.end - from.begin) / (to.end - to.begin);
    const double lowest = std::max(from.begin, 0.0);
    const double highest = std::min(from.end, from.limit);
    std::vector<Taps> all;
    for (auto target = int32_t(std::max(to.begin, 0.0)); target < std::min(to.end, to.limit); ++target) {
        const double centre = from.begin + (target + 0.5 - to.begin) * step;
        // Such a target pixel gets no taps and keeps its old value. The check also makes
        // `int32_t(centre)` a valid source index.
        if (centre < lowest || centre >= highest)
            continue;
        if (quality == ScaleQuality::Nearest) {
            all.push_back({target, int32_t(centre), {1.0f}});
            continue;
        }
        // The mean over a window one source pixel wide is the linear interpolation.
        const double reach = std::max(step, 1.0) / 2;
        // Halving 4 pixels to 2 gives target 0 the window 0 to 2 and the weights 0.5 and 0.5.
        // Doubling 2 to 4 gives target 1 the centre 0.75, the window 0.25 to 1.25 and the weights
        // 0.75 and 0.25. A window cut at an edge is divided by its shorter length, so its weights
        // still add up to 1.
        const double low = std::max(centre - reach, lowest);
        const double high = std::min(centre + reach, highest);
        Taps& taps = all.emplace_back(Taps{target, int32_t(low), {}});
        for (double pixel = taps.first; pixel < high; ++pixel)
            taps.weights.push_back(float((std::min(pixel + 1, high) - std::max(pixel, low)) / (high - low)));
    }
    return all;
}

/// Mixes the source rows of one target row, from byte `offset` on.
void blendRows(const image& source, const Taps& rows, size_t offset, std::span<float> blend) {
    std::ranges::fill(blend, 0.0f);
    int32_t y = rows.first;
    for (const float weight : rows.weights) {
        const uint8_t* bytes = source.row(y++).data() + offset;
        for (size_t i = 0; i < blend.size(); ++i)
            blend[i] += weight * bytes[i];
    }
}

void blendColumns(std::span<const float> blend, const std::vector<Taps>& columns, size_t channels,
                  std::span<uint8_t> targetRow) {
    for (const Taps& column : columns) {
        // `blend` starts at the first source column in use, not at column 0.
        const size_t start = size_t(column.first - columns.front().first) * channels;
        for (size_t channel = 0; channel < channels; ++channel) {
            // The added half makes the cast round to nearest; the minimum below keeps rounding
            // errors from pushing the sum past a byte.
            float sum = 0.5f;
            for (size_t tap = 0; tap < column.weights.size(); ++tap)
                sum += column.weights[tap] * blend[start + tap * channels + channel];
            targetRow[column.target * channels + channel] = uint8_t(std::min(sum, 255.0f));
        }
    }
}

} // namespace

// Works in the target's coordinates and shifts back at the end. With `from` and its bounds 0 to
// 10, `to` -3 to 7 and target bounds 0 to 5, `dx` is -3 and 3 to 8 lands on 0 to 5.
FittedAreas area_fit(const Lrect& from, const Lrect& fromBounds, const Lrect& to, const Lrect& toBounds) {
    const int64_t dx = int64_t(to.x0) - from.x0;
    const int64_t dy = int64_t(to.y0) - from.y0;
    const WideRect shared = intersect(shifted(clip(from, fromBounds), dx, dy), shifted(clip(to, toBounds), 0, 0));
    if (shared.empty())
        return {};
    return {narrow(translate(shared, {-dx, -dy})), narrow(shared)};
}

std::span<const uint8_t> areaRow(const image& picture, const Lrect& area, int32_t y) {
    const size_t pixel = picture.bytesPerPixel();
    return picture.row(area.y0 + y).subspan(area.x0 * pixel, area.width() * pixel);
}

std::span<uint8_t> writableAreaRow(image& picture, const Lrect& area, int32_t y) {
    const size_t pixel = picture.bytesPerPixel();
    return picture.writableRow(area.y0 + y).subspan(area.x0 * pixel, area.width() * pixel);
}

void fillPixels(image& target, const Lrect& area, rgb24 colour) {
    const Lrect inside = clip(area, target.rect());
    for (int32_t y = 0; y < inside.height(); ++y) {
        if (target.kind() == ImageKind::Bgr)
            std::ranges::fill(target.writableColourRow(inside.y0 + y).subspan(inside.x0, inside.width()), colour);
        else
            std::ranges::fill(writableAreaRow(target, inside, y), luminance(colour));
    }
}

bool copyPixels(const image& source, const Lrect& from, image& target, const Lrect& to) {
    // A source without pixels has nothing to copy, so its kind does not matter.
    if (source.kind() != target.kind())
        return source.empty();
    const image unchanged = source; // keeps the old pixels if the target is the source
    const FittedAreas areas = area_fit(from, source.rect(), to, target.rect());
    for (int32_t y = 0; y < areas.from.height(); ++y) {
        const auto bytes = areaRow(unchanged, areas.from, y);
        std::copy(bytes.begin(), bytes.end(), writableAreaRow(target, areas.to, y).begin());
    }
    return true;
}

bool scalePixels(const image& source, const Lrect& from, image& target, const Lrect& to, ScaleQuality quality) {
    if (source.kind() != target.kind())
        return source.empty();
    if (source.empty() || target.empty() || from.empty() || to.empty())
        return true;
    const Drect f = toDrect(from);
    const Drect t = toDrect(to);
    const auto columns = tapsAlong({f.x0, f.x1, double(source.width())}, {t.x0, t.x1, double(target.width())}, quality);
    const auto rows = tapsAlong({f.y0, f.y1, double(source.height())}, {t.y0, t.y1, double(target.height())}, quality);
    // `front` and `back` below need an entry. Empty `rows` would only leave the loop without work.
    if (columns.empty())
        return true;

    const image unchanged = source;
    const size_t channels = source.bytesPerPixel();
    const size_t firstColumn = columns.front().first;
    // Neither end of the taps moves left from one column to the next, so the first and last column
    // bound all source columns needed.
    std::vector<float> blend((columns.back().first + columns.back().weights.size() - firstColumn) * channels);
    for (const Taps& row : rows) {
        blendRows(unchanged, row, firstColumn * channels, blend);
        blendColumns(blend, columns, channels, target.writableRow(row.target));
    }
    return true;
}

image crop(const image& source, const Lrect& area) {
    const Lrect inside = clip(area, source.rect());
    // The result then shares the source's pixels instead of copying them.
    if (inside == source.rect())
        return source;
    image part(source.kind(), inside.width(), inside.height());
    copyPixels(source, inside, part, part.rect());
    return part;
}

image convert(const image& source, ImageKind kind) {
    if (source.kind() == kind)
        return source;
    // Throws std::length_error if the colour image would exceed `maxBytes`, or if existing pixels
    // are to become kind `None`.
    image result(kind, source.width(), source.height());
    for (int32_t y = 0; y < source.height(); ++y) {
        if (kind == ImageKind::Grey)
            std::ranges::transform(source.colourRow(y), result.writableRow(y).begin(), luminance);
        else
            std::ranges::transform(source.row(y), result.writableColourRow(y).begin(),
                                   [](uint8_t grey) { return rgb(grey, grey, grey); });
    }
    return result;
}

} // namespace vorn

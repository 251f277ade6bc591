/*
 * Converts region sets to and from two record lists that belong together, and bridges the
 * framework's images to the plane-based measuring and filling of the base class. Rows of the two
 * lists are linked by `Key`: one list holds the runs, the other the colour and the picture size.
 * Loading builds a separate set first and takes it over only when everything has been read.
 */
#include "platform/vorn/regions/regionset.hpp"

#include "platform/vorn/images/rows.hpp"

#include <map>

namespace vorn {

Rcrddscr regionset::segmentsDescriptor() {
    return {KeyId, Key, Row, First, Last};
}

Rcrddscr regionset::featuresDescriptor() {
    return {KeyId, Key, Area, Center, Color, ImageSize};
}

void regionset::save(Mrcrd& segments, Mrcrd& features) const {
    segments.redef(segmentsDescriptor());
    features.redef(featuresDescriptor());
    for (const auto& [key, entry] : regions()) {
        for (const Run& run : entry.region.getSegments())
            segments.append().set(Key, key).set(Row, run.row).set(First, run.start).set(Last, run.end);
        const auto center = entry.region.getCenter();
        features.append()
            .set(Key, key)
            .set(Area, int32_t(entry.region.getArea()))
            .set(Center, Dpnt{center.x, center.y})
            .set(Color, colourOf(entry))
            .set(ImageSize, imageSize());
    }
}

bool regionset::load(const Mrcrd& segments, const Mrcrd& features) {
    // An empty list needs no columns, so two default-constructed lists are readable and give an
    // empty set of size 0 by 0.
    const bool readable =
        (segments.empty() || (segments.descriptor().contains(Key) && segments.descriptor().contains(Row) &&
                              segments.descriptor().contains(First) && segments.descriptor().contains(Last))) &&
        (features.empty() || (features.descriptor().contains(Key) && features.descriptor().contains(Color) &&
                              features.descriptor().contains(ImageSize)));
    if (!readable)
        return false;
    std::map<int32_t, Region::Segments> runs;
    for (const auto row : segments) {
        const Run run{row[Row], row[First], row[Last]};
        // `Last` belongs to the run, so a run of one pixel has `First` equal to `Last` and passes.
        if (run.length() <= 0)
            return false;
        runs[row[Key]].push_back(run);
    }
    std::optional<Lpnt> size;
    for (const auto row : features) {
        if (size && *size != row[ImageSize])
            return false;
        // The size is repeated in each feature row; the first row sets it and the later ones must
        // agree.
        size = row[ImageSize];
    }

    pixkit::RegionSet loaded(size ? size->x : 0, size ? size->y : 0);
    for (auto& [key, list] : runs) {
        // Lists written by save are in order already; others are ordered and joined here.
        std::ranges::sort(list, {}, [](const Run& run) { return std::pair(run.row, run.start); });
        Region region;
        for (const Run& run : list)
            region.addSegment(run);
        loaded.insert(key, std::move(region));
    }
    for (const auto row : features) {
        pixkit::KeyedRegion* entry = loaded.find(row[Key]);
        // A region without runs leaves no segment row, so its key turns up only here and is
        // restored as an empty region.
        if (!entry)
            entry = &loaded.insert(row[Key], Region());
        entry->colour = pixelOf(row[Color]);
    }
    // Only the base part holds data, so assigning it replaces the whole set. The refusals above
    // all return before this point, which keeps the old set intact on failure.
    static_cast<pixkit::RegionSet&>(*this) = std::move(loaded);
    return true;
}

void regionset::measureColours(const image& picture, std::optional<Lrect> area) {
    // An empty picture has no area to take a plane of, so the base class gets an empty view
    // instead.
    if (picture.empty())
        return RegionSet::measureColours(pixkit::ConstPlane(pixkit::bgr8c_view_t()));
    RegionSet::measureColours(images::planeOf(picture, clip(area.value_or(picture.rect()), picture.rect())));
}

void regionset::fill(image& picture, rgb24 colour) const {
    if (picture.empty())
        return;
    // A grey plane takes its value from the red member, so the luminance goes there.
    const rgb24 value = picture.kind() == ImageKind::Grey ? rgb24{luminance(colour), 0, 0} : colour;
    RegionSet::fill(images::writablePlaneOf(picture, picture.rect()), pixelOf(value));
}

image regionset::mask(uint8_t value) const {
    image picture(ImageKind::Grey, width(), height());
    if (!picture.empty())
        RegionSet::fill(images::writablePlaneOf(picture, picture.rect()), value);
    return picture;
}

size_t regmatchset::match(const pixkit::RegionSet& a, const pixkit::RegionSet& b) {
    result_ = pixkit::matchRegions(a, b, tolerances_);
    return result_.count();
}

} // namespace vorn

/*
 * Splits a colour picture into regions, and compares two such sets by matching their regions.
 * `build` or `from_mrcrd` fills the set and marks it valid, which the matching methods require of
 * their inputs. `build_reference` then thins a reference down to what recurs in each fresh set,
 * while `find_uncertainties` and `compare` paint the matched, added or removed regions into a grey
 * image. The remaining methods draw, list and save the regions.
 */
#include "ifaces/dov_ifc/image/types.hpp"
#include "platform/vorn/images/drawing.hpp"
#include "platform/vorn/images/window.hpp"
#include "platform/vorn/regions/region_ops.hpp"
#include "platform/vorn/values/bmp.hpp"

#include <fmt/format.h>

#include <ostream>

using namespace vorn;

namespace {

constexpr rgb24 axisColour{190, 0, 255}; ///< the pixel's bytes in order

regmatchset matcher(const dovmatchtolerances& t) {
    return regmatchset(t.minmatch, t.maxdist, t.maxdev, t.maxaq);
}

/// A grey image of the size with the regions set to 255.
image painted(const pixkit::RegionSet& regions, Lpnt size) {
    // Works on a copy, as the size has to be set before the mask is made.
    regionset sized(regions);
    sized.setSize(size.x, size.y);
    return sized.mask(255);
}

Lpnt roundedShift(const pixkit::Region& from, const pixkit::Region& to) {
    const auto a = from.getCenter(), b = to.getCenter();
    return roundHalfUp(Dpnt{b.x - a.x, b.y - a.y});
}

} // namespace

bool dovfeatures::build(const image& picture, std::optional<Lrect> area, double k, int32_t minsize) {
    if (picture.kind() != ImageKind::Bgr)
        return false;
    rgbboxop box;
    rgbsegmop segmentation;
    image smooth, segments;
    // The conditions run from left to right, so each step starts only when those before it
    // succeeded, and the segmentation works on the smoothed picture.
    if (box.config(3, 3) < 0 || image_filter(box, picture, area, smooth) < 0 || smooth.empty() ||
        segmentation.config(k, minsize) < 0 || image_filter(segmentation, smooth, {}, segments) < 0)
        return false;
    if (!savePath.empty()) {
        const bool written = writeBmp(savePath, segments);
        // The path serves one build. It is cleared before the result is checked, so a failed write
        // fails this build but is not tried again by the next.
        savePath.clear();
        if (!written)
            return false;
    }
    rgbregop collect;
    if (image_analyze(collect, segments) < 0)
        return false;
    // Nothing in the set changes before this point: a build that fails earlier leaves the old
    // regions and `valid` as they were.
    regions = collect.regions();
    // The colours are measured on the smoothed picture, the same one that was segmented.
    regions.measureColours(smooth);
    valid = true;
    return true;
}

bool dovfeatures::build_reference(const dovfeatures& fresh, const dovmatchtolerances& tolerances) {
    if (!fresh.valid)
        return false;
    // The first call starts the reference with all fresh regions. Later calls only take away those
    // without a partner in the fresh set; regions new in the fresh set are never added.
    if (!valid) {
        regions = fresh.regions;
        valid = true;
    }
    regmatchset match = matcher(tolerances);
    match.match(regions, fresh.regions);
    for (const int32_t key : match.removed())
        regions.erase(key);
    return true;
}

bool dovfeatures::find_uncertainties(const dovfeatures& a, const dovfeatures& b, image& out,
                                     const dovmatchtolerances& tolerances) {
    if (!a.valid || !b.valid)
        return false;
    const Lpnt size{std::max(a.regions.width(), b.regions.width()), std::max(a.regions.height(), b.regions.height())};
    regmatchset match = matcher(tolerances);
    match.match(a.regions, b.regions);
    pixkit::RegionSet swept(size.x, size.y);
    // The painted regions get keys of their own, counted from 0 without gaps.
    int32_t key = 0;
    for (const pixkit::RegionPair& pair : match.pairs()) {
        const pixkit::KeyedRegion* from = a.regions.find(pair.a);
        const pixkit::KeyedRegion* to = b.regions.find(pair.b);
        if (!from || !to)
            continue;
        const Lpnt shift = roundedShift(from->region, to->region);
        // Keeps the pixels covered in only one of the two positions: columns 10 to 19 shifted by 2
        // become 12 to 21, which leaves 10, 11, 20 and 21.
        swept.insert(key++, pixkit::exclusiveOr(from->region, pixkit::shifted(from->region, shift.x, shift.y)));
    }
    // Without any swept region the result is still an image of the full size, with nothing marked.
    out = swept.empty() ? image(ImageKind::Grey, size.x, size.y) : painted(swept, size);
    return true;
}

bool dovfeatures::compare(const dovfeatures& a, const dovfeatures& b, double coldev, image& out,
                          const dovmatchtolerances& tolerances) {
    if (!a.valid || !b.valid)
        return false;
    regmatchset match = matcher(tolerances);
    match.match(a.regions, b.regions);
    // A higher `coldev` marks more pairs: 0 gives a threshold of 15, 25 gives 12 (from 12.5) and
    // 100 gives 5. A deviation equal to the threshold is not marked.
    const auto threshold = int32_t(std::trunc(15.0 - coldev / 10.0));
    pixkit::RegionSet marked(b.regions.width(), b.regions.height());
    int32_t key = 0;
    // Regions come from both sets, where the same key can stand for different regions, so each
    // marked one is numbered anew.
    const auto mark = [&](const pixkit::RegionSet& set, int32_t regionKey) {
        if (const pixkit::KeyedRegion* found = set.find(regionKey))
            marked.insert(key++, found->region);
    };
    for (const pixkit::RegionPair& pair : match.pairs())
        if (pair.deviation > threshold)
            mark(b.regions, pair.b);
    for (const int32_t added : match.added())
        mark(b.regions, added);
    // A removed region has no partner in `b`, so its shape is taken from `a`.
    for (const int32_t removed : match.removed())
        mark(a.regions, removed);
    out = painted(marked, b.regions.imageSize());
    return true;
}

bool dovfeatures::draw(image& picture) const {
    if (picture.kind() != ImageKind::Bgr)
        return false;
    Mrcrd lines(Rcrddscr("Start:lpnt,End:lpnt,Color:rgb24"));
    for (const auto& [key, entry] : regions.regions()) {
        // An empty region ends the call before anything is drawn, since the lines are collected
        // first and drawn together at the end.
        if (entry.region.getArea() == 0)
            return false;
        const pixkit::Ellipse e = pixkit::ellipseOf(entry.region);
        // The line runs this far to both sides of the centre. With centre (10, 10), `e.a` 4 and
        // angle 0 it goes from (6, 10) to (14, 10), after rounding halves up.
        const Dpnt along{e.a * std::cos(e.angle), e.a * std::sin(e.angle)};
        lines.append()
            .set("Start",
                 Lpnt{int32_t(std::floor(e.center.x - along.x + 0.5)), int32_t(std::floor(e.center.y - along.y + 0.5))})
            .set("End",
                 Lpnt{int32_t(std::floor(e.center.x + along.x + 0.5)), int32_t(std::floor(e.center.y + along.y + 0.5))})
            .set("Color", axisColour);
    }
    rgblineop line;
    return line.config(lines) >= 0 && image_filter(line, picture, {}, picture) >= 0;
}

void dovfeatures::output(std::ostream& out) const {
    out << fmt::format("dovfeatures: {}, {} x {}, {} regions\n", valid ? "valid" : "not valid", regions.width(),
                       regions.height(), regions.size());
}

void dovfeatures::list_output(std::ostream& out) const {
    output(out);
    for (const auto& [key, entry] : regions.regions()) {
        const auto centre = entry.region.getCenter();
        const rgb24 colour = colourOf(entry);
        out << fmt::format("  {}: area {}, centre ({:.1f}, {:.1f}), colour ({}, {}, {})\n", key, entry.region.getArea(),
                           centre.x, centre.y, colour.red, colour.green, colour.blue);
    }
}

void dovfeatures::to_mrcrd(Mrcrd& segments, Mrcrd& features) const {
    if (valid) {
        regions.save(segments, features);
        return;
    }
    // A set that is not valid is saved as an empty one, so that both records are written in either
    // case.
    regionset().save(segments, features);
}

bool dovfeatures::from_mrcrd(const Mrcrd& segments, const Mrcrd& features) {
    if (!regions.load(segments, features))
        return false;
    // Reached only after a successful load; a failed one does not change `valid`.
    valid = true;
    return true;
}

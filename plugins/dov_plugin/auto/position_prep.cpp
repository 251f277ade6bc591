/*
 * Edits camera rows in place and turns one camera's row into lists of `Dim` and `Pos` rows.
 * presetPositions reads the rectangle and iris as they stand, so noise, drift and stored irises
 * reach a preset only when applied before it. clipToRanges works on either list, and
 * presetResultRect turns a positions list back into a rectangle of the sheet. No state is kept
 * here: the drift offset and the noise source belong to the caller.
 */
#include "plugins/dov_plugin/auto/position_prep.hpp"

namespace dovgeometry {

namespace {

// Adding the same amount to both edges of an axis shifts the centre and leaves the size alone. `r`
// is a copy, so the row changes only with the final set.
void moveCentre(vorn::Mrcrd& cameras, size_t row, double dx, double dy) {
    vorn::Drect r = cameras.get(row, CameraDef::CamRect);
    r.x0 += dx;
    r.x1 += dx;
    r.y0 += dy;
    r.y1 += dy;
    cameras.set(row, CameraDef::CamRect, r);
}

// The 2.0 makes the product a double, so it cannot overflow an integer. With amplitude 2, a draw
// of 0 gives -2 and a draw of 32767 gives 4 - 2 = 2.
double noise(double amplitude, NoiseSource& source) {
    return source.next() * 2.0 * amplitude / NoiseSource::maxValue - amplitude;
}

std::optional<double> storedIris(const vorn::Mrcrd& dovCamera, std::string_view key) {
    const size_t row = dovCamera.find(DovCameraDef::CamId, vorn::Str(key));
    if (row >= dovCamera.size())
        return {};
    return dovCamera.get(row, DovCameraDef::Iris);
}

} // namespace

void addNoise(vorn::Mrcrd& cameras, double noiseX, double noiseY, NoiseSource& source) {
    if (noiseX <= noiseThreshold && noiseY <= noiseThreshold)
        return;
    // One amplitude above the threshold is enough to move both axes: with 5 and 0.05, y still
    // shifts by up to 0.05. The draws are separate statements so that x takes its value first,
    // which keeps a given seed repeatable.
    for (size_t row = 0; row < cameras.size(); ++row) {
        const double dx = noise(noiseX, source);
        const double dy = noise(noiseY, source);
        moveCentre(cameras, row, dx, dy);
    }
}

void addDrift(vorn::Mrcrd& cameras, double& offset) {
    for (size_t row = 0; row < cameras.size(); ++row)
        moveCentre(cameras, row, offset, offset);
    // Grows once per call, not per camera, so the cameras of one position share a shift. Starting
    // from 0, the first call moves nothing and the second moves by 1.
    offset += 1.0;
}

std::string irisKey(const vorn::Mrcrd& flashes, std::string_view srcKey) {
    std::string key(srcKey);
    for (size_t row = 0; row < flashes.size(); ++row) {
        if (std::string_view(flashes.get(row, FlashDef::SrcKey)) != srcKey)
            continue;
        // With flashes F1 at 0.8, F2 at 0.5 and F3 at 1.0, camera A gets "A!F1!F3". Row order
        // counts: the same flashes in another order make a different key.
        if (flashes.get(row, FlashDef::Intensity) > 0.5)
            key += "!" + std::string(std::string_view(flashes.get(row, FlashDef::Name)));
    }
    return key;
}

std::vector<IrisChoice> setIris(vorn::Mrcrd& cameras, const vorn::Mrcrd& flashes, const vorn::Mrcrd& dovCamera) {
    std::vector<IrisChoice> choices;
    for (size_t row = 0; row < cameras.size(); ++row) {
        IrisChoice& choice = choices.emplace_back();
        choice.srcKey = cameras.get(row, CameraDef::SrcKey);
        // The more specific key comes first and the break keeps the plain key from overriding it.
        // Without a bright flash both keys are equal, and the second lookup merely repeats the
        // first.
        for (const vorn::Str& key : {vorn::Str(irisKey(flashes, choice.srcKey)), choice.srcKey})
            if (const std::optional<double> iris = storedIris(dovCamera, key)) {
                choice.found = key;
                cameras.set(row, CameraDef::Iris, *iris);
                break;
            }
        // Read back from the row, so it also holds for a camera that kept its own iris.
        choice.iris = cameras.get(row, CameraDef::Iris);
    }
    return choices;
}

vorn::Mrcrd presetPositions(const vorn::Mrcrd& cameras, std::string_view srcKey, const PresetDims& dims,
                            const vorn::Mrcrd& viewSizes) {
    vorn::Mrcrd list(ipreset::rdfPresetDef());
    const size_t row = cameras.find(CameraDef::SrcKey, vorn::Str(srcKey));
    if (row >= cameras.size())
        return list;
    const vorn::Drect r = cameras.get(row, CameraDef::CamRect);
    // With a view of 0 by 0, a rectangle of positive size gets zoom 0, which clipToRanges may
    // raise to the range's `Min`.
    const vorn::Dpnt view = viewSizeOf(viewSizes, srcKey).value_or(vorn::Dpnt{0, 0});
    const std::pair<const vorn::Str&, double> entries[] = {
        {dims.trav, (r.x0 + r.x1) / 2},
        {dims.trig, (r.y0 + r.y1) / 2},
        {dims.zoom, zoomFor(view, r)},
        {dims.iris, cameras.get(row, CameraDef::Iris)},
        {dims.focus, cameras.get(row, CameraDef::Focus)},
    };
    for (const auto& [dim, pos] : entries)
        list.append().set(Preset::Dim, dim).set(Preset::Pos, pos);
    return list;
}

vorn::Mrcrd presetFlashes(const vorn::Mrcrd& flashes, std::string_view srcKey) {
    vorn::Mrcrd list(ipreset::rdfPresetDef());
    for (size_t row = 0; row < flashes.size(); ++row) {
        if (std::string_view(flashes.get(row, FlashDef::SrcKey)) != srcKey)
            continue;
        // Intensity goes into `Pos`, giving flashes the same row form as axes, so clipToRanges
        // serves both.
        list.append()
            .set(Preset::Dim, flashes.get(row, FlashDef::Name))
            .set(Preset::Pos, flashes.get(row, FlashDef::Intensity));
    }
    return list;
}

std::vector<vorn::Str> clipToRanges(vorn::Mrcrd& presets, const vorn::Mrcrd& ranges) {
    std::vector<vorn::Str> unranged;
    for (size_t row = 0; row < presets.size(); ++row) {
        const vorn::Str dim = presets.get(row, Preset::Dim);
        const size_t range = ranges.find(Range::Dim, dim);
        // A dimension is reported once per preset row, so duplicates in the list appear again in
        // the result.
        if (range >= ranges.size()) {
            unranged.push_back(dim);
            continue;
        }
        presets.set(
            row, Preset::Pos,
            clipToRange(presets.get(row, Preset::Pos), ranges.get(range, Range::Min), ranges.get(range, Range::Max)));
    }
    return unranged;
}

vorn::Drect presetResultRect(const vorn::Mrcrd& positions, const PresetDims& dims, Directions directions,
                             double sheetOffsX, vorn::Dpnt viewSize, double rectFact) {
    const auto pos = [&](const vorn::Str& dim, double missing) {
        const size_t row = positions.find(Preset::Dim, dim);
        return row < positions.size() ? positions.get(row, Preset::Pos) : missing;
    };
    return resultRect({pos(dims.trav, 0.0), pos(dims.trig, 0.0)}, pos(dims.zoom, 1.0), directions, sheetOffsX, viewSize,
                      rectFact);
}

} // namespace dovgeometry

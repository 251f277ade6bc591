#include "platform/vorn/images/correlation.hpp"

#include "platform/pixkit/correlation.hpp"
#include "platform/vorn/images/rows.hpp"

#include <algorithm>
#include <cstdlib>

namespace vorn {
namespace {

namespace Model {
constexpr Field<image> Pattern{"Pattern"};
constexpr Field<Lpnt> Pos{"Pos"};
constexpr Field<Dpnt> Range{"Range"};
} // namespace Model

namespace Parameters {
constexpr Field<int32_t> Subpixel{"Subpixel"};
constexpr Field<int32_t> HalfWidth{"HalfWidth"};
constexpr Field<int32_t> HalfHeight{"HalfHeight"};
constexpr Field<double> RangePercent{"RangePercent"};
constexpr Field<double> MaxTeachCorr{"MaxTeachCorr"};
constexpr Field<double> MinCorr{"MinCorr"};
} // namespace Parameters

/// How many of the patches with most contrast teach tries.
constexpr size_t teachCandidates = 16;

/// The correlation map of `pattern` over the positions `around`, which lie inside `picture`.
struct Map {
    Lrect positions;
    std::vector<float> values;

    float at(Lpnt p) const { return values[size_t(p.y - positions.y0) * positions.width() + (p.x - positions.x0)]; }
};

Map correlationMap(const image& picture, const image& pattern, const Lrect& around) {
    const Lrect positions = clip(around, picture.rect());
    return {positions,
            pixkit::correlate(images::planeOf(picture, picture.rect()), images::planeOf(pattern, pattern.rect()),
                              {positions.x0, positions.y0, positions.x1, positions.y1})};
}

/// The best value of a patch's correlation map away from its own peak. The peak is the 8-connected hill around the
/// patch's own place, `place`, on which the map stays at or above `level`, up to `reach` pixels away in each
/// direction: a picture that is not sharp matches a patch nearly as well several pixels off, and that is still the
/// patch's own place, not a second match. A ridge that runs on beyond that (a patch of a straight edge, which
/// matches itself anywhere along the edge) is a match elsewhere.
float bestElsewhere(const Map& map, Lpnt place, Lpnt reach, float level) {
    const Lrect& all = map.positions;
    const auto index = [&](Lpnt p) { return size_t(p.y - all.y0) * all.width() + (p.x - all.x0); };
    std::vector<bool> own(map.values.size());
    std::vector<Lpnt> front{place};
    own[index(place)] = true;
    while (!front.empty()) {
        const Lpnt p = front.back();
        front.pop_back();
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx) {
                const Lpnt q{p.x + dx, p.y + dy};
                if (all.contains(q) && std::abs(q.x - place.x) <= reach.x && std::abs(q.y - place.y) <= reach.y &&
                    !own[index(q)] && map.at(q) >= level) {
                    own[index(q)] = true;
                    front.push_back(q);
                }
            }
    }
    float best = 0;
    for (size_t i = 0; i < map.values.size(); ++i)
        if (!own[i])
            best = std::max(best, map.values[i]);
    return best;
}

/// The sum over the channels of the variance of a patch.
double contrastOf(const image& picture, const Lrect& patch) {
    double sum[3] = {}, squares[3] = {};
    for (int32_t y = 0; y < patch.height(); ++y) {
        const auto row = areaRow(picture, patch, y);
        for (size_t i = 0; i < row.size(); ++i) {
            sum[i % 3] += row[i];
            squares[i % 3] += double(row[i]) * row[i];
        }
    }
    const double n = double(patch.width()) * patch.height();
    double variance = 0;
    for (int c = 0; c < 3; ++c)
        variance += squares[c] / n - (sum[c] / n) * (sum[c] / n);
    return variance;
}

/// The vertex of the parabola through three neighbouring values, relative to the middle one, within half a pixel.
double vertex(double before, double peak, double after) {
    const double curvature = before - 2 * peak + after;
    return curvature < 0 ? std::clamp((before - after) / (2 * curvature), -0.5, 0.5) : 0.0;
}

} // namespace

int32_t rgbcorrop::config(const image& templ) {
    if (templ.kind() != ImageKind::Bgr)
        return -1;
    template_ = templ;
    return 0;
}

int32_t rgbcorrop::exec(const image& source, const Lrect& from, image& destination, const Lrect& to) {
    if (template_.empty())
        return -1;
    const Map map = correlationMap(source, template_, from);
    for (int32_t y = 0; y < from.height(); ++y) {
        uint8_t* out = writableAreaRow(destination, to, y).data();
        for (int32_t x = 0; x < from.width(); ++x)
            out[x] = uint8_t(std::lround(255 * std::max(0.0f, map.values[size_t(y) * from.width() + x])));
    }
    return 0;
}

const Rcrddscr& CorrelationModel::descriptor() {
    static const Rcrddscr columns{Model::Pattern, Model::Pos, Model::Range};
    return columns;
}

Mrcrd CorrelationModel::rows() const {
    Mrcrd list(descriptor());
    list.append().set(Model::Pattern, Pattern).set(Model::Pos, Pos).set(Model::Range, Range);
    return list;
}

std::optional<CorrelationModel> CorrelationModel::fromRows(const Mrcrd& rows, size_t row) {
    const auto pattern = rows.tryGet(row, Model::Pattern);
    const auto pos = rows.tryGet(row, Model::Pos);
    const auto range = rows.tryGet(row, Model::Range);
    if (!pattern || !pos || !range)
        return {};
    return CorrelationModel{*pattern, *pos, *range};
}

const Rcrddscr& CorrelationParameters::descriptor() {
    static const Rcrddscr columns{Parameters::Subpixel,     Parameters::HalfWidth,    Parameters::HalfHeight,
                                  Parameters::RangePercent, Parameters::MaxTeachCorr, Parameters::MinCorr};
    return columns;
}

std::optional<CorrelationParameters> CorrelationParameters::fromRows(const Mrcrd& rows) {
    const auto subpixel = rows.tryGet(0, Parameters::Subpixel);
    const auto halfWidth = rows.tryGet(0, Parameters::HalfWidth);
    const auto halfHeight = rows.tryGet(0, Parameters::HalfHeight);
    const auto percent = rows.tryGet(0, Parameters::RangePercent);
    const auto maxTeach = rows.tryGet(0, Parameters::MaxTeachCorr);
    const auto minCorr = rows.tryGet(0, Parameters::MinCorr);
    if (!subpixel || !halfWidth || !halfHeight || !percent || !maxTeach || !minCorr || *halfWidth < 0 ||
        *halfHeight < 0)
        return {};
    return CorrelationParameters{*subpixel, *halfWidth, *halfHeight, *percent, *maxTeach, *minCorr};
}

int32_t Correlation::setModel(const CorrelationModel& model) {
    if (model.defined() && model.Pattern.kind() != ImageKind::Bgr)
        return -1;
    model_ = model;
    return 0;
}

int32_t Correlation::teach(const image& picture, double range) {
    const Lpnt half{parameters_.HalfWidth, parameters_.HalfHeight};
    if (picture.kind() != ImageKind::Bgr || picture.width() <= 2 * half.x || picture.height() <= 2 * half.y ||
        !(range >= 0))
        return -1;
    struct Candidate {
        Lpnt centre;
        double contrast;
    };
    std::vector<Candidate> candidates;
    for (int32_t y = half.y; y < picture.height() - half.y; y += std::max(half.y, 1))
        for (int32_t x = half.x; x < picture.width() - half.x; x += std::max(half.x, 1)) {
            const double contrast = contrastOf(picture, {x - half.x, y - half.y, x + half.x + 1, y + half.y + 1});
            if (contrast > 1e-9)
                candidates.push_back({{x, y}, contrast});
        }
    std::ranges::stable_sort(candidates, std::ranges::greater(), &Candidate::contrast);
    candidates.resize(std::min(candidates.size(), teachCandidates));

    const auto reach = int32_t(std::min(std::lround(range), long(INT32_MAX / 4)));
    // A corner seen through a lens still matches itself at MaxTeachCorr several pixels off; a patch that matches
    // itself that well a third of its size away, along a ridge, cannot tell where along the ridge it lies.
    const Lpnt ownReach{std::max((2 * half.x + 1) / 3, 1), std::max((2 * half.y + 1) / 3, 1)};
    std::optional<CorrelationModel> best;
    double lowest = parameters_.MaxTeachCorr;
    for (const Candidate& candidate : candidates) {
        const Lpnt c = candidate.centre;
        const image pattern = crop(picture, {c.x - half.x, c.y - half.y, c.x + half.x + 1, c.y + half.y + 1});
        const Map map =
            correlationMap(picture, pattern, inflate(Lrect{c.x, c.y, c.x + 1, c.y + 1}, Lpnt{reach, reach}));
        const float elsewhere = bestElsewhere(map, c, ownReach, float(parameters_.MaxTeachCorr));
        if (elsewhere < lowest) {
            lowest = elsewhere;
            best = CorrelationModel{pattern, c, {range, range}};
        }
    }
    if (!best)
        return -1;
    model_ = std::move(*best);
    return 0;
}

std::optional<CorrelationResult> Correlation::correlate(const image& picture) const {
    if (!model_.defined() || picture.kind() != ImageKind::Bgr)
        return {};
    const double share = parameters_.RangePercent / 100;
    const auto reach = [&](double r) { return int32_t(std::clamp(std::lround(r * share), 0l, long(INT32_MAX / 4))); };
    const Lpnt pos = model_.Pos;
    const Lrect around =
        inflate(Lrect{pos.x, pos.y, pos.x + 1, pos.y + 1}, Lpnt{reach(model_.Range.x), reach(model_.Range.y)});
    if (!overlaps(around, picture.rect()))
        return {};
    const Map map = correlationMap(picture, model_.Pattern, around);
    const auto top = std::ranges::max_element(map.values);
    const auto index = int32_t(top - map.values.begin());
    const Lpnt peak{map.positions.x0 + index % map.positions.width(), map.positions.y0 + index / map.positions.width()};
    Dpnt found = toDpnt(peak);
    if (parameters_.Subpixel == 1) {
        const auto inside = [&](Lpnt p) { return map.positions.contains(p); };
        if (inside({peak.x - 1, peak.y}) && inside({peak.x + 1, peak.y}))
            found.x += vertex(map.at({peak.x - 1, peak.y}), *top, map.at({peak.x + 1, peak.y}));
        if (inside({peak.x, peak.y - 1}) && inside({peak.x, peak.y + 1}))
            found.y += vertex(map.at({peak.x, peak.y - 1}), *top, map.at({peak.x, peak.y + 1}));
    }
    return CorrelationResult{found - toDpnt(pos), *top};
}

} // namespace vorn

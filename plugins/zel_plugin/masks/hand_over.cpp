/*
 * Builds the update for the core from a job: a row with its contour for each changed mask, and the
 * sensitivity sets those masks refer to. The set ids are gathered while going through the masks,
 * so a set shared by several of them is handed over once.
 */
#include "plugins/zel_plugin/masks/hand_over.hpp"

#include "plugins/zel_plugin/masks/mask_tables.hpp"

#include <set>

namespace masks {
namespace {

using vorn::Mrcrd;
namespace core = izelsenspara;

// The columns depend on the mask type, so `redef` has to come before the first row is appended.
// Rectangles and ellipses give one row, polygons one per corner.
Mrcrd contourOf(const zelmaskdscr& mask) {
    Mrcrd contour;
    switch (mask.Type) {
    case core::MaskType::Rect:
        contour.redef(core::rdfRect());
        contour.append().set(core::Rect::Rect, mask.rect());
        break;
    case core::MaskType::Ellipse:
        contour.redef(core::rdfEllipse());
        contour.append()
            .set(core::Ellipse::Center, mask.geometry.get(0, column::Point))
            .set(core::Ellipse::MajorAxis, mask.geometry.get(0, column::MajorAxis))
            .set(core::Ellipse::Eccentric, mask.geometry.get(0, column::Eccentric));
        break;
    case core::MaskType::Polygon:
        contour.redef(core::rdfPolygon());
        for (const auto corner : mask.geometry)
            contour.append()
                .set(core::Polygon::Index, corner[column::Index])
                .set(core::Polygon::Point, corner[column::Point]);
        break;
    }
    return contour;
}

void appendSet(Mrcrd& rows, const zelsensidscr& set) {
    // Builds a one-column table that stays empty if the set has no such threshold, which keeps
    // "none" distinct from a threshold of 0.
    const auto threshold = [&](Kind kind, vorn::Field<double> field) {
        Mrcrd list(vorn::Rcrddscr{field});
        if (set.hasThreshold(kind))
            list.append().set(field, set.values[kind]);
        return list;
    };
    rows.append()
        .set(core::Sens::Id, set.Id)
        .set(core::Sens::Flaw, threshold(Flaw, core::Flaw::Size))
        .set(core::Sens::Streak, threshold(Streak, core::Streak::Width))
        .set(core::Sens::Colour, threshold(Color, core::Colour::Delta))
        .set(core::Sens::Register, threshold(Reg, core::Register::Deviation))
        .set(core::Sens::Sporadic, threshold(Sporadic, core::Sporadic::Distance));
}

} // namespace

core::Update handOver(const JobMasks& job) {
    core::Update update{Mrcrd(core::rdfMask()), Mrcrd(core::rdfSens())};
    std::set<Str> namedSets;
    for (const auto& [id, mask] : job.masks()) {
        // The job is const here, so the `changed` marks remain set after the call.
        if (!mask.changed)
            continue;
        update.Masks.append()
            .set(core::Mask::Id, id)
            .set(core::Mask::Type, mask.Type)
            .set(core::Mask::Contour, contourOf(mask))
            .set(core::Mask::ZOrder, mask.ZOrder)
            .set(core::Mask::SensId, mask.SensiId);
        namedSets.insert(mask.SensiId);
    }
    // An id that a mask names but the job has no set for adds no row.
    for (const auto& [id, set] : job.sets())
        if (namedSets.contains(id))
            appendSet(update.Sens, set);
    return update;
}

} // namespace masks

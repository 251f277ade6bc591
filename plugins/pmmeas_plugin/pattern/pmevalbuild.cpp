/*
 * Fills a new pattern in three passes whose order matters: the types first, as marks point at
 * them; then the roles, which are checked and tell the full-tone type from the main half-tone
 * type; then the marks, which are sorted into groups. A final update derives everything that needs
 * the complete set. The pattern owns all types, marks and groups, so the pointers between them
 * last as long as it does, and any failure drops the half-built pattern as a whole.
 */
#include "plugins/pmmeas_plugin/pattern/pmevalbuild.hpp"

#include "plugins/pmmeas_plugin/pattern/columns.hpp"

namespace pmmeas {
namespace {

using namespace columns;

/// The role of the first row of `roles` for `id` that `wanted` accepts.
template <class Wanted>
std::optional<vorn::Str> firstRole(const vorn::Mrcrd& roles, const vorn::Str& id, Wanted wanted) {
    // Row order decides when a mark has several accepted roles.
    for (auto row : roles)
        if (row[PmId] == id && wanted(row[Role]))
            return row[Role];
    return std::nullopt;
}

} // namespace

std::unique_ptr<pmevalpttn> pmevalbuild::execute(const vorn::Mrcrd& marks, const vorn::Mrcrd& roles,
                                                 const vorn::Mrcrd& types) const {
    auto pattern = std::make_unique<pmevalpttn>();
    for (auto row : types) {
        printmrktyp* type = pattern->types.create(row[TypId]);
        if (!type)
            return nullptr;
        type->shape = row[Shape];
        type->extension = row[Extension];
        type->coverage = row[Coverage];
    }

    const printmrktyp* fullToneType = nullptr;
    const printmrktyp* halfToneType = nullptr;
    double largestCoverage = 0;
    for (auto row : roles) {
        // An index at or past the number of rows means that the mark was not found.
        const size_t mark = marks.find(PmId, row[PmId]);
        if (mark >= marks.size())
            return nullptr;
        const printmrktyp* type = pattern->types.find(marks.get(mark, TypId));
        if (!type)
            return nullptr;
        if (row[Role] != roles_.impression)
            continue;
        // Only types used by impression marks compete here. With coverages 1.0, 0.75 and 0.5 the
        // first is the full tone and 0.75 the half-tone type, which leaves 0.5 for halfTone2. Of
        // two types with equal coverage below 1 the earlier one stays.
        if (vorn::nearlyEqual(type->coverage, 1.0)) {
            fullToneType = type;
        } else if (type->coverage > largestCoverage) {
            largestCoverage = type->coverage;
            halfToneType = type;
        }
    }

    for (auto row : marks) {
        const vorn::Str id = row[PmId];
        const vorn::Str unit = row[PuId];
        const printmrktyp* type = pattern->types.find(row[TypId]);
        if (const auto role = firstRole(roles, id, [this](const vorn::Str& r) { return isRegister(r); })) {
            // Register marks without a print unit are grouped by their role instead, so such a
            // group bears the role's name.
            const vorn::Str key = unit.empty() ? *role : unit;
            rmarkgrp* group = pattern->regGroupsByName.find(key);
            if (!group) {
                group = pattern->regGroupsByName.create(key, key);
                // Done only on creation, so each group enters the list once, in the order of the
                // marks table.
                pattern->regGroups.push_back(group);
            }
            rmarkdef* def = pattern->regMarks.create(id);
            if (!def || !type)
                return nullptr;
            def->id = id;
            def->type = type;
            def->position = row[Position];
            group->link(*def);
        }
        // Not an alternative to the register branch: a mark with both kinds of role gets an entry
        // in each map.
        if (const auto role = firstRole(roles, id, [this](const vorn::Str& r) { return isImpression(r); })) {
            imarkgrp* group = nullptr;
            // A substrate mark keeps a null group, by which update later tells it from the grouped
            // marks.
            if (*role != roles_.substrate)
                group = &pattern->impGroups.findOrCreate(unit, unit);
            imarkdef* def = pattern->impMarks.create(id);
            if (!def || !type)
                return nullptr;
            def->id = id;
            def->type = type;
            def->position = row[Position];
            def->group = group;
            if (group) {
                // If a unit has several marks of the same kind, the last one in the table takes
                // the place.
                if (type == fullToneType)
                    group->fullTone = def;
                else if (type == halfToneType)
                    group->halfTone1 = def;
                else
                    group->halfTone2 = def;
            }
        }
    }

    if (pattern->update(xClip_, yClip_, roles_.alignment) < 0)
        return nullptr;
    return pattern;
}

} // namespace pmmeas

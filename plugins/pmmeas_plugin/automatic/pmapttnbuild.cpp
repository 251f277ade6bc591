/*
 * Joins the job tables into pattern instances. For each distinct pair of mark array and couple it
 * gathers the marks with their roles once, then goes through the instances of that array and keeps
 * the marks that the job prints there. The kept marks fill the pattern's mark, role and type
 * records, from which config derives the geometry. An instance with no printed mark besides
 * alignment and substrate ones gives no pattern, while a type that is missing from its table ends
 * the whole build without a result.
 */
#include "plugins/pmmeas_plugin/automatic/pmapttnbuild.hpp"

#include "plugins/pmmeas_plugin/tables.hpp"

#include <algorithm>
#include <set>

namespace pmmeas {
namespace {

namespace Usage = tables::PmUsageDef;
namespace Pattern = tables::PmPatternDef;
namespace Instance = tables::PmArrayInstDef;
namespace GroupForm = tables::PmgrpPformDef;
namespace PrintForm = tables::PrintFormDef;
namespace MarkDef = tables::PmMarkDef;
namespace TypeDef = tables::PmTypeDef;

struct MarkRole {
    vorn::Str id;
    vorn::Str role;
};

/// The (mark group, print unit) pairs that the print forms of this array instance print.
std::vector<vorn::Strpair> printedGroups(const JobTables& job, const vorn::Str& instance) {
    std::vector<vorn::Strpair> groups;
    for (auto row : job.groupForms) {
        if (row[GroupForm::PiId] != instance)
            continue;
        const size_t form = job.printForms.find(PrintForm::PfId, row[GroupForm::PfId]);
        if (form >= job.printForms.size())
            continue;
        const vorn::Str unit = job.printForms.get(form, PrintForm::PuId);
        // Forms without a print unit are left out, so a group found in this list has a unit name
        // that is not empty.
        if (!unit.empty())
            groups.push_back({row[GroupForm::PgId], unit});
    }
    return groups;
}

} // namespace

std::optional<std::vector<pmapttninst>> pmapttnbuild_execute(const JobTables& job, const Roles& roles) {
    std::vector<pmapttninst> built;
    std::set<vorn::Strpair> groupsDone;
    for (auto usage : job.usages) {
        const vorn::Str array = usage[Usage::PaId], couple = usage[Usage::Couple];
        // Several usage rows can share an array and couple, and the first of them builds for all.
        // Rows (A, 1), (A, 1), (B, 1) give two rounds, in the order of first appearance.
        if (!groupsDone.insert({array, couple}).second)
            continue;
        std::vector<vorn::Strpair> group; // (pattern, feature)
        for (auto u : job.usages)
            if (u[Usage::PaId] == array && u[Usage::Couple] == couple)
                group.push_back({u[Usage::PpId], u[Usage::Feature]});

        std::vector<MarkRole> markList;
        for (auto p : job.patterns) {
            if (p[Pattern::PaId] != array)
                continue;
            const auto element = std::find_if(group.begin(), group.end(),
                                              [&](const vorn::Strpair& g) { return g.first == p[Pattern::PpId]; });
            if (element == group.end())
                continue;
            const vorn::Str role = p[Pattern::Role];
            // The pattern row's own role comes first; when it is empty, the feature of the first
            // usage row that names this pattern serves as the role.
            markList.push_back({p[Pattern::PmId], role.empty() ? element->second : role});
        }
        vorn::Mstr markIds;
        // A mark can appear in the list more than once with different roles. From (m1, a), (m2,
        // b), (m1, c) this makes m1, m2, so the pattern later gets one mark row per mark but one
        // role row per listed role.
        for (const MarkRole& m : markList)
            if (std::find(markIds.begin(), markIds.end(), m.id) == markIds.end())
                markIds.push_back(m.id);
        vorn::Mstr features;
        for (const vorn::Strpair& g : group)
            features.push_back(g.second);

        for (auto instance : job.instances) {
            if (instance[Instance::PaId] != array)
                continue;
            const vorn::Str instanceId = instance[Instance::PiId];
            const int16_t direction = instance[Instance::Direction];
            const std::vector<vorn::Strpair> printed = printedGroups(job, instanceId);
            auto unitOfGroup = [&](const vorn::Str& markGroup) -> std::optional<vorn::Str> {
                // When several units print the same mark group, the first in the order of the
                // group forms is taken.
                for (const vorn::Strpair& g : printed)
                    if (g.first == markGroup)
                        return g.second;
                return std::nullopt;
            };
            auto markRow = [&](const vorn::Str& id) { return job.marks.find(MarkDef::PmId, id); };

            std::vector<MarkRole> kept;
            bool anyPrinted = false, anyImpression = false;
            for (const MarkRole& m : markList) {
                // Alignment and substrate marks are kept for now whether or not they are printed
                // here; the two steps after the loop decide whether they stay. Marks of other
                // roles need a mark row whose group is printed at this instance.
                if (m.role == roles.alignment || m.role == roles.substrate) {
                    kept.push_back(m);
                    continue;
                }
                const size_t row = markRow(m.id);
                if (row < job.marks.size() && unitOfGroup(job.marks.get(row, MarkDef::PgId))) {
                    kept.push_back(m);
                    anyPrinted = true;
                    anyImpression = anyImpression || m.role == roles.impression;
                }
            }
            // Substrate marks stay only beside a printed impression mark. With an alignment, a
            // substrate and a printed register mark, the substrate mark goes and the other two
            // remain.
            if (!anyImpression)
                std::erase_if(kept, [&](const MarkRole& m) { return m.role == roles.substrate; });
            // Alignment and substrate marks alone do not make a pattern: if no other mark is
            // printed, nothing is kept and the instance is passed over.
            if (!anyPrinted)
                kept.clear();
            vorn::Mstr keptIds;
            for (const vorn::Str& id : markIds)
                if (std::any_of(kept.begin(), kept.end(), [&](const MarkRole& m) { return m.id == id; }))
                    keptIds.push_back(id);
            if (keptIds.empty())
                continue;

            pmapttninst pattern;
            pattern.key = {instanceId, couple};
            pattern.roles = roles;
            pattern.features = features;
            vorn::Mstr typeIds;
            for (const vorn::Str& id : keptIds) {
                const size_t row = markRow(id);
                const vorn::Str type = job.marks.get(row, MarkDef::TypId);
                const vorn::Dpnt at = job.marks.get(row, MarkDef::Position);
                // Alignment and substrate marks may be here without being printed, and they then
                // get an empty print unit. The position is multiplied by the direction on both
                // axes, so a direction of -1 turns (3, 2) into (-3, -2), a half turn about the
                // origin.
                pattern.marks.append()
                    .set(SensMark::PmId, id)
                    .set(SensMark::TypId, type)
                    .set(SensMark::PuId, unitOfGroup(job.marks.get(row, MarkDef::PgId)).value_or(""))
                    .set(SensMark::Position, vorn::Dpnt{at.x * direction, at.y * direction});
                if (std::find(typeIds.begin(), typeIds.end(), type) == typeIds.end())
                    typeIds.push_back(type);
            }
            // Each kept mark already has its row in pattern.marks, so the lookup finds it, and the
            // position copied from there is the turned one.
            for (const MarkRole& m : kept)
                pattern.markRoles.append()
                    .set(SensMark::PmId, m.id)
                    .set(SensMark::Role, m.role)
                    .set(SensMark::Position,
                         pattern.marks.get(pattern.marks.find(SensMark::PmId, m.id), SensMark::Position));
            for (const vorn::Str& type : typeIds) {
                const size_t row = job.types.find(TypeDef::TypId, type);
                if (row >= job.types.size())
                    return std::nullopt;
                pattern.types.append()
                    .set(SensMark::TypId, type)
                    .set(SensMark::Shape, job.types.get(row, TypeDef::Shape))
                    .set(SensMark::Extension, job.types.get(row, TypeDef::Extension))
                    .set(SensMark::Coverage, job.types.get(row, TypeDef::Coverage));
            }
            // The geometry depends on the mark, role and type rows as well as on the roles, so
            // this has to wait until they are all filled.
            pattern.config();
            built.push_back(std::move(pattern));
        }
    }
    return built;
}

} // namespace pmmeas

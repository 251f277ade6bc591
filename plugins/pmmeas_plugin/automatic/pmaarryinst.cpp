/*
 * Derives what a mark array needs from its patterns and chooses the pattern to measure next. The
 * lane and side from config decide which web sides matter, and refresh builds the measurement
 * objects and lists that scheduler_next walks. The sample counts in the patterns mark what is done
 * in a round, and meas_clear opens the next one. The patterns are held by plain pointers and must
 * outlive their use here.
 */
#include "plugins/pmmeas_plugin/automatic/pmaarryinst.hpp"

#include <algorithm>

namespace pmmeas {

void pmaarryinst::config(int16_t dir, bool revers, vorn::Dpnt at, vorn::Str illumination, vorn::Mstrpair roles,
                         const vorn::Mrcrd& lanes, double sheetW) {
    const LanePlace place = lane_place(at.x, revers, lanes, sheetW);
    laneId = place.laneId;
    laneCentre = place.centre;
    side = place.side;
    position = at;
    direction = dir;
    illumId = std::move(illumination);
    couples = std::move(roles);
}

bool pmaarryinst::puassigned(const vorn::Str& unit) const {
    // Impression marks count here, so that a unit that prints only impression marks at this array can be asked for.
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const pmapttninst* p) { return p->puassigned(unit, p->roles.impression, true); });
}

// A middle lane depends on both sides, so both web states must then be ready.
bool pmaarryinst::ready(const pmapunit& unit) const {
    return (!dependsLeft() || unit.webstate_get(-1)->state == WebState::Ready) &&
           (!dependsRight() || unit.webstate_get(1)->state == WebState::Ready);
}

void pmaarryinst::reset_dependants() {
    measobjs.clear();
    pulist.clear();
    alignPu.clear();
    alignmentUnit.clear();
    usage.clear();
    largest = {};
    scheduled = search = nullptr;
}

// Only adds measurement objects: a unit that is no longer assigned keeps its object, and its
// alignment flag, until reset_dependants is called.
void pmaarryinst::refresh(const vorn::Mstr& unitNames) {
    for (const vorn::Str& unit : unitNames)
        if (puassigned(unit))
            measobjs.findOrCreate(unit);
    pulist.clear();
    for (const auto& [unit, _] : measobjs)
        pulist.push_back(unit);

    for (const pmapttninst* p : patterns)
        if (pmameasobj* object = measobjs.find(p->alignPu))
            object->alignment = true;
    alignPu.clear();
    for (const auto& [unit, object] : measobjs)
        if (object.alignment)
            alignPu.push_back(unit);

    usage = array_usage(patterns, couples);
    largest = {};
    // Width and height are taken separately, so the result may fit no single pattern: 4000 x 1000
    // and 2000 x 3000 give 4000 x 3000.
    for (const pmapttninst* p : patterns)
        largest = {std::max(largest.x, p->size.x), std::max(largest.y, p->size.y)};
    const auto found = search_pattern(patterns);
    search = found ? patterns[*found] : nullptr;

    // The reference must have register or alignment marks in every pattern: impression marks do not count.
    alignmentUnit.clear();
    if (patterns.size() == 1) {
        alignmentUnit = patterns.front()->alignPu;
    } else if (!patterns.empty()) {
        // Units are tried in the mark order of the first pattern, and the first that passes wins.
        // If none does, alignmentUnit stays empty.
        for (auto mark : patterns.front()->marks) {
            const vorn::Str unit = mark[SensMark::PuId];
            const bool everywhere = std::all_of(patterns.begin() + 1, patterns.end(), [&](const pmapttninst* p) {
                return p->puassigned(unit, p->roles.registration, true);
            });
            if (everywhere) {
                alignmentUnit = unit;
                break;
            }
        }
    }
}

void pmaarryinst::meas_clear() {
    // With both counts at zero, scheduler_next considers the pattern again.
    for (pmapttninst* p : patterns)
        p->successful = p->failed = 0;
    for (auto& [_, object] : measobjs) {
        object.reg = {};
        object.imp = {};
    }
}

bool pmaarryinst::scheduler_next(const UnitLookup& lookup, bool leftAllowed, bool rightAllowed) {
    scheduled = nullptr;
    // For a middle lane one side that is not allowed is enough to schedule nothing; scheduled is
    // already null by then.
    if ((dependsLeft() && !leftAllowed) || (dependsRight() && !rightAllowed))
        return false;
    vorn::Str wanted; // kept across the objects and patterns of this call
    for (pmapttninst* p : patterns) {
        // A failed sample counts as well, so a pattern that is not found does not hold up the
        // others.
        if (p->successful + p->failed >= 1)
            continue;
        for (const auto& [unitName, object] : measobjs) {
            if (!object.isvacant(p->roles.registration, p->roles.impression, wanted))
                continue;
            if (!p->puassigned(unitName, wanted, false))
                continue;
            const pmapunit* unit = lookup(unitName);
            // Before the start, neither a missing unit nor an unready web rules the pattern out;
            // once started, both do.
            if (started && (!unit || !ready(*unit)))
                continue;
            // Patterns form the outer loop, so an earlier pattern wins whichever unit needs it.
            scheduled = p;
            return true;
        }
    }
    return false;
}

} // namespace pmmeas

// A mark-array instance on the web: its pattern instances, the print units it measures, a measurement object per
// unit, where it lies across the web and which pattern a sensor measures next.
#pragma once

#include "plugins/pmmeas_plugin/automatic/lanes.hpp"
#include "plugins/pmmeas_plugin/automatic/pmameasobj.hpp"
#include "plugins/pmmeas_plugin/automatic/pmapttninst.hpp"
#include "plugins/pmmeas_plugin/automatic/pmapunit.hpp"

#include "platform/vorn/objects/objctreg.hpp"

#include <functional>

namespace pmmeas {

struct pmasenschn;

/// Finds a print unit of the model by name; null for none.
using UnitLookup = std::function<pmapunit*(const vorn::Str&)>;

class pmaarryinst {
public:
    explicit pmaarryinst(vorn::Str name) : name(std::move(name)) {}
    pmaarryinst(const pmaarryinst&) = delete;
    pmaarryinst& operator=(const pmaarryinst&) = delete;

    const vorn::Str name;

    /// Its lane and web side, and the values of its row.
    void config(int16_t direction, bool revers, vorn::Dpnt position, vorn::Str illumination, vorn::Mstrpair roles,
                const vorn::Mrcrd& lanes, double sheetW);
    /// Creates a measurement object for each unit that its patterns assign, and derives its lists, its reference unit,
    /// its largest pattern and the pattern to search with.
    void refresh(const vorn::Mstr& units);
    /// Drops the measurement objects and everything derived from the patterns.
    void reset_dependants();

    /// Whether one of its patterns has marks of the unit: register, impression or alignment marks.
    bool puassigned(const vorn::Str& unit) const;
    bool dependsLeft() const { return side & (LeftLane | MiddleLane); }
    bool dependsRight() const { return side & (MiddleLane | RightLane); }
    /// Whether the unit's web state is ready on every side that it depends on.
    bool ready(const pmapunit& unit) const;

    /// The sample counts of its patterns and the values of its measurement objects.
    void meas_clear();
    void scheduler_reset() { scheduled = nullptr; }
    /// Chooses the first pattern not yet measured in this round that a counted request needs; whether there is one.
    bool scheduler_next(const UnitLookup& units, bool leftAllowed, bool rightAllowed);
    /// The pattern to measure: the search pattern while searching, else the scheduled one.
    pmapttninst* pattern(bool searching) const { return searching ? search : scheduled; }

    std::vector<pmapttninst*> patterns;
    std::vector<pmapunit*> units;
    vorn::objctreg<vorn::Str, pmameasobj> measobjs; ///< by print unit
    pmasenschn* sensor = nullptr;
    pmapttninst* scheduled = nullptr;
    pmapttninst* search = nullptr;
    vorn::Dpnt largest; ///< width and height of its largest pattern, µm
    vorn::Mstr pulist;
    vorn::Mstr alignPu;
    vorn::Str alignmentUnit; ///< the reference of the whole array; may be empty
    vorn::Mstrpair usage;    ///< (feature, couple)
    vorn::Mstrpair couples;  ///< of the row's roles
    int16_t side = MiddleLane;
    vorn::Str illumId;
    vorn::Dpnt position; ///< mm
    int16_t direction = 1;
    vorn::Str laneId;
    double laneCentre = 0; ///< mm from the web's centre
    bool started = false;
};

} // namespace pmmeas

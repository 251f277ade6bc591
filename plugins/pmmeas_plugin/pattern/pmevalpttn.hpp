// The print-mark pattern of a job: its mark types, register groups and marks, impression groups and marks, and what
// an evaluation needs of their geometry — the synchronisation group, each register mark's search window, the search
// polygon and the pattern's extent.
#pragma once

#include "platform/vorn/objects/objctreg.hpp"
#include "plugins/pmmeas_plugin/pattern/imarkgrp.hpp"
#include "plugins/pmmeas_plugin/pattern/rmarkgrp.hpp"

#include <array>
#include <vector>

namespace pmmeas {

/// minX, minY, maxX, maxY.
struct Box {
    double minX = 0;
    double minY = 0;
    double maxX = 0;
    double maxY = 0;
};

class pmevalpttn {
public:
    pmevalpttn() = default;
    pmevalpttn(const pmevalpttn&) = delete;
    pmevalpttn& operator=(const pmevalpttn&) = delete;
    /// The marks go before their groups.
    ~pmevalpttn() { clear(); }

    vorn::objctreg<vorn::Str, printmrktyp> types;
    vorn::objctreg<vorn::Str, rmarkgrp> regGroupsByName;
    std::vector<rmarkgrp*> regGroups; ///< the synchronisation group first, once there is one
    vorn::objctreg<vorn::Str, rmarkdef> regMarks;
    vorn::objctreg<vorn::Str, imarkgrp> impGroups;
    vorn::objctreg<vorn::Str, imarkdef> impMarks;

    std::vector<rmarkdef*> syncMarks; ///< the two farthest apart first
    std::vector<rmarkdef*> otherRegMarks;
    std::vector<imarkdef*> substrateMarks;
    std::vector<imarkdef*> groupedImpMarks;
    std::array<vorn::Dpnt, 4> searchPolygon{}; ///< the register marks' box grown by the clip sizes
    Box regBox;
    Box extent;         ///< of all marks, with half their size
    int groupCount = 0; ///< register groups other than the alignment marks
    rmarkgrp* syncGroup = nullptr;

    /// Destroys all objects and derived data.
    void clear();
    /// Derives the geometry. -1 when no single register group spreads widest and none was chosen before.
    int update(double xClip, double yClip, const vorn::Str& roleAlignment);
    /// The size of the first register mark's type; (0, 0) without register marks.
    vorn::Dpnt get_regmrksize() const;

    bool hasRegisterMarks() const { return !regMarks.empty(); }

private:
    void chooseSyncGroup();
    void searchWindows(double xClip, double yClip);
};

} // namespace pmmeas

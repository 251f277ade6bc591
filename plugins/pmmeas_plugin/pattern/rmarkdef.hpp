// A register mark of the pattern: its nominal place, its kind, its print unit's group, and the mark image assigned to
// it by the latest evaluation.
#pragma once

#include "plugins/pmmeas_plugin/operators/rmarkimg.hpp"
#include "plugins/pmmeas_plugin/pattern/printmrktyp.hpp"

#include <optional>

namespace pmmeas {

class rmarkgrp;

/// Where, relative to a mark's nominal place, a mark image may be taken for it: low bounds inclusive, high exclusive.
struct SearchWindow {
    double lowX = 0;
    double lowY = 0;
    double highX = 0;
    double highY = 0;

    bool contains(vorn::Dpnt offset) const {
        return offset.x >= lowX && offset.x < highX && offset.y >= lowY && offset.y < highY;
    }
    bool operator==(const SearchWindow&) const = default;
};

class rmarkdef {
public:
    rmarkdef() = default;
    rmarkdef(const rmarkdef&) = delete;
    rmarkdef& operator=(const rmarkdef&) = delete;
    /// Leaves its group.
    ~rmarkdef();

    vorn::Str id;
    vorn::Dpnt position;
    const printmrktyp* type = nullptr;
    rmarkgrp* group = nullptr;
    /// A copy of the mark image assigned to it, kept until the next search, so that an update can measure it again.
    std::optional<rmarkimg> assigned;
    SearchWindow searchWin;

    /// Whether it has an assigned mark image that was measured valid.
    bool found() const { return assigned && assigned->valid; }
};

} // namespace pmmeas

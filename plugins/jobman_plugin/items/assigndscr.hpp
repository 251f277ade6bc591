// A mark that a print unit may be assigned to, keyed by its `PmId`: its group, its place, and the print unit, print
// form and colour that print it.
#pragma once

#include "platform/vorn/values/basic.hpp"

struct assigndscr {
    static constexpr const char* unassigned = "-1,-1,-1"; ///< the colour text of a mark that no unit prints

    bool selected = false;
    bool written = false; ///< its group has been written already
    vorn::Str PmId;
    vorn::Str colorText = unassigned;
    vorn::Str PuId;   ///< empty: unassigned
    vorn::Str number; ///< the place of its print unit, in decimal
    vorn::Str PgId;
    vorn::Str arrayName;
    vorn::Str Role;
    vorn::Str PaId;
    vorn::Str instance;
    vorn::Str PfId;
    vorn::Str TypId;
    vorn::Dpnt Position;  ///< µm
    bool compare = false; ///< its group holds two or more marks of the register's type: the group goes together
};

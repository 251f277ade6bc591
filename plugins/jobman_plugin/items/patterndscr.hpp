// The register's pattern rows, marks, mark types and usages: one row each of `PmPattern` (keyed by `PpId` and `PmId`),
// `PmMark` (by `PmId`), `PmType` (by `TypId`) and `PmUsage` (by `PpId` and `PaId`).
#pragma once

#include "platform/vorn/values/basic.hpp"

struct patterndscr {
    vorn::Str PaId;
    vorn::Str PmId;
    vorn::Str PpId;
    vorn::Str Role;
};

struct markdscr {
    vorn::Str PmId;
    vorn::Str PgId;
    vorn::Str TypId;
    vorn::Dpnt Position;
    bool compare = false; ///< the compare mark: of the register's type, its pattern row of the compare role
};

struct typedscr {
    vorn::Str TypId;
    vorn::Str Shape;
    vorn::Dpnt Extension;
    double Coverage = 0;
};

struct usagedscr {
    vorn::Str PpId;
    vorn::Str PaId;
    vorn::Str Feature;
    vorn::Str Couple;
};

// Between the machine's coordinates of a camera rectangle (what a preset reports and is given) and the product's
// (what is stored): x is shifted by the sheet offset and both axes take the camera's direction signs. Width and
// height are kept; only the centre moves.
#pragma once

#include "platform/vorn/values/record.hpp"

namespace DirDef {
inline constexpr vorn::Field<vorn::Str> Id{"Id"};
inline constexpr vorn::Field<std::int16_t> Direction{"Direction"}; ///< +1 or -1
} // namespace DirDef

/// The sign that a `DirDef` table gives an item.
struct Direction {
    enum class Fault { none, missing, range };

    std::int16_t sign = 1;
    Fault fault = Fault::none;
};

/// The first row of `Id` `id`; a missing row or a sign other than +1 or -1 is a fault, with the sign 1.
Direction directionOf(const vorn::Mrcrd& directions, const vorn::Str& id);

vorn::Drect machineToProduct(vorn::Drect rect, double kx, double ky, double sheetOffsX);
vorn::Drect productToMachine(vorn::Drect rect, double kx, double ky, double sheetOffsX);

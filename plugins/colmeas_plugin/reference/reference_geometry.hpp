// Where the reference tool puts a camera window: between the stored coordinates of the position data and the
// machine coordinates of the presets, on the sheet display of its browser, and how a window that is too small for
// a colour reference is widened about its centre. Plain arithmetic; the tool traces and applies it.
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <optional>

namespace colmeas {

/// A stored rectangle whose centre lies at or beyond half the sheet height is moved back by one sheet height, so
/// that stored centres lie from -SheetH/2 up to, not including, +SheetH/2.
vorn::Drect wrapToSheet(vorn::Drect stored, double sheetH);

/// The sheet rectangle of a machine rectangle: its centre less `offsetX`, divided by the display directions (a
/// direction of 0 counts as 1).
vorn::Drect sheetRect(const vorn::Drect& machine, double offsetX, int xDir, int yDir);

/// The window widened, about its centre, to a `rate`-th of the chip in both directions when it is narrower or lower
/// than that; nothing when it is large enough.
std::optional<vorn::Drect> widenToChip(const vorn::Drect& window, vorn::Dpnt chip, double rate);

/// Where a picture of `picture` pixels lies, in fractions, when it is shown at one pixel per monitor pixel in the
/// middle of a monitor of `monitor` pixels and cut to it.
vorn::Drect centredOnMonitor(vorn::Lpnt picture, vorn::Lpnt monitor);

} // namespace colmeas

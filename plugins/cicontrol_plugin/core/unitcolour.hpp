// The colour that a print unit prints, as the job's print forms and colours give it, for the lists that show the units.
#pragma once

#include "platform/vorn/values/record.hpp"

namespace cicontrol {

/// The `Value` of the `PrintColor` row whose `ColorId` is that of the unit's `PrintForm` row; `fallback` when either
/// row is missing.
vorn::rgb24 unitColour(const vorn::Mrcrd& printForm, const vorn::Mrcrd& printColor, const vorn::Str& puId,
                       vorn::rgb24 fallback);

} // namespace cicontrol

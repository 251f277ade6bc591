// The names in which the presets speak: the client's context, records, lists, out arguments and texts, where a
// device stands with a preset's requests, and the preset and range records.
#pragma once

#include "ifaces/vistral_ifc/ipreset.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "plugins/vistral_plugin/presets/device_lists.hpp"

namespace vistral::preset_words {

using vistral::ListState;
using vorn::cltpctxt;
using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Out;
using vorn::Str;
namespace Preset = ipreset::PresetDef;
namespace Range = ipreset::RangeDef;

} // namespace vistral::preset_words

// A horizontal run of pixels, the unit that regions are made of.
#pragma once

#include "platform/pixkit/run.hpp"

namespace zel::pixkit {

using ImgRunlength = ::pixkit::Run;

} // namespace zel::pixkit

// Grey values of colour pixels, weighted as in ITU-R BT.601: (299 red + 587 green + 114 blue + 500) / 1000 rounded
// down, exactly, with the widest vector instructions that the processor has.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pixkit {

/// `pixels` pixels of three bytes in blue, green, red order to one byte each.
void bgr_to_grey(const uint8_t* bgr, uint8_t* grey, std::size_t pixels);

} // namespace pixkit

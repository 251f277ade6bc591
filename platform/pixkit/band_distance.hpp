// How far colour pixels lie outside a band of colours, as one grey value each, with the widest vector instructions
// that the processor has.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pixkit {

/// For `pixels` pixels of three bytes: per channel d = (x - high) + (low - x), each term and the sum saturating at
/// 0 and 255, and the pixel's value round(sqrt(d0² + d1² + d2²)), at most 255: its distance from black.
void band_distance(const uint8_t* bgr, const uint8_t* low, const uint8_t* high, uint8_t* out, std::size_t pixels);

} // namespace pixkit

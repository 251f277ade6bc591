// The vector loops of the box sums on 16-bit column sums, for windows whose sum fits 16 bits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pixkit::box_rows {

/// sums[i] += row[i].
void add(uint16_t* sums, const uint8_t* row, std::size_t count);

/// sums[i] += entering[i] - leaving[i].
void slide(uint16_t* sums, const uint8_t* entering, const uint8_t* leaving, std::size_t count);

/// out[i] = (sums[i] + sums[i + stride] + ... (taps terms) + half) / divisor, the division done as Divider16 does
/// with `magic` and `shift`. The sum and `half` together stay below 2^16, the result below 256.
void mean(const uint16_t* sums, std::size_t count, std::size_t stride, int taps, uint16_t half, uint16_t magic,
          int shift, uint8_t* out);

} // namespace pixkit::box_rows

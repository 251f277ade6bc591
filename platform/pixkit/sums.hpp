// Exact sums over runs of bytes, with the widest vector instructions that the processor has.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace pixkit {

/// The sum of each channel, in memory order, over `pixels` pixels of three bytes (at most 2^24).
std::array<uint32_t, 3> sum_channels(const uint8_t* data, std::size_t pixels);

/// Adds to each of `sums` the bytes of its column in `rows` rows that lie `step` bytes apart.
void sum_columns(const uint8_t* data, std::ptrdiff_t step, std::size_t rows, std::span<uint32_t> sums);

/// The sum of a[i] * b[i].
uint64_t sum_products(const uint8_t* a, const uint8_t* b, std::size_t count);

} // namespace pixkit

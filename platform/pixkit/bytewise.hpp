// Operations on runs of bytes that treat every channel alike, with the widest vector instructions that the
// processor has. Output may be one of the inputs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pixkit {

/// out[i] = min(a[i] + b[i], 255).
void add_saturated(const uint8_t* a, const uint8_t* b, uint8_t* out, std::size_t count);
/// out[i] = max(a[i] - b[i], 0).
void subtract_saturated(const uint8_t* a, const uint8_t* b, uint8_t* out, std::size_t count);
/// out[i] = 255 where in[i] >= level, else 0.
void binarize(const uint8_t* in, uint8_t* out, std::size_t count, uint8_t level);

/// Copies `count` bytes that no one will read again soon, such as a frame for another process, past the caches:
/// that spares the reads of the destination that an ordinary copy makes. The bytes are visible to other threads
/// and processes, in order before later stores, once `end_streaming` has returned on this thread. The ranges must
/// not overlap.
void copy_streaming(const uint8_t* from, uint8_t* to, std::size_t count);
void end_streaming();

} // namespace pixkit

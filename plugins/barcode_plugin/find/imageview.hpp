// A read-only view of an 8-bit grey or 24-bit colour picture as the finder and the grading read it: one byte per
// pixel, the grey value or the red byte of a colour pixel (blue, green, red).
#pragma once

#include <cstddef>
#include <cstdint>

namespace barcode {

struct ImageView {
    int bytesPerPixel = 1; ///< 1 grey, 3 colour; others are not read
    int width = 0, height = 0;
    const uint8_t* data = nullptr;
    ptrdiff_t stride = 0; ///< bytes from one row to the next

    bool readable() const { return data && (bytesPerPixel == 1 || bytesPerPixel == 3) && width > 0 && height > 0; }
    /// The sampled byte of pixel (x, y).
    uint8_t at(int x, int y) const { return data[y * stride + x * bytesPerPixel + (bytesPerPixel == 3 ? 2 : 0)]; }
};

} // namespace barcode

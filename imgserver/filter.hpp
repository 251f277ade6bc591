// The image filter that every shown picture passes: one of five sharpening kernels (or a plain copy), then the
// three monitor colour tables and, on request, a half turn. Pictures read back from a monitor go the other way.
// All pictures are 3 bytes per pixel; "packed" rows follow each other without padding.
#pragma once

#include "ifaces/vistral_ifc/zurovo.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace imgserver {

/// A sharpening kernel with its tables and line buffers. `calc` reads and writes width x height packed pixels; the
/// two may not overlap.
class Kernel {
public:
    virtual ~Kernel() = default;
    virtual int setLevel(int32_t level) = 0;
    /// -1, writing nothing, for an image below the kernel's minimum.
    virtual int calc(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height) = 0;
};

/// The kernel of a sharpen mode 0 to 5; nothing for another mode.
std::unique_ptr<Kernel> makeKernel(int32_t mode);

class Filter {
public:
    Filter();

    /// Replaces the kernel by that of `mode`: 0, or -1 (and no kernel) for a mode outside 0-5.
    int init(int32_t mode);
    /// -1 without a kernel.
    int setLevel(int32_t level);
    /// -1, writing nothing, without a kernel or for an image too small for it.
    int calc(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height);

    void setLut(const zurovo::zurovo_lut& lut);
    void setRotation(uint16_t rotation) { rotation_ = rotation; }
    uint16_t rotation() const { return rotation_; }

    /// The output pass, in place: byte k of each pixel through table k, and the pixel order reversed when turning.
    void rotateImg(uint8_t* picture, int32_t width, int32_t height) const;
    /// Undoes the output pass on blue-first rows of `bpl` bytes; padding is not written.
    void removeGamma(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t bpl) const;

private:
    std::unique_ptr<Kernel> kernel_;
    int32_t level_ = 0;
    uint16_t rotation_ = 0;
    std::array<std::array<uint8_t, 256>, 3> tables_;
    std::array<std::array<uint8_t, 256>, 3> inverse_;
};

/// The inverse of a monitor table: the last input of each output, missing ones filled in linearly.
std::array<uint8_t, 256> invertTable(const std::array<uint8_t, 256>& table);

/// In place: blue-first rows padded to `bpl` become packed red-first rows, in the same order.
void convFromBmp(uint8_t* buffer, int32_t width, int32_t height, int32_t bpl);

/// Writes `text` in 7 x 14 glyphs (X, digits, blanks for the rest) at x, y of a picture of `width` x `height` pixels
/// with `bpl` bytes per line, at 24 or 32 bits per pixel; what falls outside the picture is left out.
void imageidDraw(uint8_t* picture, std::string_view text, int32_t x, int32_t y, int32_t width, int32_t height,
                 int32_t bpl, int bitsPerPixel, uint32_t foreground, uint32_t background);

} // namespace imgserver

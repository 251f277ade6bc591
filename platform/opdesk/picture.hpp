// What a display shows of a picture: each channel through the panel's gamma, turned by 180 degrees where the
// panel's direction asks for it, in the screen's own pixels, which the toolkit draws without converting them again.
#pragma once

#include "platform/vorn/values/image.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace opdesk {

using GammaTable = std::array<std::uint8_t, 256>;

/// out = round(255 (in / 255)^(1 / gamma)). A gamma that is not above 0 leaves every value as it is.
GammaTable gammaTable(double gamma);

/// The panel's display direction: -1 turns pictures by 180 degrees, 0 and 1 show them as they are.
constexpr bool turns(int direction) {
    return direction == -1;
}

/// Packed rows of 32-bit pixels 0x00RRGGBB, as cairo's RGB24 images hold them.
struct ScreenPicture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;

    bool empty() const { return width == 0 || height == 0; }
    /// Red, green and blue at a pixel inside the picture.
    std::array<std::uint8_t, 3> rgb(std::int32_t x, std::int32_t y) const {
        const std::uint32_t pixel = pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
        return {std::uint8_t(pixel >> 16), std::uint8_t(pixel >> 8), std::uint8_t(pixel)};
    }
};

/// Converts in one pass, reusing the memory of `out`. A grey picture gives three equal channels.
void toScreen(const vorn::image& picture, const GammaTable& table, bool turned, ScreenPicture& out);

/// The pixel of the picture that is shown at a pixel of the screen picture.
constexpr vorn::Lpnt pictureAt(vorn::Lpnt shown, vorn::Lpnt size, bool turned) {
    return turned ? vorn::Lpnt{size.x - 1 - shown.x, size.y - 1 - shown.y} : shown;
}

} // namespace opdesk

#include "platform/opdesk/picture.hpp"

#include <cmath>

namespace opdesk {

GammaTable gammaTable(double gamma) {
    GammaTable table;
    for (int in = 0; in < 256; ++in) {
        const double out = gamma > 0 ? std::round(255 * std::pow(in / 255.0, 1 / gamma)) : in;
        table[in] = static_cast<std::uint8_t>(std::clamp(out, 0.0, 255.0));
    }
    return table;
}

namespace {

/// Walks the source backwards when `turned`, so that the last pixel comes first.
template <bool turned, std::size_t channels>
void convert(const std::uint8_t* source, std::size_t pixels, const GammaTable& table, std::uint32_t* out) {
    const std::uint8_t* pixel = turned ? source + (pixels - 1) * channels : source;
    constexpr std::ptrdiff_t step = turned ? -std::ptrdiff_t(channels) : std::ptrdiff_t(channels);
    for (std::size_t n = 0; n < pixels; ++n, pixel += step) {
        if constexpr (channels == 3) {
            // The picture holds blue, green, red.
            out[n] = std::uint32_t(table[pixel[2]]) << 16 | std::uint32_t(table[pixel[1]]) << 8 | table[pixel[0]];
        } else {
            const std::uint32_t grey = table[pixel[0]];
            out[n] = grey << 16 | grey << 8 | grey;
        }
    }
}

} // namespace

void toScreen(const vorn::image& picture, const GammaTable& table, bool turned, ScreenPicture& out) {
    out.width = picture.empty() ? 0 : picture.width();
    out.height = picture.empty() ? 0 : picture.height();
    const std::size_t pixels = std::size_t(out.width) * std::size_t(out.height);
    out.pixels.resize(pixels);
    if (pixels == 0)
        return;
    const std::uint8_t* source = picture.bytes().data();
    if (picture.kind() == vorn::ImageKind::Bgr)
        turned ? convert<true, 3>(source, pixels, table, out.pixels.data())
               : convert<false, 3>(source, pixels, table, out.pixels.data());
    else
        turned ? convert<true, 1>(source, pixels, table, out.pixels.data())
               : convert<false, 1>(source, pixels, table, out.pixels.data());
}

} // namespace opdesk

#include "plugins/candrv_plugin/touch/touch_geometry.hpp"

#include <algorithm>
#include <numeric>

namespace canbus::touch {

std::vector<std::int32_t> runCentres(std::span<const std::uint8_t> beams, std::span<const std::uint8_t> mask,
                                     std::uint16_t leds) {
    const std::size_t bytes = leds / 8;
    std::vector<std::int32_t> centres;
    if (bytes == 0 || beams.size() < bytes || mask.size() < bytes)
        return centres;
    std::optional<std::int32_t> start;
    const auto close = [&](std::int32_t last) {
        centres.push_back(3 * (*start + last + 1));
        start.reset();
    };
    const auto end = static_cast<std::int32_t>(8 * bytes);
    for (std::int32_t beam = 0; beam < end; ++beam) {
        const std::uint8_t bit = static_cast<std::uint8_t>(1u << (beam % 8));
        const bool counts = (beams[beam / 8] & mask[beam / 8] & bit) != 0;
        if (counts && !start)
            start = beam;
        else if (!counts && start)
            close(beam - 1);
    }
    if (start)
        close(end - 1);
    return centres;
}

std::optional<std::int16_t> keyUnder(std::span<const Key> keys, std::span<const std::int32_t> xs,
                                     std::span<const std::int32_t> ys) {
    if (keys.empty() || xs.empty() || ys.empty())
        return std::nullopt;
    std::optional<std::int16_t> found;
    for (const std::int32_t x : xs)
        for (const std::int32_t y : ys) {
            std::optional<std::int16_t> here;
            for (const Key& key : keys)
                if (inside(key.rect, x, y)) {
                    if (here && *here != key.id)
                        return std::nullopt;
                    here = key.id;
                }
            if (!here || (found && *found != *here))
                return std::nullopt;
            found = here;
        }
    return found;
}

bool touchesAny(std::span<const vorn::Drect> rects, std::span<const std::int32_t> xs,
                std::span<const std::int32_t> ys) {
    const auto within = [&](std::span<const std::int32_t> values, auto lo, auto hi) {
        return std::ranges::any_of(values, [&](std::int32_t v) {
            return std::ranges::any_of(rects, [&](const vorn::Drect& r) { return r.*lo < v && v < r.*hi; });
        });
    };
    return within(xs, &vorn::Drect::x0, &vorn::Drect::x1) && within(ys, &vorn::Drect::y0, &vorn::Drect::y1);
}

vorn::Dpnt meanPosition(std::span<const std::int32_t> xs, std::span<const std::int32_t> ys) {
    const auto mean = [](std::span<const std::int32_t> values) {
        const std::int64_t sum = std::accumulate(values.begin(), values.end(), std::int64_t{0});
        return static_cast<double>(sum / static_cast<std::int64_t>(values.size()));
    };
    return {mean(xs), mean(ys)};
}

} // namespace canbus::touch

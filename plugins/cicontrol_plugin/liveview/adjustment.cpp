/*
 * Stateless arithmetic: a raw zoom position becomes a zoom factor, a set of marks becomes one
 * target point, and liveCorrection turns a mark's pixel offset from that target into a drive
 * correction. The zoom factor has to be known first, since liveCorrection divides by it.
 */
#include "plugins/cicontrol_plugin/liveview/adjustment.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace cicontrol {

namespace {

/// Per cent of the raw zoom position, for the raw positions 0 to 16.
constexpr std::array<double, 17> zoomTable{0.0, 0.5, 1.3, 2.5, 3.4, 3.1, 2.4, 1.8, 3.0,
                                           6.0, 5.1, 4.1, 3.6, 3.3, 3.0, 2.5, -1.0};

} // namespace

double zoomFactor(double raw, bool corrected) {
    if (!corrected)
        return raw;
    raw = std::clamp(raw, 0.0, double(zoomTable.size() - 1));
    // The index stops one short of the end so that i + 1 stays inside the table: raw 16 uses i =
    // 15 with fraction 1. Raw 8.5 gives 3.0 + 0.5 × 3.0 = 4.5 per cent, hence 0.955 × 8.5 =
    // 8.1175.
    const auto i = std::min(std::size_t(std::trunc(raw)), zoomTable.size() - 2);
    const double corr = zoomTable[i] + (raw - double(i)) * (zoomTable[i + 1] - zoomTable[i]);
    return (1 - corr / 100) * raw;
}

vorn::Dpnt targetPoint(std::span<const LiveMark> marks) {
    if (marks.empty())
        return {};
    vorn::Dpnt low = marks.front().position, high = low;
    std::optional<vorn::Dpnt> key;
    for (const LiveMark& m : marks) {
        low = {std::min(low.x, m.position.x), std::min(low.y, m.position.y)};
        high = {std::max(high.x, m.position.x), std::max(high.y, m.position.y)};
        if (m.key)
            key = m.position;
    }
    return key.value_or(vorn::Dpnt{(low.x + high.x) * 0.5, (low.y + high.y) * 0.5});
}

std::optional<vorn::Dpnt> liveCorrection(vorn::Dpnt target, vorn::Dpnt mark, vorn::Dpnt viewSize, double zoom,
                                         vorn::Lpnt imgSize) {
    // Written as a negation so that a NaN zoom is refused too.
    if (!(zoom > 0) || imgSize.x <= 0 || imgSize.y <= 0)
        return std::nullopt;
    const vorn::Dpnt distance = target - mark;
    const double scaleX = viewSize.x * 1000.0 / zoom;
    const double scaleY = 1000.0 * viewSize.y / zoom;
    return vorn::Dpnt{distance.x * scaleX / imgSize.x, distance.y * scaleY / imgSize.y};
}

} // namespace cicontrol

/*
 * Computes the search window of a pattern and learns the deviation that moves it. Samples add up
 * through deliver, evaluate turns them into a deviation, and that can be passed to the next
 * measuring_window. The tracked axes must be the same in both steps.
 */
#include "plugins/pmmeas_plugin/automatic/measuring_window.hpp"

namespace pmmeas {

vorn::Drect measuring_window(vorn::Dpnt arrayPosition, vorn::Dpnt patternSize, vorn::Dpnt centre,
                             const SensorMounting& mounting, vorn::Dpnt deviation, bool xTrack, bool yTrack,
                             double sheetOffsX) {
    const double s = mounting.revers ? -1 : 1;
    const double dx = xTrack ? deviation.x : 0, dy = yTrack ? deviation.y : 0;
    const double x = ((centre.x + dx) / 1000 + arrayPosition.x) * s * mounting.xDir + sheetOffsX;
    const double y = ((centre.y + dy) / 1000 + arrayPosition.y) * mounting.yDir;
    // Halves and converts µm to mm at once: 4000 µm gives 2 mm.
    const double halfW = patternSize.x / 2000, halfH = patternSize.y / 2000;
    return {x - halfW, y - halfH, x + halfW, y + halfH};
}

void SensorDeviation::deliver(vorn::Dpnt patternCentre, int16_t status, vorn::Dpnt bottomLeft, vorn::Dpnt topRight) {
    if (status < 0)
        return;
    sum_.x += patternCentre.x - (bottomLeft.x + topRight.x) * 0.5;
    sum_.y += patternCentre.y - (bottomLeft.y + topRight.y) * 0.5;
    ++count_;
}

void SensorDeviation::evaluate(bool xTrack, bool yTrack) {
    if (count_ <= 0)
        return;
    // On a tracked axis the window was already moved, so the mean is only the remainder: 30 before
    // and a mean of 5 give 35. Otherwise the mean replaces the old value.
    deviation_ = {sum_.x / count_ + (xTrack ? deviation_.x : 0), sum_.y / count_ + (yTrack ? deviation_.y : 0)};
    valid_ = true;
    cancel();
}

void SensorDeviation::cancel() {
    sum_ = {};
    count_ = 0;
}

void SensorDeviation::clear() {
    cancel();
    deviation_ = {};
    valid_ = false;
}

} // namespace pmmeas

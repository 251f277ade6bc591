#include "plugins/zel_plugin/results/descriptors.hpp"

Sighting sightingOf(vorn::Mrcrd::ConstRow defect, std::int32_t format) {
    using namespace izelresult::Defect;
    return {format, defect[Magnitude], defect[Rect], defect[ImgRect], defect[Image]};
}

zeldefectdscr::zeldefectdscr(std::int16_t defectClass, const Sighting& sighting)
    : defectClass(defectClass),
      first(sighting),
      worst{.format = sighting.format, .rect = sighting.rect, .imgRect = sighting.imgRect},
      last(worst) {}

void zeldefectdscr::update(const Sighting& sighting) {
    if (state == State::begun || sighting.magnitude > worst.magnitude)
        worst = sighting;
    last = sighting;
    state = State::updated;
    changed = true;
}

bool zeldefectdscr::upddatachecklist(std::int32_t startFormat) {
    return std::erase_if(updates, [&](const auto& update) { return update.second.format < startFormat; }) > 0;
}

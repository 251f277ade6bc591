// The impression marks of one print unit: a full tone and two half tones, and how they compare with the substrate.
#pragma once

#include "plugins/pmmeas_plugin/pattern/imarkdef.hpp"

namespace pmmeas {

class imarkgrp {
public:
    explicit imarkgrp(vorn::Str name) : name(std::move(name)) {}

    const vorn::Str name;
    imarkdef* fullTone = nullptr;
    imarkdef* halfTone1 = nullptr; ///< of the half-tone type with the largest coverage
    imarkdef* halfTone2 = nullptr; ///< any other

    /// Measures the three marks and rates them against the substrate; impState stays -1 unless all three are there.
    void evaluate(const vorn::image& picture, vorn::image* diagnosis, const Colour& substrate, vorn::Dpnt deviation,
                  const cotransf& t);

    Colour ftColour{};
    double contrast = 0; ///< the largest channel difference between full tone and substrate
    double stddevFt = 0;
    double covrgHt1 = 0;
    double covrgHt2 = 0;
    int16_t impState = -1; ///< -1 not evaluated, 0 evaluated
};

} // namespace pmmeas

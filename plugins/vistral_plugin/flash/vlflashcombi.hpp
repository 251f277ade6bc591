// A flash combination of one camera: the lamps that are lit together, an intensity per lamp and the iris that goes
// with them.
#pragma once

#include "plugins/vistral_plugin/flash/vlflashchn.hpp"

#include <vector>

namespace vistral {

struct vlflashcombi {
    /// Which value of its lamps `check_active` looks at.
    enum class Check { Actual, Wanted };

    struct Intensity {
        double intensity = 0;
        vorn::Str lampId;
    };

    vorn::assoc<vlflashcombi, vlflashchn> lamps{this};
    std::vector<Intensity> intensities; ///< in the order they were added
    double iris = 0;
    vorn::Str name;

    void add_intensity(const vorn::Str& lampId, double intensity) { intensities.push_back({intensity, lampId}); }
    bool link_flash(vlflashchn& lamp) { return lamps.link(lamp.combis) || lamps.find(lamp.combis); }
    /// Each lamp's target becomes its first intensity entry, 0 without one.
    void activate();
    /// Whether every lamp is open and its value is not 0 and, when `required` is given, whether it is one of the lamps.
    /// Without lamps: true when nothing is required.
    bool check_active(Check which, const vlflashchn* required = nullptr) const;
    /// The types of its lamps, in link order.
    vorn::Mstr get_flashlist() const;
    std::size_t flash_cnt() const { return lamps.size(); }
};

} // namespace vistral

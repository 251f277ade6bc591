/*
 * Applies a combination to its lamps as targets and tests whether those lamps are all open and
 * lit, by actual or by wanted values.
 */
#include "plugins/vistral_plugin/flash/vlflashcombi.hpp"

#include <algorithm>

namespace vistral {

void vlflashcombi::activate() {
    for (vlflashchn* lamp : lamps.members()) {
        const auto entry =
            std::ranges::find_if(intensities, [&](const Intensity& each) { return each.lampId == lamp->id; });
        // A linked lamp without a stored intensity is switched off.
        lamp->target = entry == intensities.end() ? 0.0 : entry->intensity;
    }
}

bool vlflashcombi::check_active(Check which, const vlflashchn* required) const {
    const auto members = lamps.members();
    // Without lamps the test passes unless a lamp is required, so an empty combination can match a
    // dark camera but not a lamp being switched on.
    if (members.empty())
        return required == nullptr;
    bool found = required == nullptr;
    for (const vlflashchn* lamp : members) {
        const double value = which == Check::Actual ? lamp->actual : lamp->wanted;
        if (!lamp->open || value == 0)
            return false;
        found |= lamp == required;
    }
    return found;
}

vorn::Mstr vlflashcombi::get_flashlist() const {
    vorn::Mstr types;
    for (const vlflashchn* lamp : lamps.members())
        types.push_back(lamp->type);
    return types;
}

} // namespace vistral

// The classes that the classifier sorts defects into, with their names and display colours.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zel::iface {

// Number indexes both tables, so a new class needs an entry in each at the same place, and a
// larger array size.
struct ZelDefectClass {
    enum Number : int16_t { Unclassified, Register, Streak, Colour, Flaw, Sporadic };

    struct Rgb {
        uint8_t red, green, blue;
    };

    static constexpr std::array<std::string_view, 6> mStrings{"Unclassified", "Register", "Streak",
                                                              "Colour",       "Flaw",     "Sporadic"};
    static constexpr std::array<Rgb, 6> mColors{
        {{0, 0, 0}, {24, 165, 219}, {219, 127, 23}, {116, 31, 122}, {224, 4, 130}, {75, 122, 42}}};

    static constexpr std::string_view getString(int classNumber) {
        // Only 0 to 5 index the table; -1 or 6 gives the fallback text. Sporadic must stay the
        // last enumerator.
        return classNumber >= Unclassified && classNumber <= Sporadic ? mStrings[classNumber] : "Not_Available";
    }
};

} // namespace zel::iface

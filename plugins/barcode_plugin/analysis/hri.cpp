/*
 * Builds the text by walking a table row of digit groups chosen by type, with one space between
 * groups.
 */
#include "plugins/barcode_plugin/analysis/hri.hpp"

#include <algorithm>
#include <utility>

namespace barcode {

std::string hriText(int16_t type, const int16_t* digits) {
    // One -1 among the 13 entries, even one the layout does not print, hyphenates the whole text:
    // type 2 gives "---- ----".
    const bool readable = std::none_of(digits, digits + 13, [](int16_t d) { return d == -1; });
    // Groups of digit entries, from and count; a count of 0 ends the list.
    static constexpr std::pair<int, int> layouts[4][4] = {
        {{0, 1}, {1, 6}, {7, 6}, {0, 0}},
        {{1, 1}, {2, 5}, {7, 5}, {12, 1}},
        {{1, 4}, {5, 4}, {0, 0}, {0, 0}},
        {{0, 1}, {1, 6}, {7, 1}, {0, 0}},
    };
    const auto& groups = layouts[type >= 0 && type <= 2 ? type : 3];
    std::string text;
    for (const auto& [from, count] : groups) {
        if (count == 0)
            break;
        if (!text.empty())
            text += ' ';
        // Clamping keeps each entry to one character, so 12 prints as 9.
        for (int i = from; i < from + count; ++i)
            text += readable ? char('0' + std::clamp<int>(digits[i], 0, 9)) : '-';
    }
    return text;
}

} // namespace barcode

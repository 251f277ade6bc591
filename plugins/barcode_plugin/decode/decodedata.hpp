// The scan-line record that the finder, the grading and the decoders share: the element widths of one scan line and
// what a decode found in them. The caller owns it; the decoders keep no state of their own.
#pragma once

#include <array>
#include <cstdint>

namespace barcode {

inline constexpr int maxElements = 1300;

struct DecodeData {
    /// Element widths in scan order, any positive unit (pixels with fractions): entry 0 is the leading space, then bar
    /// and space alternate. Two consecutive zeros end the list.
    std::array<float, maxElements> widths{};
    /// Decoded digit entries; EAN-13 and UPC-A use 0 to 12, EAN-8 1 to 8 (entry 8 the check), UPC-E 1 to 7.
    std::array<int32_t, 13> digits{};
    std::array<int32_t, 10> scanPos{}; ///< the ten scan-line coordinates
    int32_t firstElem = 0;             ///< first element of the first data character, in decode order
    int32_t lastElem = 0;              ///< last element of the last data character, in decode order
    int32_t scanDir = -1;              ///< 0 rows, 1 columns, -1 not known
    bool reversed = false;             ///< decoded from the mirrored list; `widths` stays in scan order
    // The symbol's corners as the search found them: scan-line coordinate and pixel along the line.
    int32_t startLine = 0;
    int32_t startPix = 0;
    int32_t endLine = 0;
    int32_t endPix = 0;

    void clear() { *this = DecodeData{}; }
    /// The index of the end marker: the first of two consecutive zero widths, or the whole list.
    int length() const {
        for (int i = 0; i + 1 < maxElements; ++i)
            if (widths[i] == 0.0f && widths[i + 1] == 0.0f)
                return i;
        return maxElements;
    }
    /// Whether the list ends at `s`: the widths at s and s + 1 are both zero.
    bool endsAt(int s) const { return widths[s] == 0.0f && (s + 1 >= maxElements || widths[s + 1] == 0.0f); }
};

} // namespace barcode

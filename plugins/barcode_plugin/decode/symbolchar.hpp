// Reads one symbol character, two bars and two spaces seven modules wide, from its two edge-to-similar-edge distances
// rounded to whole modules against the character's own width, and its bar sum where the distances cannot tell 1 from
// 7 or 2 from 8. Only ratios within the character count, so neither the unit nor a uniform bar growth matters.
#pragma once

namespace barcode {

enum class CharSet {
    LeftWithParity, ///< left half of EAN-13 and UPC-A, all of UPC-E: number sets A (odd) and B (even)
    LeftEan8,       ///< left half of EAN-8: number set A, no parity
    Right,          ///< right half of EAN-13, UPC-A and EAN-8: number set C
};

enum class Parity { None, Odd, Even };

struct SymbolChar {
    int digit = 99; ///< 99 for a pair that no digit has
    Parity parity = Parity::None;
    float width = 0; ///< the raw sum of the four widths, for the uniformity test
};

/// Module class 2 ... 5 of the distance `t` within a character `p` wide.
int moduleClass(float t, float p);
/// Measures the four widths at `c`: space, bar, space, bar for the left sets, bar, space, bar, space for the right.
SymbolChar measureChar(const float* c, CharSet set);

} // namespace barcode

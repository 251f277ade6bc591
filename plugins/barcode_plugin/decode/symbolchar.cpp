/*
 * Turns four element widths into a digit and its parity by table lookup. measureChar takes two
 * distances, each a bar plus the space next to it, has moduleClass round both to 2 ... 5 modules
 * of the character's own width, and uses the two classes as row and column of the table for the
 * character set. A cell settles the digit at once, or names two digits and a rule on the bar sum
 * that chooses between them.
 */
#include "plugins/barcode_plugin/decode/symbolchar.hpp"

namespace barcode {

namespace {

enum class Rule { Fixed, BarsAtMost3, BarsBelow4 }; // which of two digits the bar ratio D chooses

struct Cell {
    int digit;
    int other; ///< the digit when the rule's condition fails
    Rule rule;
    Parity parity;
};

constexpr Cell bad{99, 99, Rule::Fixed, Parity::None};
constexpr Cell odd(int d) {
    return {d, d, Rule::Fixed, Parity::Odd};
}
constexpr Cell even(int d) {
    return {d, d, Rule::Fixed, Parity::Even};
}
constexpr Cell plain(int d) {
    return {d, d, Rule::Fixed, Parity::None};
}

// Rows E1 = 2 ... 5, columns E2 = 2 ... 5.
constexpr Cell leftParity[4][4] = {
    {even(6), odd(9), even(9), odd(6)},
    {odd(0), {8, 2, Rule::BarsAtMost3, Parity::Even}, {2, 8, Rule::BarsBelow4, Parity::Odd}, even(0)},
    {even(4), {1, 7, Rule::BarsBelow4, Parity::Odd}, {7, 1, Rule::BarsAtMost3, Parity::Even}, odd(4)},
    {odd(3), even(5), odd(5), even(3)},
};
constexpr Cell leftEan8[4][4] = {
    {bad, plain(9), bad, plain(6)},
    {plain(0), {8, 2, Rule::BarsAtMost3, Parity::None}, {2, 8, Rule::BarsBelow4, Parity::None}, bad},
    {bad, {1, 7, Rule::BarsBelow4, Parity::None}, {7, 1, Rule::BarsAtMost3, Parity::None}, plain(4)},
    {plain(3), bad, plain(5), bad},
};
constexpr Cell right[4][4] = {
    {plain(6), bad, plain(4), bad},
    {bad, {8, 2, Rule::BarsAtMost3, Parity::None}, {1, 7, Rule::BarsBelow4, Parity::None}, plain(5)},
    {plain(9), {2, 8, Rule::BarsBelow4, Parity::None}, {7, 1, Rule::BarsAtMost3, Parity::None}, bad},
    {bad, plain(0), bad, plain(3)},
};

} // namespace

int moduleClass(float t, float p) {
    // The limits lie halfway between whole modules. With p = 70 they are 25, 35 and 45, so t = 33
    // gives 3; whatever lies outside is still classed as 2 or 5, which keeps the table index in
    // measureChar within 0 ... 3.
    if (t <= 2.5f * p / 7.0f)
        return 2;
    if (t <= 3.5f * p / 7.0f)
        return 3;
    if (t <= 4.5f * p / 7.0f)
        return 4;
    return 5;
}

SymbolChar measureChar(const float* c, CharSet set) {
    SymbolChar out;
    out.width = c[0] + c[1] + c[2] + c[3];
    // Four empty widths would divide by zero below; out.width keeps the 0.
    const float p = out.width == 0.0f ? 1.0f : out.width;
    // In the left sets the leading space counts only through p.
    const float* bars = set == CharSet::Right ? c : c + 1; // first bar, space, second bar
    const float d = 7.0f * (bars[0] + bars[2]) / p;
    const int e1 = moduleClass(bars[0] + bars[1], p);
    const int e2 = moduleClass(bars[1] + bars[2], p);
    const auto& table = set == CharSet::LeftWithParity ? leftParity : set == CharSet::LeftEan8 ? leftEan8 : right;
    const Cell& cell = table[e1 - 2][e2 - 2];
    bool first = true;
    // In the right set the widths 2, 2, 2, 1 and 1, 3, 1, 2 both give e1 = e2 = 4 and so the cell
    // {7, 1, BarsAtMost3}. The bar sum is 4 in the first, which makes it a 1, and 2 in the second,
    // which makes it a 7.
    if (cell.rule == Rule::BarsAtMost3)
        first = d <= 3.0f;
    else if (cell.rule == Rule::BarsBelow4)
        first = d < 4.0f;
    out.digit = first ? cell.digit : cell.other;
    out.parity = cell.parity;
    return out;
}

} // namespace barcode

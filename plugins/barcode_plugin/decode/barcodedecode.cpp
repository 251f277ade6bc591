#include "plugins/barcode_plugin/decode/barcodedecode.hpp"

#include <algorithm>
#include <iterator>

namespace barcode {

bool BarcodeDecode::DecodeAlgo(int, DecodeData&, int) {
    return false;
}
bool BarcodeDecode::calcPZ(DecodeData&) {
    return false;
}

// Every symbol's first data character opens on a space, so a try begins only at a space: in scan order entry 0 is
// one, and the mirrored list keeps each entry's colour from its place in scan order (`spaces` is the parity of the
// spaces' indices). A mirrored character read from its bar looks like a character of the other parity, often of the
// same digit, and the check digit would let a wrong reading through one time in ten.
// A try at `first - 1` or earlier may succeed but is not taken: a symbol needs its leading quiet zone before the
// three start-guard elements. Such a try still does not end the pass early.
bool BarcodeDecode::searchPass(DecodeData& data, int first, int mode, int spaces) {
    for (int s = first == 0 ? 0 : first - 1; s < maxElements; ++s) {
        if (s % 2 == spaces && DecodeAlgo(s, data, mode) && s >= first)
            return true;
        if (data.endsAt(s))
            return false;
    }
    return false;
}

// The parity of the spaces' indices once the list is mirrored: scan entry k moves to n - 1 - k.
int BarcodeDecode::mirror(DecodeData& data) {
    const int n = data.length();
    swapValues(data);
    return (n + 1) % 2;
}

bool BarcodeDecode::DecodeLine(DecodeData& data) {
    if (searchPass(data, 0, 0, 0)) {
        data.reversed = false;
        return true;
    }
    const int spaces = mirror(data);
    data.reversed = true;
    const bool found = searchPass(data, 0, 0, spaces);
    swapValues(data);
    return found;
}

bool BarcodeDecode::DecodeLineAll(DecodeData& data, int mode) {
    if (searchPass(data, 4, mode, 0)) {
        data.reversed = false;
        return true;
    }
    const int spaces = mirror(data);
    data.reversed = true;
    const bool found = searchPass(data, 4, mode, spaces);
    swapValues(data);
    if (!found)
        data.reversed = false;
    return found;
}

void BarcodeDecode::swapValues(DecodeData& data) {
    const int n = data.length();
    std::reverse(data.widths.begin(), data.widths.begin() + n);
}

namespace {

// Rows e1 = 2 ... 5, columns e2 = 2 ... 5.
constexpr int numberSetB[4][4] = {{99, 0, 99, 3}, {9, 99, 1, 99}, {99, 2, 99, 5}, {6, 99, 4, 99}};
constexpr int numberSetAC[4][4] = {{6, 99, 4, 99}, {99, 2, 99, 5}, {9, 99, 1, 99}, {99, 0, 99, 3}};

int lookup(const int (&table)[4][4], float e1, float e2) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (e1 == float(i + 2) && e2 == float(j + 2))
                return table[i][j];
    return 99;
}

} // namespace

int BarcodeDecode::Zs_a(float e1, float e2) {
    return lookup(numberSetB, e1, e2);
}
int BarcodeDecode::Zs_bc(float e1, float e2) {
    return lookup(numberSetAC, e1, e2);
}

namespace {

constexpr float ean13Line[] = {4283, 420,  365, 433, 1165, 836,  352, 429, 1159, 835,  343, 435, 1154, 824,  344, 435,
                               1143, 831,  347, 420, 679,  900,  698, 460, 696,  883,  692, 477, 347,  439,  340, 434,
                               344,  1213, 744, 420, 350,  1208, 740, 430, 343,  1204, 740, 434, 342,  1213, 741, 424,
                               339,  1214, 744, 420, 355,  423,  340, 436, 1535, 417,  347, 431, 2458};
constexpr float ean8Line[] = {2649, 400, 399, 400,  399, 800, 1199, 400, 1199, 800,  399, 400, 799, 400, 799,
                              800,  399, 800, 1199, 400, 399, 400,  399, 400,  399,  800, 799, 800, 399, 1200,
                              799,  400, 399, 1200, 399, 400, 799,  400, 399,  1200, 799, 400, 399, 400, 2550};
constexpr float upceLine[] = {8050, 900, 899,  900, 899,  900,  3599, 900, 1799, 1800, 899, 1800, 899,  1800, 2699,
                              900,  999, 1800, 899, 2700, 1799, 1800, 899, 1800, 899,  900, 899,  3600, 899,  900,
                              899,  900, 899,  900, 7849, 400,  799,  400, 399,  1200, 799, 400,  399,  400,  2550};

} // namespace

void BarcodeDecode::fillTestArrayEAN13(DecodeData& data, int selector) {
    auto fill = [&](const auto& line) { std::copy(std::begin(line), std::end(line), data.widths.begin()); };
    switch (selector) {
    case 0:
    case 1: fill(ean13Line); break;
    case 2: fill(ean8Line); break;
    case 3: fill(upceLine); break;
    default: break;
    }
}

} // namespace barcode

/*
 * Measures how far the scanned element widths of a barcode stay clear of the reference decode
 * thresholds, and derives the module width from the same widths. calcV takes the smallest margin
 * over the start guard, the characters, the centre guard where there is one and the end guard, so
 * a single poor spot sets the result. The layout constants decide which characters and guards
 * exist and where the parity of a left character comes from.
 */
#include "plugins/barcode_plugin/grade/symbologygrade.hpp"

#include <algorithm>
#include <cmath>

namespace barcode {

namespace {

const char* const leadingParity[10] = {"AAAAAA", "AABABB", "AABBAB", "AABBBA", "ABAABB",
                                       "ABBAAB", "ABBBAA", "ABABAB", "ABABBA", "ABBABA"};
const char* const upceParity[10] = {"BBBAAA", "BBABAA", "BBAABA", "BBAAAB", "BABBAA",
                                    "BAABBA", "BAAABB", "BABABA", "BABAAB", "BAABAB"};

// Reference thresholds of a character T wide, in single precision.
struct Thresholds {
    // The borders lie half way between edge distances of 2, 3, 4 and 5 modules: a character 70
    // wide has thresholds of 25, 35 and 45.
    float t1, t2, t3;
    explicit Thresholds(float t) : t1(float(2.5f * t / 7.0f)), t2(float(3.5f * t / 7.0f)), t3(float(4.5f * t / 7.0f)) {}
};

// Distance in half modules: with t at 70 half a module is 5, so a distance of 4 gives 0.8.
float margin(float distance, float t) {
    return distance / (t / 14.0f);
}

} // namespace

// i must be 0 to 5; a digit outside 0 to 9 gives false before the table is read.
bool leftParityOdd(int leading, int i) {
    return leading >= 0 && leading <= 9 && leadingParity[leading][i] == 'A';
}
bool upceParityOdd(int check, int i) {
    return check >= 0 && check <= 9 && upceParity[check][i] == 'A';
}

float chkZ(float a, float b, float c, float d, int value, int odd) {
    const float t = a + b + c + d;
    const Thresholds th(t);
    float k = 999.0f;
    // Widths of 1, 2, 2 and 2 modules give sums of 3 and 4, each 0.5 from its nearest threshold,
    // hence a margin of 1.
    for (float e : {a + b, b + c})
        for (float ref : {th.t1, th.t2, th.t3})
            k = std::min(k, std::fabs(e - ref));
    const float v1 = margin(k, t);
    switch (value) {
    case 0:
    case 3:
    case 4:
    case 5:
    case 6:
    case 9:
    case 99: return v1;
    // 1 and 7 share their edge distances, as do 2 and 8, so the bars must tell them apart: an odd
    // 1 has 3 bar modules and an odd 7 has 5, with the border at 4.
    case 1:
    case 2:
    case 7:
    case 8: return std::min(v1, std::fabs(7.0f * (a + c) / t - (odd > 0 ? 4.0f : 3.0f)));
    // A value that is no digit, such as -1, gives 0 and so brings the whole V to 0.
    default: return 0.0f;
    }
}

float SymbologyGrade::charWidth(const DecodeData& data, int at) const {
    return decodeWidth(data, at) + decodeWidth(data, at + 1) + decodeWidth(data, at + 2) + decodeWidth(data, at + 3);
}

float SymbologyGrade::chkTzl(const DecodeData& data) {
    const int f = data.firstElem;
    const float t = charWidth(data, f);
    return margin(std::fabs(decodeWidth(data, f - 2) + decodeWidth(data, f - 1) - Thresholds(t).t1), t);
}

float SymbologyGrade::chkTzr(const DecodeData& data) {
    const int l = data.lastElem;
    const float t = charWidth(data, l - 3);
    return margin(std::fabs(decodeWidth(data, l + 1) + decodeWidth(data, l + 2) - Thresholds(t).t1), t);
}

float SymbologyGrade::chkMtz(const DecodeData& data) {
    const int f = data.firstElem, c0 = f + 4 * c_.leftChars;
    float c[5];
    // The five guard elements form four neighbouring pairs. The first three are measured against
    // the last left character, the last three against the first right one.
    for (int i = 0; i < 5; ++i)
        c[i] = decodeWidth(data, c0 + i);
    const float ta = charWidth(data, c0 - 4), tb = charWidth(data, c0 + 5);
    const float t1a = Thresholds(ta).t1, t1b = Thresholds(tb).t1;
    const float a =
        std::min({999.0f, std::fabs(c[0] + c[1] - t1a), std::fabs(c[1] + c[2] - t1a), std::fabs(c[2] + c[3] - t1a)});
    const float b =
        std::min({999.0f, std::fabs(c[1] + c[2] - t1b), std::fabs(c[2] + c[3] - t1b), std::fabs(c[3] + c[4] - t1b)});
    return std::min(margin(a, ta), margin(b, tb));
}

float SymbologyGrade::chkStz(const DecodeData& data) {
    const int l = data.lastElem;
    const float t = charWidth(data, l - 3), t1 = Thresholds(t).t1;
    float s[4];
    for (int i = 0; i < 4; ++i)
        s[i] = decodeWidth(data, l + 1 + i);
    const float k =
        std::min({999.0f, std::fabs(s[0] + s[1] - t1), std::fabs(s[1] + s[2] - t1), std::fabs(s[2] + s[3] - t1)});
    return margin(k, t);
}

float SymbologyGrade::calcV(DecodeData& data, BarcodeDecode&) {
    const int f = data.firstElem;
    // The start guard needs three elements before the first character.
    if (f < 3)
        return -1.0f;
    float v = std::min(1.0f, chkTzl(data));
    for (int i = 0; i < c_.leftChars; ++i) {
        const int at = f + 4 * i;
        // EAN-8 stays odd throughout; UPC-E takes its pattern from digits[7], the others from
        // digits[0].
        bool odd = true;
        if (c_.upce)
            odd = upceParityOdd(data.digits[7], i);
        else if (!c_.ean8)
            odd = leftParityOdd(data.digits[0], i);
        // Passed last element first, so that the first and third width are the bars.
        v = std::min(v, chkZ(decodeWidth(data, at + 3), decodeWidth(data, at + 2), decodeWidth(data, at + 1),
                             decodeWidth(data, at), data.digits[1 + i], odd ? 1 : 0));
    }
    if (c_.centreGuard)
        v = std::min(v, chkMtz(data));
    const int right = f + 4 * c_.leftChars + 5;
    for (int i = 0; i < c_.rightChars; ++i) {
        const int at = right + 4 * i;
        v = std::min(v, chkZ(decodeWidth(data, at), decodeWidth(data, at + 1), decodeWidth(data, at + 2),
                             decodeWidth(data, at + 3), data.digits[1 + c_.leftChars + i], 0));
    }
    return std::min(v, c_.upce ? chkStz(data) : chkTzr(data));
}

float SymbologyGrade::calcStartPoint(DecodeData& data, float x) {
    return startPoint(data, x, c_.upce ? 0.0f : 1.0f);
}

float SymbologyGrade::calcEndPoint(DecodeData& data, float x, int length) {
    return endPoint(data, x, length, c_.upce ? 0.0f : 1.0f);
}

float SymbologyGrade::calcModWthSquare(DecodeData& data) {
    float sum = 0;
    for (int i = 0; i < c_.elements; ++i)
        sum += decodeWidth(data, data.firstElem + i);
    // EAN-13 has 89 modules between its guards, so a sum of 178 gives 2.
    return sum / float(c_.modules);
}

float SymbologyGrade::calcBWthSquare(DecodeData& data) {
    if (c_.ean8 || c_.upce)
        return 0.0f;
    float sum = 0;
    for (int i = 0; i < 60; ++i)
        sum += decodeWidth(data, data.firstElem + i);
    return sum / 59.0f;
}

// The caller owns the grader; the constants it refers to have static lifetime.
std::unique_ptr<BarcodeMain> makeGrader(Symbology type) {
    switch (type) {
    case Symbology::Ean13: return std::make_unique<BarcodeEan13>();
    case Symbology::Upca: return std::make_unique<BarcodeUpca>();
    case Symbology::Ean8: return std::make_unique<BarcodeEan8>();
    case Symbology::Upce: return std::make_unique<BarcodeUpce>();
    }
    return nullptr;
}

} // namespace barcode

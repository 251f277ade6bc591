#include "plugins/barcode_plugin/decode/decoders.hpp"

#include <algorithm>
#include <array>

namespace barcode {

namespace {

// Parity patterns by digit, odd = 1, first character in the highest of six bits.
constexpr std::array<uint32_t, 10> firstDigitPatterns{0b111111, 0b110100, 0b110010, 0b110001, 0b101100,
                                                      0b100110, 0b100011, 0b101010, 0b101001, 0b100101};
constexpr std::array<uint32_t, 10> upcePatterns{0b000111, 0b001011, 0b001101, 0b001110, 0b010011,
                                                0b011001, 0b011100, 0b010101, 0b010110, 0b011010};

int digitOf(const std::array<uint32_t, 10>& patterns, uint32_t pattern) {
    const auto it = std::find(patterns.begin(), patterns.end(), pattern);
    return it == patterns.end() ? 99 : int(it - patterns.begin());
}

// Fails when the widest character exceeds the narrowest by more than the mean module width.
bool uniform(const float* widths, int n) {
    float sum = 0, lo = widths[0], hi = widths[0];
    for (int i = 0; i < n; ++i) {
        sum += widths[i];
        lo = std::min(lo, widths[i]);
        hi = std::max(hi, widths[i]);
    }
    return !(hi > lo + sum / float(n) / 7.0f);
}

// Whether the start, centre and end guard around a symbol at `s` are guards: every two neighbouring elements of a
// guard span two modules, measured edge to similar edge as the characters are, so that a bar growth does not
// matter. Without it a line offers readings at places that are no symbol: a mirrored symbol read from the wrong
// end, or its characters taken two elements off, passes its check digit one time in ten.
bool guardsFit(const DecodeData& data, int s, const SymbolLayout& l) {
    if (s < 3 || s + l.endGuard + l.endElements > maxElements)
        return false;
    float length = 0;
    for (int i = s; i < s + l.endGuard; ++i)
        length += data.widths[i];
    const int modules = 7 * (l.leftChars + l.rightChars) + (l.centreGuard > 0 ? 5 : 0);
    const float module = length / float(modules);
    auto fits = [&](int from, int elements) {
        for (int i = from; i + 1 < from + elements; ++i) {
            const float pair = data.widths[i] + data.widths[i + 1];
            if (!(pair > 1.5f * module && pair <= 2.5f * module))
                return false;
        }
        return true;
    };
    return module > 0.0f && fits(s - 3, 3) && (l.centreGuard == 0 || fits(s + l.centreGuard, 5)) &&
           fits(s + l.endGuard, l.endElements);
}

bool fail(DecodeData& data) {
    data.digits.fill(0);
    return false;
}

} // namespace

int ean13FirstDigit(uint32_t pattern) {
    return digitOf(firstDigitPatterns, pattern);
}
int upceCheckDigit(uint32_t pattern) {
    return digitOf(upcePatterns, pattern);
}

bool eanCheck(const DecodeData& data) {
    int sum = 0;
    for (int k = 0; k < 13; ++k)
        sum += (k % 2 == 0 ? 1 : 3) * data.digits[k];
    return sum % 10 == 0;
}

bool upceCheck(const DecodeData& data) {
    const auto& e = data.digits;
    const int d1 = e[1], d2 = e[2], d3 = e[3], d4 = e[4], d5 = e[5], d6 = e[6];
    std::array<int, 10> body{};
    if (d6 <= 2)
        body = {d1, d2, d6, 0, 0, 0, 0, d3, d4, d5};
    else if (d6 == 3)
        body = {d1, d2, d3, 0, 0, 0, 0, 0, d4, d5};
    else if (d6 == 4)
        body = {d1, d2, d3, d4, 0, 0, 0, 0, 0, d5};
    else
        body = {d1, d2, d3, d4, d5, 0, 0, 0, 0, d6};
    // Twelve UPC-A digits: number system, body, check; weight 3 on the number system digit.
    int sum = 3 * e[0] + e[7];
    for (int k = 0; k < 10; ++k)
        sum += (k % 2 == 0 ? 1 : 3) * body[k];
    return sum != 0 && sum % 10 == 0;
}

bool SymbolDecoder::DecodeAlgo(int s, DecodeData& data, int mode) {
    const SymbolLayout& l = layout_;
    if (s < 0 || s + l.endGuard >= maxElements || data.widths[s + l.endGuard] == 0.0f || !guardsFit(data, s, l))
        return false;
    std::array<float, 12> widths{};
    int n = 0;
    uint32_t parity = 0;
    for (int i = 0; i < l.leftChars; ++i) {
        const SymbolChar c = measureChar(&data.widths[s + 4 * i], l.leftSet);
        if (c.digit > 9) // the try fails as it would after all characters: every entry cleared
            return fail(data);
        widths[n++] = c.width;
        data.digits[1 + i] = c.digit;
        parity = (parity << 1) | (c.parity == Parity::Odd ? 1u : 0u);
        // Every first-digit pattern opens with an odd character; a try that cannot encode one fails as it would
        // after all characters.
        if (l.lead == SymbolLayout::Lead::FromParity && i == 0 && c.parity != Parity::Odd)
            return fail(data);
    }
    if (l.lead == SymbolLayout::Lead::FromParity && ean13FirstDigit(parity) > 9)
        return fail(data);
    for (int i = 0; i < l.rightChars; ++i) {
        const SymbolChar c = measureChar(&data.widths[s + l.rightStart + 4 * i], CharSet::Right);
        if (c.digit > 9)
            return fail(data);
        widths[n++] = c.width;
        data.digits[1 + l.leftChars + i] = c.digit;
    }
    switch (l.lead) {
    case SymbolLayout::Lead::FromParity: data.digits[0] = ean13FirstDigit(parity); break;
    case SymbolLayout::Lead::Zero: data.digits[0] = 0; break;
    case SymbolLayout::Lead::UpceCheck:
        data.digits[7] = upceCheckDigit(parity);
        data.digits[0] = 0;
        break;
    }
    if (std::any_of(data.digits.begin(), data.digits.end(), [](int32_t d) { return d > 9; }))
        return fail(data);
    if (mode == 1 && !uniform(widths.data(), n))
        return false;
    if (!calcPZ(data))
        return false;
    data.firstElem = s;
    data.lastElem = s + l.endGuard - 1;
    return true;
}

bool SymbolDecoder::calcPZ(DecodeData& data) {
    return layout_.upceCheck ? upceCheck(data) : eanCheck(data);
}

std::unique_ptr<BarcodeDecode> makeDecoder(Symbology type) {
    switch (type) {
    case Symbology::Ean13: return std::make_unique<DecodeEan13>();
    case Symbology::Upca: return std::make_unique<DecodeUpca>();
    case Symbology::Ean8: return std::make_unique<DecodeEan8>();
    case Symbology::Upce: return std::make_unique<DecodeUpce>();
    }
    return nullptr;
}

} // namespace barcode

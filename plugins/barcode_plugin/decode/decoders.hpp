// The four symbology decoders. One layout-driven decoding serves them all: a symbology is the count and kind of its
// characters, where its right half and end guard begin, and how its first (or check) digit follows from the parities.
#pragma once

#include "plugins/barcode_plugin/decode/barcodedecode.hpp"
#include "plugins/barcode_plugin/decode/symbolchar.hpp"

#include <cstdint>
#include <memory>

namespace barcode {

/// The barcode types of the configuration, in the order of their numbers.
enum class Symbology : int { Ean13 = 0, Upca = 1, Ean8 = 2, Upce = 3 };

struct SymbolLayout {
    enum class Lead { FromParity, Zero, UpceCheck }; ///< what entry 0 (and for UPC-E entry 7) becomes
    int leftChars;
    CharSet leftSet;
    int rightStart; ///< offset of the first right-hand character from the start, 0 when there is no right half
    int rightChars;
    int endGuard;    ///< offset of the end guard's first element
    int endElements; ///< of the end guard
    int centreGuard; ///< offset of the centre guard's first element, 0 when there is none
    Lead lead;
    bool upceCheck; ///< the check expands the digits to UPC-A first
};

inline constexpr SymbolLayout ean13Layout{.leftChars = 6,
                                          .leftSet = CharSet::LeftWithParity,
                                          .rightStart = 29,
                                          .rightChars = 6,
                                          .endGuard = 53,
                                          .endElements = 3,
                                          .centreGuard = 24,
                                          .lead = SymbolLayout::Lead::FromParity,
                                          .upceCheck = false};
inline constexpr SymbolLayout ean8Layout{.leftChars = 4,
                                         .leftSet = CharSet::LeftEan8,
                                         .rightStart = 21,
                                         .rightChars = 4,
                                         .endGuard = 37,
                                         .endElements = 3,
                                         .centreGuard = 16,
                                         .lead = SymbolLayout::Lead::Zero,
                                         .upceCheck = false};
inline constexpr SymbolLayout upceLayout{.leftChars = 6,
                                         .leftSet = CharSet::LeftWithParity,
                                         .rightStart = 0,
                                         .rightChars = 0,
                                         .endGuard = 24,
                                         .endElements = 6,
                                         .centreGuard = 0,
                                         .lead = SymbolLayout::Lead::UpceCheck,
                                         .upceCheck = true};

/// The first digit that a six-character parity pattern (odd 1, first character highest) encodes; 99 for none.
int ean13FirstDigit(uint32_t pattern);
/// The UPC-E check digit of number system 0 that a parity pattern encodes; 99 for none.
int upceCheckDigit(uint32_t pattern);
/// The weighted check over all 13 entries (weights 1, 3, 1, ...).
bool eanCheck(const DecodeData& data);
/// The check of a UPC-E symbol through its UPC-A expansion; the entries are not changed.
bool upceCheck(const DecodeData& data);

class SymbolDecoder : public BarcodeDecode {
public:
    explicit SymbolDecoder(const SymbolLayout& layout) : layout_(layout) {}
    bool DecodeAlgo(int start, DecodeData& data, int mode) override;
    bool calcPZ(DecodeData& data) override;

private:
    const SymbolLayout& layout_;
};

class DecodeEan13 final : public SymbolDecoder {
public:
    DecodeEan13() : SymbolDecoder(ean13Layout) {}
};
/// Reads UPC-A as EAN-13 with the first digit 0, and any other EAN-13 symbol as well.
class DecodeUpca final : public SymbolDecoder {
public:
    DecodeUpca() : SymbolDecoder(ean13Layout) {}
};
class DecodeEan8 final : public SymbolDecoder {
public:
    DecodeEan8() : SymbolDecoder(ean8Layout) {}
};
/// Number system 0 only.
class DecodeUpce final : public SymbolDecoder {
public:
    DecodeUpce() : SymbolDecoder(upceLayout) {}
};

/// The decoder of a type; none for an unknown one.
std::unique_ptr<BarcodeDecode> makeDecoder(Symbology type);

} // namespace barcode

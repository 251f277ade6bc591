// The grading of the four symbologies: one class reads its quiet zones, guards and layout from a constants table and
// measures the decodability V from the margins of every edge against the reference decode thresholds.
#pragma once

#include "plugins/barcode_plugin/decode/decoders.hpp"
#include "plugins/barcode_plugin/grade/barcodemain.hpp"

#include <memory>

namespace barcode {

struct GradeConstants {
    float leftZone, rightZone; ///< nominal quiet zones in modules, before the offset
    int leftGuard, rightGuard; ///< modules and elements of the start and end guard
    int elements, modules;     ///< between the guards
    int leftChars, rightChars;
    bool centreGuard;
    bool upce; ///< extent and right quiet zone measured without the extra module, parities from the check digit
    bool ean8; ///< all left characters odd
};

/// Margin of one character against the reference thresholds, `a` and `c` its bars; `odd` the parity flag.
float chkZ(float a, float b, float c, float d, int value, int odd);
/// The leading-digit parity pattern of EAN-13 (and UPC-A), set A = true, first character first.
bool leftParityOdd(int leading, int i);
/// The number-system-0 parity pattern of UPC-E from its check digit.
bool upceParityOdd(int check, int i);

class SymbologyGrade : public BarcodeMain {
public:
    explicit SymbologyGrade(const GradeConstants& c) : c_(c) {}

    float calcV(DecodeData& data, BarcodeDecode& decoder) override;
    float calcStartPoint(DecodeData& data, float x) override;
    float calcEndPoint(DecodeData& data, float x, int length) override;
    float calcBWthSquare(DecodeData& data) override;
    float calcModWthSquare(DecodeData& data) override;
    float getLeftHzWth(DecodeData&) override { return c_.leftZone + quietZoneOffset; }
    float getRightHzWth(DecodeData&) override { return c_.rightZone + quietZoneOffset; }
    int getLeftTzMod(DecodeData&) override { return c_.leftGuard; }
    int getRightTzMod(DecodeData&) override { return c_.rightGuard; }

    /// Guard margins: start, end, centre and the UPC-E end guard.
    float chkTzl(const DecodeData& data);
    float chkTzr(const DecodeData& data);
    float chkMtz(const DecodeData& data);
    float chkStz(const DecodeData& data);

private:
    float charWidth(const DecodeData& data, int at) const;
    const GradeConstants& c_;
};

inline constexpr GradeConstants ean13Grade{10, 6, 3, 3, 53, 89, 6, 6, true, false, false};
inline constexpr GradeConstants upcaGrade{8, 8, 3, 3, 53, 89, 6, 6, true, false, false};
inline constexpr GradeConstants ean8Grade{6, 6, 3, 3, 37, 61, 4, 4, true, false, true};
inline constexpr GradeConstants upceGrade{8, 6, 3, 6, 24, 42, 6, 0, false, true, false};

class BarcodeEan13 final : public SymbologyGrade {
public:
    BarcodeEan13() : SymbologyGrade(ean13Grade) {}
};
class BarcodeUpca final : public SymbologyGrade {
public:
    BarcodeUpca() : SymbologyGrade(upcaGrade) {}
};
class BarcodeEan8 final : public SymbologyGrade {
public:
    BarcodeEan8() : SymbologyGrade(ean8Grade) {}
};
class BarcodeUpce final : public SymbologyGrade {
public:
    BarcodeUpce() : SymbologyGrade(upceGrade) {}
};

/// The grading of a type; none for an unknown one.
std::unique_ptr<BarcodeMain> makeGrader(Symbology type);

} // namespace barcode

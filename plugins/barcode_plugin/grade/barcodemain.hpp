// Grades the print quality of one EAN/UPC symbol from ten grey-value scan profiles: per line the reflectance minimum,
// symbol contrast, edge contrast, modulation, defects, decodability and decode with its quiet zones, each graded
// A (4) to F (0); the lowest is the scan grade and the ten scan grades average into the symbol grade. A symbology
// supplies its quiet zones, guards, module width and decodability through the virtual operations.
#pragma once

#include "plugins/barcode_plugin/decode/barcodedecode.hpp"
#include "plugins/barcode_plugin/find/imageview.hpp"
#include "plugins/barcode_plugin/verify/verify_data.hpp"

#include <array>
#include <cstdint>

namespace barcode {

/// One scan line's measurement, per mille of the span; `grade` in tenths.
struct LineRecord {
    std::array<int16_t, 13> digits{};
    int16_t Rmin = 0, SC = 0, ECmin = 0, Mod = 0, Def = 0, V = 0, D = 0, grade = 0;
    int16_t startX = 0, startY = 0, endX = 0, endY = 0;
};

/// The positions of one line's quiet zones along the line, in profile order (left is the lower coordinate).
struct QuietZones {
    float leftStart = 0, leftEnd = 0, rightStart = 0, rightEnd = 0;
};

class BarcodeMain {
public:
    virtual ~BarcodeMain() = default;

    /// The symbology's decodability of the decoded symbol, 0 ... 1, or negative when undefined.
    virtual float calcV(DecodeData& data, BarcodeDecode& decoder);
    virtual float calcStartPoint(DecodeData& data, float x);
    virtual float calcEndPoint(DecodeData& data, float x, int length);
    virtual QuietZones calcQzonePos(DecodeData& data, float x);
    /// 0 both quiet zones wide enough, 1 left too narrow, 2 right too narrow or absent, 3 both.
    virtual int checkQuietZones(DecodeData& data, float x);
    virtual float calcBWthSquare(DecodeData& data);
    virtual float calcModWthSquare(DecodeData& data);
    virtual float getLeftHzWth(DecodeData& data);
    virtual float getRightHzWth(DecodeData& data);
    virtual int getLeftTzMod(DecodeData& data);
    virtual int getRightTzMod(DecodeData& data);

    /// Measures the ten profiles of `profiles` (each the image's width long, or its height for columns) with the
    /// reflectance `span` (white minus black, positive). True when the last line decoded with valid quiet zones.
    bool checkParam(const ImageView& image, DecodeData& data, BarcodeDecode& decoder, const uint8_t* profiles,
                    int16_t span);
    /// Combines the ten lines into `result`, whose orientation the caller has set.
    void IntToExt(verify_data& result) const;
    /// Digits -1, the parameters, the grade and the analysis area 0.
    static void clearBuffer(verify_data& result);

    /// Element widths of a profile at `threshold`, with sub-sample edges.
    static void calcWths1(const uint8_t* profile, int length, float threshold, DecodeData& data);
    /// The largest element non-uniformity among the first 35 elements of a window, in percent of `sc`.
    static float chkDef(const uint8_t* window, int count, int sc, float threshold);
    /// The seven parameter grades of one line and its scan grade in tenths; `rmax` per mille.
    static int16_t gradeOverall(int rmax, const LineRecord& line);
    static int gradeRmin(int rmin, int rmax);
    static int gradeSC(int sc);
    static int gradeECmin(int ecmin);
    static int gradeMod(int mod);
    static int gradeDef(int def);
    static int gradeV(int v);
    static int gradeD(int d);

    float quietZoneOffset = 1.0f; ///< modules added to the nominal quiet zones
    float normLength = 30.0f;

    const LineRecord& line(int k) const { return lines_[k]; }
    bool lineDecodable(int k) const { return decodable_[k]; }
    int quietZoneVerdict(int k) const { return verdict_[k]; }

protected:
    /// The decode-order width at `i`, reading the mirrored list when the symbol was reversed; 0 outside the list.
    static float decodeWidth(const DecodeData& data, int i);
    /// The start and end of the symbol with `margin` extra modules beyond each guard's quiet zone.
    float startPoint(DecodeData& data, float x, float margin);
    float endPoint(DecodeData& data, float x, int length, float margin);
    int quietZoneCheck(DecodeData& data, float x);

private:
    bool decodeAtCentre(const uint8_t* profile, int length, DecodeData& data, BarcodeDecode& decoder);
    void measureLine(int k, const uint8_t* profile, int length, DecodeData& data, BarcodeDecode& decoder, int16_t span);

    std::array<LineRecord, 10> lines_{};
    std::array<bool, 10> decodable_{};
    std::array<int32_t, 10> verdict_{};
    std::array<int32_t, 10> lineCoord_{};
    std::array<QuietZones, 10> zones_{};
    bool vertical_ = false;
    // The reference line: the first that decodes at its centre.
    float refStart_ = 0, refEnd_ = 0;
    QuietZones refZones_{};
};

} // namespace barcode

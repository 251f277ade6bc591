// Finds one EAN/UPC symbol in a picture and prepares it for grading. It scans every second row (bars upright) or
// column (bars lying), thresholds each line at the middle of its own darkest and lightest sample, and lets the
// decoder read it; lines that read the same thirteen digits vote together and the largest group is the symbol. From
// its first and last line come the rectangle and the ten scan lines, and from those the ten smoothed profiles.
// Set up once per picture; it allocates nothing.
#pragma once

#include "plugins/barcode_plugin/decode/barcodedecode.hpp"
#include "plugins/barcode_plugin/find/imageview.hpp"
#include "plugins/barcode_plugin/grade/barcodemain.hpp"

#include "platform/vorn/values/basic.hpp"

#include <array>
#include <cstdint>

namespace barcode {

class BarcodePrepare {
public:
    /// `black` is subtracted from every sample (a negative level counts as 0); `white` must be positive.
    BarcodePrepare(int16_t black, int16_t white);

    /// The search of the find service: the direction of `data.scanDir` or both, and the symbol's rectangle.
    bool findCodeVo(const ImageView& image, DecodeData& data, BarcodeDecode& decoder, BarcodeMain& grade);
    /// The search of the grading: both directions, the known one first, the extent widened to `area`.
    bool findCodeNG(const ImageView& image, DecodeData& data, BarcodeDecode& decoder, BarcodeMain& grade,
                    const vorn::Drect& area);

    /// The line threshold: -1 when the line has too little contrast.
    float calcGThor(const uint8_t* first, int count, ptrdiff_t stride) const;
    /// Element widths of `count` samples from `first`, `stride` bytes apart.
    bool calcWths1hor(const uint8_t* first, int count, float threshold, DecodeData& data, ptrdiff_t stride) const;
    static float calcStartPoint(const DecodeData& data);
    static float calcEndPoint(const DecodeData& data);
    /// The ten scan lines spread over first ... last; false for a span of 1 to 3 lines.
    static bool calcScanPos(DecodeData& data, int first, int last);
    /// Ten profiles, each the image's width (rows) or height (columns) long, smoothed by the aperture.
    bool createData(uint8_t* profiles, const ImageView& image, const DecodeData& data) const;

    void setNormLen(float length) { normLength_ = length; }
    float getZoomPosHor() const { return resolutionX; }
    float getZoomPosVer() const { return resolutionY; }

    float resolutionX = 14.0f; ///< pixels per mm along the rows
    float resolutionY = 12.0f; ///< pixels per mm along the columns

private:
    struct Candidate {
        std::array<int32_t, 13> digits{};
        int32_t first = 0, last = 0, count = 0;
        bool empty() const;
    };
    struct Line {
        const uint8_t* first;
        ptrdiff_t stride;
        int count;
    };
    enum class Search { Vo, NG };

    static Line row(const ImageView& image, int y);
    static Line column(const ImageView& image, int x);
    float threshold(Line line) const;
    bool widths(Line line, float t, DecodeData& data) const;
    void vote(const DecodeData& data, int line);
    /// Scans the lines and picks the winning group: its first and last line, or none.
    bool scan(const ImageView& image, DecodeData& data, BarcodeDecode& decoder, bool columns, Search search, int& first,
              int& last, int& count);
    bool findHorVo(const ImageView& image, DecodeData& data, BarcodeDecode& decoder);
    bool findVerVo(const ImageView& image, DecodeData& data, BarcodeDecode& decoder);
    bool findNG(const ImageView& image, DecodeData& data, BarcodeDecode& decoder, bool columns,
                const vorn::Drect& area);

    int16_t black_;
    int16_t white_;
    float normLength_ = 1.0f;
    std::array<Candidate, 100> candidates_{};
};

} // namespace barcode

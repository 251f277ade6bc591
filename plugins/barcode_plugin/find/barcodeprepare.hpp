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

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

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

    /// The centre-window search: one threshold from the picture's centre, the first and the last line that read.
    bool findCode(const ImageView& image, DecodeData& data, BarcodeDecode& decoder, BarcodeMain& grade);
    bool findCodeHor(const ImageView& image, DecodeData& data, BarcodeDecode& decoder, BarcodeMain& grade);
    bool findCodeVer(const ImageView& image, DecodeData& data, BarcodeDecode& decoder, BarcodeMain& grade);
    /// The threshold of the 20 pixels at the centre of the middle row (`middleGThor`) or the middle column
    /// (`middleGTver`); -1 when they have too little contrast or their middle lies outside 0.2 ... 0.8 of white.
    float middleGThor(const ImageView& image, int bytesPerPixel) const;
    float middleGTver(const ImageView& image, int bytesPerPixel) const;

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

    /// One profile of a row or a column as `createData` makes them, smoothed by the aperture or not. `out` takes the
    /// picture's width (rows) or height (columns); false, nothing written, when it is shorter or the line is outside.
    bool calcScanProfileHor(bool aperture, const ImageView& image, std::span<uint8_t> out, int row) const;
    bool calcScanProfileVer(bool aperture, const ImageView& image, std::span<uint8_t> out, int column) const;
    /// The side in pixels, at least 1, of the square with the area of a circular aperture `diameter` mil across.
    float calcAperturSizeHor(float diameter) const;
    float calcAperturSizeVer(float diameter) const;

    /// Element widths of the mean of two rows of `count` samples each; the last pair is examined too, the samples
    /// beyond the rows counting as absent.
    void calcWths2(const uint8_t* row1, const uint8_t* row2, int count, float threshold, DecodeData& data) const;
    /// The length of the first `count` widths up to the end marker, its element count kept; 0 for a mirrored read.
    int get_PixNbr(const DecodeData& data, int count);
    int elementCount() const { return elementCount_; }
    /// A sample less the black level, at least 0.
    int fitPix(int value) const { return std::max(value - black_, 0); }
    /// The set-up is the constructor's; this is kept for callers that ask for it again, and changes nothing.
    void iniMember() {}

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
    bool findCentre(const ImageView& image, DecodeData& data, BarcodeDecode& decoder, bool columns);
    float centreThreshold(const ImageView& image, int bytesPerPixel, bool columns) const;
    /// The side of the aperture in pixels at `resolution`, not limited.
    static float apertureSide(float resolution) { return 0.1350611f * resolution; }
    void profile(uint8_t* out, const ImageView& image, bool rows, int line, float side) const;

    int16_t black_;
    int16_t white_;
    float normLength_ = 1.0f;
    int16_t elementCount_ = 3;
    std::array<Candidate, 100> candidates_{};
};

} // namespace barcode

/*
 * Runs one picture through the search and, in analyseImage, on through the grading: finder,
 * decoder and grader are made for the symbology, the finder fills DecodeData, createData cuts ten
 * profiles and the grader measures them. The verify_data record is request and answer in one, so
 * zoom factors, orientation and search area are read from it before results overwrite them.
 * findBCinImage ends after the search and reports only direction and rectangle.
 */
#include "plugins/barcode_plugin/grade/analyse.hpp"

#include "plugins/barcode_plugin/find/barcodeprepare.hpp"
#include "plugins/barcode_plugin/grade/symbologygrade.hpp"

#include <algorithm>
#include <vector>

namespace barcode {

namespace {

bool knownType(int8_t type) {
    return type >= 0 && type <= 3;
}

} // namespace

int analyseImage(const ImageView& image, int8_t type, int16_t white, int16_t black, float quietZoneOffset,
                 verify_data& result) {
    if (!knownType(type))
        return -1;
    DecodeData data;
    BarcodePrepare finder(black, white);
    // The span later divides the per-mille values, so it must be positive: white 200 and black 20
    // give 180, and a negative black counts as 0.
    const int16_t span = int16_t(std::max<int16_t>(white, 1) - std::max<int16_t>(black, 0));
    if (span <= 0) {
        BarcodeMain::clearBuffer(result);
        return -1;
    }
    const auto grade = makeGrader(Symbology(type));
    const auto decoder = makeDecoder(Symbology(type));
    grade->quietZoneOffset = quietZoneOffset;
    grade->normLength = 30.0f;
    finder.setNormLen(30.0f);
    finder.resolutionX = float(result.ZoomFakX);
    finder.resolutionY = float(result.ZoomFakY);
    data.scanDir = result.Orientation;
    const vorn::Drect searched = result.BcRect; // a copy: the record's doubles lie on 4-byte bounds
    const bool found = finder.findCodeNG(image, data, *decoder, *grade, searched);
    // clearBuffer leaves the orientation alone, and IntToExt chooses its rectangle rule by it, so
    // it has to be set before that call.
    result.Orientation = int16_t(data.scanDir);
    BarcodeMain::clearBuffer(result);
    if (!found)
        return -1;
    // checkParam steps through this buffer by the same length: the width for rows, the height for
    // columns.
    std::vector<uint8_t> profiles(size_t(10) * size_t(data.scanDir == 0 ? image.width : image.height));
    finder.createData(profiles.data(), image, data);
    const bool valid = grade->checkParam(image, data, *decoder, profiles.data(), span);
    grade->IntToExt(result);
    std::copy(data.scanPos.begin(), data.scanPos.end(), result.ScanlinePos);
    return valid ? 1 : 0;
}

int findBCinImage(const ImageView& image, int8_t type, int16_t white, int16_t black, verify_data& result) {
    if (!knownType(type))
        return -1;
    DecodeData data;
    BarcodePrepare finder(black, white);
    // UPC-A is searched as EAN-13.
    const Symbology searched = type == 1 ? Symbology::Ean13 : Symbology(type);
    const auto grade = makeGrader(searched);
    const auto decoder = makeDecoder(searched);
    grade->quietZoneOffset = 0.0f;
    finder.setNormLen(grade->normLength);
    finder.resolutionX = float(result.ZoomFakX);
    finder.resolutionY = float(result.ZoomFakY);
    const bool found = finder.findCodeVo(image, data, *decoder, *grade);
    BarcodeMain::clearBuffer(result);
    if (!found)
        return -1;
    result.Orientation = int16_t(data.scanDir);
    // Columns are numbered by x and run along y, so line numbers and pixel positions trade places.
    const bool columns = data.scanDir == 1;
    result.StartX = int16_t(columns ? data.startLine : data.startPix);
    result.StartY = int16_t(columns ? data.startPix : data.startLine);
    result.EndX = int16_t(columns ? data.endLine : data.endPix);
    result.EndY = int16_t(columns ? data.endPix : data.endLine);
    return 1;
}

} // namespace barcode

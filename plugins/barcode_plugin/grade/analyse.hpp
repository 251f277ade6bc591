// The two entries that a picture passes through: the grading of the symbol in the request's search area, and the
// search of the find service, which only reports where the symbol is and how it lies.
#pragma once

#include "plugins/barcode_plugin/find/imageview.hpp"
#include "plugins/barcode_plugin/verify/verify_data.hpp"

#include <cstdint>

namespace barcode {

/// Finds and grades the symbol of `type` into `result`: 1 when the last scan line decoded with valid quiet zones, 0
/// when found and graded otherwise, -1 when nothing was found (the record cleared) or the type is unknown (the
/// record untouched). A white level not above the black one clears the record and answers -1.
int analyseImage(const ImageView& image, int8_t type, int16_t white, int16_t black, float quietZoneOffset,
                 verify_data& result);
/// Finds the symbol of `type`: 1 with the orientation and the area in `result`, -1 otherwise.
int findBCinImage(const ImageView& image, int8_t type, int16_t white, int16_t black, verify_data& result);

} // namespace barcode

/*
 * Connects the image operators to the barcode routines: config stores the settings and the record
 * pointer, and exec wraps the picture in a view and hands both on.
 */
#include "plugins/barcode_plugin/analysis/bcfilt.hpp"

#include "plugins/barcode_plugin/find/imageview.hpp"
#include "plugins/barcode_plugin/grade/analyse.hpp"

namespace barcode {

ImageView viewOf(const vorn::image& p) {
    return {int(p.bytesPerPixel()), p.width(), p.height(), p.bytes().data(), ptrdiff_t(p.bytesPerRow())};
}

void bcfilt::config(int8_t type, int16_t white, int16_t black, float quietZoneOffset, verify_data* result) {
    type_ = type, white_ = white, black_ = black, quietZoneOffset_ = quietZoneOffset, result_ = result;
}

int32_t bcfilt::exec(const vorn::image& picture, const vorn::Lrect&) {
    // Without a record nothing is graded and outcome_ becomes -1, which also replaces the outcome
    // of an earlier run. The return value stays 0 either way.
    outcome_ = result_ ? analyseImage(viewOf(picture), type_, white_, black_, quietZoneOffset_, *result_) : -1;
    return 0;
}

void bcfindfilt::config(int8_t type, int16_t white, int16_t black, verify_data* result) {
    type_ = type, white_ = white, black_ = black, result_ = result;
}

int32_t bcfindfilt::exec(const vorn::image& picture, const vorn::Lrect&) {
    return result_ ? findBCinImage(viewOf(picture), type_, white_, black_, *result_) : -1;
}

} // namespace barcode

/*
 * Maps source pixels to destination pixels one by one, with a factor, colour or level that config
 * stored in the operator beforehand. Scaling hands whole planes to pixkit, binarisation goes
 * through forEachRow, and the two conversions from colour to grey walk the rows themselves. Those
 * loops take their size from the source area, so the destination area must be at least as large.
 */
#include "platform/vorn/images/colour.hpp"

#include "platform/pixkit/bytewise.hpp"
#include "platform/pixkit/grey.hpp"
#include "platform/pixkit/operations.hpp"
#include "platform/vorn/images/rows.hpp"

namespace vorn {

using images::forEachRow;

template <ImageKind Kind>
int32_t multop<Kind>::exec(const image& source, const Lrect& from, image& destination, const Lrect& to) {
    pixkit::ImgArithmeticTP_wrap("multiplication")
        .mult_const_op(images::planeOf(source, from), images::writablePlaneOf(destination, to), factor_);
    return 0;
}

int32_t rgbtobwop::exec(const image& source, const Lrect& from, image& destination, const Lrect& to) {
    for (int32_t y = 0; y < from.height(); ++y)
        pixkit::bgr_to_grey(areaRow(source, from, y).data(), writableAreaRow(destination, to, y).data(),
                            size_t(from.width()));
    return 0;
}

int32_t rgbdistop::exec(const image& source, const Lrect& from, image& destination, const Lrect& to) {
    for (int32_t y = 0; y < from.height(); ++y) {
        const auto in = areaRow(source, from, y);
        uint8_t* out = writableAreaRow(destination, to, y).data();
        for (int32_t x = 0; x < from.width(); ++x) {
            // Three bytes in, ordered blue, green, red, give one byte out. The bytes are promoted
            // to int, so negative differences survive until they are squared.
            const int db = in[3 * x] - colour_.blue, dg = in[3 * x + 1] - colour_.green,
                      dr = in[3 * x + 2] - colour_.red;
            // Limited before the cast, which would otherwise wrap: differences of 255 in all three
            // channels give 442, stored as 255 and not 186. Differences of 3, 4 and 0 give 5.
            out[x] = uint8_t(std::min(std::lround(std::sqrt(double(db * db + dg * dg + dr * dr))), 255l));
        }
    }
    return 0;
}

int32_t bwbinop::exec(const image& source, const Lrect& from, image& destination, const Lrect& to) {
    // With the initial level of 128, a pixel of 127 becomes 0 and one of 128 becomes 255.
    forEachRow(source, from, destination, to,
               [&](const uint8_t* in, uint8_t* out, size_t count) { pixkit::binarize(in, out, count, level_); });
    return 0;
}

template class multop<ImageKind::Bgr>;
template class multop<ImageKind::Grey>;

} // namespace vorn

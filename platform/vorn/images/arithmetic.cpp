/*
 * Implements the channel-by-channel operators. Each exec gives forEachRow a callback that handles
 * one run of bytes, with the source as in and the destination as out, and then returns 0. Except
 * for the plain copy, the callbacks read the destination as an operand and overwrite it with the
 * result.
 */
#include "platform/vorn/images/arithmetic.hpp"

#include "platform/pixkit/bytewise.hpp"
#include "platform/vorn/images/rows.hpp"

#include <cstring>

namespace vorn {

using images::forEachRow;

template <ImageKind Kind>
int32_t cpyop<Kind>::exec(const image& source, const Lrect& from, image& destination, const Lrect& to) {
    // memcpy requires that the two runs do not overlap, which matters when both areas lie in one
    // image.
    forEachRow(source, from, destination, to,
               [](const uint8_t* in, uint8_t* out, size_t count) { std::memcpy(out, in, count); });
    return 0;
}

template <ImageKind Kind>
int32_t addop<Kind>::exec(const image& source, const Lrect& from, image& destination, const Lrect& to) {
    forEachRow(source, from, destination, to,
               [](const uint8_t* in, uint8_t* out, size_t count) { pixkit::add_saturated(out, in, out, count); });
    return 0;
}

template <ImageKind Kind>
int32_t subop<Kind>::exec(const image& source, const Lrect& from, image& destination, const Lrect& to) {
    // Unlike in addition, the order of operands counts: destination 30 less source 10 gives 20,
    // while 10 less 30 stops at 0.
    forEachRow(source, from, destination, to,
               [](const uint8_t* in, uint8_t* out, size_t count) { pixkit::subtract_saturated(out, in, out, count); });
    return 0;
}

template <ImageKind Kind>
int32_t xorop<Kind>::exec(const image& source, const Lrect& from, image& destination, const Lrect& to) {
    forEachRow(source, from, destination, to, [](const uint8_t* in, uint8_t* out, size_t count) {
        for (size_t i = 0; i < count; ++i)
            out[i] ^= in[i];
    });
    return 0;
}

// The exec bodies are defined here and not in the header, so other sources can link only against
// the kinds instantiated below.
template class xorop<ImageKind::Bgr>;
template class xorop<ImageKind::Grey>;
template class cpyop<ImageKind::Bgr>;
template class cpyop<ImageKind::Grey>;
template class addop<ImageKind::Bgr>;
template class addop<ImageKind::Grey>;
template class subop<ImageKind::Bgr>;
template class subop<ImageKind::Grey>;

} // namespace vorn

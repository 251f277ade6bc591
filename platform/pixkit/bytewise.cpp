#include "platform/pixkit/bytewise.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/pixkit/bytewise.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace pixkit::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

/// Applies `vector` to whole vectors and `scalar` to the rest.
template <class Vector, class Scalar>
void forEachByte(const uint8_t* a, const uint8_t* b, uint8_t* out, std::size_t count, Vector vector, Scalar scalar) {
    const hn::ScalableTag<uint8_t> bytes;
    std::size_t i = 0;
    for (; i + Lanes(bytes) <= count; i += Lanes(bytes))
        StoreU(vector(LoadU(bytes, a + i), LoadU(bytes, b + i)), bytes, out + i);
    for (; i < count; ++i)
        out[i] = scalar(a[i], b[i]);
}

void add_saturated(const uint8_t* a, const uint8_t* b, uint8_t* out, std::size_t count) {
    forEachByte(
        a, b, out, count, [](auto x, auto y) { return SaturatedAdd(x, y); },
        [](int x, int y) { return uint8_t(std::min(x + y, 255)); });
}

void subtract_saturated(const uint8_t* a, const uint8_t* b, uint8_t* out, std::size_t count) {
    forEachByte(
        a, b, out, count, [](auto x, auto y) { return SaturatedSub(x, y); },
        [](int x, int y) { return uint8_t(std::max(x - y, 0)); });
}

void binarize(const uint8_t* in, uint8_t* out, std::size_t count, uint8_t level) {
    const hn::ScalableTag<uint8_t> bytes;
    const auto threshold = Set(bytes, level);
    forEachByte(
        in, in, out, count, [&](auto x, auto) { return VecFromMask(bytes, Eq(Max(x, threshold), x)); },
        [&](uint8_t x, uint8_t) { return uint8_t(x >= level ? 255 : 0); });
}

void copy_streaming(const uint8_t* from, uint8_t* to, std::size_t count) {
    const hn::ScalableTag<uint8_t> bytes;
    const std::size_t lanes = Lanes(bytes);
    // Streaming stores want whole aligned vectors; the ragged ends are copied as usual.
    const std::size_t head = std::min(count, (lanes - reinterpret_cast<uintptr_t>(to) % lanes) % lanes);
    std::memcpy(to, from, head);
    std::size_t i = head;
    for (; i + lanes <= count; i += lanes)
        Stream(LoadU(bytes, from + i), bytes, to + i);
    std::memcpy(to + i, from + i, count - i);
}

} // namespace pixkit::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pixkit {

HWY_EXPORT(add_saturated);
HWY_EXPORT(subtract_saturated);
HWY_EXPORT(binarize);
HWY_EXPORT(copy_streaming);

void add_saturated(const uint8_t* a, const uint8_t* b, uint8_t* out, std::size_t count) {
    HWY_DYNAMIC_DISPATCH(add_saturated)(a, b, out, count);
}

void subtract_saturated(const uint8_t* a, const uint8_t* b, uint8_t* out, std::size_t count) {
    HWY_DYNAMIC_DISPATCH(subtract_saturated)(a, b, out, count);
}

void binarize(const uint8_t* in, uint8_t* out, std::size_t count, uint8_t level) {
    HWY_DYNAMIC_DISPATCH(binarize)(in, out, count, level);
}

void copy_streaming(const uint8_t* from, uint8_t* to, std::size_t count) {
    HWY_DYNAMIC_DISPATCH(copy_streaming)(from, to, count);
}

void end_streaming() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_sfence(); // streaming stores pass even the stores of a release
#else
    std::atomic_thread_fence(std::memory_order_seq_cst);
#endif
}

} // namespace pixkit
#endif

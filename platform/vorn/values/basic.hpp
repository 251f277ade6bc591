// The plain values that travel through ports: texts, points, rectangles, pairs, colours, dates and times.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace vorn {

using Str = std::string;
using Strpair = std::pair<Str, Str>;
using Mstr = std::vector<Str>;
using Mstrpair = std::vector<Strpair>;
using mdata = std::vector<uint8_t>;

template <class T>
struct BasicPoint {
    T x{};
    T y{};

    bool operator==(const BasicPoint&) const = default;
    friend constexpr BasicPoint operator+(BasicPoint a, BasicPoint b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr BasicPoint operator-(BasicPoint a, BasicPoint b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr BasicPoint operator*(BasicPoint p, T factor) { return {p.x * factor, p.y * factor}; }
};

/// Left, top, right, bottom. The right and bottom edges do not belong to the rectangle.
template <class T>
struct BasicRect {
    T x0{};
    T y0{};
    T x1{};
    T y1{};

    constexpr T width() const { return x1 - x0; }
    constexpr T height() const { return y1 - y0; }
    constexpr BasicPoint<T> origin() const { return {x0, y0}; }
    constexpr BasicPoint<T> size() const { return {width(), height()}; }
    constexpr BasicPoint<T> center() const { return {x0 + width() / 2, y0 + height() / 2}; }
    /// True also for an inverted rectangle.
    constexpr bool empty() const { return !(x0 < x1 && y0 < y1); }
    constexpr bool contains(BasicPoint<T> p) const { return x0 <= p.x && p.x < x1 && y0 <= p.y && p.y < y1; }
    constexpr bool contains(const BasicRect& r) const { return x0 <= r.x0 && r.x1 <= x1 && y0 <= r.y0 && r.y1 <= y1; }

    bool operator==(const BasicRect&) const = default;
};

template <class T>
struct BasicPair {
    T first{};
    T second{};

    bool operator==(const BasicPair&) const = default;
};

using Lpnt = BasicPoint<int32_t>;
using Dpnt = BasicPoint<double>;
using Lrect = BasicRect<int32_t>;
using Drect = BasicRect<double>;
using Spair = BasicPair<int16_t>;
using Lpair = BasicPair<int32_t>;
using Dpair = BasicPair<double>;

/// A colour, laid out like a pixel of a colour image. `rgb()` takes the channels in their usual order.
struct rgb24 {
    uint8_t blue{};
    uint8_t green{};
    uint8_t red{};

    bool operator==(const rgb24&) const = default;
};

constexpr rgb24 rgb(uint8_t red, uint8_t green, uint8_t blue) {
    return {blue, green, red};
}

struct ymddate {
    int16_t year{};  ///< with its century
    uint8_t month{}; ///< 1 to 12
    uint8_t day{};

    auto operator<=>(const ymddate&) const = default;
};

struct hmstime {
    uint8_t hour{};
    uint8_t minute{};
    uint8_t second{};

    auto operator<=>(const hmstime&) const = default;
};

/// The part of `rect` inside `bounds`. Where they do not meet, the result lies on the edge of `bounds` and has
/// width or height 0; it is never inverted.
template <class T>
constexpr BasicRect<T> clip(const BasicRect<T>& rect, const BasicRect<T>& bounds) {
    const T x0 = std::max(bounds.x0, std::min(rect.x0, bounds.x1));
    const T y0 = std::max(bounds.y0, std::min(rect.y0, bounds.y1));
    return {x0, y0, std::max(x0, std::min(rect.x1, bounds.x1)), std::max(y0, std::min(rect.y1, bounds.y1))};
}

template <class T>
constexpr BasicRect<T> intersect(const BasicRect<T>& a, const BasicRect<T>& b) {
    return clip(a, b);
}

template <class T>
constexpr bool overlaps(const BasicRect<T>& a, const BasicRect<T>& b) {
    return !intersect(a, b).empty();
}

/// The smallest rectangle around both; an empty one does not count.
template <class T>
constexpr BasicRect<T> unite(const BasicRect<T>& a, const BasicRect<T>& b) {
    if (a.empty() || b.empty())
        return b.empty() ? a : b;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

/// The same corners, ordered so that neither width nor height is negative.
template <class T>
constexpr BasicRect<T> normalize(const BasicRect<T>& r) {
    return {std::min(r.x0, r.x1), std::min(r.y0, r.y1), std::max(r.x0, r.x1), std::max(r.y0, r.y1)};
}

template <class T>
constexpr BasicRect<T> translate(const BasicRect<T>& r, BasicPoint<T> by) {
    return {r.x0 + by.x, r.y0 + by.y, r.x1 + by.x, r.y1 + by.y};
}

/// Moves every edge outward by `margin`.
template <class T>
constexpr BasicRect<T> inflate(const BasicRect<T>& r, BasicPoint<T> margin) {
    return {r.x0 - margin.x, r.y0 - margin.y, r.x1 + margin.x, r.y1 + margin.y};
}

/// floor(x + 0.5). A result beyond 32 bits saturates, and NaN gives 0.
inline int32_t roundHalfUp(double x) {
    using Limits = std::numeric_limits<int32_t>;
    return std::isnan(x) ? 0 : int32_t(std::clamp<double>(std::floor(x + 0.5), Limits::min(), Limits::max()));
}

inline Lpnt roundHalfUp(const Dpnt& p) {
    return {roundHalfUp(p.x), roundHalfUp(p.y)};
}

inline Lrect roundHalfUp(const Drect& r) {
    return {roundHalfUp(r.x0), roundHalfUp(r.y0), roundHalfUp(r.x1), roundHalfUp(r.y1)};
}

constexpr Dpnt toDpnt(const Lpnt& p) {
    return {double(p.x), double(p.y)};
}

constexpr Drect toDrect(const Lrect& r) {
    return {double(r.x0), double(r.y0), double(r.x1), double(r.y1)};
}

/// Identical, or closer than the machine epsilon times the larger magnitude.
inline bool nearlyEqual(double a, double b) {
    return a == b || std::abs(a - b) < std::numeric_limits<double>::epsilon() * std::max(std::abs(a), std::abs(b));
}

inline bool nearlyEqual(const Dpnt& a, const Dpnt& b) {
    return nearlyEqual(a.x, b.x) && nearlyEqual(a.y, b.y);
}

inline bool nearlyEqual(const Dpair& a, const Dpair& b) {
    return nearlyEqual(a.first, b.first) && nearlyEqual(a.second, b.second);
}

inline bool nearlyEqual(const Drect& a, const Drect& b) {
    return nearlyEqual(a.x0, b.x0) && nearlyEqual(a.y0, b.y0) && nearlyEqual(a.x1, b.x1) && nearlyEqual(a.y1, b.y1);
}

/// The elements of `a` that are not in `b`, in the order of `a`.
Mstr mstr_diff(const Mstr& a, const Mstr& b);
/// The elements of `a` that are also in `b`, in the order of `a`.
Mstr mstr_intersect(const Mstr& a, const Mstr& b);
/// The index of the first `element` at or after `start`; the size of the list when there is none.
size_t mstr_find(const Mstr& list, std::string_view element, size_t start = 0);

// The forms for log lines, such as "(1, 2)". Nothing reads them back; text.hpp has the forms for that.
std::ostream& operator<<(std::ostream& out, const Lpnt& point);
std::ostream& operator<<(std::ostream& out, const Dpnt& point);
std::ostream& operator<<(std::ostream& out, const Lrect& rect);
std::ostream& operator<<(std::ostream& out, const Drect& rect);
std::ostream& operator<<(std::ostream& out, const Spair& pair);
std::ostream& operator<<(std::ostream& out, const Lpair& pair);
std::ostream& operator<<(std::ostream& out, const Dpair& pair);
std::ostream& operator<<(std::ostream& out, const rgb24& colour);
std::ostream& operator<<(std::ostream& out, const ymddate& date);
std::ostream& operator<<(std::ostream& out, const hmstime& time);

} // namespace vorn

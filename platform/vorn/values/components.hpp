// The numbers that make up a point, rectangle, pair, colour, date or time, in the order of its text and wire forms.
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <tuple>

namespace vorn::detail {

template <class T>
auto components(BasicPoint<T>& point) {
    return std::tie(point.x, point.y);
}

template <class T>
auto components(BasicRect<T>& rect) {
    return std::tie(rect.x0, rect.y0, rect.x1, rect.y1);
}

template <class T>
auto components(BasicPair<T>& pair) {
    return std::tie(pair.first, pair.second);
}

inline auto components(rgb24& colour) {
    return std::tie(colour.red, colour.green, colour.blue);
}

inline auto components(ymddate& date) {
    return std::tie(date.year, date.month, date.day);
}

inline auto components(hmstime& time) {
    return std::tie(time.hour, time.minute, time.second);
}

template <class T>
concept Compound = requires(T& value) {
    detail::components(value);
};

} // namespace vorn::detail

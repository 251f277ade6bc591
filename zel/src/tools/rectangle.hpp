// The axis-parallel rectangle of image and product coordinates.
#pragma once

#include <cmath>
#include <concepts>
#include <sstream>
#include <string>
#include <utility>

namespace zel::pixkit {

/// Two opposite corners, not necessarily ordered. In pixels, (x2, y2) lies one past the last column and row.
template <class T>
struct rectangle {
    T x1{};
    T y1{};
    T x2{};
    T y2{};

    constexpr T width() const { return x2 - x1; }
    constexpr T height() const { return y2 - y1; }
    bool operator==(const rectangle&) const = default;

    /// Scales, rounds integer coordinates half up, and orders the corners.
    rectangle& operator*=(double factor) {
        for (T* value : {&x1, &y1, &x2, &y2})
            *value = static_cast<T>(std::integral<T> ? std::floor(factor * *value + 0.5) : factor * *value);
        if (x2 < x1)
            std::swap(x1, x2);
        if (y2 < y1)
            std::swap(y1, y2);
        return *this;
    }

    /// "(x1;y1)(x2;y2)"
    std::string toString() const {
        std::ostringstream text;
        text << '(' << x1 << ';' << y1 << ")(" << x2 << ';' << y2 << ')';
        return text.str();
    }
};

template <class T>
std::ostream& operator<<(std::ostream& out, const rectangle<T>& rect) {
    return out << '(' << rect.x1 << ", " << rect.y1 << ", " << rect.x2 << ", " << rect.y2 << ')';
}

} // namespace zel::pixkit

// The numbers that an operator types into a fill-in, and the ranges that bound them.
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <optional>
#include <string_view>

namespace edit {

/// The decimal number at the start of the text. Leading blanks and a '+' are skipped and trailing text is ignored; a
/// text that does not begin with a number reads as 0. Nothing for a value that is not finite ("nan", "inf", 1e999).
std::optional<double> leadingDecimal(std::string_view text);

/// The integer at the start of the text, in the base that its prefix gives: "0x" hexadecimal, a leading "0" octal,
/// decimal otherwise. A text without one reads as 0. Nothing when it does not fit in 64 bits.
std::optional<std::int64_t> leadingInteger(std::string_view text);

/// An inclusive range, shown on the panel as its two bounds.
struct Range {
    double low = 0;
    double high = 0;

    bool holds(double value) const { return low <= value && value <= high; }
    vorn::Str text() const;
};

} // namespace edit

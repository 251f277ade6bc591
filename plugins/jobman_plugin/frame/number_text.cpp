/*
 * Turns typed text into numbers with std::from_chars and rejects what the result type cannot hold,
 * while text without a number reads as 0.
 */
#include "plugins/jobman_plugin/frame/number_text.hpp"

#include "platform/vorn/values/text.hpp"

#include <cctype>
#include <charconv>
#include <cmath>

namespace edit {
namespace {

std::string_view skipBlanks(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    return text;
}

} // namespace

std::optional<double> leadingDecimal(std::string_view text) {
    text = skipBlanks(text);
    // from_chars takes a '-' but no '+', so "+2.5" would otherwise read as 0.
    if (text.starts_with('+'))
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Has to come before the general error check, or 1e999 would read as 0.
    if (error == std::errc::result_out_of_range)
        return std::nullopt;
    if (error != std::errc{})
        return 0.0;
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> leadingInteger(std::string_view text) {
    text = skipBlanks(text);
    bool negative = false;
    if (text.starts_with('+') || text.starts_with('-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // A digit must follow the prefix: "0x1F" gives 31, while "0x" and "0xg" fall through to base 8
    // and read as 0.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(text[2]))) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.starts_with('0')) {
        base = 8;
    }
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (error == std::errc::result_out_of_range)
        return std::nullopt;
    if (error != std::errc{})
        return 0;
    constexpr std::uint64_t largest = std::numeric_limits<std::int64_t>::max();
    // A negative value may reach 2^63, one more than a positive one; the unsigned subtraction
    // below then wraps to the lowest std::int64_t.
    if (magnitude > largest + (negative ? 1 : 0))
        return std::nullopt;
    return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

vorn::Str Range::text() const {
    return vorn::toText(vorn::Dpnt{low, high});
}

} // namespace edit

#include "platform/vorn/objects/trace.hpp"

#include <fmt/printf.h>

namespace vorn {

namespace {

bool isOneOf(char letter, std::string_view letters) {
    return letters.find(letter) != std::string_view::npos;
}

bool isRealConversion(char letter) {
    return isOneOf(letter, "eEfFgG");
}

/// Takes the leading characters of `text` that are among `letters`.
std::string_view takeWhile(std::string_view& text, std::string_view letters) {
    const std::string_view taken = text.substr(0, text.find_first_not_of(letters));
    text.remove_prefix(taken.size());
    return taken;
}

} // namespace

std::string TraceValue::format(const std::string& flags, char conversion) const {
    if (kind_ == Kind::text)
        return fmt::sprintf(flags + 's', text_);
    if (kind_ == Kind::real)
        return fmt::sprintf(flags + (isRealConversion(conversion) ? conversion : 'g'), real_);
    return formatInteger(flags, conversion);
}

std::string TraceValue::formatInteger(const std::string& flags, char conversion) const {
    const auto asSigned = static_cast<std::int64_t>(bits_);
    const bool isSigned = kind_ == Kind::signedInteger;
    if (isRealConversion(conversion))
        return fmt::sprintf(flags + conversion, isSigned ? double(asSigned) : double(bits_));
    if (conversion == 'p')
        return fmt::format("{:#x}", bits_);
    if (conversion == 'c')
        return fmt::sprintf(flags + 'c', static_cast<char>(bits_));
    if (isOneOf(conversion, "uxXo"))
        return fmt::sprintf(flags + conversion, bits_ & (~std::uint64_t{0} >> (64 - 8 * size_)));
    return isSigned ? fmt::sprintf(flags + 'd', asSigned) : fmt::sprintf(flags + 'u', bits_);
}

std::string formatTrace(std::string_view format, std::span<const TraceValue> values) {
    std::string line;
    for (std::size_t percent; (percent = format.find('%')) != std::string_view::npos;) {
        line += format.substr(0, percent);
        format.remove_prefix(percent + 1);
        if (format.starts_with('%') || values.empty()) {
            line += '%';
            format.remove_prefix(format.starts_with('%'));
            continue;
        }
        const std::string flags = "%" + std::string(takeWhile(format, "-+ #.0123456789"));
        takeWhile(format, "hlLz");
        if (format.starts_with("I64"))
            format.remove_prefix(3);
        line += values.front().format(flags, format.empty() ? 's' : format.front());
        format.remove_prefix(!format.empty());
        values = values.subspan(1);
    }
    return line += format;
}

} // namespace vorn

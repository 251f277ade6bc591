// Formats the printf-style texts of trace lines, safely whatever the types of their values.
#pragma once

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vorn {

/// One value of a trace line. It refers to a text and must not outlive it.
class TraceValue {
public:
    template <std::integral T>
    TraceValue(T value)
        : kind_(std::is_signed_v<T> ? Kind::signedInteger : Kind::unsignedInteger),
          size_(sizeof value),
          bits_(static_cast<std::uint64_t>(value)) {}
    template <class T>
    requires std::is_enum_v<T> TraceValue(T value) : TraceValue(static_cast<std::underlying_type_t<T>>(value)) {}
    TraceValue(double value) : kind_(Kind::real), real_(value) {}
    TraceValue(const void* address) : TraceValue(reinterpret_cast<std::uintptr_t>(address)) {}
    TraceValue(std::string_view text) : kind_(Kind::text), text_(text) {}
    TraceValue(const std::string& text) : TraceValue(std::string_view(text)) {}
    TraceValue(const char* text) : TraceValue(std::string_view(text ? text : "")) {}
    /// The value of an attribute.
    template <class Attribute>
    requires requires { typename Attribute::ValueType; }
    TraceValue(const Attribute& attribute) : TraceValue(*attribute) {}

    /// Under `flags` ("%-8.2") and the conversion letter, or the nearest one that suits the value's type.
    std::string format(const std::string& flags, char conversion) const;

private:
    enum class Kind : std::uint8_t { signedInteger, unsignedInteger, real, text };

    std::string formatInteger(const std::string& flags, char conversion) const;

    Kind kind_;
    std::uint8_t size_ = 0; ///< of an integer, in bytes
    std::uint64_t bits_ = 0;
    double real_ = 0;
    std::string_view text_;
};

/// Length modifiers (`l`, `ll`, `h`, `I64`) are ignored, since each value knows its width. A conversion
/// without a value stays as it stands.
std::string formatTrace(std::string_view format, std::span<const TraceValue> values);

} // namespace vorn

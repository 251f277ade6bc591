// The text forms of all values, for configuration files, tables and the panel. They read back exactly and do not depend
// on the locale; docs/framework/values.md lists them. Also lets fmt print the values as their operator<< does.
#pragma once

#include "platform/vorn/values/record.hpp"

#include <fmt/ostream.h>

namespace vorn {

template <class T, class... Types>
concept OneOf = (std::same_as<T, Types> || ...);

template <class T>
concept HasTextForm = FieldValue<T> || OneOf<T, int64_t, float, Spair, Lpair, Dpair, mdata, Rcrddscr>;

template <HasTextForm T>
Str toText(const T& value);
Str toText(const Value& value);

/// False, with `value` untouched, unless the whole text is a value of that type.
template <HasTextForm T>
bool fromText(std::string_view text, T& value);

template <HasTextForm T>
std::optional<T> fromText(std::string_view text) {
    T value{};
    return fromText(text, value) ? std::optional<T>(std::move(value)) : std::nullopt;
}

std::optional<Value> fromText(std::string_view text, FieldType type);

} // namespace vorn

template <
    vorn::OneOf<vorn::Lpnt, vorn::Dpnt, vorn::Lrect, vorn::Drect, vorn::Spair, vorn::Lpair, vorn::Dpair, vorn::rgb24,
                vorn::ymddate, vorn::hmstime, vorn::image, vorn::FieldType, vorn::Rcrddscr, vorn::Mrcrd>
        T>
struct fmt::formatter<T, char> : fmt::ostream_formatter {};

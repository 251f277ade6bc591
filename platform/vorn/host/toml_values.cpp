/*
 * Turns parsed TOML nodes into typed values. readValue starts from a zero value of the requested
 * type, and std::visit uses that value's type to pick a read overload; overloads for compound
 * values and lists call read again for their elements. The overloads report a mismatch by
 * returning false, and readValue turns that into an error for the whole node. readRecords reads an
 * array of tables, sending each cell through readValue with the type of its column. Errors raised
 * here end in fail, which throws the ConfigError.
 */
#include "platform/vorn/host/toml_values.hpp"

#include "platform/vorn/values/components.hpp"
#include "platform/vorn/values/text.hpp"

#include <algorithm>

namespace vorn::tomlfile {

namespace {

template <class T>
bool read(const toml::node& node, T& value) {
    // Stays empty on a mismatch. A floating-point target also takes whole numbers, so 3 reads as
    // 3.0, but an integer target refuses 3.0. Integers are checked against the range before the
    // cast: 40000 for an int16_t is refused, not wrapped.
    std::optional<T> found;
    if constexpr (std::is_floating_point_v<T>)
        found = node.is_number() ? node.value<T>() : std::nullopt;
    else if constexpr (OneOf<T, bool, Str>)
        found = node.value_exact<T>();
    else if (const auto* number = node.as_integer(); number && std::in_range<T>(number->get()))
        found = static_cast<T>(number->get());
    // A failed read overwrites the value with T{}, so callers must go by the result and not by
    // what the value holds.
    value = found.value_or(T{});
    return found.has_value();
}

template <class... Parts>
bool readArray(const toml::node& node, Parts&... parts) {
    const toml::array* array = node.as_array();
    std::size_t next = 0;
    // The length is compared before any element is indexed, and the fold runs from left to right,
    // so next++ pairs each element with its own part. It stops at the first mismatch, leaving
    // earlier parts already written.
    return array && array->size() == sizeof...(parts) && (read((*array)[next++], parts) && ...);
}

template <detail::Compound T>
bool read(const toml::node& node, T& value) {
    return std::apply([&](auto&... parts) { return readArray(node, parts...); }, detail::components(value));
}

bool read(const toml::node& node, Strpair& pair) {
    return readArray(node, pair.first, pair.second);
}

bool read(const toml::node& node, ymddate& value) {
    const auto date = node.value_exact<toml::date>();
    if (date)
        value = {static_cast<int16_t>(date->year), date->month, date->day};
    // A combined date and time is not an exact toml::date and is refused.
    return date.has_value();
}

bool read(const toml::node& node, hmstime& value) {
    const auto time = node.value_exact<toml::time>();
    // Fractions of a second are dropped: 23:59:00.5 gives 23:59:00.
    if (time)
        value = {time->hour, time->minute, time->second};
    return time.has_value();
}

template <class T>
bool read(const toml::node& node, std::vector<T>& list) {
    const toml::array* array = node.as_array();
    // An empty array succeeds with an empty list. An element is appended before it is read, so
    // after a failure the list still holds the elements up to and including the bad one.
    return array && std::all_of(array->begin(), array->end(),
                                [&](const toml::node& element) { return read(element, list.emplace_back()); });
}

/// These two have only their text forms, unless a record list's columns are known.
bool read(const toml::node&, image&) {
    // std::visit needs an overload for each type a Value can hold; returning false sends readValue
    // on to the text form.
    return false;
}

bool read(const toml::node&, Mrcrd&) {
    return false;
}

std::string_view exampleOf(FieldType type) {
    switch (type) {
    case FieldType::Bool: return "true or false";
    case FieldType::Double: return "a number";
    case FieldType::String: return R"("text")";
    case FieldType::Strpair: return R"(["first", "second"])";
    case FieldType::Rgb24: return "[red, green, blue]";
    case FieldType::Lpnt:
    case FieldType::Dpnt: return "[x, y]";
    case FieldType::Lrect:
    case FieldType::Drect: return "[x0, y0, x1, y1]";
    case FieldType::Ymddate: return "2024-12-31";
    case FieldType::Hmstime: return "23:59:00";
    case FieldType::Mstr: return R"(["text", ...])";
    case FieldType::Mstrpair: return R"([["first", "second"], ...])";
    case FieldType::Image: return "its text form";
    case FieldType::Mrcrd: return "[{Column = value, ...}, ...]";
    // Types without a case above are described as whole numbers, so one that is not needs its own
    // case.
    default: return "a whole number in its range";
    }
}

[[noreturn]] void failExpecting(const toml::node& node, std::string_view subject, FieldType type) {
    fail(node.source(), fmt::format("{}: expected {} ({})", subject, typeName(type), exampleOf(type)));
}

} // namespace

[[noreturn]] void fail(const toml::source_region& where, std::string_view message) {
    throw ConfigError(fmt::format("{}:{}: {}", where.path ? *where.path : "", where.begin.line, message));
}

toml::table parse(std::string_view text, const Str& fileName) {
    try {
        return toml::parse(text, fileName);
    } catch (const toml::parse_error& error) {
        // Rethrown as a ConfigError, so callers handle syntax errors and wrong values alike.
        fail(error.source(), error.description());
    }
}

bool writtenBefore(const toml::node* a, const toml::node* b) {
    return a->source().begin < b->source().begin;
}

// The entries point into the table, which must outlive them and stay unchanged meanwhile.
std::vector<Entry> inFileOrder(const toml::table& table) {
    std::vector<Entry> entries;
    for (const auto& [key, node] : table)
        entries.push_back({Str(key.str()), &node});
    std::ranges::sort(entries, writtenBefore, &Entry::node);
    return entries;
}

Value readValue(const toml::node& node, FieldType type, std::string_view subject) {
    Value value = zeroValue(type);
    if (std::visit([&](auto& typed) { return read(node, typed); }, value))
        return value;
    // Tried only after the typed read failed, and only for these two types: the string "5" is not
    // accepted for an integer.
    if (node.is_string() && (type == FieldType::Image || type == FieldType::Mrcrd))
        if (auto parsed = fromText(node.as_string()->get(), type))
            return *std::move(parsed);
    failExpecting(node, subject, type);
}

Mrcrd readRecords(const toml::array& rows, const Rcrddscr& columns, std::string_view subject) {
    Mrcrd records(columns);
    for (const toml::node& row : rows) {
        if (!row.is_table())
            failExpecting(row, subject, FieldType::Mrcrd);
        const std::size_t index = records.append().index();
        // Going in written order means that, of two bad cells in a row, the one written first is
        // reported.
        for (const auto& [name, cell] : inFileOrder(*row.as_table())) {
            const auto type = columns.typeOf(name);
            if (!type)
                fail(cell->source(),
                     fmt::format("{}: unknown column '{}': expected one of {}", subject, name, toText(columns)));
            // The extended subject names the column in the message, as in "XDir.At".
            records.setValue(index, name, readValue(*cell, *type, fmt::format("{}.{}", subject, name)));
        }
    }
    return records;
}

} // namespace vorn::tomlfile

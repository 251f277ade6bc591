/*
 * Maps column types to their names and back, and builds, searches and compares record descriptors.
 * The enum value doubles as the index into the name table, which serves both directions.
 * Descriptors share one constant column list, so copies refer to the same storage.
 */
#include "platform/vorn/values/descriptor.hpp"

#include "platform/vorn/values/text.hpp"

#include <ostream>
#include <stdexcept>

namespace vorn {
namespace {

// The order must match FieldType and Value; a new type needs the same position in all three.
constexpr std::string_view typeNames[] = {
    "bool",  "int8", "int16", "int32", "uint8", "uint16",  "uint32",  "uint64", "double",   "string", "strpair",
    "rgb24", "lpnt", "lrect", "dpnt",  "drect", "ymddate", "hmstime", "mstr",   "mstrpair", "image",  "mrcrd"};
static_assert(std::size(typeNames) == fieldTypeCount && fieldTypeOf<Mrcrd> == FieldType::Mrcrd);

} // namespace

std::string_view typeName(FieldType type) {
    return size_t(type) < fieldTypeCount ? typeNames[size_t(type)] : "?";
}

std::optional<FieldType> fieldTypeNamed(std::string_view name) {
    // An unknown name finds the end of the table, so the index equals fieldTypeCount and gives
    // nothing.
    const size_t index = std::ranges::find(typeNames, name) - std::begin(typeNames);
    return index < fieldTypeCount ? std::optional(FieldType(index)) : std::nullopt;
}

Rcrddscr::Rcrddscr(std::initializer_list<Column> columns) : Rcrddscr(std::vector<Column>(columns)) {}

Rcrddscr::Rcrddscr(std::vector<Column> columns)
    : columns_(columns.empty() ? nullptr : std::make_shared<const std::vector<Column>>(std::move(columns))) {}

Rcrddscr::Rcrddscr(std::string_view text) {
    if (!fromText(text, *this))
        throw std::invalid_argument("not a record descriptor: " + Str(text));
}

std::optional<Rcrddscr> Rcrddscr::fromPairs(const Mstrpair& pairs) {
    std::vector<Column> columns;
    for (const auto& [name, typeText] : pairs) {
        const auto type = fieldTypeNamed(typeText);
        // One unknown type discards the whole result, whereas an empty list of pairs gives an
        // empty descriptor.
        if (!type)
            return std::nullopt;
        columns.emplace_back(name, *type);
    }
    return Rcrddscr(std::move(columns));
}

Mstrpair Rcrddscr::toPairs() const {
    Mstrpair pairs;
    for (const Column& column : columns())
        pairs.emplace_back(column.name, typeName(column.type));
    return pairs;
}

size_t Rcrddscr::find(std::string_view name) const {
    // A failed search ends at end(), which makes the difference size().
    return std::ranges::find(columns(), name, &Column::name) - begin();
}

std::optional<FieldType> Rcrddscr::typeOf(std::string_view name) const {
    const size_t index = find(name);
    return index < size() ? std::optional(columns()[index].type) : std::nullopt;
}

bool Rcrddscr::operator==(const Rcrddscr& other) const {
    // Copies share their list and match by pointer alone; otherwise names and types are compared
    // in order.
    return columns_ == other.columns_ || std::ranges::equal(columns(), other.columns());
}

std::ostream& operator<<(std::ostream& out, FieldType type) {
    return out << typeName(type);
}

std::ostream& operator<<(std::ostream& out, const Rcrddscr& descriptor) {
    return out << toText(descriptor);
}

} // namespace vorn

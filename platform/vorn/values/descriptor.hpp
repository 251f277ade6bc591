// The column types of record lists, and the descriptor that names a list's columns.
#pragma once

#include "platform/vorn/values/image.hpp"

#include <initializer_list>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>

namespace vorn {

class Mrcrd;

/// The numbers are those on the wire, and the indices into `Value`.
enum class FieldType : uint8_t {
    // clang-format off
    Bool, Int8, Int16, Int32, Uint8, Uint16, Uint32, Uint64, Double, String, Strpair,
    Rgb24, Lpnt, Lrect, Dpnt, Drect, Ymddate, Hmstime, Mstr, Mstrpair, Image, Mrcrd
    // clang-format on
};

/// The content of one cell, for code that learns the column's type only at run time.
using Value = std::variant<bool, int8_t, int16_t, int32_t, uint8_t, uint16_t, uint32_t, uint64_t, double, Str, Strpair,
                           rgb24, Lpnt, Lrect, Dpnt, Drect, ymddate, hmstime, Mstr, Mstrpair, image, Mrcrd>;

inline constexpr size_t fieldTypeCount = std::variant_size_v<Value>;

namespace detail {

template <class T, class... Types>
constexpr size_t indexAmong(const std::variant<Types...>*) {
    size_t index = 0;
    (void)((std::is_same_v<T, Types> || (++index, false)) || ...);
    return index;
}

template <class T>
inline constexpr size_t valueIndex = indexAmong<T>(static_cast<const Value*>(nullptr));

} // namespace detail

/// A type that a column can have.
template <class T>
concept FieldValue = (detail::valueIndex<T> < fieldTypeCount);

template <FieldValue T>
inline constexpr FieldType fieldTypeOf = FieldType(detail::valueIndex<T>);

/// "int16", "string", "drect", ...
std::string_view typeName(FieldType type);
std::optional<FieldType> fieldTypeNamed(std::string_view name);

/// A column's name together with its type, so that the compiler checks every access.
template <class T>
struct Field {
    using Type = T;
    std::string_view name;
};

struct Column {
    Column() = default;
    Column(std::string_view name, FieldType type) : name(name), type(type) {}
    template <class T>
    Column(Field<T> field) : Column(field.name, fieldTypeOf<T>) {}

    bool operator==(const Column&) const = default;

    Str name;
    FieldType type{};
};

/// The columns of a record list, in order. Immutable and cheap to copy.
class Rcrddscr {
public:
    Rcrddscr() = default;
    /// From `{{"Id", FieldType::String}, ...}` or from typed fields: `{Defect::Id, Defect::Rect}`.
    Rcrddscr(std::initializer_list<Column> columns);
    explicit Rcrddscr(std::vector<Column> columns);
    /// From a text such as "IpmId:string,CamX:int16". Throws std::invalid_argument: outside input goes to `fromText`.
    explicit Rcrddscr(std::string_view text);

    /// From (column name, type name) pairs; nothing when a type is unknown.
    static std::optional<Rcrddscr> fromPairs(const Mstrpair& pairs);
    Mstrpair toPairs() const;

    std::span<const Column> columns() const { return columns_ ? *columns_ : std::span<const Column>(); }
    size_t size() const { return columns().size(); }
    bool empty() const { return size() == 0; }
    const Column& operator[](size_t index) const { return columns()[index]; }
    auto begin() const { return columns().begin(); }
    auto end() const { return columns().end(); }

    /// The index of the first column of that name; `size()` when there is none.
    size_t find(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name) < size(); }
    template <class T>
    bool contains(Field<T> field) const {
        return typeOf(field.name) == fieldTypeOf<T>;
    }
    std::optional<FieldType> typeOf(std::string_view name) const;

    bool operator==(const Rcrddscr& other) const;

private:
    std::shared_ptr<const std::vector<Column>> columns_;
};

std::ostream& operator<<(std::ostream& out, FieldType type);
std::ostream& operator<<(std::ostream& out, const Rcrddscr& descriptor);

} // namespace vorn

/*
 * Stores attribute values as variants and takes them through an update. `admit` converts and
 * checks a given value, `propose` keeps it as `next`, `store` makes it current and keeps the old
 * one as `previous`, and `endUpdate` drops both. With OnTime going from 500 to 700, `next` is 700
 * until the commit, and `previous` is 500 after it. The typed `Attr<T>` is a thin layer that takes
 * its `T` out of the variant.
 */
#include "platform/vorn/objects/attribute.hpp"

#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/values/text.hpp"

#include <stdexcept>
#include <utility>

namespace vorn {

namespace {

// Relies on `FieldType` listing the integer types without a gap from Int8 to Uint64.
bool isInteger(FieldType type) {
    return type >= FieldType::Int8 && type <= FieldType::Uint64;
}

/// `value` itself, or an integer of another width or sign that fits.
Value convert(const Value& value, FieldType type, std::string_view place) {
    if (typeOf(value) == type)
        return value;
    // The detour through text leaves the range check to the parser: 200 passes from int32 to
    // uint8, while 300 falls through to the error. Text and floating-point values are not
    // converted to integers.
    if (isInteger(typeOf(value)) && isInteger(type))
        if (auto converted = fromText(toText(value), type))
            return *std::move(converted);
    // Images and lists are named by type only, as their contents would swamp the message.
    const bool brief = typeOf(value) != FieldType::Image && typeOf(value) != FieldType::Mrcrd;
    throw std::invalid_argument(fmt::format("expected {}{}, got {}{}", typeName(type), place, typeName(typeOf(value)),
                                            brief ? " '" + toText(value) + "'" : ""));
}

/// Columns that `given` lacks stay zero; those that only `given` has are left out.
Mrcrd fit(const Mrcrd& given, const Rcrddscr& columns) {
    // Without declared columns, or with the same ones, the list needs no fitting.
    if (columns.empty() || given.descriptor() == columns)
        return given;
    Mrcrd fitted(columns, given.size());
    for (const Column& column : columns)
        for (size_t row = 0; row < given.size(); ++row)
            if (const auto cell = given.value(row, column.name))
                fitted.setValue(row, column.name, convert(*cell, column.type, " in column " + column.name));
    return fitted;
}

// Both limits must hold the same type as `value`, or `std::get` throws. Types without an order of
// numbers count as within.
bool within(const Value& value, const Value& min, const Value& max) {
    return std::visit(
        [&]<class T>(const T& number) {
            if constexpr (std::is_arithmetic_v<T>)
                return std::get<T>(min) <= number && number <= std::get<T>(max);
            return true;
        },
        value);
}

} // namespace

struct Attribute::Declaration {
    Value init;
    std::optional<std::pair<Value, Value>> limits;
};

struct Attribute::Values : Declaration {
    Value current = init;
    // At most one of these, and only while it differs from `current`.
    std::optional<Value> next;
    std::optional<Value> previous;
};

Attribute::Attribute(applobjct* owner, Str name, Role role, const Declaration& declaration)
    : owner_(*owner), name_(std::move(name)), role_(role), values_(std::make_unique<Values>(Values{declaration})) {
    // Thrown before the attribute is listed, so a failed constructor leaves no dangling pointer
    // with the owner.
    if (owner_.attribute(name_))
        throw std::logic_error("the attribute " + name_ + " is declared twice");
    owner_.attributes_.push_back(this);
}

Attribute::~Attribute() {
    std::erase(owner_.attributes_, this);
}

FieldType Attribute::type() const {
    return typeOf(values_->init);
}

const Value& Attribute::value() const {
    return values_->current;
}

// An attribute that the update leaves alone has neither `next` nor `previous`, so its current
// value answers for both.
const Value& Attribute::value(Version version) const {
    if (version == Version::next && values_->next)
        return *values_->next;
    if (version == Version::previous && values_->previous)
        return *values_->previous;
    return values_->current;
}

// Holds on both sides of `store`: `next` is set before it, `previous` after it.
bool Attribute::changed() const {
    return values_->next || values_->previous;
}

Value Attribute::admit(const Value& value) const {
    const Value admitted = convert(value, type(), "");
    if (const auto* list = std::get_if<Mrcrd>(&admitted))
        return fit(*list, std::get<Mrcrd>(values_->init).descriptor());
    const auto& limits = values_->limits;
    // The default is exempt from the limits. With a default of 0 and limits 10 to 5000, 0 is
    // accepted and 5 is refused.
    if (limits && admitted != values_->init && !within(admitted, limits->first, limits->second))
        throw std::invalid_argument(fmt::format("expected {} from {} to {}, got {}", typeName(type()),
                                                toText(limits->first), toText(limits->second), toText(admitted)));
    return admitted;
}

bool Attribute::ready() const {
    // Zero counts as empty, so a required number that is set to 0 keeps its object from being
    // ready.
    return !has(Role::required) || value() != zeroValue(type());
}

void Attribute::overwrite(const Value& value) {
    values_->current = value;
}

void Attribute::propose(Value value) {
    // A later proposal in the same update replaces an earlier one. If the current value is 500,
    // proposing 700 and then 500 leaves the attribute unchanged.
    values_->next.reset();
    if (value != values_->current)
        values_->next = std::move(value);
}

void Attribute::store() {
    // Empties `next` while its value moves to `current` and the old one to `previous`, so the two
    // are never set together.
    if (values_->next)
        values_->previous = std::exchange(values_->current, *std::exchange(values_->next, std::nullopt));
}

void Attribute::endUpdate() {
    values_->next.reset();
    values_->previous.reset();
}

namespace {

template <class T>
Attribute::Declaration declare(const AttrOptions<T>& options) {
    // A list starts empty but with its columns, which `admit` later reads from the default. Only
    // numbers get limits.
    if constexpr (std::is_same_v<T, Mrcrd>)
        return {Mrcrd(options.columns)};
    else if constexpr (std::is_arithmetic_v<T>)
        return {options.init, std::pair<Value, Value>(options.min, options.max)};
    else
        return {options.init};
}

} // namespace

template <FieldValue T>
Attr<T>::Attr(applobjct* owner, Str name, Role role) : Attr(owner, std::move(name), AttrOptions<T>{}, role) {}

template <FieldValue T>
Attr<T>::Attr(applobjct* owner, Str name, const AttrOptions<T>& options, Role role)
    : Attribute(owner, std::move(name), role, declare(options)) {}

template <FieldValue T>
void Attr<T>::assign(const T& value) {
    overwrite(value);
}

template <FieldValue T>
const T& Attr<T>::get(Version version) const {
    // The type always matches: the default is a `T`, `admit` converts to the default's type, and
    // `assign` takes a `T`.
    return std::get<T>(value(version));
}

// The variant's machinery is compiled here, once, instead of in every class.
template class Attr<bool>;
// An attribute of a type that is absent from this list compiles in its class but fails to link.
template class Attr<int8_t>;
template class Attr<int16_t>;
template class Attr<int32_t>;
template class Attr<uint8_t>;
template class Attr<uint16_t>;
template class Attr<uint32_t>;
template class Attr<uint64_t>;
template class Attr<double>;
template class Attr<Str>;
template class Attr<Strpair>;
template class Attr<rgb24>;
template class Attr<Lpnt>;
template class Attr<Lrect>;
template class Attr<Dpnt>;
template class Attr<Drect>;
template class Attr<ymddate>;
template class Attr<hmstime>;
template class Attr<Mstr>;
template class Attr<Mstrpair>;
template class Attr<image>;
template class Attr<Mrcrd>;

} // namespace vorn

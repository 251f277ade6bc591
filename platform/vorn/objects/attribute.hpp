// The configuration attributes of an application object, declared as its members:
//
//     Attr<int32_t> OnTime{this, "OnTime", {.init = 500, .min = 10, .max = 5000}};
//     Attr<Str> JobDataBase{this, "JobDataBase", required | restarts};
#pragma once

#include "platform/vorn/values/record.hpp"

#include <limits>
#include <memory>

namespace vorn {

class applobjct;

/// What an attribute means for its object's readiness.
enum class Role : std::uint8_t {
    /// Nothing.
    plain = 0,
    /// A value or server port: not ready while it is empty. A client port: not ready unless it is open.
    required = 1,
    /// A client port: required once it has an address.
    optional = 2,
    /// An update that changes the value raises `evRscChange`.
    restarts = 4,
};

constexpr Role operator|(Role a, Role b) {
    return Role(std::uint8_t(a) | std::uint8_t(b));
}

template <class T>
struct AttrOptions {
    T init{};
};

/// The default may lie outside the limits; it is accepted all the same.
template <class T>
requires std::is_arithmetic_v<T>
struct AttrOptions<T> {
    // GCC 12 can crash on a call in a default member initialiser, so the limits are constants.
    static constexpr T lowest = std::numeric_limits<T>::lowest();
    static constexpr T highest = std::numeric_limits<T>::max();

    T init{};
    T min = lowest;
    T max = highest;
};

/// A list that is given to the attribute is fitted to `columns` by column name; without them it is taken as it is.
template <>
struct AttrOptions<Mrcrd> {
    Rcrddscr columns;
};

/// An attribute as the host sees it, whatever its type.
class Attribute {
public:
    struct Declaration;

    Attribute(const Attribute&) = delete;
    Attribute& operator=(const Attribute&) = delete;
    virtual ~Attribute();

    const Str& name() const { return name_; }
    FieldType type() const;
    const Value& value() const;

    /// Whether the update in hand gives the attribute another value; false outside an update.
    bool changed() const;

    /// `value` in this attribute's type. Throws std::invalid_argument, which says what was expected.
    Value admit(const Value& value) const;

protected:
    enum class Version { current, next, previous };

    Attribute(applobjct* owner, Str name, Role role, const Declaration& declaration);

    applobjct& owner() const { return owner_; }
    bool has(Role role) const { return (std::uint8_t(role_) & std::uint8_t(role)) != 0; }
    const Value& value(Version version) const;
    void overwrite(const Value& value);

    /// Whether the attribute lets its object be ready.
    virtual bool ready() const;
    /// Called in an update that changed the value, once all values are stored.
    virtual void apply() {}
    /// Opens or closes the attribute if it is a server port.
    virtual void serve(bool /*open*/) {}

private:
    friend applobjct;
    struct Values;

    void propose(Value value);
    void store();
    void endUpdate();

    applobjct& owner_;
    Str name_;
    Role role_;
    std::unique_ptr<Values> values_;
};

/// Reads like a constant `T`: `*Attr`, `Attr->size()`, or by conversion.
template <FieldValue T>
class Attr : public Attribute {
public:
    using ValueType = T;

    Attr(applobjct* owner, Str name, Role role = Role::plain);
    Attr(applobjct* owner, Str name, const AttrOptions<T>& options, Role role = Role::plain);

    const T& operator*() const { return get(Version::current); }
    const T* operator->() const { return &**this; }
    operator const T&() const { return **this; }

    /// In `attr_check` and `attr_preupd`: the value after the update.
    const T& next() const { return get(Version::next); }
    /// In `attr_postupd`: the value before the update.
    const T& previous() const { return get(Version::previous); }

    /// For the object that changes its own attribute. This is no update: nothing is checked or raised.
    void assign(const T& value);

private:
    const T& get(Version version) const;
};

/// One attribute's new value in an update.
struct Setting {
    Str attribute;
    Value value;
};

} // namespace vorn

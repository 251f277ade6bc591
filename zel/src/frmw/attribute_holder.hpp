// The configurable side of a component: its attribute set, the attributes that it declares, and the
// one-step change of them (check, merge, port addresses, callback).
#pragma once

#include "zel/src/frmw/attributes.hpp"

#include <functional>
#include <optional>

namespace zel::frmw {

class AttributeHolder {
public:
    AttributeHolder(const AttributeHolder&) = delete;
    AttributeHolder& operator=(const AttributeHolder&) = delete;

    const ZelAttributes& attributes() const { return mAttributes; }

    /// Returns 0, or -1 if the change was rejected and nothing has happened.
    int changeAttributes(const ZelAttributes& change);
    /// Whether `changeAttributes` would accept the change. One that gives a declared attribute another kind,
    /// or leaves it without a value, never is.
    bool checkNewAttributes(const ZelAttributes& change) const;

protected:
    AttributeHolder();
    virtual ~AttributeHolder();

    /// Judges the current set merged with a change.
    virtual bool checkAttributes(const ZelAttributes& proposed) const = 0;
    /// Called after a change, with the set as it was BEFORE; `attributes()` and every Attr have the new values.
    virtual void cbAttributes(const ZelAttributes& previous) = 0;
    /// A string attribute of a change that is named like a port is that port's address.
    virtual void setPortName(const std::string& port, const std::string& address) = 0;

    /// Whether every Attr passes its check.
    bool declaredChecksPass(const ZelAttributes& proposed) const { return !firstFailedCheck(proposed); }
    /// The first Attr that fails its check.
    std::optional<std::string_view> firstFailedCheck(const ZelAttributes& proposed) const;
    /// The first Attr that fails its check, as `name=value` for the log; nothing when all pass.
    std::optional<std::string> refusedAttribute(const ZelAttributes& proposed) const;
    /// Rejects changes that leave one of these string attributes absent or empty. For port addresses.
    void requireNotEmpty(std::initializer_list<const char*> names);

private:
    template <class T>
    friend class Attr;

    struct Declaration {
        std::string name;
        bool (*hasKind)(const ZelAttributes&, std::string_view name);
        std::function<bool(const ZelAttributes&, std::string_view name)> check; ///< may be empty
    };

    template <class T>
    static bool hasKind(const ZelAttributes& set, std::string_view name) {
        return set.is<T>(name);
    }
    void declare(Declaration declaration);

    ZelAttributes mAttributes;
    std::vector<Declaration> mDeclarations;
};

/// In place of a default: the attribute must come with the first change.
inline constexpr struct NoDefault {
} noDefault;

/// A declared attribute, as a member of its component: `Attr<double> mResV{this, "ResV", 0.22, positive};`
template <class T>
class Attr {
public:
    using Check = std::function<bool(const T&)>;

    Attr(AttributeHolder* holder, const char* name, T initial = {}, Check check = {})
        : Attr(holder, name, noDefault, std::move(check)) {
        holder->mAttributes.add(name, ZelAttributes::Value(std::in_place_type<T>, std::move(initial)));
    }

    Attr(AttributeHolder* holder, const char* name, NoDefault, Check check = {}) : mHolder(*holder), mName(name) {
        AttributeHolder::Declaration declaration{name, &AttributeHolder::hasKind<T>, {}};
        if (check)
            declaration.check = [check](const ZelAttributes& set, std::string_view n) { return check(set.read<T>(n)); };
        holder->declare(std::move(declaration));
    }

    /// The current value. Main thread only: hand a worker its own copy.
    const T& operator*() const { return in(mHolder.attributes()); }
    const T* operator->() const { return &**this; }
    /// The value in a proposed or previous set.
    const T& in(const ZelAttributes& set) const { return set.read<T>(mName); }
    bool changed(const ZelAttributes& previous) const { return mHolder.attributes().differs(previous, {mName}); }

private:
    const AttributeHolder& mHolder;
    const char* mName;
};

/// Whether one of the attributes has changed: `anyChanged(previous, mResV, mIpmId)`.
template <class... T>
bool anyChanged(const ZelAttributes& previous, const Attr<T>&... attributes) {
    return (attributes.changed(previous) || ...);
}

// Checks for Attr. NaN fails all that take a number.
inline constexpr auto positive = [](auto value) { return value > 0; };
inline constexpr auto notNegative = [](double value) { return value >= 0; };
inline constexpr auto notEmpty = [](const auto& value) { return !value.empty(); };

/// Both ends included.
constexpr auto between(double low, double high) {
    return [=](double value) { return low <= value && value <= high; };
}

constexpr auto oneOf(auto... allowed) {
    return [=](double value) { return ((value == allowed) || ...); };
}

} // namespace zel::frmw

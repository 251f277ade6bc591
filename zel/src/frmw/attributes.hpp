// The typed name-value set that carries a component's configuration.
#pragma once

#include "platform/vorn/values/record.hpp"

#include <map>
#include <typeinfo>

namespace zel::frmw {

/// Kinds never convert: what was stored as int16_t is read only as int16_t.
class ZelAttributes {
public:
    using Value = std::variant<int8_t, int16_t, int32_t, uint8_t, uint16_t, uint32_t, uint64_t, double, bool, vorn::Str,
                               vorn::Strpair, void*, vorn::rgb24, vorn::Lpnt, vorn::Lrect, vorn::Dpnt, vorn::Drect,
                               vorn::Mstr, vorn::Mstrpair, vorn::Mrcrd>;
    using Entries = std::map<std::string, Value, std::less<>>;

    ZelAttributes();
    /// `{{"ResV", 0.22}, {"KX", int16_t{1}}, {"IpmId", "ipm0"}}`
    ZelAttributes(std::initializer_list<Entries::value_type> entries);
    // Out of line, so that the twenty-fold copy is compiled once.
    ZelAttributes(const ZelAttributes& other);
    ZelAttributes& operator=(const ZelAttributes& other);
    ~ZelAttributes();

    /// -1 if the name is present, else 0.
    int add(const std::string& name, const Value& value);
    /// Adds, or replaces value and kind.
    void update(const std::string& name, const Value& value);
    void update(const ZelAttributes& other);
    /// -1 unless the name is present with the same kind.
    int change(const std::string& name, const Value& value);
    /// Tries every entry; -1 if one of them failed.
    int change(const ZelAttributes& other);
    void remove(const std::string& name);

    /// Throws std::invalid_argument if the name is absent or of another kind.
    template <class T>
    const T& read(std::string_view name) const {
        if (const T* value = find<T>(name))
            return *value;
        throwUnreadable(name, typeid(T));
    }
    /// Null if the name is absent or of another kind.
    template <class T>
    const T* find(std::string_view name) const {
        return std::get_if<T>(lookUp(name));
    }
    template <class T>
    bool is(std::string_view name) const {
        return find<T>(name) != nullptr;
    }
    /// Whether one of the named attributes has another value or kind in `other`. NaN always differs.
    bool differs(const ZelAttributes& other, std::initializer_list<std::string_view> names) const;

    /// In ascending byte order, like the iteration.
    std::vector<std::string> getNames() const;
    Entries::const_iterator begin() const { return mEntries.begin(); }
    Entries::const_iterator end() const { return mEntries.end(); }

private:
    const Value* lookUp(std::string_view name) const;
    [[noreturn]] void throwUnreadable(std::string_view name, const std::type_info& wanted) const;

    Entries mEntries;
};

/// "[a=1 b=x]"
std::ostream& operator<<(std::ostream& out, const ZelAttributes& attributes);

/// The form for log lines, which quotes nothing: "a,b" for a list, "a:b,c:d" for a list of pairs.
std::string logText(const ZelAttributes::Value& value);

} // namespace zel::frmw

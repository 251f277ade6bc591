#include "zel/src/frmw/attributes.hpp"

#include <boost/core/demangle.hpp>
#include <fmt/format.h>

#include <sstream>

namespace zel::frmw {
namespace {

struct Printer {
    void operator()(const auto& value) const { out << value; }
    void operator()(int8_t value) const { out << int{value}; }
    void operator()(const vorn::Strpair& pair) const { out << pair.first << ':' << pair.second; }

    template <class T>
    void operator()(const std::vector<T>& list) const {
        const char* separator = "";
        for (const T& element : list) {
            out << std::exchange(separator, ",");
            (*this)(element);
        }
    }

    std::ostream& out;
};

} // namespace

ZelAttributes::ZelAttributes() = default;
ZelAttributes::ZelAttributes(std::initializer_list<Entries::value_type> entries) : mEntries(entries) {}
ZelAttributes::ZelAttributes(const ZelAttributes& other) = default;
ZelAttributes& ZelAttributes::operator=(const ZelAttributes& other) = default;
ZelAttributes::~ZelAttributes() = default;

int ZelAttributes::add(const std::string& name, const Value& value) {
    return mEntries.try_emplace(name, value).second ? 0 : -1;
}

void ZelAttributes::update(const std::string& name, const Value& value) {
    mEntries.insert_or_assign(name, value);
}

void ZelAttributes::update(const ZelAttributes& other) {
    for (const auto& [name, value] : other)
        update(name, value);
}

int ZelAttributes::change(const std::string& name, const Value& value) {
    const auto entry = mEntries.find(name);
    if (entry == mEntries.end() || entry->second.index() != value.index())
        return -1;
    entry->second = value;
    return 0;
}

int ZelAttributes::change(const ZelAttributes& other) {
    int result = 0;
    for (const auto& [name, value] : other)
        result = std::min(result, change(name, value));
    return result;
}

void ZelAttributes::remove(const std::string& name) {
    mEntries.erase(name);
}

bool ZelAttributes::differs(const ZelAttributes& other, std::initializer_list<std::string_view> names) const {
    return std::ranges::any_of(names, [&](std::string_view name) {
        const Value* mine = lookUp(name);
        const Value* theirs = other.lookUp(name);
        return mine && theirs ? *mine != *theirs : mine != theirs;
    });
}

std::vector<std::string> ZelAttributes::getNames() const {
    std::vector<std::string> names;
    for (const auto& entry : mEntries)
        names.push_back(entry.first);
    return names;
}

const ZelAttributes::Value* ZelAttributes::lookUp(std::string_view name) const {
    const auto entry = mEntries.find(name);
    return entry == mEntries.end() ? nullptr : &entry->second;
}

void ZelAttributes::throwUnreadable(std::string_view name, const std::type_info& wanted) const {
    std::string reason = "No such element.";
    if (const Value* value = lookUp(name)) {
        const char* held = std::visit([](const auto& content) { return typeid(content).name(); }, *value);
        reason = boost::core::demangle(wanted.name()) + " != " + boost::core::demangle(held);
    }
    throw std::invalid_argument(fmt::format("ZelAttributes::read({}) failed! {}", name, reason));
}

std::ostream& operator<<(std::ostream& out, const ZelAttributes& attributes) {
    out << '[';
    const char* separator = "";
    for (const auto& [name, value] : attributes) {
        out << std::exchange(separator, " ") << name << '=';
        std::visit(Printer{out}, value);
    }
    return out << ']';
}

std::string logText(const ZelAttributes::Value& value) {
    std::ostringstream text;
    std::visit(Printer{text}, value);
    return text.str();
}

} // namespace zel::frmw

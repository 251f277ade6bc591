// Where the attributes that are being handed to a component come from: the configuration file's lines, while a
// program hands over what it read. A component that refuses one names its line, as a file's reader would.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace zel::frmw {

/// Active on its thread while it lives; they nest.
class AttributeOrigins {
public:
    /// Each attribute's "file:line".
    explicit AttributeOrigins(std::map<std::string, std::string, std::less<>> origins);
    AttributeOrigins(const AttributeOrigins&) = delete;
    AttributeOrigins& operator=(const AttributeOrigins&) = delete;
    ~AttributeOrigins();

    /// "file:line: " for an attribute of the active origins, else empty: to lead a log line.
    static std::string of(std::string_view attribute);

private:
    std::map<std::string, std::string, std::less<>> mOrigins;
    const AttributeOrigins* mOuter;
};

} // namespace zel::frmw

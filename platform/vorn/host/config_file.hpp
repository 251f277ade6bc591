// Reads a host's configuration, which is TOML; docs/programs/vornhost.md describes it.
#pragma once

#include "platform/vorn/host/host.hpp"

#include <stdexcept>

namespace vorn {

/// Its text is "file:line: what is wrong, and what was expected".
class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Loads the modules that `text` names, and creates and configures its objects. Starts them once all have
/// accepted their values. `traceAll` traces the objects that do not say otherwise. Throws `ConfigError`.
void configure(Host& host, std::string_view text, const Str& fileName, bool traceAll = false);

void configureFromFile(Host& host, const std::filesystem::path& file);

} // namespace vorn

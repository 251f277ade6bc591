// Reads the framework's values from TOML, in the forms that docs/programs/vornhost.md lists. Every failure is a
// `ConfigError` that names file and line; `subject` tells the reader of that message what was being read.
#pragma once

#include "platform/vorn/host/config_file.hpp"

#include <toml++/toml.h>

namespace vorn::tomlfile {

struct Entry {
    Str key;
    const toml::node* node;
};

[[noreturn]] void fail(const toml::source_region& where, std::string_view message);

toml::table parse(std::string_view text, const Str& fileName);

bool writtenBefore(const toml::node* a, const toml::node* b);
/// A TOML table is sorted by key; we go by the order in which it was written.
std::vector<Entry> inFileOrder(const toml::table& table);

Value readValue(const toml::node& node, FieldType type, std::string_view subject);
/// Columns that a row leaves out are zero.
Mrcrd readRecords(const toml::array& rows, const Rcrddscr& columns, std::string_view subject);

template <class T>
T readAs(const toml::node& node, std::string_view subject) {
    return std::get<T>(readValue(node, fieldTypeOf<T>, subject));
}

} // namespace vorn::tomlfile

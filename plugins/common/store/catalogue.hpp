// A table catalogue: TOML files that together say which archives, tables, columns and first rows a new data store has.
// docs/programs/mkstore.md describes them.
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <filesystem>

namespace store {

struct CatalogueFile {
    vorn::Str name; ///< for error messages
    vorn::Str text;
};

using Catalogue = std::vector<CatalogueFile>;

/// The layouts that a catalogue's tables may name in place of their columns: the columns of the records that the
/// plug-ins declare, which the build writes as one *.toml file per library.
using Records = std::vector<CatalogueFile>;

/// The folder's *.toml files, in the order of their names. Throws if there are none.
Catalogue readCatalogue(const std::filesystem::path& folder);
/// The same, but a missing folder or one without files gives no records.
Records readRecordColumns(const std::filesystem::path& folder);

/// Throws `std::runtime_error`, with nothing written, if the catalogue is faulty or `folder` is not new or empty.
void makeStore(const Catalogue& catalogue, const std::filesystem::path& folder, const Records& records = {});

} // namespace store

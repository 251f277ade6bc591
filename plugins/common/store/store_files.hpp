// The four kinds of text file in a data store, as docs/data-store.md describes them. Readers give the whole content or
// throw `DamagedFile`; writers give the file's text.
#pragma once

#include "platform/vorn/values/record.hpp"

#include <filesystem>
#include <map>
#include <stdexcept>

namespace store {

inline constexpr std::string_view archiveIndexName = "dbindex";
inline constexpr std::string_view schemeName = "dbscheme";
inline constexpr std::string_view imageFolderName = "image";
inline constexpr std::string_view imageIndexName = "imgindex";

/// Its text is "file:line: reason", or "file: reason" for one that cannot be read at all.
struct DamagedFile : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ArchiveEntry {
    vorn::Str name;
    bool loaded = true;
};

struct ColumnDef {
    vorn::Str name;
    vorn::FieldType type{};
    bool key = false;      ///< only reported
    bool exported = false; ///< the column's images are marked for export

    bool isImage() const { return type == vorn::FieldType::Image; }
};

struct TableDef {
    vorn::Str name;
    std::vector<ColumnDef> columns;

    /// The column's index, if there is one of that name.
    std::optional<size_t> find(std::string_view column) const;
    /// The columns as they are stored: an image column holds its images' keys, as strings.
    vorn::Rcrddscr storedColumns() const;
};

/// The keys of an archive's images, each with its export flag.
using ImageIndex = std::map<vorn::Str, bool>;

/// Whether an archive or table may be called so: the name stays inside its folder and is none of the store's own.
bool isValidName(std::string_view name);
/// Nothing unless the key is hexadecimal digits.
std::optional<uint32_t> imageNumber(std::string_view key);

std::vector<ArchiveEntry> readArchiveIndex(const std::filesystem::path& file);
std::vector<TableDef> readScheme(const std::filesystem::path& file);
/// The rows have the table's `storedColumns`.
vorn::Mrcrd readTable(const std::filesystem::path& file, const TableDef& table);
ImageIndex readImageIndex(const std::filesystem::path& file);

vorn::Str archiveIndexText(std::span<const ArchiveEntry> archives);
vorn::Str schemeText(std::span<const TableDef> tables);
vorn::Str tableText(std::string_view name, const vorn::Mrcrd& rows);
vorn::Str imageIndexText(const ImageIndex& images);

} // namespace store

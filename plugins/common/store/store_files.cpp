/*
 * Turns the text files of a data store into lists of archives, tables, rows and image keys, and
 * such values back into text. Readers hand callbacks to `parseFile`, directly or through
 * `parseSection`, and the callbacks fill a container local to the reader, so a throw never leaves
 * the caller with half a file. A table can only be read with its `TableDef`, so the scheme comes
 * before the tables. Writers build strings and leave the disk to their callers; the names lines
 * they emit must stay those that the readers require.
 */
#include "plugins/common/store/store_files.hpp"

#include "platform/os/file.hpp"
#include "platform/vorn/sections/parser.hpp"
#include "platform/vorn/values/text.hpp"

#include <charconv>

namespace store {

using std::filesystem::path;
using vorn::DataLine, vorn::escapeField, vorn::Mrcrd, vorn::SectionError, vorn::Str;

namespace {

// Written by `tableText` for a field whose text is empty. `readRow` skips it, so the column keeps
// the value that the appended row began with.
constexpr std::string_view emptyField = "NONE";

// Only `reason` travels in the exception, so a caller that wants the file and line in the message
// has to put them there.
[[noreturn]] void refuse(std::string_view reader, const path& file, const Str& reason) {
    fmt::print("{}(): error while reading '{}'\n", reader, file.string());
    throw DamagedFile(reason);
}

/// Whether the text must end with a line end: so for the files that only the store's writers write, which a cut can
/// leave ending inside a line.
enum class Ending { Any, LineEnd };

void parseFile(std::string_view reader, const path& file, const vorn::SectionHandlers& handlers,
               Ending ending = Ending::Any) {
    try {
        const Str text = os::readFile(file);
        // The `DamagedFile` thrown here passes the handler below, because it derives from
        // `std::runtime_error` and not from `std::system_error`; it is therefore not reported a
        // second time.
        if (const auto failure = vorn::parseSections(text, handlers))
            refuse(reader, file, fmt::format("{}:{}: {}", file.string(), failure->line, failure->reason));
        if (ending == Ending::LineEnd && !text.empty() && !text.ends_with('\n'))
            refuse(
                reader, file,
                fmt::format("{}:{}: the file ends inside a line", file.string(), std::ranges::count(text, '\n') + 1));
    } catch (const std::system_error& error) {
        refuse(reader, file, error.what());
    }
}

/// For the files that are exactly one section.
void parseSection(std::string_view reader, const path& file, std::string_view name, vorn::SectionHandlers handlers,
                  Ending ending = Ending::Any) {
    bool found = false;
    // `handlers` is a copy, so setting this callback does not touch the caller's, but it does
    // replace any `cbSectBeg` that the caller gave.
    handlers.cbSectBeg = [&](std::string_view section) {
        // `std::exchange` gives the earlier value while setting the flag, so the first section of
        // the right name passes and a second one is refused like a wrong name.
        if (section != name || std::exchange(found, true))
            throw SectionError(fmt::format("expected one section [{}]", name));
    };
    parseFile(reader, file, handlers, ending);
    if (!found)
        refuse(reader, file, fmt::format("{}:1: the section [{}] is missing", file.string(), name));
}

// Any whole number but 0 counts as set, so "2" reads as true although the writers give only 0 and
// 1.
bool flagOf(const Str& field) {
    const auto number = vorn::fromText<int32_t>(field);
    if (!number)
        throw SectionError(fmt::format("'{}' is no whole number", field));
    return *number != 0;
}

// Has to run before the entry is appended, or the name would be found as its own duplicate.
template <class Named>
void requireNewName(const std::vector<Named>& earlier, std::string_view name) {
    if (!isValidName(name))
        throw SectionError(fmt::format("the name '{}' is not allowed", name));
    if (std::ranges::find(earlier, name, &Named::name) != earlier.end())
        throw SectionError(fmt::format("'{}' occurs twice", name));
}

// Takes the fields by position, relying on the order Name, Type, Key, Export that `readScheme`
// requires of the names line.
void readColumn(const DataLine& line, TableDef& table) {
    const auto type = vorn::fieldTypeNamed(line.value(1));
    if (!type)
        throw SectionError(fmt::format("unknown type '{}'", line.value(1)));
    if (table.find(line.value(0)))
        throw SectionError(fmt::format("'{}' occurs twice", line.value(0)));
    table.columns.push_back({line.value(0), *type, flagOf(line.value(2)), flagOf(line.value(3))});
}

// Fields are matched by name, so a file may have its columns in another order than the scheme. A
// column that the file lacks keeps its initial value in each row.
void readRow(const DataLine& line, Mrcrd& rows) {
    const size_t row = rows.append().index();
    for (size_t i = 0; i < line.names.size(); ++i) {
        const Str& name = line.names[i];
        const auto type = rows.descriptor().typeOf(name);
        if (!type)
            throw SectionError(fmt::format("unknown column '{}'", name));
        // Comes after the type lookup, so an unknown column is refused even where its field is
        // empty.
        if (line.value(i) == emptyField)
            continue;
        auto value = vorn::fromText(line.value(i), *type);
        if (!value)
            throw SectionError(fmt::format("{}: '{}' is no {}", name, line.value(i), vorn::typeName(*type)));
        rows.setValue(row, name, std::move(*value));
    }
}

} // namespace

std::optional<size_t> TableDef::find(std::string_view column) const {
    const auto found = std::ranges::find(columns, column, &ColumnDef::name);
    return found == columns.end() ? std::nullopt : std::optional<size_t>(found - columns.begin());
}

// Keeps the order of `columns`, so an index from `find` also fits the stored record.
vorn::Rcrddscr TableDef::storedColumns() const {
    std::vector<vorn::Column> stored;
    for (const ColumnDef& column : columns)
        stored.emplace_back(column.name, column.isImage() ? vorn::FieldType::String : column.type);
    return vorn::Rcrddscr(std::move(stored));
}

// A '/' would lead into another folder and a '\0' would end the path early in system calls. "../x"
// already fails at its leading dot.
bool isValidName(std::string_view name) {
    // Besides "." and "..", a leading dot marks the files of a commit in progress.
    const bool inFolder =
        !name.empty() && name[0] != '.' && name.find('/') == name.npos && name.find('\0') == name.npos;
    return inFolder && name != archiveIndexName && name != schemeName && name != imageFolderName;
}

// The whole key must be used up: "1f" gives 31, while "", "0x1f" and "1fg" give nothing, as does
// "100000000", which exceeds 32 bits.
std::optional<uint32_t> imageNumber(std::string_view key) {
    uint32_t number = 0;
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), number, 16);
    return error == std::errc() && end == key.data() + key.size() ? std::optional(number) : std::nullopt;
}

/// The first folder beside `file` that holds an archive's scheme.
std::optional<path> archiveBeside(const path& file) {
    // With an error code, a folder that cannot be opened yields the end iterator instead of an
    // exception, so the search just finds nothing.
    std::error_code ignored;
    for (std::filesystem::directory_iterator entry(file.parent_path(), ignored), end; entry != end;
         entry.increment(ignored))
        if (entry->is_directory(ignored) && std::filesystem::is_regular_file(entry->path() / schemeName, ignored))
            return entry->path();
    return std::nullopt;
}

std::vector<ArchiveEntry> readArchiveIndex(const path& file) {
    std::vector<ArchiveEntry> archives;
    parseSection("dbidxop_read", file, "DbIndex",
                 {.cbData =
                      [&](const DataLine& line) {
                          requireNewName(archives, line.value(0));
                          archives.push_back({line.value(0), flagOf(line.value(1))});
                      },
                  .cbNames =
                      [](auto names) {
                          vorn::requireNames(names, {"Archiv", "State"});
                      }});
    // An index cut short would otherwise serve a store without the archives that it had.
    if (const auto archive = archives.empty() ? archiveBeside(file) : std::nullopt)
        refuse("dbidxop_read", file,
               fmt::format("{}: lists no archive, but the archive {} lies beside it", file.string(),
                           archive->filename().string()));
    return archives;
}

std::vector<TableDef> readScheme(const path& file) {
    std::vector<TableDef> tables;
    const auto cbSectBeg = [&](std::string_view name) {
        requireNewName(tables, name);
        tables.push_back({Str(name)});
    };
    // Looks up `tables.back()` anew for each line, because a later `push_back` may move the tables
    // in memory.
    const auto cbData = [&](const DataLine& line) { readColumn(line, tables.back()); };
    const auto cbNames = [](auto names) { vorn::requireNames(names, {"Name", "Type", "Key", "Export"}); };
    parseFile("dbschmop_read", file, {.cbSectBeg = cbSectBeg, .cbData = cbData, .cbNames = cbNames});
    // A scheme whose tables all lack columns counts as one without tables. A single column
    // anywhere keeps the whole list, tables without columns included.
    if (std::ranges::all_of(tables, [](const TableDef& table) { return table.columns.empty(); }))
        tables.clear();
    return tables;
}

Mrcrd readTable(const path& file, const TableDef& table) {
    // Built from the stored columns, so `readRow` takes the fields of an image column as strings.
    Mrcrd rows(table.storedColumns());
    // A column that the scheme lacks may be one cut short: its rows would be lost with it.
    const auto cbNames = [&](std::span<const Str> names) {
        for (const Str& name : names)
            if (!table.find(name))
                throw SectionError(fmt::format("unknown column '{}'", name));
    };
    parseSection("dbtblop_read", file, table.name,
                 {.cbData = [&](const DataLine& line) { readRow(line, rows); }, .cbNames = cbNames}, Ending::LineEnd);
    return rows;
}

ImageIndex readImageIndex(const path& file) {
    ImageIndex images;
    const auto cbData = [&](const DataLine& line) {
        if (!imageNumber(line.value(0)))
            throw SectionError(fmt::format("'{}' is no image key", line.value(0)));
        // `emplace` leaves an existing entry alone and says so in `second`, which is how a
        // repeated key shows.
        if (!images.emplace(line.value(0), flagOf(line.value(1))).second)
            throw SectionError(fmt::format("'{}' occurs twice", line.value(0)));
    };
    const auto cbNames = [](auto names) { vorn::requireNames(names, {"ImgId", "Export"}); };
    parseSection("imgidxop_read", file, "ImgIndex", {.cbData = cbData, .cbNames = cbNames}, Ending::LineEnd);
    return images;
}

// `{:d}` writes the flag as 0 or 1, the form that `flagOf` reads back.
Str archiveIndexText(std::span<const ArchiveEntry> archives) {
    Str text = "[DbIndex]\nArchiv State\n";
    for (const ArchiveEntry& archive : archives)
        text += fmt::format("{} {:d}\n", escapeField(archive.name), archive.loaded);
    return text;
}

Str schemeText(std::span<const TableDef> tables) {
    Str text;
    for (const TableDef& table : tables) {
        text += fmt::format("[{}]\nName Type Key Export\n", table.name);
        // The binding follows the order in which `ColumnDef` declares its members, so a member
        // added or moved there has to be matched here.
        for (const auto& [name, type, key, exported] : table.columns)
            text += fmt::format("{} {} {:d} {:d}\n", escapeField(name), vorn::typeName(type), key, exported);
    }
    return text;
}

Str tableText(std::string_view name, const Mrcrd& rows) {
    Str text = fmt::format("[{}]\n", name);
    const auto addField = [&](std::string_view field) {
        text += escapeField(field.empty() ? emptyField : field);
        text += ' ';
    };
    for (const vorn::Column& column : rows.descriptor())
        addField(column.name);
    // Even a table without rows ends with a line end here, as `readTable` demands.
    text += '\n';
    for (size_t row = 0; row < rows.size(); ++row) {
        for (size_t column = 0; column < rows.descriptor().size(); ++column)
            addField(vorn::toText(*rows.value(row, column)));
        text += '\n';
    }
    return text;
}

Str imageIndexText(const ImageIndex& images) {
    Str text = "[ImgIndex]\nImgId Export\n";
    // The map yields its keys in text order, so "10" comes before "9".
    for (const auto& [key, exported] : images)
        text += fmt::format("{} {:d}\n", key, exported);
    return text;
}

} // namespace store

/*
 * Loads a store folder into memory and answers lookups on it. The constructor first finishes an
 * interrupted commit, then reads the archive index and, for each archive marked as loaded, its
 * scheme and tables, checking on the way that the rows and the image index agree on image keys.
 * Damage ends the load with an exception. Tables refer to their archive by reference, and
 * accessors refer to tables the same way, which holds because std::map does not move its elements.
 */
#include "plugins/dataman_plugin/dbstorage.hpp"

#include "ifaces/dataman_ifc/idatabase.hpp"
#include "platform/os/file.hpp"
#include "platform/vorn/sections/parser.hpp"

#include <fmt/core.h>

namespace fs = std::filesystem;
using idatabase::ArchivDef::TableList;
using vorn::Mrcrd, vorn::Mstr, vorn::Str;

namespace {

/// A row of a table file, told as "file:line" the way the readers tell a damaged line.
struct RowPlace {
    fs::path file;
    size_t row = 0;

    Str text() const {
        // The rows keep no lines, and a file may have empty ones between them: find the row's line again.
        std::optional<vorn::ParseFailure> found;
        try {
            // Throwing at the wanted row makes the parser stop and report that line, so a failure
            // is the expected outcome here. If the file cannot be read, `found` stays empty and
            // the text is the file name alone.
            found = vorn::parseSections(os::readFile(file), {.cbData = [&](const vorn::DataLine& line) {
                                            if (line.index == row)
                                                throw vorn::SectionError("");
                                        }});
        } catch (const std::system_error&) {
        }
        return found ? fmt::format("{}:{}", file.string(), found->line) : file.string();
    }
};

[[noreturn]] void refuse(const RowPlace& place, const Str& reason) {
    fmt::print("dbtblop_read(): error while reading '{}'\n", place.file.string());
    throw store::DamagedFile(fmt::format("{}: {}", place.text(), reason));
}

/// Every image that the table's rows name is one that the index holds, and no other row of the archive names it.
/// `named`: the first row of the archive that names each image.
void requireOwnImages(const dbtable& table, const fs::path& file, std::map<Str, RowPlace>& named) {
    for (size_t row = 0; row < table.rows.size(); ++row)
        for (const store::ColumnDef& column : table.definition.columns) {
            if (!column.isImage())
                continue;
            const Str key = table.rows.get(row, vorn::Field<Str>{column.name});
            if (key.empty())
                continue;
            const RowPlace place{file, row};
            if (!table.archive.holds(key))
                refuse(place, fmt::format("the image '{}' is not in the image index", key));
            // `try_emplace` keeps the earlier place, so the message can name both rows. A key
            // shared by two tables would be lost to one of them: `dbtblacc::stage` looks only at
            // its own table's rows when it decides which images are unused.
            if (const auto [first, added] = named.try_emplace(key, place); !added)
                refuse(place, fmt::format("the image '{}' is named by {} as well", key, first->second.text()));
        }
}

} // namespace

Mrcrd dbtable::tbldef() const {
    using namespace idatabase::TableDef;
    Mrcrd columns(idatabase::rdfTableDef());
    for (const auto& [name, type, key, exported] : definition.columns)
        columns.append().set(Name, name).set(Type, Str(vorn::typeName(type))).set(Key, key).set(Export, exported);
    return columns;
}

// Keys that the index lacks are left out, so a caller that erases by this set touches only images
// of this archive.
dbarchiv::Keys dbtable::imageKeysIn(const Mrcrd& someRows) const {
    dbarchiv::Keys keys;
    for (const store::ColumnDef& column : definition.columns)
        if (column.isImage())
            for (const Str& key : someRows.column(vorn::Field<Str>{column.name}))
                if (archive.holds(key))
                    keys.insert(key);
    return keys;
}

dbstorage::dbstorage(std::filesystem::path directory)
    : directory_(std::move(directory)), archlist_(idatabase::rdfArchivDef()) {
    if (directory_.empty())
        return;
    // Recovery comes before any reading, since the journal may still have to move new tables and
    // indexes into place; reading first would mix old and new files.
    FileCommit::recover(directory_);
    for (const store::ArchiveEntry& archive : store::readArchiveIndex(directory_ / store::archiveIndexName))
        if (archive.loaded)
            readArchive(archive.name);
}

void dbstorage::readArchive(const Str& name) {
    const auto scheme = store::readScheme(directory_ / name / store::schemeName);
    dbarchiv& archive = archives_.try_emplace(name, directory_, name).first->second;
    Mstr tableNames;
    std::map<Str, RowPlace> named;
    for (const store::TableDef& definition : scheme) {
        dbtable table{archive, definition};
        const fs::path file = directory_ / table.file();
        table.rows = store::readTable(file, definition);
        requireOwnImages(table, file, named);
        tables_.emplace(table.archtbl(), table);
        tableNames.push_back(definition.name);
    }
    archlist_.append().set(idatabase::ArchivDef::Name, name).set(TableList, tableNames);
}

// The pointer stays good as long as the storage does, as no table is added or removed after the
// constructor.
dbtable* dbstorage::find(const vorn::Strpair& archtbl) {
    const auto found = tables_.find(archtbl);
    return found == tables_.end() ? nullptr : &found->second;
}

Mstr dbstorage::tablesOf(const Str& archive) const {
    return archlist_.get(archlist_.find(idatabase::ArchivDef::Name, archive), TableList);
}

void dbstorage::dropUncommittedImages() noexcept {
    // Every key that a row names, held or not: a file of that name is nobody's stray.
    std::map<Str, dbarchiv::Keys> named;
    for (const auto& [archtbl, table] : tables_)
        for (const store::ColumnDef& column : table.definition.columns)
            if (column.isImage())
                for (const Str& key : table.rows.column(vorn::Field<Str>{column.name}))
                    named[archtbl.first].insert(key);
    // An archive whose rows name no image gets an empty set here, so all its uncommitted images
    // go.
    for (auto& [name, archive] : archives_)
        archive.dropUncommitted(named[name]);
}

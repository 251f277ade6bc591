/*
 * Turns a catalogue of TOML files into a new store on disk: archives, table layouts and starting
 * rows. The parsed files are gathered into mentions by archive and table, each table's mentions
 * are merged into one definition and one set of rows, and the resulting texts are written. All of
 * these texts are made before the first one is written, so an error in the catalogue leaves no
 * half-made store.
 */
#include "plugins/common/store/catalogue.hpp"

#include "platform/os/file.hpp"
#include "platform/vorn/host/toml_values.hpp"
#include "plugins/common/store/store_files.hpp"

#include <fmt/format.h>

#include <set>

namespace store {

namespace fs = std::filesystem;
using namespace vorn::tomlfile;
using vorn::Mrcrd, vorn::Mstr, vorn::Str;

namespace {

/// One [archive.table] of one file, for one archive.
struct Mention {
    // The heading as the file has it, name and table joined by a dot, even where the name stands
    // for several archives; messages quote it.
    Str subject;
    // Points into a file parsed by `makeStore`, which must outlive the mentions.
    const toml::table* keys;
};

/// Archives by name, each with its tables by name, each with its mentions in the catalogue's order.
using Mentions = std::map<Str, std::map<Str, std::vector<Mention>>>;

/// A table's layout as a plug-in declares it.
struct Record {
    Str declared; ///< file:line of the declaration
    std::vector<ColumnDef> columns;
};

using RecordsByName = std::map<Str, Record>;

// A file still to be written, its name relative to the store's folder.
struct StoreFile {
    fs::path name;
    Str text;
};

const toml::table& tableAt(const toml::node& node, std::string_view subject) {
    if (!node.is_table())
        fail(node.source(), fmt::format("{}: expected a table of keys", subject));
    return *node.as_table();
}

void requireValidName(const toml::node& node, std::string_view name) {
    if (!isValidName(name))
        fail(node.source(), fmt::format("the name '{}' is not allowed", name));
}

/// For each name that may stand before a table, the archives that it means.
std::map<Str, std::set<Str>> readArchiveNames(const std::vector<toml::table>& files) {
    // A kind means every archive listed under it in any file, and an archive's own name means
    // itself. With `k = ["a", "b"]`, `k` means a and b, `a` means a and `b` means b. A name used
    // both ways gathers both meanings.
    std::map<Str, std::set<Str>> meanings;
    for (const toml::table& file : files) {
        if (!file.contains("archives"))
            continue;
        for (const auto& [kind, list] : inFileOrder(tableAt(*file.get("archives"), "archives"))) {
            for (const Str& archive : readAs<Mstr>(*list, kind)) {
                // The name becomes a folder's name in `storeFiles`, hence the check.
                requireValidName(*list, archive);
                meanings[kind].insert(archive);
                meanings[archive].insert(archive);
            }
        }
    }
    return meanings;
}

// An unknown key is refused here because the later steps only look up the keys they know and would
// pass over a misspelled one in silence.
Mention readMention(Str subject, const toml::node& node) {
    const toml::table& keys = tableAt(node, subject);
    for (const auto& [key, value] : inFileOrder(keys))
        if (key != "record" && key != "columns" && key != "key" && key != "export" && key != "rows" && key != "set")
            fail(value->source(),
                 fmt::format("{}: unknown key '{}': expected record, columns, key, export, rows or set", subject, key));
    return {std::move(subject), &keys};
}

Mentions collectMentions(const std::vector<toml::table>& files) {
    const auto meanings = readArchiveNames(files);
    Mentions mentions;
    // Each archive gets its entry up front, so that one without any table still gets its folder,
    // an empty scheme and its place in the index.
    for (const auto& [name, archives] : meanings)
        for (const Str& archive : archives)
            mentions.try_emplace(archive);

    for (const toml::table& file : files) {
        for (const auto& [name, tables] : inFileOrder(file)) {
            if (name == "archives")
                continue;
            if (!meanings.contains(name))
                fail(tables->source(), fmt::format("'{}' is not listed under [archives]", name));
            for (const auto& [table, node] : inFileOrder(tableAt(*tables, name))) {
                requireValidName(*node, table);
                // A table under a kind is mentioned in each archive of that kind. Mentions keep
                // the order of the files and of the tables in them, which later decides the order
                // of columns and rows.
                for (const Str& archive : meanings.at(name))
                    mentions[archive][table].push_back(readMention(name + "." + table, *node));
            }
        }
    }
    return mentions;
}

/// Calls `visit(subject, value)` for each mention that has the key.
template <class Visit>
void forEach(const std::vector<Mention>& mentions, std::string_view key, Visit visit) {
    for (const Mention& mention : mentions)
        if (const toml::node* value = mention.keys->get(key))
            visit(mention.subject, *value);
}

/// A list of "Name:type", each with the place where it stands.
std::vector<std::pair<ColumnDef, toml::source_region>> readColumns(const Str& subject, const toml::node& list) {
    // Read only for its checks, the result being dropped: the loop below counts on the node being
    // an array.
    readAs<Mstr>(list, subject + ".columns");
    std::vector<std::pair<ColumnDef, toml::source_region>> columns;
    for (const toml::node& element : *list.as_array()) {
        const Str declaration = readAs<Str>(element, subject + ".columns");
        // Without a colon this is npos, and npos + 1 wraps to 0, so the whole text is looked up as
        // a type; the npos test below refuses it whatever the lookup gives. A colon at 0 means an
        // empty name and is refused too.
        const size_t colon = declaration.find(':');
        const auto type = vorn::fieldTypeNamed(declaration.substr(colon + 1));
        if (colon == 0 || colon == Str::npos || !type)
            fail(element.source(), fmt::format("{}: '{}': expected \"Name:type\"", subject, declaration));
        columns.push_back({{declaration.substr(0, colon), *type}, element.source()});
    }
    return columns;
}

// Several mentions may repeat a column as long as they agree on its type; it keeps the place where
// it was first given.
void addColumn(TableDef& table, const Str& subject, const ColumnDef& column, const toml::source_region& where) {
    const auto earlier = table.find(column.name);
    if (!earlier)
        table.columns.push_back({column.name, column.type});
    else if (const auto other = table.columns[*earlier].type; other != column.type)
        fail(where, fmt::format("{}: '{}' is already of type {}", subject, column.name, vorn::typeName(other)));
}

const Record& recordOf(const RecordsByName& records, const Str& subject, const toml::node& name) {
    const auto found = records.find(readAs<Str>(name, subject + ".record"));
    if (found == records.end())
        fail(name.source(), fmt::format("{}: no plug-in declares the record '{}'", subject, *name.value<Str>()));
    return found->second;
}

/// Where a table names a record and lists columns as well, they are the record's, in any order.
void requireRecordsColumns(const Str& subject, const Str& recordName, const Record& record, const toml::node& list) {
    const auto listed = readColumns(subject, list);
    // This pass refuses listed columns that the record lacks or types otherwise, the next one
    // record columns that the list leaves out. Only both together demand the same set.
    for (const auto& [column, where] : listed) {
        const auto own = std::ranges::find(record.columns, column.name, &ColumnDef::name);
        if (own == record.columns.end())
            fail(where, fmt::format("{}: '{}' is not a column of the record {} ({})", subject, column.name, recordName,
                                    record.declared));
        if (own->type != column.type)
            fail(where, fmt::format("{}: '{}' is a {} in the record {} ({})", subject, column.name,
                                    vorn::typeName(own->type), recordName, record.declared));
    }
    for (const ColumnDef& own : record.columns)
        if (std::ranges::find(listed, own.name, [](const auto& column) { return column.first.name; }) == listed.end())
            fail(list.source(),
                 fmt::format("{}: lacks '{}' of the record {} ({})", subject, own.name, recordName, record.declared));
}

// Merges the columns of all mentions, in their order. Where a mention names a record, the record
// alone supplies columns, and a list beside it is only compared.
TableDef defineTable(const Str& name, const std::vector<Mention>& mentions, const RecordsByName& records) {
    TableDef table{name};
    for (const auto& [subject, keys] : mentions) {
        const toml::node* list = keys->get("columns");
        if (const toml::node* recordName = keys->get("record")) {
            const Record& record = recordOf(records, subject, *recordName);
            for (const ColumnDef& column : record.columns)
                addColumn(table, subject, column, recordName->source());
            if (list)
                requireRecordsColumns(subject, *recordName->value<Str>(), record, *list);
        } else if (list) {
            for (const auto& [column, where] : readColumns(subject, *list))
                addColumn(table, subject, column, where);
        }
    }
    // There is a first mention to blame: `collectMentions` makes a table's entry only by adding a
    // mention to it.
    if (table.columns.empty())
        fail(mentions[0].keys->source(), mentions[0].subject + ": no file gives this table columns");

    // Flags are set once all columns are merged, since `key` or `export` may name a column that
    // only a later mention brings.
    const auto mark = [&](std::string_view key, bool ColumnDef::*flag) {
        forEach(mentions, key, [&](const Str& subject, const toml::node& list) {
            for (const Str& column : readAs<Mstr>(list, subject)) {
                if (!table.find(column))
                    fail(list.source(), fmt::format("{}: unknown column '{}'", subject, column));
                table.columns[*table.find(column)].*flag = true;
            }
        });
    };
    mark("key", &ColumnDef::key);
    mark("export", &ColumnDef::exported);
    return table;
}

Mrcrd fillTable(const TableDef& table, const std::vector<Mention>& mentions) {
    // Image columns are kept out of `settable`, so neither `rows` nor `set` can give them a value.
    std::vector<vorn::Column> withoutImages;
    for (const ColumnDef& column : table.columns)
        if (!column.isImage())
            withoutImages.emplace_back(column.name, column.type);
    const vorn::Rcrddscr settable(withoutImages);

    Mrcrd rows(table.storedColumns());
    forEach(mentions, "rows", [&](const Str& subject, const toml::node& list) {
        if (!list.is_array())
            fail(list.source(), subject + ": expected rows = [{Column = value, ...}, ...]");
        rows.appendAll(readRecords(*list.as_array(), settable, subject));
    });
    // The rows of all mentions are in place by now, so a `set` fills its column in every row, also
    // in those from other files, and replaces what `rows` gave. Of two that set the same column
    // the later wins; in a table without rows the value is checked but goes nowhere.
    forEach(mentions, "set", [&](const Str& subject, const toml::node& cells) {
        for (const auto& [column, cell] : inFileOrder(tableAt(cells, subject + ".set"))) {
            if (!settable.contains(column))
                fail(cell->source(), fmt::format("{}: unknown column '{}'", subject, column));
            const vorn::Value value = readValue(*cell, *settable.typeOf(column), subject + "." + column);
            for (size_t row = 0; row < rows.size(); ++row)
                rows.setValue(row, column, value);
        }
    });
    return rows;
}

RecordsByName readRecordsFiles(const Records& files) {
    RecordsByName records;
    for (const CatalogueFile& file : files) {
        const toml::table parsed = parse(file.text, file.name);
        for (const auto& [name, node] : inFileOrder(parsed)) {
            const toml::table& keys = tableAt(*node, name);
            const toml::node* declared = keys.get("declared");
            const toml::node* columns = keys.get("columns");
            if (!declared || !columns)
                fail(node->source(), name + ": expected the keys declared and columns");
            Record record{readAs<Str>(*declared, name + ".declared")};
            for (const auto& [column, where] : readColumns(name, *columns))
                record.columns.push_back(column);
            // A record may be declared only once, even with equal columns. `try_emplace` keeps the
            // first declaration, so the message can name both places.
            if (const auto [earlier, added] = records.try_emplace(name, record); !added)
                fail(node->source(), fmt::format("the record {} is declared twice: {} and {}", name,
                                                 earlier->second.declared, record.declared));
        }
    }
    return records;
}

std::vector<StoreFile> storeFiles(const Mentions& archives, const RecordsByName& records) {
    std::vector<StoreFile> files;
    std::vector<ArchiveEntry> index;
    for (const auto& [archive, tables] : archives) {
        const fs::path folder = archive;
        std::vector<TableDef> scheme;
        for (const auto& [table, mentions] : tables) {
            // The definition goes in first, because the rows are laid out by it.
            scheme.push_back(defineTable(table, mentions, records));
            files.push_back({folder / table, tableText(table, fillTable(scheme.back(), mentions))});
        }
        files.push_back({folder / schemeName, schemeText(scheme)});
        files.push_back({folder / imageFolderName / imageIndexName, imageIndexText({})});
        index.push_back({archive});
    }
    // Last, so that a store that was left half made does not load.
    files.push_back({archiveIndexName, archiveIndexText(index)});
    return files;
}

} // namespace

// A missing folder yields no records instead of an error; it is `readCatalogue` that insists on at
// least one file.
Records readRecordColumns(const fs::path& folder) {
    Records records;
    if (!fs::is_directory(folder))
        return records;
    // A directory is iterated in no particular order; the set sorts the paths, so the order of
    // files, and with it that of the columns, is the same on each run.
    for (const fs::path& file : std::set<fs::path>(fs::directory_iterator(folder), {}))
        if (file.extension() == ".toml")
            records.push_back({file, os::readFile(file)});
    return records;
}

Catalogue readCatalogue(const fs::path& folder) {
    Catalogue catalogue = readRecordColumns(folder);
    if (catalogue.empty())
        throw std::runtime_error(folder.string() + ": holds no *.toml file");
    return catalogue;
}

void makeStore(const Catalogue& catalogue, const fs::path& folder, const Records& records) {
    // An existing folder is accepted only while empty, so that no earlier store is written over.
    if (fs::exists(folder) && !fs::is_empty(folder))
        throw std::runtime_error(folder.string() + ": is not empty");
    std::vector<toml::table> parsed;
    for (const CatalogueFile& file : catalogue)
        parsed.push_back(parse(file.text, file.name));
    for (const auto& [name, text] : storeFiles(collectMentions(parsed), readRecordsFiles(records))) {
        // Names are nested, as an archive's image index is, so each file's own folder has to exist
        // before the write.
        fs::create_directories((folder / name).parent_path());
        os::writeFile(folder / name, text);
    }
}

} // namespace store

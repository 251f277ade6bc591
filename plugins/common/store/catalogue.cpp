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
    Str subject;
    const toml::table* keys;
};

/// Archives by name, each with its tables by name, each with its mentions in the catalogue's order.
using Mentions = std::map<Str, std::map<Str, std::vector<Mention>>>;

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
    std::map<Str, std::set<Str>> meanings;
    for (const toml::table& file : files) {
        if (!file.contains("archives"))
            continue;
        for (const auto& [kind, list] : inFileOrder(tableAt(*file.get("archives"), "archives"))) {
            for (const Str& archive : readAs<Mstr>(*list, kind)) {
                requireValidName(*list, archive);
                meanings[kind].insert(archive);
                meanings[archive].insert(archive);
            }
        }
    }
    return meanings;
}

Mention readMention(Str subject, const toml::node& node) {
    const toml::table& keys = tableAt(node, subject);
    for (const auto& [key, value] : inFileOrder(keys))
        if (key != "columns" && key != "key" && key != "export" && key != "rows" && key != "set")
            fail(value->source(),
                 fmt::format("{}: unknown key '{}': expected columns, key, export, rows or set", subject, key));
    return {std::move(subject), &keys};
}

Mentions collectMentions(const std::vector<toml::table>& files) {
    const auto meanings = readArchiveNames(files);
    Mentions mentions;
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

void addColumns(TableDef& table, const Str& subject, const toml::node& list) {
    for (const Str& declaration : readAs<Mstr>(list, subject + ".columns")) {
        const size_t colon = declaration.find(':');
        const Str name = declaration.substr(0, colon);
        const auto type = vorn::fieldTypeNamed(declaration.substr(colon + 1));
        if (colon == 0 || colon == Str::npos || !type)
            fail(list.source(), fmt::format("{}: '{}': expected \"Name:type\"", subject, declaration));
        const auto earlier = table.find(name);
        if (!earlier)
            table.columns.push_back({name, *type});
        else if (const auto other = table.columns[*earlier].type; other != *type)
            fail(list.source(), fmt::format("{}: '{}' is already of type {}", subject, name, vorn::typeName(other)));
    }
}

TableDef defineTable(const Str& name, const std::vector<Mention>& mentions) {
    TableDef table{name};
    forEach(mentions, "columns", [&](const Str& subject, const toml::node& list) { addColumns(table, subject, list); });
    if (table.columns.empty())
        fail(mentions[0].keys->source(), mentions[0].subject + ": no file gives this table columns");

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

std::vector<StoreFile> storeFiles(const Mentions& archives) {
    std::vector<StoreFile> files;
    std::vector<ArchiveEntry> index;
    for (const auto& [archive, tables] : archives) {
        const fs::path folder = archive;
        std::vector<TableDef> scheme;
        for (const auto& [table, mentions] : tables) {
            scheme.push_back(defineTable(table, mentions));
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

Catalogue readCatalogue(const fs::path& folder) {
    Catalogue catalogue;
    for (const fs::path& file : std::set<fs::path>(fs::directory_iterator(folder), {}))
        if (file.extension() == ".toml")
            catalogue.push_back({file, os::readFile(file)});
    if (catalogue.empty())
        throw std::runtime_error(folder.string() + ": holds no *.toml file");
    return catalogue;
}

void makeStore(const Catalogue& catalogue, const fs::path& folder) {
    if (fs::exists(folder) && !fs::is_empty(folder))
        throw std::runtime_error(folder.string() + ": is not empty");
    std::vector<toml::table> parsed;
    for (const CatalogueFile& file : catalogue)
        parsed.push_back(parse(file.text, file.name));
    for (const auto& [name, text] : storeFiles(collectMentions(parsed))) {
        fs::create_directories((folder / name).parent_path());
        os::writeFile(folder / name, text);
    }
}

} // namespace store

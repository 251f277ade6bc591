#include "plugins/dataman_plugin/dbstorage.hpp"

#include "ifaces/dataman_ifc/idatabase.hpp"

using idatabase::ArchivDef::TableList;
using vorn::Mrcrd, vorn::Mstr, vorn::Str;

Mrcrd dbtable::tbldef() const {
    using namespace idatabase::TableDef;
    Mrcrd columns(idatabase::rdfTableDef());
    for (const auto& [name, type, key, exported] : definition.columns)
        columns.append().set(Name, name).set(Type, Str(vorn::typeName(type))).set(Key, key).set(Export, exported);
    return columns;
}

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
    FileCommit::recover(directory_);
    for (const store::ArchiveEntry& archive : store::readArchiveIndex(directory_ / store::archiveIndexName))
        if (archive.loaded)
            readArchive(archive.name);
}

void dbstorage::readArchive(const Str& name) {
    const auto scheme = store::readScheme(directory_ / name / store::schemeName);
    dbarchiv& archive = archives_.try_emplace(name, directory_, name).first->second;
    Mstr tableNames;
    for (const store::TableDef& definition : scheme) {
        dbtable table{archive, definition};
        table.rows = store::readTable(directory_ / table.file(), definition);
        tables_.emplace(table.archtbl(), table);
        tableNames.push_back(definition.name);
    }
    archlist_.append().set(idatabase::ArchivDef::Name, name).set(TableList, tableNames);
}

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
    for (auto& [name, archive] : archives_)
        archive.dropUncommitted(named[name]);
}

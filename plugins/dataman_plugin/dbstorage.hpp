// A data store in memory: its archives, and the committed rows of all their tables.
#pragma once

#include "plugins/dataman_plugin/dbarchiv.hpp"

struct dbtable {
    dbarchiv& archive;
    store::TableDef definition;
    vorn::Mrcrd rows; ///< with the definition's stored columns

    int openCount = 0;   ///< the transactions that have used the table and not ended yet
    bool locked = false; ///< the only one of them has changed it

    vorn::Strpair archtbl() const { return {archive.name(), definition.name}; }
    /// Relative to the store.
    std::filesystem::path file() const { return std::filesystem::path(archive.name()) / definition.name; }
    /// A row of Name, Type, Key and Export for each column.
    vorn::Mrcrd tbldef() const;
    /// The keys of the archive's images that `someRows` of this table name.
    dbarchiv::Keys imageKeysIn(const vorn::Mrcrd& someRows) const;
};

class dbstorage {
public:
    /// Completes an interrupted commit and reads the whole store; the empty path gives an empty store.
    /// Throws `std::runtime_error`.
    explicit dbstorage(std::filesystem::path directory = {});
    dbstorage(const dbstorage&) = delete;
    dbstorage& operator=(const dbstorage&) = delete;

    const std::filesystem::path& directory() const { return directory_; }

    /// Null if there is none. A client's names are only ever looked up here.
    dbtable* find(const vorn::Strpair& archtbl);
    /// In the order of the scheme; none for an unknown archive.
    vorn::Mstr tablesOf(const vorn::Str& archive) const;
    /// A row of Name and TableList for each loaded archive.
    const vorn::Mrcrd& archlist() const { return archlist_; }

    /// Drops the images that a transaction wrote and no commit stored or erased: those that a crash left behind.
    /// Call it when the store goes into service: no transaction is open then, and none of another reading of the
    /// same folder.
    void dropUncommittedImages() noexcept;

private:
    void readArchive(const vorn::Str& name);

    std::filesystem::path directory_;
    std::map<vorn::Str, dbarchiv> archives_;
    std::map<vorn::Strpair, dbtable> tables_;
    vorn::Mrcrd archlist_;
};

// One transaction's view of one table. It works on a copy of the committed rows, so undoing is just forgetting.
#pragma once

#include "plugins/dataman_plugin/dbstorage.hpp"

#include <functional>

/// The accesses return false when the lock is refused or the selection is malformed, and throw `std::runtime_error`
/// when an image cannot be stored or read. Columns that differ from the table's in name or type are skipped.
class dbtblacc {
public:
    /// Opens the table, which must not be locked.
    explicit dbtblacc(dbtable& table);
    dbtblacc(const dbtblacc&) = delete;
    dbtblacc& operator=(const dbtblacc&) = delete;
    /// Closes the table, and erases the images that were stored for changes that were not committed.
    ~dbtblacc();

    dbtable& table() const { return table_; }
    bool holdsLock() const { return holdsLock_; }
    /// The images that its changes have written, not yet committed.
    const dbarchiv::Keys& newImages() const { return stored_; }

    /// Fills the columns that `result` has.
    bool query(std::string_view selection, vorn::Mrcrd& result) const;
    bool insert(const vorn::Mrcrd& rows);
    /// From the first of `rows`.
    bool update(std::string_view selection, const vorn::Mrcrd& rows);
    bool erase(std::string_view selection);

    /// Stages the table's file and its rewritten images, and adds the images that no row uses any more to `unused`.
    void stage(FileCommit& files, dbarchiv::Keys& unused) const;
    /// Makes the changes the table's own, once their files are committed.
    void commit();

private:
    using Rows = std::vector<size_t>;

    bool lock();
    /// Calls `apply` with the rows that each section of the selection picks.
    bool select(std::string_view selection, const std::function<void(const Rows&)>& apply) const;
    /// The table's column of that name and type.
    std::optional<size_t> columnLike(const vorn::Column& column) const;

    /// With an image in the place of its key.
    vorn::Value cell(size_t row, size_t column) const;
    void assign(size_t row, vorn::Mrcrd::ConstRow source);
    void assignImage(size_t row, size_t column, const vorn::image& picture);

    dbtable& table_;
    vorn::Mrcrd rows_;
    bool holdsLock_ = false;
    dbarchiv::Keys stored_;                      ///< new images, whose files exist already
    std::map<vorn::Str, vorn::image> rewritten_; ///< new pixels under old keys, written at the commit
};

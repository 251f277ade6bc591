/*
 * Sends each access to an accessor for its table and turns the changes into one commit. A table is
 * opened once per transaction, so later accesses see what earlier ones did. A failure is
 * remembered, and `commit` then writes nothing. Otherwise all changed tables and image indexes go
 * through one `FileCommit`, and memory follows once the files stand.
 */
#include "plugins/dataman_plugin/dbtransact.hpp"

#include <fmt/core.h>

bool dbtransact::execute(dbacc& access) {
    try {
        if (tryAccess(access))
            return true;
    } catch (const dbarchiv::Unreadable&) {
        // The reader has said which file.
    } catch (const std::runtime_error& error) {
        fmt::print("dataman: an image cannot be stored: {}\n", error.what());
    }
    failed_ = true;
    return false;
}

bool dbtransact::tryAccess(dbacc& access) {
    dbtblacc* accessor = open(access.archtbl());
    if (!accessor)
        return false;
    switch (access.kind) {
    case dbacc::Kind::Insert: return accessor->insert(access.record);
    case dbacc::Kind::Erase: return accessor->erase(access.selection);
    case dbacc::Kind::Update: return accessor->update(access.selection, access.record);
    case dbacc::Kind::Query: return accessor->query(access.selection, access.record);
    default: return false; // locking by request is not offered
    }
}

dbtblacc* dbtransact::open(const vorn::Strpair& archtbl) {
    dbtable* table = storage_.find(archtbl);
    // The transaction's own accessors are searched first, because a table that it has locked
    // itself would be refused below.
    for (dbtblacc& accessor : accessors_)
        if (&accessor.table() == table)
            return &accessor;
    return table && !table->locked ? &accessors_.emplace_back(*table) : nullptr;
}

std::optional<vorn::Mstrpair> dbtransact::commit() {
    std::optional<vorn::Mstrpair> changed;
    try {
        if (!failed_)
            changed = writeChanges();
    } catch (const std::runtime_error& error) {
        fmt::print("dataman: a commit cannot be written: {}\n", error.what());
    }
    // Destroying the accessors releases their locks and, after a failure, erases the images they
    // had stored.
    accessors_.clear();
    return changed;
}

vorn::Mstrpair dbtransact::writeChanges() {
    accessors_.remove_if([](const dbtblacc& accessor) { return !accessor.holdsLock(); });

    struct ImageChanges {
        dbarchiv::Keys erased, stored;
    };
    FileCommit files(storage_.directory());
    // Tables of one archive share its image index, so their changes are merged and the index is
    // staged once. Staged per table, the later index would overwrite the earlier one.
    std::map<dbarchiv*, ImageChanges> images;
    for (const dbtblacc& accessor : accessors_) {
        ImageChanges& change = images[&accessor.table().archive];
        accessor.stage(files, change.erased);
        change.stored.insert(accessor.newImages().begin(), accessor.newImages().end());
    }
    for (const auto& [archive, change] : images)
        archive->stageIndexes(files, change.erased, change.stored);
    // If this throws, the tables in memory are still untouched.
    files.commit();

    vorn::Mstrpair changed;
    for (dbtblacc& accessor : accessors_) {
        accessor.commit();
        changed.push_back(accessor.table().archtbl());
    }
    for (const auto& [archive, change] : images)
        archive->settle(change.erased, change.stored);
    return changed;
}

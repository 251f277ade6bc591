// A transaction: the tables that it has open, and whether it can still be committed. Destroying it cancels it.
#pragma once

#include "ifaces/dataman_ifc/dbacc.hpp"
#include "plugins/dataman_plugin/dbtblacc.hpp"

#include <list>

class dbtransact {
public:
    explicit dbtransact(dbstorage& storage) : storage_(storage) {}

    /// Carries out one access; a query's rows go into its record. Any failure dooms the transaction.
    bool execute(dbacc& access);
    bool failed() const { return failed_; }

    /// Ends the transaction and returns the tables that it changed. Nothing, with files and tables as they were
    /// before it began, if it has failed or a file cannot be written.
    std::optional<vorn::Mstrpair> commit();

private:
    /// Null if the table is unknown, or locked by another transaction.
    dbtblacc* open(const vorn::Strpair& archtbl);
    bool tryAccess(dbacc& access);
    vorn::Mstrpair writeChanges();

    dbstorage& storage_;
    std::list<dbtblacc> accessors_;
    bool failed_ = false;
};

// What the tables CfgQuery and CfgAssign say: which values are read from the store, and to which attributes they go.
#pragma once

#include "ifaces/dataman_ifc/dbacc.hpp"

#include <functional>

/// One query's value for attributes of one type on one node: the content of one `iconfig` update.
struct cfgassign {
    size_t query; ///< the row of CfgQuery
    vorn::Str node;
    vorn::Str attrType;
    vorn::Mrcrd destinations;
};

/// The three steps each return the QryId at which they failed, if they did.
class cfgtables {
public:
    using Failure = std::optional<int32_t>;

    /// Empty lists with the columns of the two tables.
    static vorn::Mrcrd queryColumns();
    static vorn::Mrcrd assignColumns();

    Failure buildQueries(const vorn::Mrcrd& rows);
    /// Skips the rows of nodes that are not known.
    Failure buildAssignments(const vorn::Mrcrd& rows, const std::function<bool(const vorn::Str&)>& isKnownNode);
    /// Turns the results in `accesses` into values: one column gives its first row, several give the whole list.
    /// An optional query of one column that has no row gives the empty value of its type.
    Failure convertResults();

    /// One query for each row of CfgQuery, for the data manager to fill.
    dbacccont& accesses() { return accesses_; }
    const std::vector<cfgassign>& assignments() const { return assignments_; }
    bool assignsTo(const vorn::Str& node) const;
    /// One row with the one column "Value".
    const vorn::Mrcrd& valueOf(const cfgassign& assignment) const { return values_[assignment.query]; }

private:
    // By the row of CfgQuery.
    std::vector<int32_t> ids_;
    std::vector<bool> optional_;
    dbacccont accesses_;
    std::vector<vorn::Mrcrd> values_;

    std::vector<cfgassign> assignments_;
};

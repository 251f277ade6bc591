/*
 * Turns the rows of the two configuration tables into queries and assignments, and later the query
 * results into the values to send. The steps depend on each other: `buildQueries` clears
 * everything and numbers the queries, `buildAssignments` refers to them by that number, and
 * `convertResults` stores one value for each under the same number. The last step can run again
 * for a new read without the others.
 */
#include "plugins/cfgman_plugin/cfgtables.hpp"

#include "platform/vorn/interfaces/iconfig.hpp"
#include "plugins/cfgman_plugin/tables.hpp"

using vorn::FieldType, vorn::Mrcrd, vorn::Rcrddscr, vorn::Str;

namespace {

using namespace tables::CfgQuery;
using tables::CfgAssign::AttrName, tables::CfgAssign::AttrType, tables::CfgAssign::Node, tables::CfgAssign::ObjClass,
    tables::CfgAssign::ObjName;

// A single column needs one of the listed types, since its first row becomes a plain value.
// Several columns go out as a list, whatever their types; none at all is refused.
bool canBecomeValue(const Rcrddscr& columns) {
    using enum FieldType;
    constexpr FieldType singleTypes[] = {Int16, Int32, Double, Bool,    String,  Strpair, Rgb24,   Lpnt,
                                         Lrect, Dpnt,  Drect,  Ymddate, Hmstime, Mstr,    Mstrpair};
    return columns.size() > 1 || (columns.size() == 1 && std::ranges::count(singleTypes, columns[0].type) > 0);
}

} // namespace

Mrcrd cfgtables::queryColumns() {
    return Mrcrd(tables::rdfCfgQuery());
}

Mrcrd cfgtables::assignColumns() {
    return Mrcrd(tables::rdfCfgAssign());
}

cfgtables::Failure cfgtables::buildQueries(const Mrcrd& rows) {
    *this = {};
    for (const auto row : rows) {
        const auto columns = Rcrddscr::fromPairs(row[AttrSet]);
        if (!columns || !canBecomeValue(*columns) || std::ranges::count(ids_, row[QryId]) > 0)
            return row[QryId];
        ids_.push_back(row[QryId]);
        optional_.push_back(row[Optional]);
        accesses_.query({row[Archiv], row[Table]}, row[Select], *columns);
    }
    return std::nullopt;
}

cfgtables::Failure cfgtables::buildAssignments(const Mrcrd& rows, const std::function<bool(const Str&)>& isKnownNode) {
    assignments_.clear();
    for (const auto row : rows) {
        const Str node = row[Node];
        const Str attrType = row[AttrType];
        // Skipped before its QryId is looked up, so a row for an unknown node may name a query
        // that does not exist.
        if (!isKnownNode(node))
            continue;
        const size_t query = std::ranges::find(ids_, row[QryId]) - ids_.begin();
        if (query == ids_.size())
            return row[QryId];

        auto assignment = std::ranges::find_if(assignments_, [&](const cfgassign& other) {
            return other.query == query && other.node == node && other.attrType == attrType;
        });
        // Rows that agree in query, node and type share one update: two double attributes on node
        // A fed by query 1 give one assignment with two destinations.
        if (assignment == assignments_.end())
            assignment = assignments_.insert(assignment, {query, node, attrType, Mrcrd(iconfig::rdfAttrSel())});
        assignment->destinations.append()
            .set(iconfig::AttrSel::Objct, {row[ObjClass], row[ObjName]})
            .set(iconfig::AttrSel::Attr, row[AttrName]);
    }
    return std::nullopt;
}

cfgtables::Failure cfgtables::convertResults() {
    values_.clear();
    for (size_t query = 0; query < ids_.size(); ++query) {
        const Mrcrd& result = accesses_[query].record;
        std::optional<vorn::Value> value = result.descriptor().size() == 1 ? result.value(0, 0) : result;
        // Concerns a single column without a row; several columns without a row have already given
        // an empty list as their value.
        if (!value && result.empty() && optional_[query])
            value = vorn::zeroValue(result.descriptor()[0].type);
        if (!value)
            return ids_[query];
        values_.emplace_back(Rcrddscr{{"Value", vorn::typeOf(*value)}}, 1).setValue(0, 0, *value);
    }
    return std::nullopt;
}

bool cfgtables::assignsTo(const Str& node) const {
    return std::ranges::find(assignments_, node, &cfgassign::node) != assignments_.end();
}

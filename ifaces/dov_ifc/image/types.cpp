/*
 * Moves the reference to and from its one-row record through a single list of column names and
 * members, so saving and loading cannot drift apart. The region features travel in two further
 * lists, handled only after the record itself has succeeded.
 */
#include "ifaces/dov_ifc/image/types.hpp"

namespace {

/// Calls `visit(column name, member)` for the members of the record form, up to the first that fails.
bool visitColumns(auto& ref, auto visit) {
    // Each `&&` stops at the first failure, so the members before it have already been visited.
    return visit("CorChn", ref.CorChn) && visit("CorImg", ref.CorImg) && visit("CorPos", ref.CorPos) &&
           visit("RefMax", ref.RefMax) && visit("RefMin", ref.RefMin) && visit("RefMaster", ref.RefMaster) &&
           visit("RefLuminance", ref.RefLuminance) && visit("RefActSize", ref.RefActSize) &&
           visit("RefSize", ref.RefSize) && visit("Timestamp", ref.Timestamp);
}

} // namespace

bool dovreference::to_mrcrd(vorn::Mrcrd& record) const {
    return record.resize(1) &&
           visitColumns(*this, [&](std::string_view name, const auto& member) { return record.set(0, name, member); });
}

bool dovreference::from_mrcrd(const vorn::Mrcrd& record) {
    return visitColumns(*this, [&]<class T>(std::string_view name, T& member) {
        const auto value = record.tryGet<T>(0, name);
        if (!value && name != "RefMaster")
            return false;
        // A missing RefMaster becomes an empty image instead of keeping the old one.
        member = value.value_or(T{});
        return true;
    });
}

bool dovreference::to_mrcrd(vorn::Mrcrd& record, vorn::Mrcrd& segments, vorn::Mrcrd& featureRows) const {
    if (!to_mrcrd(record))
        return false;
    features.to_mrcrd(segments, featureRows);
    return true;
}

bool dovreference::from_mrcrd(const vorn::Mrcrd& record, const vorn::Mrcrd& segments, const vorn::Mrcrd& featureRows) {
    // If the feature lists fail, the members read from the record stay changed.
    return from_mrcrd(record) && features.from_mrcrd(segments, featureRows);
}

// The masks and sensitivity sets of the running inspection, and the labelled lists in which they are distributed.
// See docs/sensitivity.md.
#pragma once

#include "ifaces/zel_ifc/izelsenspara.hpp"

#include <map>

namespace zel::ccm::sensman {

/// Every stored mask names a stored set. All lists come in the order of their Ids.
class MaskStore {
public:
    /// `owner` leads the log lines.
    explicit MaskStore(std::string owner) : mOwner(std::move(owner)) {}

    /// Adds or replaces by Id. False, and no change, if a mask names a set that is not among `sets`.
    bool update(const vorn::Mrcrd& masks, const vorn::Mrcrd& sets);
    /// Also drops every set that no mask names.
    void remove(const vorn::Mstr& maskIds);
    void clear();

    vorn::Mstr maskIds() const;
    /// The masks in the order asked for, and the sets that they name.
    izelsenspara::query_results query(const vorn::Mstr& maskIds) const;

    // For `iipmmask`.
    vorn::Mrcrd toleranceMasks() const;
    vorn::Mrcrd membershipMasks() const;
    /// For `iccmsens`: the sets in use that have a threshold, so that every membership label finds one.
    vorn::Mrcrd labelledSets() const;

private:
    using RowsById = std::map<std::string, vorn::Mrcrd>; ///< lists of one row

    void storeSet(vorn::Mrcrd::ConstRow set);
    void storeMask(vorn::Mrcrd::ConstRow mask);
    void store(RowsById& masks, const char* kind, vorn::Mrcrd::ConstRow mask, uint8_t label);
    bool findMaskSensId(const std::string& sensId) const;

    std::string mOwner;
    RowsById mTolMasks;   ///< all masks
    RowsById mMshipMasks; ///< those whose set had a threshold when they were stored
    RowsById mSensSets;
};

/// "a, b, ", for the log.
std::string eachWithComma(const vorn::Mstr& ids);

} // namespace zel::ccm::sensman

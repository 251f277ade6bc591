// The job's position list as the sheet model and the lane statistics follow it. The list service keeps `registered`;
// each answer and change is copied aside, and a build steps through the copy it started from, one position at a time.
#pragma once

#include "ifaces/vistral_ifc/ilistdata.hpp"
#include "platform/vorn/objects/applobjct.hpp"

#include <optional>

class PositionWalk {
public:
    /// Given to `ilistdata::register_`; the list service writes it.
    vorn::Mrcrd registered{ilistdata::rdfIdxValList()};

    /// On the answer to the registration.
    void copy() { changed_ = registered; }
    /// On a change that the list service reports.
    void noteChange() {
        changedFlag_ = true;
        copy();
    }
    /// The list port's handlers: each answer and change is copied aside before `owner` takes `answered` (`failed`
    /// for a refused registration) or `changed`.
    ilistdata::Client::Handlers handlers(vorn::applobjct& owner, vorn::Symbol answered, vorn::Symbol failed,
                                         vorn::Symbol changed);

    /// Builds anew from the latest copy.
    void takeChanged() {
        working_ = changed_;
        restart();
    }
    /// Walks the same list again from its first row.
    void restart() { restart_ = true; }

    struct Step {
        size_t row;
        int32_t idx;
        int32_t posId;
    };
    /// The next row of the list that the build walks; nothing after the last.
    std::optional<Step> next();

    /// Whether a change came since the last call that the built list does not hold.
    bool takeChange() {
        if (!std::exchange(changedFlag_, false))
            return false;
        return !(changed_ == working_);
    }

    const vorn::Mrcrd& working() const { return working_; }

private:
    vorn::Mrcrd changed_{ilistdata::rdfIdxValList()};
    vorn::Mrcrd working_{ilistdata::rdfIdxValList()};
    bool changedFlag_ = false;
    bool restart_ = true;
    size_t row_ = 0;
};

/*
 * Steps through the working copy row by row, and turns the list service's callbacks into a fresh
 * copy of the list followed by an event for the owner.
 */
#include "plugins/dov_plugin/sheet/position_walk.hpp"

std::optional<PositionWalk::Step> PositionWalk::next() {
    // With two rows the calls give row 0, row 1, then nothing; only a restart leads back to row 0.
    if (std::exchange(restart_, false))
        row_ = 0;
    else
        ++row_;
    if (row_ >= working_.size())
        return std::nullopt;
    return Step{row_, working_.get(row_, ilistdata::IdxValList::Idx), working_.get(row_, ilistdata::IdxValList::Value)};
}

ilistdata::Client::Handlers PositionWalk::handlers(vorn::applobjct& owner, vorn::Symbol answered, vorn::Symbol failed,
                                                   vorn::Symbol changed) {
    // The handlers keep `this` and `owner` by address, so both must outlive them.
    return {.cbRespond =
                [this, &owner, answered, failed](int16_t status) {
                    copy();
                    owner.fsm_event(status < 0 ? failed : answered);
                },
            .cbListChange =
                [this, &owner, changed] {
                    owner.diagn(".ListData_cbListChange() size=%ld\n", long(registered.size()));
                    noteChange();
                    owner.fsm_event(changed);
                }};
}

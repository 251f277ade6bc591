#include "plugins/dov_plugin/sheet/position_walk.hpp"

std::optional<PositionWalk::Step> PositionWalk::next() {
    if (std::exchange(restart_, false))
        row_ = 0;
    else
        ++row_;
    if (row_ >= working_.size())
        return std::nullopt;
    return Step{row_, working_.get(row_, ilistdata::IdxValList::Idx), working_.get(row_, ilistdata::IdxValList::Value)};
}

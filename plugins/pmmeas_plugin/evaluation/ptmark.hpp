// Assigns the measured candidate mark images to the register marks outside the synchronisation group: exactly, as the
// cheapest one-to-one pairing, when there are as many candidates as marks, else each mark takes the one candidate
// inside its search window.
#pragma once

#include "plugins/pmmeas_plugin/operators/rmarkimg.hpp"
#include "plugins/pmmeas_plugin/pattern/rmarkdef.hpp"

#include <optional>
#include <vector>

namespace pmmeas {

struct MatchResult {
    bool found = false;
    size_t assigned = 0;
    std::vector<std::optional<size_t>> candidate; ///< for each mark, its candidate (pool index)
};

/// `usable` are pool indices whose pattern positions are known. Nothing when more are claimed than exist.
MatchResult ptmark_match(const std::vector<rmarkdef*>& marks, const std::vector<rmarkimg>& pool,
                         const std::vector<size_t>& usable);

} // namespace pmmeas

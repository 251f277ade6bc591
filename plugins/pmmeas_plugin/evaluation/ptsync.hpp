// Finds the synchronisation marks of the pattern among the candidate mark images: every pair of candidates whose
// distance fits the two farthest synchronisation marks places the others, and the placement whose marks differ least
// in colour wins. Its marks fix the transform from image pixels to the pattern.
#pragma once

#include "plugins/pmmeas_plugin/geometry/cotransf.hpp"
#include "plugins/pmmeas_plugin/operators/regimgmeas.hpp"
#include "plugins/pmmeas_plugin/pattern/rmarkdef.hpp"

#include <optional>
#include <vector>

namespace pmmeas {

/// Measures the candidate `index` in place, if it is not measured yet; false on an error of the image operations.
using MeasureCandidate = std::function<bool(rmarkimg&)>;

struct SyncResult {
    enum State : int16_t { None = 0, Ambiguous = 1, Unique = 2 };
    State state = None;
    std::vector<size_t> assignment; ///< for each synchronisation mark, its candidate (pool index)
    cotransf transform;             ///< image pixels to pattern, when unique
    bool failed = false;            ///< an image operation failed
};

class ptsync {
public:
    /// -1 when negative.
    int config(double syncTol, double zoomTol);

    /// `zoom` is in pixels per pattern unit, `ratio` the pixel aspect. `pool` holds the candidates, `candidates` the
    /// pool indices to consider.
    SyncResult match(const std::vector<rmarkdef*>& syncMarks, std::vector<rmarkimg>& pool,
                     const std::vector<size_t>& candidates, double zoom, vorn::Dpnt ratio,
                     const MeasureCandidate& measure) const;

private:
    double syncTol_ = 0;
    double zoomTol_ = 0;
};

} // namespace pmmeas

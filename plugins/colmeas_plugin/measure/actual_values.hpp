// How a measured field colour becomes the actual value that is compared with the nominal one: moved by the
// offset between a stored nominal value and the reference's own colour, pulled toward the nominal inside a dead
// band, and smoothed over successive measurements.
#pragma once

#include "platform/vorn/values/basic.hpp"
#include "plugins/colmeas_plugin/colour/colour_math.hpp"

#include <optional>

namespace colmeas {

/// The nominal L*, a* and b* that a field stores as text; each absent where its text is empty.
struct StoredNominal {
    std::optional<double> L, a, b;

    /// Each non-empty text gives its leading decimal number, 0 when it does not begin with one.
    static StoredNominal fromText(const vorn::Str& L, const vorn::Str& a, const vorn::Str& b);
};

/// `measured` moved, in each component that has a stored nominal, by (stored - `reference`), the colour that the
/// reference picture measured.
Lab offsetCorrected(const Lab& measured, const StoredNominal& stored, const Lab& reference);

/// The nominal colour when no component differs from it by more than `width`; otherwise each component moved
/// toward the nominal: by `width` where it lies farther, else in proportion to the largest difference.
Lab deadBand(const Lab& actual, const Lab& nominal, double width);

/// The smoothing settings: "butterworth" or "ir", of order 1 or 2; any other passes the input on.
struct FilterSettings {
    vorn::Str type;
    int16_t order = 0;
    double K1 = 0, K2 = 0, K3 = 0;
};

/// The smoothing state of one field, from one reference load to the next.
struct FilterHistory {
    Lab output, x1, x2; ///< the last output and the two inputs before the current one
    bool initialised = false;

    /// The filtered value of `x`; the first input also fills the history.
    Lab filter(const Lab& x, const FilterSettings& settings);
};

} // namespace colmeas

// What the colour results keep of each measuring field: the differences of its latest result from the nominal
// colour, the last 500 of them for its trend, its colour on the sheets and the overall alarm number of a measurement
// for the lamps.
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace colmeas {

/// The colours of fields and references on the sheets.
enum class SheetColour { Non, Green, Yellow, Red, Cyan, Blue };
/// "NON", "GREEN", "YELLOW", "RED", "CYAN", "BLUE".
const char* sheetColourText(SheetColour colour);

/// The columns of one result row that the differences are made of.
struct ResultValues {
    double actL = 0, actA = 0, actB = 0;
    double nomL = 0, nomA = 0, nomB = 0;
    double nomAOrg = 0, nomBOrg = 0; ///< the reference's own a* and b*
    double dE = 0;
};

/// The differences of a result from its nominal colour. The chromas are taken about the reference's own colour
/// (a stored a* or b* moves both by the same offset); ΔH is signed by the side of the hue.
struct FieldDeltas {
    double dL = 0, da = 0, db = 0, dC = 0, dH = 0;
    double actualC = 0, nominalC = 0;
};
FieldDeltas fieldDeltas(const ResultValues& v);

/// NON for a field not measured or within 0.75 of its tolerance, YELLOW above that, RED above the tolerance.
SheetColour fieldColour(bool measured, double dE, double tolerance);

/// The colour of a reference from the colours of its fields in one result: NON when one was not measured, else RED,
/// YELLOW or GREEN by the worst.
SheetColour referenceColour(const std::vector<SheetColour>& fields, bool anyUnmeasured);

/// The overall alarm number of the fields (ΔE, tolerance): 3 when one lies above its tolerance, else 2 when one lies
/// above 0.75 of it, else 1; 0 without a field. `inspectChanged` (the first result after the inspect value was set
/// or cleared) makes 3.1, 2.1 and 1.1 of them.
double alarmNumber(const std::vector<std::pair<double, double>>& fields, bool inspectChanged);

/// The seven histories of a field, newest first, and how many results it has taken in all.
class FieldHistory {
public:
    static constexpr size_t kept = 500;
    static constexpr int32_t longestWindow = 1000; ///< the longest trend that can be configured

    struct Entry {
        double dE = 0, da = 0, db = 0, dL = 0, dC = 0, dH = 0;
        double meter = 0; ///< m
    };

    void add(const Entry& entry);
    void clear();
    int32_t count() const { return count_; }
    /// The entry `age` results ago, 0 the newest; zeros beyond those kept.
    Entry at(size_t age) const;

    /// The trend window of `length` results: first and last result number.
    std::pair<int32_t, int32_t> window(int32_t length) const;
    /// The rows of results first .. end - 1, oldest first, the newest last; zeros where nothing is kept. None for an
    /// empty or inverted range, or one longer than any trend.
    std::optional<std::vector<Entry>> rows(int32_t first, int32_t end) const;

    /// The count, then "," a*, "," b* in thousandths (truncated) of the newest results, at most 100, at least one:
    /// without results the point at the nominal colour.
    vorn::Str historyData(double nominalA, double nominalB) const;

private:
    std::vector<Entry> entries_; ///< newest first
    int32_t count_ = 0;
};

} // namespace colmeas

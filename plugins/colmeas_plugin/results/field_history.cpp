/*
 * Measures how far a colour lies from its nominal, grades that against a tolerance and keeps the
 * results for trends. The grading functions share the same strict limits, and where there are
 * several fields the worst decides. FieldHistory stores entries newest first, so its readers work
 * by age and reverse the order where rows must run oldest first.
 */
#include "plugins/colmeas_plugin/results/field_history.hpp"

#include <algorithm>
#include <cmath>

namespace colmeas {

const char* sheetColourText(SheetColour colour) {
    switch (colour) {
    case SheetColour::Green: return "GREEN";
    case SheetColour::Yellow: return "YELLOW";
    case SheetColour::Red: return "RED";
    case SheetColour::Cyan: return "CYAN";
    case SheetColour::Blue: return "BLUE";
    case SheetColour::Non: break;
    }
    return "NON";
}

FieldDeltas fieldDeltas(const ResultValues& v) {
    FieldDeltas d;
    d.dL = v.actL - v.nomL;
    d.da = v.actA - v.nomA;
    d.db = v.actB - v.nomB;
    // Subtracting the offset turns nomA back into nomAOrg, so the nominal chroma is that of the
    // reference itself and the actual point moves along with it.
    const double offsetA = v.nomA - v.nomAOrg, offsetB = v.nomB - v.nomBOrg;
    const double a1 = v.actA - offsetA, b1 = v.actB - offsetB, a2 = v.nomA - offsetA, b2 = v.nomB - offsetB;
    d.actualC = std::hypot(a1, b1);
    d.nominalC = std::hypot(a2, b2);
    d.dC = d.actualC - d.nominalC;
    // The abs keeps the root real when dL and dC together exceed dE, for instance through
    // rounding.
    d.dH = std::sqrt(std::abs(v.dE * v.dE - d.dL * d.dL - d.dC * d.dC));
    // Sign of the turn from nominal to actual: nominal (10, 0) and actual (0, 10) compare 100 with
    // 0, so dH stays positive.
    if (b1 * a2 < a1 * b2)
        d.dH = -d.dH;
    return d;
}

SheetColour fieldColour(bool measured, double dE, double tolerance) {
    if (!measured)
        return SheetColour::Non;
    if (dE > tolerance)
        return SheetColour::Red;
    if (dE > 0.75 * tolerance)
        return SheetColour::Yellow;
    return SheetColour::Non;
}

SheetColour referenceColour(const std::vector<SheetColour>& fields, bool anyUnmeasured) {
    if (anyUnmeasured)
        return SheetColour::Non;
    if (std::ranges::count(fields, SheetColour::Red))
        return SheetColour::Red;
    if (std::ranges::count(fields, SheetColour::Yellow))
        return SheetColour::Yellow;
    return SheetColour::Green;
}

double alarmNumber(const std::vector<std::pair<double, double>>& fields, bool inspectChanged) {
    int worst = 0;
    for (const auto& [dE, tolerance] : fields)
        worst = std::max(worst, dE > tolerance ? 3 : dE > 0.75 * tolerance ? 2 : 1);
    if (worst == 0)
        return 0;
    return inspectChanged ? worst + 0.1 : worst;
}

void FieldHistory::add(const Entry& entry) {
    entries_.insert(entries_.begin(), entry);
    if (entries_.size() > kept)
        entries_.pop_back();
    // Runs on past `kept`: after 600 results 500 entries remain, but the count is 600.
    ++count_;
}

void FieldHistory::clear() {
    entries_.clear();
    count_ = 0;
}

FieldHistory::Entry FieldHistory::at(size_t age) const {
    return age < entries_.size() ? entries_[age] : Entry{};
}

std::pair<int32_t, int32_t> FieldHistory::window(int32_t length) const {
    // With a length of 100, a count of 30 gives {0, 30} and a count of 250 gives {150, 250}.
    return {count_ <= length ? 0 : count_ - length, count_};
}

std::optional<std::vector<FieldHistory::Entry>> FieldHistory::rows(int32_t first, int32_t end) const {
    // Widened to 64 bits, as the difference of two extreme int32_t values would overflow.
    if (end - int64_t(first) < 1 || end - int64_t(first) > longestWindow)
        return std::nullopt;
    const auto n = size_t(end - int64_t(first));
    std::vector<Entry> found(n);
    // For n = 3 the slots take ages 2, 1 and 0.
    for (size_t j = 0; j < found.size(); ++j)
        found[j] = at(n - 1 - j);
    return found;
}

vorn::Str FieldHistory::historyData(double nominalA, double nominalB) const {
    vorn::Str text = std::to_string(count_);
    const int32_t points = count_ == 0 ? 1 : std::min(count_, 100);
    for (int32_t age = 0; age < points; ++age) {
        const Entry e = at(size_t(age));
        text += "," + std::to_string(int64_t(std::trunc((nominalA + e.da) * 1000))) + "," +
                std::to_string(int64_t(std::trunc((nominalB + e.db) * 1000)));
    }
    return text;
}

} // namespace colmeas

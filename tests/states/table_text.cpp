/*
 * Turns a state machine's listing into aligned text and compares two such texts line by line.
 * tableText collects lines of cells, and aligned pads them and joins them with two blanks; cellsOf
 * splits at that same gap, so the two have to agree on it. The comparisons work on cells rather
 * than characters, so a wider cell that shifts a column does not mark the whole table as changed.
 * difference builds on the same cell test and adds the line-by-line matching.
 */
#include "tests/states/table_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <sstream>
#include <vector>

namespace states {

namespace {

using Line = std::vector<std::string>;

/// Columns padded to the widest cell of each, without trailing blanks.
std::string aligned(const std::vector<Line>& lines) {
    std::vector<std::size_t> widths;
    for (const Line& line : lines)
        for (std::size_t i = 0; i < line.size(); ++i) {
            // Grows only, by the max, so a short line never drops the widths of a longer one
            // before it; new columns start at 0.
            widths.resize(std::max(widths.size(), line.size()));
            widths[i] = std::max(widths[i], line[i].size());
        }
    std::string text;
    for (const Line& line : lines) {
        std::string row;
        for (std::size_t i = 0; i < line.size(); ++i)
            row += i + 1 < line.size() ? fmt::format("{:<{}}  ", line[i], widths[i]) : line[i];
        // For a row of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
        // whole row is erased.
        row.erase(row.find_last_not_of(' ') + 1);
        text += row + "\n";
    }
    return text;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

/// The cells of a line: the texts between runs of two blanks or more.
std::vector<std::string> cellsOf(const std::string& line) {
    std::vector<std::string> cells;
    for (std::size_t at = 0; at < line.size();) {
        // In "top  leaf" the first cell ends at 3 and the next starts at 5. Without a further gap
        // the end is the line's size, and the search below then gives npos, which ends the loop.
        const std::size_t end = std::min(line.find("  ", at), line.size());
        cells.push_back(line.substr(at, end - at));
        at = line.find_first_not_of(' ', end);
    }
    return cells;
}

/// The functions that a cell names: the "A = B" of a folded code gives A and B, behind the same "when " or "unless ".
std::vector<std::string> namesOf(const std::string& cell) {
    std::string prefix;
    for (const std::string_view word : {"when ", "unless "})
        if (cell.starts_with(word))
            prefix = word;
    std::vector<std::string> names;
    // For "when A = B", at starts at 5, the first name ends at 6 and the second starts at 9,
    // giving "when A" and "when B". The prefix stays on each name, so "when A" cannot match
    // "unless A".
    for (std::size_t at = prefix.size();;) {
        const std::size_t end = cell.find(" = ", at);
        names.push_back(prefix + cell.substr(at, end - at));
        if (end == std::string::npos)
            return names;
        at = end + 3;
    }
}

bool sameCell(const std::string& kept, const std::string& printed) {
    if (kept == printed)
        return true;
    const std::vector<std::string> a = namesOf(kept), b = namesOf(printed);
    // Two cells of one name each have already failed the plain comparison. Otherwise one shared
    // name is enough: "A = B" matches "B".
    return (a.size() > 1 || b.size() > 1) &&
           std::any_of(a.begin(), a.end(), [&](const std::string& name) { return std::ranges::count(b, name) > 0; });
}

bool sameCells(const std::vector<std::string>& kept, const std::vector<std::string>& printed) {
    // The sizes go first because this form of std::equal reads as many elements of printed as kept
    // has.
    return kept.size() == printed.size() && std::equal(kept.begin(), kept.end(), printed.begin(), sameCell);
}

} // namespace

bool sameLine(const std::string& kept, const std::string& printed) {
    return kept == printed || sameCells(cellsOf(kept), cellsOf(printed));
}

std::string tableText(const vorn::chart::Listing& listing, const void* library, CodeNames& names) {
    using vorn::chart::noState;
    const std::type_info& type = *listing.type;
    // The word for an absent state depends on the column: no parent is "top", no initial state
    // "leaf", no target "internal".
    const auto stateName = [&](vorn::chart::Index state, const char* absent) {
        return state == noState ? std::string(absent) : std::string(listing.states[state].name);
    };
    std::vector<Line> states{{"state", "parent", "initial", "entry", "exit"}};
    for (const auto& state : listing.states)
        states.push_back({std::string(state.name), stateName(state.parent, "top"), stateName(state.initial, "leaf"),
                          names.nameOf(state.entry, type, library), names.nameOf(state.exit, type, library)});
    std::vector<Line> rows{{"state", "event", "target", "source", "guard", "action"}};
    // Going by state groups the rows, while the inner loop keeps the listing's order within each
    // state.
    for (vorn::chart::Index state = 0; state < static_cast<vorn::chart::Index>(listing.states.size()); ++state)
        for (const auto& row : listing.rows) {
            if (row.state != state)
                continue;
            const std::string guard =
                row.guard.given() ? (row.expected ? "when " : "unless ") + names.nameOf(row.guard, type, library) : "-";
            rows.push_back({stateName(row.state, "?"), row.event.empty() ? "?" : std::string(row.event),
                            stateName(row.target, "internal"), stateName(row.source, "-"), guard,
                            names.nameOf(row.action, type, library)});
        }
    return fmt::format("tables of {}\n\n{}\n{}", names.holderOfTables(library), aligned(states), aligned(rows));
}

std::string difference(const std::string& kept, const std::string& printed) {
    if (kept == printed)
        return "";
    const std::vector<std::string> a = linesOf(kept), b = linesOf(printed);
    std::vector<std::vector<std::string>> cellsA, cellsB;
    std::ranges::transform(a, std::back_inserter(cellsA), cellsOf);
    std::ranges::transform(b, std::back_inserter(cellsB), cellsOf);
    const auto same = [&](std::size_t i, std::size_t j) { return a[i] == b[j] || sameCells(cellsA[i], cellsB[j]); };
    // The longest common subsequence of lines, from the ends backwards.
    std::vector<std::vector<std::size_t>> common(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    // common[i][j] is the number of matching lines between a from i on and b from j on. The extra
    // last row and column stay 0 and serve as the start.
    for (std::size_t i = a.size(); i-- > 0;)
        for (std::size_t j = b.size(); j-- > 0;)
            common[i][j] = same(i, j) ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    std::vector<std::string> marked;
    std::size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        if (i < a.size() && j < b.size() && same(i, j)) {
            marked.push_back("  " + a[i++]);
            // A matched pair is shown once, in the kept wording, and both sides advance.
            ++j;
        } else if (i < a.size() && (j == b.size() || common[i + 1][j] >= common[i][j + 1]))
            marked.push_back("- " + a[i++]);
        else
            marked.push_back("+ " + b[j++]);
    }
    const auto changed = [&](std::size_t k) { return marked[k][0] != ' '; };
    std::string text;
    for (std::size_t k = 0; k < marked.size(); ++k) {
        bool near = false;
        // The window is k - 2 to k + 2, cut at both ends; without the test for k >= 2 the unsigned
        // subtraction would wrap. A change at 5 thus shows 3 to 7.
        for (std::size_t m = k >= 2 ? k - 2 : 0; m < std::min(marked.size(), k + 3); ++m)
            near = near || changed(m);
        if (near)
            text += marked[k] + "\n";
        else if (!text.empty() && text.back() == '\n' && !text.ends_with("...\n"))
            text += "...\n";
    }
    return std::any_of(marked.begin(), marked.end(), [](const std::string& line) { return line[0] != ' '; }) ? text
                                                                                                             : "";
}

} // namespace states

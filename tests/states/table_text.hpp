// A class's compiled state machine as text: one aligned line a state, then one a row, the rows of each state in the
// order in which they are tried. Names only, so that the text changes only when the machine does.
#pragma once

#include "platform/vorn/fsm/listing.hpp"
#include "tests/states/code_names.hpp"

#include <string>

namespace states {

/// `library` is an address in the library that holds the tables.
std::string tableText(const vorn::chart::Listing& listing, const void* library, CodeNames& names);

/// Whether a kept line and a printed one say the same, however their columns are aligned: their cells (set apart by
/// two blanks or more) are equal, or one of the two is a folded "A = B" (possibly after "when " or "unless ") and the
/// other names one of its functions. A file printed by a build that folds identical functions thus matches one printed
/// by a build that does not.
bool sameLine(const std::string& kept, const std::string& printed);

/// The lines in which two texts differ (by `sameLine`), "-" for a line of `kept` and "+" for one of `printed`, with
/// two lines of context each side; empty when they are the same.
std::string difference(const std::string& kept, const std::string& printed);

} // namespace states

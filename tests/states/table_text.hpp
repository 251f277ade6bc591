// A class's compiled state machine as text: one aligned line a state, then one a row, the rows of each state in the
// order in which they are tried. Names only, so that the text changes only when the machine does.
#pragma once

#include "platform/vorn/fsm/listing.hpp"
#include "tests/states/code_names.hpp"

#include <string>

namespace states {

/// `library` is an address in the library that holds the tables.
std::string tableText(const vorn::chart::Listing& listing, const void* library, CodeNames& names);

/// The lines in which two texts differ, "-" for a line of `kept` and "+" for one of `printed`, with two lines of
/// context each side; empty when they are equal.
std::string difference(const std::string& kept, const std::string& printed);

} // namespace states

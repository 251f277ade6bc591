// A printf-style diagnostic file with a numeric level of its own, apart from the log.
#pragma once

namespace zel::tools {

/// Returns the previous level. The level starts at 6.
int debug_level_set(int level);
int debug_level_get();
/// Whether a diagnostic of this level is written.
bool debug_level_check(int level);

void debug_init(const char* path);
void debug_term();

/// Levels 1, 2, 3, 5 and 6 get the prefixes ERROR, WARNING, STARTUP, INFO and TEST. Returns the length
/// of the formatted text, or 0 if nothing was written.
[[gnu::format(printf, 2, 3)]] int debug_diagn(int level, const char* format, ...);

} // namespace zel::tools

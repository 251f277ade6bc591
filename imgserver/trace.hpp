// The server's trace: one level-filtered output for every part, on standard output. Failures are printed whatever
// the level; trace lines only when the level is at least theirs. A text window mirrors the trace while the level is
// above 0 (see the monitor windows).
#pragma once

#include <atomic>
#include <cstdint>
#include <fmt/format.h>
#include <functional>
#include <string_view>

namespace imgserver::trace {

/// 0 to 4. Any thread reads it; the main thread sets it.
int level();
/// The previous level. Tells the window hook, if any.
int setLevel(int level);
inline bool enabled(int lineLevel) {
    return level() >= lineLevel;
}
/// Whether a mark is printed for every shown image.
bool showMarks();
void setShowMarks(bool on);

/// Writes text to standard output and to the window hook. Any thread.
void write(std::string_view text);

/// A trace line: formatted only when it passes the level. Give the line end in the format.
template <class... Args>
void diagn(int lineLevel, fmt::format_string<Args...> format, Args&&... args) {
    if (enabled(lineLevel))
        write(fmt::format(format, std::forward<Args>(args)...));
}

/// A failure line, with its line end added.
template <class... Args>
void print(fmt::format_string<Args...> format, Args&&... args) {
    write(fmt::format(format, std::forward<Args>(args)...) + '\n');
}

/// What the trace window does: called on the main thread with each new level, and with each text on any thread.
struct WindowHook {
    std::function<void(int level)> levelChanged;
    std::function<void(std::string_view text)> text;
};
void setWindowHook(WindowHook hook);

} // namespace imgserver::trace

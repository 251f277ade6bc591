// Where the image layer's log lines go. The layer has no log of its own: a program connects one.
#pragma once

#include <source_location>
#include <string_view>

namespace pixkit {

enum class LogLevel { Error, Warning, Startup, Info, Debug };

/// Called on the thread that logs, with the place of the statement.
using LogHook = void (*)(LogLevel level, std::string_view text, const std::source_location& where);

/// Lines are dropped while the hook is null, as it is at the start.
void set_log_hook(LogHook hook);

void log(LogLevel level, std::string_view text, const std::source_location& where = std::source_location::current());

} // namespace pixkit

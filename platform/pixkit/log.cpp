/*
 * Passes log lines to one atomic hook, loaded once per line so that a concurrent reset cannot null
 * it between test and call.
 */
#include "platform/pixkit/log.hpp"

#include <atomic>

namespace pixkit {
namespace {

std::atomic<LogHook> currentHook{nullptr};

} // namespace

void set_log_hook(LogHook hook) {
    currentHook = hook;
}

void log(LogLevel level, std::string_view text, const std::source_location& where) {
    if (const LogHook hook = currentHook)
        hook(level, text, where);
}

} // namespace pixkit

/*
 * Writes formatted diagnostics to one process-wide file if their level does not exceed the current
 * one. The file must be opened first; until then, and after it is closed, diagnostics are dropped.
 * A mutex guards the file and keeps prefix and text together, while the atomic level can be
 * changed without it.
 */
#include "zel/src/tools/debug.hpp"

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>

namespace zel::tools {
namespace {

// Indexed by level; 0 and 4 have no prefix.
constexpr std::array prefixes{"", "ERROR\t", "WARNING\t", "STARTUP\t", "", "INFO\t", "TEST\t"};

std::atomic<int> currentLevel = 6;
std::mutex fileMutex;
std::unique_ptr<std::FILE, decltype([](std::FILE* open) { std::fclose(open); })> file;

} // namespace

int debug_level_set(int level) {
    return currentLevel.exchange(level);
}

int debug_level_get() {
    return currentLevel;
}

bool debug_level_check(int level) {
    return currentLevel >= level;
}

void debug_init(const char* path) {
    std::lock_guard lock(fileMutex);
    // The new file is opened before the old one is closed, and earlier content is lost.
    file.reset(std::fopen(path, "we"));
    if (!file)
        std::printf("debug_init() ERROR: Can't open file %s!\n", path);
}

void debug_term() {
    std::lock_guard lock(fileMutex);
    file.reset();
}

int debug_diagn(int level, const char* format, ...) {
    std::lock_guard lock(fileMutex);
    if (!file || !debug_level_check(level))
        return 0;
    // The cast turns a negative level into a huge index, which fails this test.
    if (static_cast<size_t>(level) < prefixes.size())
        std::fputs(prefixes[level], file.get());
    std::va_list arguments;
    va_start(arguments, format);
    const int length = std::vfprintf(file.get(), format, arguments);
    va_end(arguments);
    std::fflush(file.get());
    return length;
}

} // namespace zel::tools

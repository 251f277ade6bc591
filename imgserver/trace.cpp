/*
 * Keeps the process-wide trace level, mark flag and window hook, and sends each text to standard
 * output first and then to the hook.
 */
#include "imgserver/trace.hpp"

#include <cstdio>
#include <mutex>

namespace imgserver::trace {
namespace {

std::atomic<int> currentLevel = 0;
std::atomic<bool> marks = false;
WindowHook windowHook;

} // namespace

int level() {
    return currentLevel.load(std::memory_order_relaxed);
}

int setLevel(int level) {
    const int previous = currentLevel.exchange(level);
    // The new level is already stored here, so a hook that calls level() sees it.
    if (windowHook.levelChanged)
        windowHook.levelChanged(level);
    return previous;
}

bool showMarks() {
    return marks;
}

void setShowMarks(bool on) {
    marks = on;
}

void write(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (windowHook.text)
        windowHook.text(text);
}

void setWindowHook(WindowHook hook) {
    windowHook = std::move(hook);
}

} // namespace imgserver::trace

/*
 * Turns a back-end's name into a library file, loads it and looks up its three entry points. The
 * constructor starts the toolkit; the main loop and the shutdown are kept as pointers for later.
 */
#include "platform/vorn/app/backend.hpp"

#include "platform/os/program.hpp"

#include <fmt/format.h>

namespace vorn {

namespace {

/// "gtk", "vorn_gtk" and "vorn_gtk.dll" all mean lib/vorn_gtk.so.
std::filesystem::path fileOf(std::string_view name) {
    const std::string stem = std::filesystem::path(name).stem();
    return os::libraryFolder() / fmt::format("{}{}.so", stem.starts_with("vorn_") ? "" : "vorn_", stem);
}

} // namespace

Backend::Backend(std::string_view name) {
    const auto file = fileOf(name);
    // Taken from the file, not from the given name, so all spellings agree: "vorn_gtk.so" gives
    // "vorn_gtk", then "gtk".
    name_ = file.stem().string().substr(std::string_view("vorn_").size());
    if (!std::filesystem::exists(file))
        throw std::runtime_error(fmt::format("unknown user-interface back-end '{}' (no {})", name, file.string()));
    const os::SharedLibrary library(file);
    const auto init = library.function<int()>("apprcv_init");
    mainloop_ = library.function<int()>("apprcv_mainloop");
    term_ = library.function<void()>("apprcv_term");
    // Checked before init runs, so that no toolkit is started that could not be run or ended.
    if (!init || !mainloop_ || !term_)
        throw std::runtime_error(fmt::format("{} is not a user-interface back-end", file.string()));
    // A constructor that throws gets no destructor call, so `term_` does not run after a failed
    // start.
    if (init() < 0)
        throw std::runtime_error(fmt::format("the user-interface back-end '{}' did not start", name));
}

} // namespace vorn

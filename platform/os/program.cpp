/*
 * Asks the kernel, the dynamic loader and the environment about the running process, and loads
 * further libraries.
 */
#include "platform/os/program.hpp"

#include <cstdlib>
#include <dlfcn.h>
#include <stdexcept>

namespace os {

std::filesystem::path executablePath() {
    return std::filesystem::read_symlink("/proc/self/exe");
}

std::filesystem::path libraryFolder() {
    // Its address lies in whichever binary this code is linked into, which dladdr then names.
    static const char inThisLibrary = 0;
    Dl_info info{};
    if (::dladdr(&inThisLibrary, &info) == 0)
        throw std::runtime_error("cannot locate the library folder");
    return std::filesystem::weakly_canonical(info.dli_fname).parent_path();
}

std::optional<std::string> environmentVariable(const char* name) {
    if (const char* value = std::getenv(name))
        return value;
    // A variable that is set but empty gives an empty string instead.
    return std::nullopt;
}

// RTLD_NOW makes an unresolved function fail here, not at its first call.
SharedLibrary::SharedLibrary(const std::filesystem::path& file) : handle_(::dlopen(file.c_str(), RTLD_NOW)) {
    if (!handle_)
        throw std::runtime_error(::dlerror());
}

void* SharedLibrary::symbol(const char* name) const {
    return ::dlsym(handle_, name);
}

} // namespace os

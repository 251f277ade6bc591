// The running program's surroundings: where it lies, its environment and the libraries it loads.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace os {

std::filesystem::path executablePath();

/// The folder of the project's own shared libraries and plug-ins, in a build tree or an installed one.
std::filesystem::path libraryFolder();

std::optional<std::string> environmentVariable(const char* name);

/// A library loaded at run time. It stays loaded until the process ends, since callbacks and type
/// information that point into it may outlive any handle.
class SharedLibrary {
public:
    /// Throws `std::runtime_error` with the loader's message.
    explicit SharedLibrary(const std::filesystem::path& file);

    /// Null if the library has no such `extern "C"` function.
    template <class Function>
    Function* function(const char* name) const {
        return reinterpret_cast<Function*>(symbol(name));
    }

private:
    void* symbol(const char* name) const;

    void* handle_;
};

} // namespace os

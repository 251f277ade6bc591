#include "platform/os/log_rotation.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <mutex>
#include <optional>

namespace os {

namespace {

/// Held while a file is looked at and moved, so that two logs of one file do not both move it.
std::mutex rotationMutex;

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/// The name of the regular file that standard output was sent to; nothing for a terminal, a pipe or a file that
/// has been moved or removed since.
std::optional<std::string> standardOutputFile() {
    struct stat output {};
    if (::fstat(STDOUT_FILENO, &output) != 0 || !S_ISREG(output.st_mode))
        return std::nullopt;
    std::array<char, 4096> name{};
    const ssize_t size = ::readlink("/proc/self/fd/1", name.data(), name.size() - 1);
    struct stat named {};
    if (size <= 0 || ::stat(name.data(), &named) != 0 || !sameFile(named, output))
        return std::nullopt;
    return std::string(name.data(), static_cast<std::size_t>(size));
}

void rotate(std::FILE* stream, const std::string& fileName) {
    const std::optional<std::string> name = stream == stdout ? standardOutputFile() : std::optional(fileName);
    if (!name || ::rename(name->c_str(), (*name + ".1").c_str()) != 0)
        return;
    if (stream != stdout) {
        std::freopen(name->c_str(), "we", stream);
        return;
    }
    struct stat output {
    }, errors{};
    const bool errorsAlong =
        ::fstat(STDOUT_FILENO, &output) == 0 && ::fstat(STDERR_FILENO, &errors) == 0 && sameFile(output, errors);
    const int fresh = ::open(name->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (fresh < 0)
        return;
    ::dup2(fresh, STDOUT_FILENO);
    if (errorsAlong)
        ::dup2(fresh, STDERR_FILENO);
    ::close(fresh);
}

} // namespace

void LogRotation::wrote(std::FILE* stream, const std::string& fileName, std::size_t bytes) {
    unmeasured_ += bytes;
    if (unmeasured_ < logFileLimit / 64)
        return;
    unmeasured_ = 0;
    std::fflush(stream);
    const std::lock_guard lock(rotationMutex);
    struct stat file {};
    if (::fstat(::fileno(stream), &file) == 0 && S_ISREG(file.st_mode) &&
        static_cast<std::uint64_t>(file.st_size) >= logFileLimit)
        rotate(stream, fileName);
}

void wroteToStandardOutput(std::size_t bytes) {
    static std::mutex mutex;
    static LogRotation rotation;
    const std::lock_guard lock(mutex);
    rotation.wrote(stdout, {}, bytes);
}

} // namespace os

#include "platform/os/log_rotation.hpp"

#include "platform/os/program.hpp"

#include <ext/stdio_sync_filebuf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <iostream>
#include <limits>
#include <mutex>
#include <optional>
#include <string_view>

namespace os {

namespace {

constexpr std::uint64_t defaultLimit = 64 << 20;

/// Held while a file is looked at and moved, so that two logs of one file do not both move it.
std::mutex rotationMutex;

std::uint64_t limitFromEnvironment() {
    const std::optional<std::string> text = environmentVariable("VORN_LOG_LIMIT");
    if (!text)
        return defaultLimit;
    std::uint64_t limit = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), limit);
    if (error == std::errc() && end == text->data() + text->size() && limit > 0)
        return limit;
    const std::string line = "VORN_LOG_LIMIT=" + *text + " is not a number of bytes; logs are begun anew at " +
                             std::to_string(defaultLimit) + " bytes\n";
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
    return defaultLimit;
}

/// The amount written after which a log's file is measured again.
std::uint64_t measuringStep() {
    return std::max<std::uint64_t>(logFileLimit() / 64, 1);
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::optional<struct stat> regularFile(int descriptor) {
    struct stat file {};
    if (::fstat(descriptor, &file) != 0 || !S_ISREG(file.st_mode))
        return std::nullopt;
    return file;
}

bool reachedLimit(int descriptor) {
    const std::optional<struct stat> file = regularFile(descriptor);
    return file && static_cast<std::uint64_t>(file->st_size) >= logFileLimit();
}

/// A standard stream's file is begun anew also when it has been removed, so that its lines are not lost.
bool dueForNewFile(int descriptor) {
    const std::optional<struct stat> file = regularFile(descriptor);
    return file && (static_cast<std::uint64_t>(file->st_size) >= logFileLimit() || file->st_nlink == 0);
}

/// The name under which the regular file of `descriptor` lies, or the one that it had when it was removed.
struct FileName {
    std::string name;
    bool removed = false;
};

std::optional<FileName> nameOf(int descriptor, const struct stat& open) {
    constexpr std::string_view removed = " (deleted)"; // what the kernel adds to the link of a removed file
    std::array<char, 4096> link{};
    const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
    const ssize_t size = ::readlink(path.c_str(), link.data(), link.size() - 1);
    if (size <= 0)
        return std::nullopt;
    FileName file{std::string(link.data(), static_cast<std::size_t>(size))};
    if (struct stat named{}; ::stat(file.name.c_str(), &named) == 0 && sameFile(named, open))
        return file;
    // A file in memory has never had a name in a folder of its own device.
    const std::filesystem::path folder = std::filesystem::path(file.name).parent_path();
    if (struct stat at{}; !file.name.ends_with(removed) || ::stat(folder.c_str(), &at) != 0 || at.st_dev != open.st_dev)
        return std::nullopt;
    file.name.resize(file.name.size() - removed.size());
    file.removed = true;
    return file;
}

/// The file in which a log that has reached its bound goes on. Programs that a launcher or a shell started with one
/// redirection share the file, and all but the first that begins it anew go on writing to the old one, which is
/// moved to `<name>.1` and later removed: a log found so follows the newer file beside it, and makes it if the other
/// has not made it yet. Otherwise the file is moved to `<name>.1`, and a new one takes its name.
std::optional<std::string> continuationOf(const FileName& file, const struct stat& old) {
    constexpr std::string_view older = ".1";
    if (file.name.ends_with(older)) {
        const std::string newer = file.name.substr(0, file.name.size() - older.size());
        struct stat found {};
        if (::stat(newer.c_str(), &found) != 0 ? errno == ENOENT : S_ISREG(found.st_mode) && found.st_uid == old.st_uid)
            return newer;
    }
    if (file.removed || ::rename(file.name.c_str(), (file.name + ".1").c_str()) == 0)
        return file.name;
    return std::nullopt;
}

/// Gives every standard stream that wrote to the file of `descriptor` the file in which the log goes on.
void rotateStandardStream(int descriptor) {
    const std::optional<struct stat> old = regularFile(descriptor);
    const std::optional<FileName> name = old ? nameOf(descriptor, *old) : std::nullopt;
    const std::optional<std::string> next = name ? continuationOf(*name, *old) : std::nullopt;
    if (!next)
        return;
    const int fresh = ::open(next->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fresh < 0)
        return;
    for (const int standard : {STDOUT_FILENO, STDERR_FILENO})
        if (const std::optional<struct stat> file = regularFile(standard); file && sameFile(*file, *old))
            ::dup2(fresh, standard);
    ::close(fresh);
}

/// One regular file that standard output, standard error or both go to.
struct StandardFile {
    /// Measured at the first write already: the file may be one that an earlier program of a shared log has begun
    /// anew, or removed, and should take none of this program's lines.
    std::uint64_t unmeasured = std::numeric_limits<std::uint64_t>::max() / 2; ///< guarded by rotationMutex
};

/// A standard stream that goes to a regular file. stdio holds the stream's lock while it calls `write`.
struct StandardStream {
    int descriptor;
    StandardFile* file;

    static ssize_t write(void* cookie, const char* data, std::size_t size) {
        auto& stream = *static_cast<StandardStream*>(cookie);
        stream.counting(size);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t written = ::write(stream.descriptor, data + done, size - done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                break;
            done += static_cast<std::size_t>(written);
        }
        return done > 0 || size == 0 ? static_cast<ssize_t>(done) : -1;
    }

    /// Before `bytes` are written: the file is measured, and begun anew if need be, once a step has been written.
    void counting(std::size_t bytes) const {
        const std::lock_guard lock(rotationMutex);
        file->unmeasured += bytes;
        if (file->unmeasured < measuringStep())
            return;
        file->unmeasured = 0;
        if (dueForNewFile(descriptor))
            rotateStandardStream(descriptor);
    }
};

// Never destroyed: destructors of statics and threads that outlive `main` still write.
constinit StandardFile outputFile, errorFile;
constinit StandardStream outputStream{STDOUT_FILENO, nullptr}, errorStream{STDERR_FILENO, nullptr};

/// The stream that takes the place of `stdout` or `stderr`; never closed.
std::FILE* throughBound(StandardStream& stream) {
    return ::fopencookie(&stream, "w",
                         {.read = nullptr, .write = &StandardStream::write, .seek = nullptr, .close = nullptr});
}

/// The buffer of standard output, given before any thread runs. One that stdio allocated at the first write of some
/// thread would be handed between threads under stdio's own lock, which the thread checker cannot see.
constinit char outputBuffer[BUFSIZ];

/// Opens a standard stream that is closed on /dev/null, so that no file that the program opens later takes its
/// number and receives what is written to the stream, or gives what is read from it.
void openIfClosed(int descriptor) {
    if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF)
        return;
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0 && null != descriptor) {
        ::dup2(null, descriptor);
        ::close(null);
    }
}

/// Makes `stream` write through `file`. The buffer lives in static storage and is never destroyed, since the
/// streams are flushed once more after every static of this library has gone.
template <int index>
void syncWith(std::ostream& stream, std::FILE* file) {
    using Buffer = __gnu_cxx::stdio_sync_filebuf<char>;
    alignas(Buffer) static unsigned char storage[sizeof(Buffer)];
    stream.rdbuf(new (storage) Buffer(file));
}

} // namespace

std::uint64_t logFileLimit() {
    static const std::uint64_t limit = limitFromEnvironment();
    return limit;
}

void LogRotation::wrote(std::FILE* stream, const std::string& fileName, std::size_t bytes) {
    unmeasured_ += bytes;
    if (unmeasured_ < measuringStep())
        return;
    unmeasured_ = 0;
    std::fflush(stream);
    const std::lock_guard lock(rotationMutex);
    if (reachedLimit(::fileno(stream)) && ::rename(fileName.c_str(), (fileName + ".1").c_str()) == 0)
        std::freopen(fileName.c_str(), "we", stream);
}

void keepStandardStreams() {
    for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        openIfClosed(standard);
    const std::ios_base::Init streams; // std::cout and its kin exist from here on
    std::fflush(stdout);
    std::fflush(stderr);
    const std::optional<struct stat> output = regularFile(STDOUT_FILENO);
    const std::optional<struct stat> errors = regularFile(STDERR_FILENO);
    if (output)
        outputStream.file = &outputFile;
    if (errors)
        errorStream.file = output && sameFile(*output, *errors) ? &outputFile : &errorFile;
    if (outputStream.file)
        if (std::FILE* stream = throughBound(outputStream)) {
            stdout = stream;
            syncWith<0>(std::cout, stdout);
        }
    if (errorStream.file)
        if (std::FILE* stream = throughBound(errorStream)) {
            stderr = stream;
            syncWith<1>(std::cerr, stderr);
            syncWith<2>(std::clog, stderr);
        }
    std::setvbuf(stdout, outputBuffer, _IOLBF, sizeof outputBuffer);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
}

} // namespace os

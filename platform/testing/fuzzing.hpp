// What the fuzzers share. Each writes its own seed corpus with the project's writers, so that the seeds always have
// today's formats: `<name>_fuzzer -write_seeds=DIR` writes each seed into DIR and exits instead of fuzzing. Readers
// that take a path are fed through a file in memory.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace test {

/// File name and content of each seed.
using FuzzSeeds = std::vector<std::pair<std::string, std::string>>;

/// Called from LLVMFuzzerInitialize with its arguments; returns only when no -write_seeds= was given.
inline void writeSeedsIfAsked(int argc, char** argv, const std::function<FuzzSeeds()>& make) {
    constexpr std::string_view flag = "-write_seeds=";
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!argument.starts_with(flag))
            continue;
        const std::filesystem::path folder(argument.substr(flag.size()));
        std::filesystem::create_directories(folder);
        for (const auto& [name, content] : make())
            std::ofstream(folder / name, std::ios::binary).write(content.data(), std::streamsize(content.size()));
        std::exit(0);
    }
}

/// The seed's bytes behind one selector byte, for fuzzers whose first byte chooses what they feed.
inline std::string selected(unsigned char selector, std::string_view bytes) {
    return std::string(1, char(selector)) + std::string(bytes);
}

/// A fuzzer's input read the way `selected` writes it: the selector byte, and the bytes behind it as bytes and as text.
struct Selection {
    unsigned char selector;
    std::span<const std::uint8_t> bytes;
    std::string_view text;
};

/// The selection in `size` bytes at `data`; none in an empty input.
inline std::optional<Selection> selection(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return std::nullopt;
    return Selection{data[0], {data + 1, size - 1}, {reinterpret_cast<const char*>(data + 1), size - 1}};
}

/// A file in memory that holds one input at a time; its path reads as an ordinary file.
class MemoryFile {
public:
    MemoryFile() : fd_(memfd_create("fuzz", 0)) {
        if (fd_ < 0)
            std::abort();
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    ~MemoryFile() { close(fd_); }

    /// Replaces the content; the path stays the same.
    const std::filesystem::path& hold(std::string_view content) {
        if (ftruncate(fd_, 0) != 0 || pwrite(fd_, content.data(), content.size(), 0) != ssize_t(content.size()))
            std::abort();
        return path_;
    }

private:
    int fd_;
    std::filesystem::path path_{"/proc/self/fd/" + std::to_string(fd_)};
};

} // namespace test

/*
 * Reads, writes and syncs whole files through descriptors that close themselves, also when a call
 * throws. Each open, read, write and fsync is repeated after EINTR, and other failures throw with
 * the path.
 */
#include "platform/os/file.hpp"

#include "platform/os/descriptor.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace os {

namespace {

/// Repeats a system call that a signal has interrupted.
template <class Call>
auto uninterrupted(const std::filesystem::path& path, Call call) {
    auto result = call();
    while (result < 0 && errno == EINTR)
        result = call();
    return checked(result, path.c_str());
}

Descriptor openFile(const std::filesystem::path& path, int flags) {
    return Descriptor(uninterrupted(path, [&] { return ::open(path.c_str(), flags | O_CLOEXEC, 0666); }));
}

} // namespace

std::string readFile(const std::filesystem::path& file) {
    const Descriptor in = openFile(file, O_RDONLY);
    std::string content;
    char block[65536];
    // A count of 0 means the end of the file and ends the loop.
    while (const auto count = uninterrupted(file, [&] { return ::read(in.get(), block, sizeof block); }))
        content.append(block, std::size_t(count));
    return content;
}

void writeFile(const std::filesystem::path& file, std::string_view content) {
    const Descriptor out = openFile(file, O_WRONLY | O_CREAT | O_TRUNC);
    // write may take only part: of 10 bytes with 4 taken, the next round writes the other 6.
    while (!content.empty())
        content.remove_prefix(uninterrupted(file, [&] { return ::write(out.get(), content.data(), content.size()); }));
}

void syncToDisk(const std::filesystem::path& path) {
    // Read-only suffices for fsync and is the way a folder can be opened.
    const Descriptor target = openFile(path, O_RDONLY);
    uninterrupted(path, [&] { return ::fsync(target.get()); });
}

} // namespace os

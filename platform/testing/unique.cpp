#include "platform/testing/unique.hpp"

#include "platform/os/descriptor.hpp"

#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <mutex>
#include <netinet/in.h>
#include <random>
#include <unistd.h>
#include <vector>

namespace test {

namespace {

std::mutex namesMutex;
std::vector<std::string> names; // guarded by namesMutex

// Shared memory outlives a child that a test has killed with SIGKILL. Whatever carries one of this process's
// names is removed when the test program ends, so that runs leave nothing behind in /dev/shm.
void removeSharedMemory() {
    const std::lock_guard lock(namesMutex);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error)) {
        const std::string file = entry.path().filename().string();
        for (const auto& name : names) {
            if (file.ends_with(name)) {
                std::filesystem::remove(entry.path(), error);
                break;
            }
        }
    }
}

} // namespace

std::string uniqueName(std::string_view prefix) {
    std::string name = fmt::format("{}_{}_{:08x}", prefix, ::getpid(), std::random_device()());
    const std::lock_guard lock(namesMutex);
    if (names.empty())
        std::atexit(removeSharedMemory);
    names.push_back(name);
    return name;
}

std::uint16_t freePort() {
    os::Descriptor socket(os::checked(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), "socket"));
    sockaddr_in address{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
    socklen_t size = sizeof address;
    os::checked(::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), size), "bind");
    os::checked(::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &size), "getsockname");
    // Bound but not listening: the kernel hands the port to nobody else, yet a server that names it may bind.
    const int on = 1;
    os::checked(::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on), "setsockopt");

    static std::mutex mutex;
    static std::vector<os::Descriptor> reserved;
    const std::lock_guard lock(mutex);
    reserved.push_back(std::move(socket));
    return ntohs(address.sin_port);
}

} // namespace test

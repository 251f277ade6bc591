// An owned file descriptor, and the way in which this layer reports a failed system call.
#pragma once

#include <chrono>
#include <string>
#include <utility>

namespace os {

/// Throws `std::system_error` for the current `errno`.
[[noreturn]] void throwErrno(const std::string& what);

/// Passes on the result of a system call, or throws if it is negative.
template <class Result>
Result checked(Result result, const char* what) {
    if (result < 0)
        throwErrno(what);
    return result;
}

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Descriptor();

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

/// False if `fd` has not become readable within `limit`, or a signal came first.
bool waitReadable(int fd, std::chrono::milliseconds limit);

} // namespace os

/*
 * Turns errno into exceptions, closes owned descriptors and waits with poll.
 */
#include "platform/os/descriptor.hpp"

#include <cerrno>
#include <poll.h>
#include <system_error>
#include <unistd.h>

namespace os {

void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

Descriptor::~Descriptor() {
    // Default-made and moved-from descriptors hold -1.
    if (fd_ >= 0)
        ::close(fd_);
}

bool waitReadable(int fd, std::chrono::milliseconds limit) {
    pollfd request{.fd = fd, .events = POLLIN};
    // A hang-up or error also counts as readable.
    return ::poll(&request, 1, static_cast<int>(limit.count())) > 0;
}

} // namespace os

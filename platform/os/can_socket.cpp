/*
 * Opens a raw CAN socket, sets its options and binds it to one interface; send and receive then
 * move one whole frame per call and return errors as numbers instead of throwing. The kernel's
 * count of dropped frames arrives beside a received frame as a control message.
 */
#include "platform/os/can_socket.hpp"

#include <cerrno>
#include <cstring>
#include <linux/can/error.h>
#include <linux/can/raw.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

namespace os {

CanSocket::CanSocket(const std::string& interface)
    : fd_(checked(::socket(PF_CAN, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, CAN_RAW), "socket(PF_CAN)")) {
    // The name and its closing null must fit into IFNAMSIZ bytes; a longer one is reported like an
    // unknown interface.
    if (interface.size() >= IFNAMSIZ) {
        errno = ENODEV;
        throwErrno(interface);
    }
    const unsigned index = ::if_nametoindex(interface.c_str());
    // Index 0 must not reach bind, where it would mean all CAN interfaces.
    if (index == 0)
        throwErrno(interface);
    // A raw CAN socket delivers no error frames unless a mask asks for them.
    const can_err_mask_t errors = CAN_ERR_MASK;
    checked(::setsockopt(fd_.get(), SOL_CAN_RAW, CAN_RAW_ERR_FILTER, &errors, sizeof errors),
            "setsockopt(CAN_RAW_ERR_FILTER)");
    const int on = 1;
    checked(::setsockopt(fd_.get(), SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on), "setsockopt(SO_RXQ_OVFL)");
    sockaddr_can address{.can_family = AF_CAN, .can_ifindex = static_cast<int>(index)};
    // Bound last, so that both options hold from the first frame received.
    checked(::bind(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), "bind");
}

int CanSocket::send(const can_frame& frame) {
    if (::write(fd_.get(), &frame, sizeof frame) == static_cast<ssize_t>(sizeof frame))
        return 0;
    return errno;
}

CanSocket::Received CanSocket::receive(can_frame& frame) {
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(uint32_t))];
    iovec part{.iov_base = &frame, .iov_len = sizeof frame};
    msghdr message{.msg_iov = &part, .msg_iovlen = 1, .msg_control = control, .msg_controllen = sizeof control};
    const ssize_t got = ::recvmsg(fd_.get(), &message, MSG_DONTWAIT);
    if (got < 0)
        return {.error = errno};
    if (got != static_cast<ssize_t>(sizeof frame))
        return {.error = EIO};
    // With no such control message, `dropped` stays 0.
    Received result;
    for (cmsghdr* item = CMSG_FIRSTHDR(&message); item; item = CMSG_NXTHDR(&message, item))
        if (item->cmsg_level == SOL_SOCKET && item->cmsg_type == SO_RXQ_OVFL)
            std::memcpy(&result.dropped, CMSG_DATA(item), sizeof result.dropped);
    return result;
}

} // namespace os

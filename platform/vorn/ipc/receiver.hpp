// The server's end of a channel: other processes open senders on it and send requests, which a handler reads and
// answers on the main loop.
#pragma once

#include "platform/vorn/ipc/parts.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace vorn {

/// What the handler of a channel is given: a request, or a system message of the transport.
struct ipcmsg {
    /// The type of the system message that a process's last connection to the channel has ended, closed or dead.
    static constexpr std::int32_t deathType = -1;

    /// The request's number for `ipcrcv::read` and the replies; 0 for a system message.
    std::int32_t rcvid = 0;
    /// 0 for a request.
    std::int32_t type = 0;
    /// The sender's process.
    std::int32_t pid = 0;
    /// The transport's number for the sender's connection, from 1; a new one for each `ipcsnd::open`.
    std::int32_t connection = 0;
    /// The request's length in bytes.
    std::size_t size = 0;
};

/// Main thread only, handler included. The handler may use the receiver but not destroy it.
class ipcrcv {
public:
    using Handler = std::function<void(const ipcmsg&)>;

    /// Provides `channel` to other processes until the destructor. Throws `std::invalid_argument` for a name that
    /// cannot be an address, or if the broker's address (VORN_BROKER) is malformed.
    ipcrcv(const std::string& channel, Handler handler);
    ipcrcv(const ipcrcv&) = delete;
    ipcrcv& operator=(const ipcrcv&) = delete;
    /// The connections end, without system messages.
    ~ipcrcv();

    /// Copies the request's next bytes into `into`, up to `size`: their count, 0 at the end, -1 for a request that is
    /// not (or no longer) there. A request stays readable until it is answered, its connection ends or the same
    /// connection sends the next.
    int read(std::int32_t rcvid, void* into, std::size_t size);
    /// Answers a request once: 0, or -1 for a request that is not there or a reply too large to travel. A request
    /// that was sent without waiting takes the answer and drops it.
    int resp(std::int32_t rcvid, const void* data, std::size_t size);
    int respv(std::int32_t rcvid, std::span<const ipcpart> parts);

private:
    struct Inside;

    std::unique_ptr<Inside> inside_;
};

} // namespace vorn

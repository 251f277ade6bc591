// The messages between a client port and a server port in different processes, for any interface.
// docs/framework/wire.md describes them. Every `read` throws WireError unless the message is exactly right.
#pragma once

#include "platform/vorn/ports/link.hpp"
#include "platform/vorn/values/wire.hpp"

namespace vorn::remote {

/// The client's process numbers its connections, and never uses a number twice.
using ConnectionId = std::uint64_t;

enum class Direction : std::uint8_t { ToServer = 0, ToClient = 1 };

namespace to_server {
enum Code : std::int32_t { Detach = -2, Attach = -1, Abort = 0, FirstRequest = 1 };
}

namespace to_client {
enum Code : std::int32_t {
    Open = 0,
    Connect = 1,
    Respond = 2,
    Close = 3,
    Disconnect = 4,
    Refuse = 5,
    FirstCallback = 13
};
}

struct Header {
    Direction direction;
    ConnectionId connection;
    std::int32_t code;
    std::uint64_t request = 0;
    std::uint32_t period = 0;

    static Header read(Reader& in);
    /// Starts a message.
    Writer write() const;
};

/// The values of all getters; null where one fails.
using Snapshot = std::vector<Box>;

/// Whether the event renews the client's cached getters.
bool carriesSnapshot(const Interface& interface, const PortEvent& event);

/// What a client asks for. Both sides must have been built from the same declaration.
struct Attachment {
    std::string address;
    std::string interface;
    std::uint32_t getters = 0;
    std::uint32_t requests = 0;
    std::uint32_t callbacks = 0;

    static Attachment to(std::string address, const Interface& interface);
    static Attachment read(Reader& in);
    Writer write(ConnectionId connection) const;

    bool operator==(const Attachment&) const = default;
};

Writer writeRequest(const Interface& interface, ConnectionId connection, const Request& request);
Request readRequest(const Interface& interface, const Header& header, Reader& in);

/// An event as it reaches the client.
struct Arrival {
    PortEvent event;
    Snapshot snapshot;
};

Writer writeEvent(const Interface& interface, ConnectionId connection, const PortEvent& event,
                  const Snapshot& snapshot);
Arrival readEvent(const Interface& interface, const Header& header, Reader& in);

/// The answer to a request whose arguments cannot be read: the status -1 alone.
Writer writeUnreadable(ConnectionId connection, std::uint64_t request);

/// The answer to a request that could not be carried out.
PortEvent failedAnswer(std::uint64_t request, std::size_t index);

} // namespace vorn::remote

// The two directions of a connection, free of the interface's types. Within a process they are joined
// directly; a transport puts a wire in between.
#pragma once

#include "platform/vorn/ports/interface.hpp"

#include <cstdint>
#include <string>

namespace vorn {

class Cltp;
class Svrp;

/// From client to server.
struct Request {
    std::uint64_t id = 0;     ///< above 0, never repeated by one client
    std::uint32_t period = 0; ///< of the Open event that the client had seen last
    std::size_t index = 0;    ///< into Interface::requests
    Box arguments;
};

/// From server to client.
struct PortEvent {
    enum class Kind { Connect, Refuse, Disconnect, Open, Close, Respond, Callback };

    Kind kind;
    std::uint32_t period = 0;  ///< Open: counts the server port's openings
    std::uint64_t request = 0; ///< Respond: Request::id
    std::int32_t status = 0;   ///< Respond
    std::size_t index = 0;     ///< Respond: into Interface::requests; Callback: into Interface::callbacks
    Box data;                  ///< results, outputs, value or payload

    /// Respond: the index of a failure that names no request; the client's id tells which one it answers.
    static constexpr std::size_t unnamed = SIZE_MAX;
};

/// A client's way to its server. Destroying it detaches the client.
class Link {
public:
    virtual ~Link() = default;
    /// False when the request cannot be sent, such as arguments too large for the wire; nothing is sent then.
    virtual bool request(Request request) = 0;
    virtual void abort() = 0;
    /// Null when the getter fails.
    virtual Box get(std::size_t getter, const void* input) = 0;
    /// The class of the object that serves the client, where the link can tell; a link to another process cannot.
    virtual std::string serverClass() const { return {}; }
};

/// A server's way to one client.
class Sink {
public:
    virtual ~Sink() = default;
    /// Takes the event in the order raised. Must not run a client's handler.
    virtual void push(PortEvent event) = 0;
    /// Follows the pushes of one answer or broadcast, and may run the client's handler.
    virtual void flush() {}
};

/// Carries remote interfaces between processes. For a far client it calls `Svrp::connect` with a sink of its
/// own and drives the session it gets. For a far server it hands out a link and calls `Cltp::deliver`, from
/// the main loop and in order; it is the transport that connects again after a Disconnect.
class Transport {
public:
    virtual ~Transport() = default;
    /// `server` has become, or is about to stop being, this process's provider of its address.
    virtual void provided(Svrp& server) = 0;
    virtual void withdrawn(Svrp& server) = 0;
    /// No server of this process has the client's address. The client outlives the link.
    virtual std::unique_ptr<Link> connect(Cltp& client) = 0;
};

/// Installs the process's transport, or removes it (null), which first drops all of its links.
void setTransport(Transport* transport);

/// The server port of this process that serves `address`, or null.
Svrp* findProvider(const std::string& address);

} // namespace vorn

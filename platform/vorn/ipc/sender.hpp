// The client's end of a channel: a synchronous line to the process that provides the channel. Every send waits for
// its reply, and the main thread with it.
#pragma once

#include "platform/vorn/ipc/parts.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace vorn {

class pulshnd;
namespace ipc {
struct Access;
}

/// Main thread only. Each sender has a broker link of its own, so that a blocked send waits for nothing but its own
/// reply; pulses and the server's end that come meanwhile are held for the loop.
class ipcsnd {
public:
    /// The longest wait for a reply. A server that stays silent longer costs the connection, not the main thread.
    static constexpr std::chrono::seconds replyLimit{10};
    /// How long `open` waits for the broker, which normally answers within a millisecond.
    static constexpr std::chrono::seconds brokerLimit{2};

    ipcsnd();
    ipcsnd(const ipcsnd&) = delete;
    ipcsnd& operator=(const ipcsnd&) = delete;
    /// Closes.
    ~ipcsnd();

    /// Connects to the process that provides `channel` now: 0, or -1 at once when none does (or the broker is not
    /// there). A sender that was open is closed first.
    int open(const std::string& channel);
    /// Gathers `request`, sends it and waits for the reply, which fills `reply` in order as far as it goes. Returns
    /// the reply's length (which may be more or less than `reply` holds), or -1: not open, the request too large (the
    /// sender stays open), or the server gone or silent for `replyLimit` (the sender is closed).
    int sendv(std::span<const ipcpart> request, std::span<const ipcdest> reply);
    /// Sends a request whose reply nobody waits for: 0, or -1 as for `sendv`.
    int send(std::span<const ipcpart> request);
    /// Tells the server that this connection ends. Nothing if it is not open.
    void close();

    /// Open, with a server that is still there.
    bool isopen() const;

private:
    friend class pulshnd;
    friend struct ipc::Access;
    struct Link;

    /// Sends a request, and closes a link that has broken.
    bool transmit(std::uint32_t sequence, bool replyWanted, std::span<const ipcpart> request);

    std::unique_ptr<Link> link_;
};

} // namespace vorn

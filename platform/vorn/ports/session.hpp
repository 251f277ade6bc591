// A server port's record of one client, near or far. A cltpctxt is a handle on it.
#pragma once

#include "platform/vorn/ports/cltpctxt.hpp"
#include "platform/vorn/ports/link.hpp"

#include <optional>
#include <vector>

namespace vorn {

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(Svrp& server, std::shared_ptr<Sink> sink);

    /// Queues the request. One of an earlier open period is dropped, as the close has ended it; one that
    /// arrives while another is outstanding is answered -1.
    void request(Request request);
    void abort();
    Box get(std::size_t getter, const void* input);
    /// The client is gone: nothing reaches the sink any more, and the server's `detach` handler follows.
    void detach();

    bool attached() const { return mServer != nullptr; }
    /// Null once the client is gone.
    const Svrp* server() const { return mServer; }

private:
    friend class cltpctxt;
    friend class RequestQueue;
    friend class Svrp;

    struct Running {
        Request request;
        Box results;
    };

    cltpctxt context() { return {shared_from_this(), cltpctxt::anyRequest}; }
    void execute(const Request& request);
    /// The request that a handle with this id may answer.
    std::optional<Running>* running(std::uint64_t id);
    /// The same, if it is that request of that interface.
    Running* running(std::uint64_t id, const Interface& interface, std::size_t index);
    void respond(std::uint64_t id, int status);
    void endRequests();
    void send(PortEvent event);
    void flush();

    const std::uint64_t mId;
    Svrp* mServer;
    std::shared_ptr<Sink> mSink;
    std::uint64_t mOutstanding = 0;        ///< id of the ordinary request that is queued or running
    std::optional<Running> mRunning;       ///< that request, once the server has it
    std::optional<Running> mRunningQueued; ///< the latest request of the queued kind
    std::vector<Box> mSlots;               ///< payloads stored for data callbacks
    std::any mData;
};

} // namespace vorn

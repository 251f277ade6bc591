// The server port, less its interface's own operations, which the generated `Server` class adds.
#pragma once

#include "platform/vorn/ports/cltpctxt.hpp"
#include "platform/vorn/ports/commque.hpp"
#include "platform/vorn/ports/port.hpp"

#include <vector>

namespace vorn {

class Sink;

/// Named, provided and opened separately, in any order. It starts closed.
class Svrp : public Port {
public:
    ~Svrp() override;

    /// A provided port moves to the new address, which detaches its clients. -1 when the port is left without an
    /// address, as `provide` says it.
    int setName(const std::string& address);
    /// Lets clients attach at `address`, or at the name already set when that is empty.
    /// -1 while the port has no address; it is then provided as soon as it gets one.
    int provide(const std::string& address = {});
    /// Withdraws the address and detaches the clients.
    void finish();
    bool isprovided() const { return mProvided && !mName.empty(); }

    void open();
    /// Ends outstanding and held requests without an answer. The clients stay attached.
    void close();
    bool isopen() const { return mOpen; }

    static void respond(const cltpctxt& client, int status) { client.respond(status); }
    /// The class of the object that serves at this port, which its clients in the process may ask for; empty for a
    /// port that belongs to no object.
    const std::string& ownerClass() const { return mOwnerClass; }
    void setOwnerClass(std::string className) { mOwnerClass = std::move(className); }
    /// The attached clients, in the order of attachment.
    std::vector<cltpctxt> clients() const;

    /// For connections: attaches a client that listens at `sink`. Null when `attachreq` refuses it.
    std::shared_ptr<Session> connect(std::shared_ptr<Sink> sink);

protected:
    enum class Notice { Attached, Detach, Abort };

    /// Without a queue the port has one of its own.
    Svrp(const Interface& interface, commque* queue);

    virtual bool onAttach(const cltpctxt& client) = 0;
    virtual void onConnection(Notice notice, const cltpctxt& client) = 0;
    virtual Box onGet(std::size_t getter, const cltpctxt& client, const void* input) = 0;
    virtual void onRequest(std::size_t request, const cltpctxt& client, const Box& arguments) = 0;

    // `client` null means all clients.
    void storePayload(std::size_t slot, const cltpctxt* client, const Box& payload);
    void raiseCallback(std::size_t callback, const cltpctxt* client);
    /// Stores for an attached client even while the port is closed.
    void stashPayload(std::size_t slot, const cltpctxt& client, const Box& payload);

    // Both are ignored, or null, unless the handle can answer that very request.
    static void storeResults(const Interface& interface, std::size_t request, const cltpctxt& client, Box results);
    static Box runningArguments(const Interface& interface, std::size_t request, const cltpctxt& client);

private:
    friend class Session;
    using Sessions = std::vector<std::shared_ptr<Session>>;

    Sessions sessionsOf(const cltpctxt* client) const;
    void withdraw();

    std::shared_ptr<RequestQueue> mQueue;
    Sessions mSessions;
    std::uint32_t mPeriod = 0;
    bool mProvided = false;
    bool mOpen = false;
    std::string mOwnerClass;
};

} // namespace vorn

/*
 * Serves, at this process's server ports, clients that live in other processes. An Attach message
 * enters a proxy in `proxies_` and posts the connecting itself; from then on the proxy is the sink
 * of a session, turning port events into parcels and incoming messages into calls on the session.
 * What goes out passes through the outbox, which keeps it in order. A connection ends by `finish`,
 * which tells the client, or by `drop`, which is silent; either way the proxy leaves the map
 * before its session is detached.
 */
#include "platform/vorn/remote/far_clients.hpp"

#include "platform/vorn/loop/loop.hpp"
#include "platform/vorn/ports/session.hpp"
#include "platform/vorn/ports/svrp.hpp"

#include <fmt/format.h>

namespace vorn::remote {

using Kind = PortEvent::Kind;

/// One far client. It is in `proxies_` from the client's Attach until `end`, and does nothing afterwards.
class FarClients::Proxy final : public Sink, public std::enable_shared_from_this<Proxy> {
public:
    Proxy(FarClients& owner, Key key) : owner_(owner), key_(std::move(key)) {}

    void attach(const Attachment& wish) {
        // This runs from the main loop, later than the message that asked for it, so the server
        // may have been withdrawn in between.
        const auto server = owner_.servers_.find(wish.address);
        if (server == owner_.servers_.end())
            return finish(to_client::Disconnect);
        interface_ = &server->second->interface();
        address_ = wish.address;
        // Interface name and the numbers of getters, requests and callbacks must all agree,
        // because later messages name operations by index alone.
        if (wish != Attachment::to(wish.address, *interface_)) {
            report(fmt::format("port \"{}\" serves {}, but a client of another interface or version attaches to it",
                               address_, interface_->name));
            return finish(to_client::Refuse);
        }
        session_ = server->second->connect(shared_from_this());
        // The server may have pushed a Refuse or Disconnect from within `connect`, before
        // `session_` was set. The session is let go here, and the detach that `finish` posted then
        // finds nothing to do.
        if (ended_)
            detach();
    }

    void receive(const Header& header, Reader& in) {
        // The session is missing until the posted attach has run. A client sends nothing before it
        // has heard of its connection, so an earlier message breaks the protocol.
        if (!session_)
            throw WireError("the client does not wait for its connection");
        if (header.code == to_server::Abort)
            return session_->abort();
        try {
            session_->request(readRequest(*interface_, header, in));
        } catch (const WireError& error) {
            // Only a request that the interface has gets an answer; other codes are thrown on to
            // the caller. With five requests, code 5 gives index 4 and is answered, while code 6
            // gives 5 and is not. A negative difference wraps to a huge index and fails the same
            // test.
            const auto index = static_cast<std::size_t>(std::int64_t{header.code} - to_server::FirstRequest);
            if (index >= interface_->requests.size())
                throw;
            report(fmt::format("port \"{}\": {}", address_, error.what()));
            owner_.outbox_.inOrder(Parcel(key_.first, writeUnreadable(key_.second, header.request)));
        }
    }

    void push(PortEvent event) override {
        // The session stays attached until the posted detach runs, so the server can still push
        // events after the end.
        if (ended_)
            return;
        switch (event.kind) {
        case Kind::Refuse: return finish(to_client::Refuse);
        case Kind::Disconnect: return finish(to_client::Disconnect);
        case Kind::Open: return open(event);
        default:
            // When `pack` returns nothing, it has already dealt with the failure through `fail`.
            if (auto parcel = pack(event))
                owner_.outbox_.inOrder(std::move(*parcel));
        }
    }

    /// Tells the client, and ends. The session is left to its server, which may be walking over it.
    void finish(to_client::Code code) {
        if (ended_)
            return;
        owner_.outbox_.inOrder(Parcel(key_.first, Header{Direction::ToClient, key_.second, code}.write()));
        end();
        loop().post([self = shared_from_this()] { self->detach(); });
    }

    // Erasing gives up the map's reference to this proxy, so a caller must be sure that another
    // one keeps it alive. It must also not end a proxy twice: the key may by then belong to a new
    // connection.
    void end() {
        ended_ = true;
        owner_.proxies_.erase(key_);
    }

    void detach() {
        // The member is cleared first, so a second or nested call does nothing.
        if (const auto session = std::exchange(session_, nullptr))
            session->detach();
    }

    bool ended() const { return ended_; }

private:
    // The getters are read from the main loop, where a client of this process would read them in its cbOpen:
    // by then the server has finished the step in which it opened, and its attach handlers have run.
    void open(const PortEvent& event) {
        // The parcel is handed to the line directly, since this step has already reached its turn;
        // `inOrder` would put it behind the steps that wait for it.
        owner_.outbox_.later([self = shared_from_this(), event](broker::Line& line) {
            if (const auto parcel = self->pack(event))
                (*parcel)(line);
        });
    }

    /// Nothing if the event cannot travel; the client then gets a failed answer, or loses its connection.
    std::optional<Parcel> pack(const PortEvent& event) {
        Snapshot snapshot;
        // The session may be gone when a delayed Open is packed. Nulls then fill the places, as
        // the reader expects one value for each getter.
        if (carriesSnapshot(*interface_, event))
            for (std::size_t getter = 0; getter < interface_->getters.size(); ++getter)
                snapshot.push_back(session_ ? session_->get(getter, nullptr) : nullptr);
        try {
            return Parcel(key_.first, writeEvent(*interface_, key_.second, event, snapshot));
        } catch (const WireError& error) {
            fail(error, event);
            return std::nullopt;
        }
    }

    void fail(const WireError& error, const PortEvent& event) {
        report(fmt::format("port \"{}\": {}", address_, error.what()));
        // The replacement holds no data, so packing it does not fail for the same reason again.
        // Other events have no such substitute, and losing one would leave the client with a wrong
        // picture.
        if (event.kind == Kind::Respond)
            push(failedAnswer(event.request, event.index));
        else
            finish(to_client::Disconnect);
    }

    FarClients& owner_;
    const Key key_;
    const Interface* interface_ = nullptr;
    std::string address_;
    std::shared_ptr<Session> session_;
    bool ended_ = false;
};

void FarClients::provide(const std::string& address, Svrp& server) {
    if (servers_.emplace(address, &server).second)
        outbox_.inOrder([address](broker::Line& line) { line.provide(address); });
}

void FarClients::withdraw(const std::string& address, const Svrp& server) {
    const auto entry = servers_.find(address);
    // A server that did not get the address in `provide`, because another held it, must not take
    // it from the holder.
    if (entry == servers_.end() || entry->second != &server)
        return;
    servers_.erase(entry);
    outbox_.inOrder([address](broker::Line& line) { line.withdraw(address); });
}

void FarClients::receive(PeerId sender, const Header& header, Reader& in) {
    const Key key{sender, header.connection};
    if (header.code == to_server::Attach)
        return attach(key, Attachment::read(in));
    if (header.code == to_server::Detach)
        return drop(key);
    // Without a proxy the client's Disconnect is on its way.
    if (const auto found = proxies_.find(key); found != proxies_.end())
        std::shared_ptr(found->second)->receive(header, in);
}

void FarClients::attach(const Key& key, const Attachment& wish) {
    const auto proxy = std::make_shared<Proxy>(*this, key);
    // The entry is made at once, not in the posted step, so that a Detach or a second Attach that
    // follows closely finds it.
    if (!proxies_.emplace(key, proxy).second)
        throw WireError("the connection exists already");
    // The handlers of the requests, aborts and detaches that came before are posted too.
    loop().post([proxy, wish] {
        if (!proxy->ended())
            proxy->attach(wish);
    });
}

void FarClients::drop(const Key& key) {
    const auto found = proxies_.find(key);
    if (found == proxies_.end())
        return;
    // This copy keeps the proxy alive once `end` has erased the entry. Ending before detaching
    // silences whatever the server pushes while it detaches.
    const auto proxy = found->second;
    proxy->end();
    proxy->detach();
}

void FarClients::disconnect(PeerId peer) {
    // Keys are sorted by peer and then by connection, so the peer's entries lie together, from
    // connection 0 upwards. The iterator moves on before `finish` erases the entry it stood on.
    for (auto entry = proxies_.lower_bound({peer, 0}); entry != proxies_.end() && entry->first.first == peer;) {
        const auto proxy = (entry++)->second;
        proxy->finish(to_client::Disconnect);
        proxy->detach();
    }
}

void FarClients::dropAll() {
    while (!proxies_.empty())
        drop(proxies_.begin()->first);
}

} // namespace vorn::remote

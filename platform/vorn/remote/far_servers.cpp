/*
 * Stands in for servers of other processes, with one proxy for each client port. A change of
 * provider reaches every proxy of the address, which hangs up its old connection and attaches to
 * the new peer under a fresh number. Incoming messages are matched by that number, decoded and
 * posted to the client. Each proxy therefore holds two routes: `current_`, which messages use, and
 * `known_`, which trails behind until the client has heard the posted events. After a break the
 * provider stays on record, and the timer lets the proxies without a connection try again.
 */
#include "platform/vorn/remote/far_servers.hpp"

#include "platform/vorn/ports/cltp.hpp"

#include <fmt/format.h>

namespace vorn::remote {

using broker::noPeer;
using Kind = PortEvent::Kind;

namespace {

/// The pause before a broken connection is made again, so that a lasting fault does not keep two processes busy.
constexpr int retryMs = 500;

// The default value stands for no connection; real ones are numbered from 1.
struct Route {
    PeerId peer = noPeer;
    ConnectionId connection = 0;
};

} // namespace

/// One client's far server, through all the connections that the client has to it over time.
class FarServers::Proxy final : public Link {
public:
    Proxy(FarServers& owner, std::string address, Cltp& client)
        : owner_(owner), address_(std::move(address)), client_(client), cache_(client.interface().getters.size()) {
        Address& entry = owner_.addresses_[address_];
        entry.proxies.push_back(this);
        // Only the first client of an address starts the watch, and only the last one to go stops
        // it.
        if (entry.proxies.size() == 1)
            owner_.outbox_.inOrder([address = address_](broker::Line& line) { line.watch(address); });
        // A later client of the same address finds the provider already known and attaches at
        // once. For the first one this does nothing.
        follow(entry.provider);
    }

    ~Proxy() override {
        hangUp();
        auto& proxies = owner_.addresses_[address_].proxies;
        std::erase(proxies, this);
        if (!proxies.empty())
            return;
        owner_.addresses_.erase(address_);
        owner_.outbox_.inOrder([address = address_](broker::Line& line) { line.unwatch(address); });
    }

    bool request(Request request) override {
        try {
            // The request goes out on the route that the client knows. If that connection has
            // ended, `send` drops the message, yet the result is still true: the client learns of
            // the loss from the Disconnect already posted.
            send(known_, writeRequest(client_.interface(), known_.connection, request));
        } catch (const WireError& error) {
            complain(error);
            return false;
        }
        // An answer that cannot be decoded does not tell which request it belongs to, so `receive`
        // takes the index from here.
        latestRequest_ = {.id = request.id, .index = request.index};
        return true;
    }

    void abort() override { send(known_, Header{Direction::ToServer, known_.connection, to_server::Abort}.write()); }

    // Getters are answered from the cache without asking the far server, so a value is as old as
    // the last event delivered that renewed it.
    Box get(std::size_t getter, const void*) override { return cache_[getter]; }

    PeerId peer() const { return current_.peer; }

    /// Connects to `provider`, unless that is done or has been refused.
    void follow(PeerId provider) {
        // A refusal leaves `current_` as it is, so the same provider is not asked again until it
        // has gone away or the connection has ended.
        if (provider == current_.peer)
            return;
        disconnect();
        if (provider == noPeer)
            return;
        current_ = {provider, ++owner_.lastConnection_};
        owner_.connections_[current_.connection] = this;
        // `current_` must be set by now, as `send` drops messages for any other connection.
        send(current_, Attachment::to(address_, client_.interface()).write(current_.connection));
    }

    void disconnect() {
        if (current_.peer == noPeer)
            return;
        hangUp();
        // `hangUp` has cleared `current_`, so this event carries an empty route, and the client's
        // requests go nowhere once it has heard.
        deliver({{.kind = Kind::Disconnect}});
    }

    void receive(const Header& header, Reader& in) {
        try {
            Arrival arrival = readEvent(client_.interface(), header, in);
            if (arrival.event.kind == Kind::Disconnect)
                return breakOff();
            deliver(std::move(arrival));
        } catch (const WireError& error) {
            complain(error);
            // Only the latest request can be failed in place of its answer. Any other unreadable
            // message might be a callback, and missing one would leave the cache stale, so the
            // connection is made anew.
            if (header.code == to_client::Respond && header.request == latestRequest_.id)
                deliver({failedAnswer(header.request, latestRequest_.index)});
            else
                breakOff();
        }
    }

    void breakOff() {
        disconnect();
        // An armed timer is left alone, so that repeated faults do not keep putting off the retry,
        // which serves all proxies.
        if (!owner_.retryTimer_.armed())
            owner_.retryTimer_.arm(retryMs);
    }

private:
    void hangUp() {
        // The Detach has to go out while `current_` still names the connection.
        send(current_, Header{Direction::ToServer, current_.connection, to_server::Detach}.write());
        owner_.connections_.erase(current_.connection);
        current_ = {};
    }

    void send(const Route& route, Writer message) {
        if (route.peer != noPeer && route.connection == current_.connection)
            owner_.outbox_.inOrder(Parcel(route.peer, std::move(message)));
    }

    void deliver(Arrival arrival) {
        // The route is captured as it is now, so `known_` changes in step with the events that the
        // client sees. The weak pointer covers a proxy that is destroyed before the step runs.
        loop().post([this, alive = std::weak_ptr(lifetime_), route = current_, arrival = std::move(arrival)] {
            if (alive.expired())
                return;
            known_ = route;
            // The cache comes first because the client's handlers may call the getters.
            updateCache(arrival);
            client_.deliver(arrival.event); // may destroy this
        });
    }

    void updateCache(const Arrival& arrival) {
        if (!arrival.snapshot.empty())
            cache_ = arrival.snapshot;
        if (arrival.event.kind != Kind::Callback)
            return;
        const CallbackInfo& callback = client_.interface().callbacks[arrival.event.index];
        // Such a callback carries the new value of one getter, and `source` is that getter's
        // index. A null value is stored too.
        if (callback.kind == CallbackInfo::Kind::Value)
            cache_[callback.source] = arrival.event.data;
    }

    void complain(const WireError& error) const { report(fmt::format("client of \"{}\": {}", address_, error.what())); }

    FarServers& owner_;
    const std::string address_;
    Cltp& client_;
    Route current_;
    /// The connection that the client has last heard of. What it sends on one that has ended goes nowhere.
    Route known_;
    Request latestRequest_;
    Snapshot cache_;
    const std::shared_ptr<const void> lifetime_ = std::make_shared<char>();
};

std::unique_ptr<Link> FarServers::connect(const std::string& address, Cltp& client) {
    return std::make_unique<Proxy>(*this, address, client);
}

void FarServers::setProvider(const std::string& address, PeerId provider) {
    const auto entry = addresses_.find(address);
    if (entry == addresses_.end())
        return;
    entry->second.provider = provider;
    // `follow` only sends and posts. No client code runs in this loop that could add or remove
    // proxies.
    for (Proxy* proxy : entry->second.proxies)
        proxy->follow(provider);
}

void FarServers::receive(PeerId sender, const Header& header, Reader& in) {
    const auto entry = connections_.find(header.connection);
    // Messages of an ended connection, or from a peer other than the one attached to, are ignored.
    if (entry != connections_.end() && entry->second->peer() == sender)
        entry->second->receive(header, in);
}

void FarServers::disconnect(PeerId peer) {
    // `breakOff` erases from `connections_`, so the loop walks over a copy.
    for (const auto& [connection, proxy] : std::map(connections_))
        if (proxy->peer() == peer)
            proxy->breakOff();
}

void FarServers::forget(PeerId peer) {
    for (const auto& [address, entry] : addresses_)
        if (entry.provider == peer)
            setProvider(address, noPeer);
}

void FarServers::forgetAll() {
    for (const auto& [address, entry] : addresses_)
        setProvider(address, noPeer);
}

void FarServers::retry() {
    // Setting the same provider again affects only proxies that have no connection; `follow`
    // returns at once for the others.
    for (const auto& [address, entry] : addresses_)
        setProvider(address, entry.provider);
}

} // namespace vorn::remote

// Ports as members of an application object. Each is its interface's generated port class plus an
// attribute that holds its address, or its list of channels, and that counts towards the object's readiness.
#pragma once

#include "platform/vorn/objects/attribute.hpp"
#include "platform/vorn/ports/fanout.hpp"
#include "platform/vorn/ports/handler.hpp"
#include "platform/vorn/ports/multi_client.hpp"
#include "platform/vorn/ports/svrp.hpp"

namespace vorn {

/// Provides a server port at the attribute's value. A new address leaves an open port open.
class ServerAddress : public Attr<Str> {
public:
    ServerAddress(applobjct* owner, Str name, Role role, Svrp& port);

    static commque& queueOf(applobjct* owner);

private:
    void apply() override;
    void serve(bool open) override;

    Svrp& port_;
};

/// Attaches a client port to the attribute's value.
class ClientAddress : public Attr<Str> {
public:
    ClientAddress(applobjct* owner, Str name, Role role, Cltp& port);

private:
    bool ready() const override;
    void apply() override;

    Cltp& port_;
};

/// Gives a multi-client port the attribute's (channel name, address) pairs.
class ChannelList : public Attr<Mstrpair> {
public:
    class Channels {
    public:
        virtual void adopt(const Mstrpair& pairs) = 0;
        virtual const Cltp& channelAt(std::size_t index) const = 0;

    protected:
        ~Channels() = default;
    };

    ChannelList(applobjct* owner, Str name, Role role, Channels& channels);

private:
    bool ready() const override;
    void apply() override;

    Channels& channels_;
    std::size_t count_ = 0;
};

/// Makes `owner` look at its readiness after the class's own `cbOpen` or `cbClose` has run.
void trackReadiness(applobjct* owner, Handler<>& cbOpen, Handler<>& cbClose);

/// Its requests wait in the object's queue.
template <class Server>
class ServerPort : public Server {
public:
    ServerPort(applobjct* owner, Str name, typename Server::Handlers handlers, Role role = Role::plain)
        : Server(ServerAddress::queueOf(owner), std::move(handlers)), address_(owner, std::move(name), role, *this) {}

    const Attr<Str>& address() const { return address_; }

private:
    ServerAddress address_;
};

template <class Client>
class ClientPort : public Client {
public:
    ClientPort(applobjct* owner, Str name, Role role, typename Client::Handlers handlers = {})
        : address_(owner, std::move(name), role, *this) {
        trackReadiness(owner, handlers.cbOpen, handlers.cbClose);
        Client::setHandlers(std::move(handlers));
    }

    const Attr<Str>& address() const { return address_; }

private:
    ClientAddress address_;
};

/// An update keeps the channels whose pair is still listed and destroys the others, between `attr_preupd`
/// and `attr_postupd`.
template <class Client, class Data = std::monostate>
class MultiClientPort final : public MultiClient<Client, Data>, ChannelList::Channels {
    using Base = MultiClient<Client, Data>;

public:
    /// `makeHandlers` is called once for each new channel.
    MultiClientPort(applobjct* owner, Str name, Role role, typename Base::MakeHandlers makeHandlers = {})
        : Base([this, owner, make = std::move(makeHandlers)](typename Base::Channel& channel) {
              auto handlers = make ? make(channel) : typename Client::Handlers{};
              trackReadiness(owner, handlers.cbOpen, handlers.cbClose);
              fanout_.track(channel, handlers.cbClose, handlers.cbRespond);
              return handlers;
          }),
          pairs_(owner, std::move(name), role, *this) {
        Base::attach();
    }

    /// The configured (channel name, address) pairs.
    const Attr<Mstrpair>& pairs() const { return pairs_; }

    /// Calls `request(channel)`, which sends one request, for every channel, and `done` once all have answered; inside
    /// this call if there is none to wait for. A channel that is closed, busy or lost counts as a negative answer.
    template <class Request>
    void askAll(Request request, Handler<> done) {
        askThose([](const Client&) { return true; }, request, std::move(done));
    }

    /// The same for the channels for which `chosen(channel)` holds.
    template <class Predicate, class Request>
    void askThose(Predicate chosen, Request request, Handler<> done) {
        fanout_.reset();
        for (auto& channel : *this)
            if (chosen(channel))
                fanout_.sent(channel, std::invoke(request, channel));
        fanout_.await(std::move(done));
    }

    /// Negative if any answer to the latest `askAll` or `askThose` was.
    int retval() const { return fanout_.status(); }

    /// Aborts on every channel; no `done` follows.
    void abort() {
        fanout_.reset();
        Base::abort();
    }

private:
    void adopt(const Mstrpair& pairs) override {
        Base::configure(pairs);
        fanout_.dropDestroyed();
    }
    const Cltp& channelAt(std::size_t index) const override { return (*this)[index]; }

    Fanout fanout_;
    ChannelList pairs_;
};

namespace rows {

/// The guard "the port's latest answer was negative": `when(failed<&lamptest::scpLamp>)`.
template <auto port>
inline constexpr auto failed = [](auto& owner) -> bool { return (owner.*port).retval() < 0; };

} // namespace rows

} // namespace vorn

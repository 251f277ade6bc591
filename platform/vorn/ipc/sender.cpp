/*
 * Turns a connection into blocking calls. `open` finds the channel's provider through the broker,
 * and `sendv` sends a numbered request and then waits in the broker client until the reply is in.
 * The callbacks of the Link run during such waits and leave their results in its fields, which the
 * wait conditions check. A Link without a server is a session kept for the next `open`; one whose
 * connection fails is marked broken and destroyed later. Pulses take another way: they are posted
 * to the loop.
 */
#include "platform/vorn/ipc/sender.hpp"

#include "platform/os/program.hpp"
#include "platform/vorn/broker/client.hpp"
#include "platform/vorn/ipc/inside.hpp"
#include "platform/vorn/ipc/wire.hpp"
#include "platform/vorn/loop/loop.hpp"

#include <fmt/format.h>
#include <random>
#include <unistd.h>

namespace vorn {

using broker::noPeer;
using broker::PeerId;

namespace {

void report(std::string_view text) {
    std::fputs(fmt::format("ipcsnd: {}\n", text).c_str(), stderr);
}

// Draws again on 0, which stands for no key and which `Routes::add` refuses.
ipc::PulseKey newPulseKey() {
    static std::mt19937_64 random(std::random_device{}());
    for (;;)
        if (const ipc::PulseKey key = random() & ipc::pulseKeyMask)
            return key;
}

} // namespace

/// One connection: a broker session of its own, to one server peer.
struct ipcsnd::Link final : broker::Listener {
    explicit Link(const std::string& channel)
        : channel(channel),
          client(broker::Endpoint::choose(""), os::executablePath().filename().string() + " to " + channel, *this) {}

    // Counts while no server is chosen, and just for the address asked for last, since a reused
    // session may have watched another before.
    void onProvider(const std::string& watched, PeerId provider) override {
        if (server == noPeer && watched == address)
            candidate = provider;
    }

    void onMessage(PeerId sender, std::string_view message) override {
        ipc::Reader in(message);
        const auto kind = in.take<ipc::Kind>();
        // The mark is a message of this session to itself, so it has to be recognised before the
        // check that drops everything not from the server.
        if (sender == client.id() && kind == ipc::Kind::Mark)
            marked = true;
        if (sender != server || !kind)
            return;
        if (*kind == ipc::Kind::Reply)
            takeReply(in);
        else if (*kind == ipc::Kind::Pulse)
            if (const auto code = in.take<std::int16_t>())
                hold(*code);
    }

    // Sets a flag and no more, because the Link owns the client that is calling. `isopen` is false
    // from here on; the Link goes with the next `close` or `open`.
    void onGone(PeerId peer) override {
        if (peer == server)
            broken = true;
    }

    void onLost(const std::string&) override { broken = true; }

    void takeReply(ipc::Reader& in) {
        // If `send` used number 1 and `sendv` number 2, a reply to 1 is dropped and the wait for 2
        // goes on.
        const auto sequence = in.take<std::uint32_t>();
        if (!sequence || !awaited || *sequence != *awaited)
            return; // the reply to a request that nobody waits for any more
        std::string_view rest = in.rest();
        // Six bytes for two rooms of 4 give the first 4 bytes and the second 2, whose last 2 bytes
        // stay as they were.
        for (const ipcdest& part : destinations) {
            if (!part.data)
                continue;
            const std::size_t size = std::min(part.size, rest.size());
            std::memcpy(part.data, rest.data(), size);
            rest.remove_prefix(size);
        }
        // The full length, not what was copied, so that the caller can see that a reply was cut.
        replySize = in.rest().size();
        // A second reply with this number now finds nobody waiting and cannot write to the
        // destinations.
        awaited.reset();
    }

    /// A pulse waits for the loop, so that it comes after the send that is under way, and after the ones before it.
    void hold(std::int16_t code) {
        // Both checks are made when the loop gets to the pulse: it is dropped if the connection
        // has closed or the handler has unregistered in between.
        loop().post([weak = std::weak_ptr(delivery), code] {
            if (const auto delivery = weak.lock(); delivery && delivery->receive)
                (*delivery->receive)(code);
        });
    }

    std::string channel;
    std::string address;
    broker::Client client;
    PeerId candidate = noPeer; // who provides the channel, while opening
    PeerId server = noPeer;
    bool marked = false;
    bool broken = false;
    ipc::PulseKey pulseKey = newPulseKey();
    std::shared_ptr<ipc::Delivery> delivery = std::make_shared<ipc::Delivery>();
    std::uint32_t lastSequence = 0;

    // While a send waits.
    std::optional<std::uint32_t> awaited;
    // The caller's memory, borrowed for the length of the wait.
    std::span<const ipcdest> destinations;
    // Has a value even for an empty reply, which is then 0 and not mistaken for none.
    std::optional<std::size_t> replySize;
};

ipcsnd::ipcsnd() = default;

ipcsnd::~ipcsnd() {
    close();
}

int ipcsnd::open(const std::string& channel) {
    const std::string address = ipc::addressOf(channel);
    if (channel.empty() || address.size() > broker::maxTextSize) {
        close();
        return -1;
    }
    // A session that has found no server is kept for the next attempt, which then costs a message, not a join.
    if (!link_ || link_->server != noPeer || link_->broken || link_->client.id() == noPeer) {
        close();
        try {
            link_ = std::make_unique<Link>(channel);
        } catch (const std::invalid_argument& error) {
            report(error.what());
            return -1;
        }
    }
    Link& link = *link_;
    broker::Client& client = link.client;
    link.channel = channel;
    link.address = address;
    // A reused session still has the mark of its last attempt, which would end the wait below too
    // early.
    link.marked = false;
    link.candidate = noPeer;
    // Has to go out before the mark, whose return shows that the answer to this has passed.
    client.watch(address);
    if (!client.waitFor([&] { return client.id() != noPeer; }, brokerLimit)) {
        report(fmt::format("cannot reach the broker to open \"{}\"", channel));
        link_.reset();
        return -1;
    }
    // The broker announces a provider before it passes on the mark, so the mark alone means that there is none.
    client.send(client.id(), ipc::Writer(ipc::Kind::Mark).bytes());
    const bool answered = client.waitFor([&] { return link.marked || link.candidate != noPeer; }, brokerLimit);
    client.unwatch(address);
    if (!answered) {
        link_.reset();
        return -1;
    }
    // The session stays without a server: `isopen` is false, and the next `open` uses it again.
    if (link.candidate == noPeer)
        return -1;
    link.server = link.candidate;
    // Nothing confirms this message, so 0 means that a provider was found and told.
    client.send(link.server, ipc::Writer(ipc::Kind::Open).put(std::int32_t(::getpid())).put(link.pulseKey).bytes());
    return 0;
}

int ipcsnd::sendv(std::span<const ipcpart> request, std::span<const ipcdest> reply) {
    if (!isopen())
        return -1;
    Link& link = *link_;
    const std::uint32_t sequence = ++link.lastSequence;
    // A false may mean that the link was closed, so `link` must not be touched after it.
    if (!transmit(sequence, true, request))
        return -1;
    // Nothing is received before the wait.
    link.awaited = sequence;
    link.destinations = reply;
    link.replySize.reset();
    const bool answered = link.client.waitFor([&] { return link.replySize || link.broken; }, replyLimit);
    link.awaited.reset();
    link.destinations = {};
    // A wait that ended without a size was ended by a broken link. A reply that came before the
    // break still counts.
    if (!answered || !link.replySize) {
        if (!answered && !link.broken)
            report(fmt::format("\"{}\" has not replied within {} s; the connection is closed", link.channel,
                               replyLimit.count()));
        close();
        return -1;
    }
    return static_cast<int>(*link.replySize);
}

int ipcsnd::send(std::span<const ipcpart> request) {
    if (!isopen())
        return -1;
    return transmit(++link_->lastSequence, false, request) ? 0 : -1;
}

bool ipcsnd::transmit(std::uint32_t sequence, bool replyWanted, std::span<const ipcpart> request) {
    ipc::Writer header(ipc::Kind::Request);
    header.put(sequence).put(std::uint8_t{replyWanted});
    if (const std::size_t size = ipc::sizeOf(header, request); size > broker::maxMessageSize) {
        report(fmt::format("a request of {} bytes is too large for \"{}\"", size, link_->channel));
        return false;
    }
    link_->client.send(link_->server, ipc::partsOf(header, request));
    // A session lost while sending shows in the client's id.
    if (link_->client.id() != noPeer)
        return true;
    close(); // the broker has stopped reading
    return false;
}

void ipcsnd::close() {
    if (!link_)
        return;
    if (isopen())
        link_->client.send(link_->server, ipc::Writer(ipc::Kind::Close).bytes());
    link_.reset();
}

bool ipcsnd::isopen() const {
    return link_ && link_->server != noPeer && !link_->broken && link_->client.id() != noPeer;
}

ipc::PulseKey ipc::Access::keyOf(const ipcsnd& sender) {
    return sender.isopen() ? sender.link_->pulseKey : 0;
}

std::shared_ptr<ipc::Delivery> ipc::Access::deliveryOf(ipcsnd& sender) {
    return sender.isopen() ? sender.link_->delivery : nullptr;
}

} // namespace vorn

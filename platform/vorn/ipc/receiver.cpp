/*
 * Serves one channel through a broker session. Messages arrive in `onMessage`, which decodes their
 * kind and opens, uses or ends the connection of the peer that sent them. A request is stored
 * under a fresh number before the handler runs, so that `read` and `respv` can find it by that
 * number, during the call or later. While the receiver lives, connections end through `end`, which
 * drops the route and the request before it may tell the handler of the process's end.
 */
#include "platform/vorn/ipc/receiver.hpp"

#include "platform/os/program.hpp"
#include "platform/vorn/broker/client.hpp"
#include "platform/vorn/ipc/inside.hpp"
#include "platform/vorn/ipc/wire.hpp"

#include <fmt/format.h>
#include <limits>
#include <map>

namespace vorn {

using broker::PeerId;

struct ipcrcv::Inside final : broker::Listener {
    struct Connection {
        std::int32_t value;
        std::int32_t pid;
        // 0 if the routes refused the key, so that the end of this connection does not remove the
        // route of the one that holds it.
        ipc::PulseKey pulseKey;
    };
    struct Request {
        PeerId peer;
        std::uint32_t sequence;
        bool replyWanted;
        /// What is still to be read: in the broker's message while the handler runs, else in `kept`.
        std::string_view unread;
        // `unread` may point into this string, so an entry must not be copied or moved once it is
        // filled.
        std::string kept;
    };

    Inside(const std::string& channel, Handler handler)
        : channel(channel),
          handler(std::move(handler)),
          client(broker::Endpoint::choose(""), os::executablePath().filename().string() + " serving " + channel,
                 *this) {
        const std::string address = ipc::addressOf(channel);
        if (channel.empty() || address.size() > broker::maxTextSize)
            throw std::invalid_argument(fmt::format("\"{:.40}\" cannot name a channel", channel));
        client.provide(address);
    }

    // The routes outlive this object and hold callbacks with its address, so they have to go with
    // it.
    ~Inside() {
        for (const auto& [peer, connection] : connections)
            ipc::Routes::remove(connection.pulseKey);
    }

    void onProvider(const std::string&, PeerId) override {}

    void onMessage(PeerId sender, std::string_view message) override {
        ipc::Reader in(message);
        const auto kind = in.take<ipc::Kind>();
        // A kind that cannot be read matches none of the cases below; it is reported as -1 and
        // ends the connection.
        if (kind == ipc::Kind::Open)
            return open(sender, in);
        const auto connection = connections.find(sender);
        if (connection == connections.end())
            return; // from a connection that has ended, or was never opened
        if (kind == ipc::Kind::Request)
            return receive(connection->second, sender, in);
        if (kind == ipc::Kind::Close)
            return end(sender);
        report(fmt::format("connection {} sent a message of kind {}; it is ended", connection->second.value,
                           kind ? int(*kind) : -1));
        end(sender);
    }

    void onGone(PeerId peer) override { end(peer); }

    void onLost(const std::string&) override {
        // `end` takes the peer by value and erases its entry before it calls the handler, so each
        // turn shortens the map.
        while (!connections.empty())
            end(connections.begin()->first);
    }

    void open(PeerId peer, ipc::Reader& in) {
        const auto pid = in.take<std::int32_t>();
        const auto pulseKey = in.take<ipc::PulseKey>();
        if (!pid || !pulseKey || connections.contains(peer))
            return report(fmt::format("peer {} sent a malformed or second open; it is ignored", peer));
        // Numbers run from 1 to 2147483647 and then start at 1 again.
        const std::int32_t value = lastConnection =
            lastConnection == std::numeric_limits<std::int32_t>::max() ? 1 : lastConnection + 1;
        // A handle carries 48 bits of the key, so the route is stored under just those. If the key
        // is taken, the connection still opens, but no pulse is routed to it.
        const bool routed = ipc::Routes::add(*pulseKey & ipc::pulseKeyMask, [this, peer](std::int16_t code) {
            client.send(peer, ipc::Writer(ipc::Kind::Pulse).put(code).bytes());
        });
        connections.emplace(peer, Connection{value, *pid, routed ? *pulseKey & ipc::pulseKeyMask : 0});
    }

    void receive(const Connection& connection, PeerId peer, ipc::Reader& in) {
        const auto sequence = in.take<std::uint32_t>();
        const auto replyWanted = in.take<std::uint8_t>();
        if (!sequence || !replyWanted) {
            report(fmt::format("connection {} sent a malformed request; it is ended", connection.value));
            return end(peer);
        }
        // A connection has one request at a time: the next one replaces it, answered or not.
        std::erase_if(requests, [&](const auto& entry) { return entry.second.peer == peer; });
        const std::int32_t rcvid = newRcvid();
        requests.emplace(rcvid, Request{peer, *sequence, *replyWanted != 0, in.rest()});
        // The handler may answer at once, which erases the entry; so it is looked up again by
        // number afterwards.
        handler({.rcvid = rcvid, .pid = connection.pid, .connection = connection.value, .size = in.rest().size()});
        // Most requests are read and answered by their handler; only the others are copied.
        if (const auto left = requests.find(rcvid); left != requests.end()) {
            left->second.kept = left->second.unread;
            // The broker's message is not kept, so the view moves to the copy. If the handler read
            // 2 of 5 bytes, `kept` holds the other 3.
            left->second.unread = left->second.kept;
        }
    }

    /// The system message follows the process's last connection.
    void end(PeerId peer) {
        const auto found = connections.find(peer);
        if (found == connections.end())
            return;
        // A copy, because the pid, number and key are needed after the entry is erased.
        const Connection connection = found->second;
        connections.erase(found);
        ipc::Routes::remove(connection.pulseKey);
        std::erase_if(requests, [&](const auto& entry) { return entry.second.peer == peer; });
        // With two connections of one process, the end of the first stops here and the end of the
        // second reaches the handler.
        for (const auto& [other, left] : connections)
            if (left.pid == connection.pid)
                return;
        handler({.type = ipcmsg::deathType, .pid = connection.pid, .connection = connection.value});
    }

    // Skips numbers of stored requests, so that after the wrap none is given twice. 0 is left to
    // system messages.
    std::int32_t newRcvid() {
        do
            lastRcvid = lastRcvid == std::numeric_limits<std::int32_t>::max() ? 1 : lastRcvid + 1;
        while (requests.contains(lastRcvid));
        return lastRcvid;
    }

    void report(std::string_view text) const {
        std::fputs(fmt::format("ipcrcv \"{}\": {}\n", channel, text).c_str(), stderr);
    }

    std::string channel;
    Handler handler;
    broker::Client client;
    std::map<PeerId, Connection> connections;
    std::map<std::int32_t, Request> requests;
    std::int32_t lastRcvid = 0;
    std::int32_t lastConnection = 0;
};

ipcrcv::ipcrcv(const std::string& channel, Handler handler)
    : inside_(std::make_unique<Inside>(channel, std::move(handler))) {}

ipcrcv::~ipcrcv() = default;

int ipcrcv::read(std::int32_t rcvid, void* into, std::size_t size) {
    const auto found = inside_->requests.find(rcvid);
    if (found == inside_->requests.end())
        return -1;
    // A reference, so that shortening it moves the position for the next call.
    std::string_view& unread = found->second.unread;
    const std::size_t count = std::min(size, unread.size());
    std::memcpy(into, unread.data(), count);
    unread.remove_prefix(count);
    return static_cast<int>(count);
}

int ipcrcv::resp(std::int32_t rcvid, const void* data, std::size_t size) {
    const ipcpart part{data, size};
    return respv(rcvid, std::span(&part, 1));
}

int ipcrcv::respv(std::int32_t rcvid, std::span<const ipcpart> parts) {
    const auto found = inside_->requests.find(rcvid);
    if (found == inside_->requests.end())
        return -1;
    const Inside::Request& request = found->second;
    // For a request sent without waiting, the size of the answer does not matter: nothing travels,
    // and the result is 0.
    if (request.replyWanted) {
        ipc::Writer header(ipc::Kind::Reply);
        header.put(request.sequence);
        // Leaves before the erase, so the request can still be answered with something smaller.
        if (const std::size_t size = ipc::sizeOf(header, parts); size > broker::maxMessageSize) {
            inside_->report(fmt::format("a reply of {} bytes is too large to travel", size));
            return -1;
        }
        inside_->client.send(request.peer, ipc::partsOf(header, parts));
    }
    inside_->requests.erase(found);
    return 0;
}

} // namespace vorn

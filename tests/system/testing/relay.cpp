/*
 * Forwards TCP connections between loopback ports on a single thread, which polls the listener and
 * both directions of each connection. A direction holds at most one block of bytes and reads again
 * only when that is written, so a slow receiver slows its sender down. The atomic `mHeld` is all
 * that `hold` and `release` touch; the thread looks at it in each round and leaves the sockets
 * open meanwhile. The constructor has the port before it starts the thread, so `address` can be
 * used at once.
 */
#include "tests/system/testing/relay.hpp"

#include "platform/os/descriptor.hpp"

#include <array>
#include <cerrno>
#include <list>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace zel::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto pollPeriod = 10ms; ///< how soon the thread notices a hold, a release or the end

sockaddr_in loopback(std::uint16_t port) {
    return {.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(INADDR_LOOPBACK)}};
}

/// Bytes read from one side and not yet written to the other.
struct Direction {
    int from;
    int to;
    std::vector<char> pending;
};

/// One forwarded connection. It ends when either side closes or fails, and then closes both.
struct Pair {
    os::Descriptor client;
    os::Descriptor target;
    // Must stay declared after both descriptors, as it copies their numbers. These remain right
    // when the pair moves, because the open sockets move along.
    std::array<Direction, 2> ways{Direction{client.get(), target.get(), {}}, Direction{target.get(), client.get(), {}}};

    /// False once the pair has ended.
    bool pump(Direction& way, short readable, short writable) {
        // A hang-up or error is also answered with a read, whose result of 0 or less then ends the
        // pair.
        if (way.pending.empty() && (readable & (POLLIN | POLLHUP | POLLERR))) {
            way.pending.resize(64 << 10);
            const ssize_t got = ::read(way.from, way.pending.data(), way.pending.size());
            way.pending.resize(got > 0 ? got : 0);
            if (got <= 0)
                return false;
        }
        if (!way.pending.empty() && (writable & (POLLOUT | POLLERR))) {
            // Without these flags a closed receiver would raise SIGPIPE and end the test process,
            // and a full one would block the thread for all connections.
            const ssize_t sent = ::send(way.to, way.pending.data(), way.pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0)
                return errno == EAGAIN;
            // A send may take only a part: of 65536 bytes with 20000 sent, 45536 wait for the next
            // round.
            way.pending.erase(way.pending.begin(), way.pending.begin() + sent);
        }
        return true;
    }
};

} // namespace

Relay::Relay(const std::string& target) : mTargetPort(std::stoi(target.substr(target.rfind(':') + 1))) {
    mListener = os::checked(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), "socket");
    // Port 0 lets the system choose a free one, which getsockname then reads back.
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    os::checked(::bind(mListener, reinterpret_cast<sockaddr*>(&address), size), "bind");
    os::checked(::getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &size), "getsockname");
    os::checked(::listen(mListener, 16), "listen");
    mPort = ntohs(address.sin_port);
    mThread = std::jthread([this](std::stop_token stop) { run(stop); });
}

Relay::~Relay() {
    // The thread polls the listener, so it must have ended before that is closed.
    mThread.request_stop();
    mThread.join();
    ::close(mListener);
}

std::string Relay::address() const {
    return "127.0.0.1:" + std::to_string(mPort);
}

void Relay::run(std::stop_token stop) {
    std::list<Pair> pairs;
    while (!stop.stop_requested()) {
        if (mHeld) {
            std::this_thread::sleep_for(pollPeriod);
            continue;
        }
        std::vector<pollfd> items{{mListener, POLLIN, 0}};
        for (Pair& pair : pairs)
            for (Direction& way : pair.ways) {
                // Only what the direction can use now is asked for. Otherwise a socket that is
                // ready but not served would make `poll` return at once, again and again.
                items.push_back({way.from, short(way.pending.empty() ? POLLIN : 0), 0});
                items.push_back({way.to, short(way.pending.empty() ? 0 : POLLOUT), 0});
            }
        // The hold may have begun during the wait, so it is checked once more before any byte
        // moves.
        if (::poll(items.data(), items.size(), int(pollPeriod.count())) <= 0 || mHeld)
            continue;
        // Entry 0 is the listener, then each pair has four: the first 1 to 4, the second 5 to 8.
        // `item` advances even when a pair has ended, or the later ones would read the wrong
        // events.
        auto item = items.begin() + 1;
        for (auto pair = pairs.begin(); pair != pairs.end();) {
            bool alive = true;
            for (Direction& way : pair->ways) {
                alive = alive && pair->pump(way, item[0].revents, item[1].revents);
                item += 2;
            }
            pair = alive ? std::next(pair) : pairs.erase(pair);
        }
        // Accepting with no connection waiting would block the thread. New pairs join only after
        // the walk above, which needs the list to match the polled entries.
        if (!(items[0].revents & POLLIN))
            continue;
        os::Descriptor client(::accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC));
        os::Descriptor target(os::checked(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), "socket"));
        const sockaddr_in address = loopback(mTargetPort);
        if (!client || ::connect(target.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0)
            continue; // the client sees its connection close, as if the broker were not there
        pairs.push_back({std::move(client), std::move(target)});
    }
}

} // namespace zel::testing

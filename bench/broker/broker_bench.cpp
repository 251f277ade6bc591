// The round trip of a small request and the throughput of 17 MB images between two processes, through
// brokerhost and through a bare ZeroMQ proxy. The program starts copies of itself for the other roles.

#include "bench/broker/bare.hpp"
#include "bench/broker/ibench.hpp"
#include "bench/timing.hpp"
#include "platform/vorn/remote/remote_ports.hpp"
#include "platform/vorn/testing/loop.hpp"

#include <fmt/format.h>

namespace {

// A round is one timed call: 50 pings in strict turn, or 9 pictures with up to 3 unanswered. The
// printed figures divide or multiply by the same counts.
constexpr int pingRounds = 40;
constexpr int pings = 50;
constexpr int pictureRounds = 7;
constexpr int pictures = 9;
// Also sizes the ports of Clients, as each port carries one unanswered request; a larger window
// would run past that array.
constexpr int picturesUnderWay = 3;

void runServer() {
    const vorn::RemotePorts remotePorts;
    ibench::Server server({
        .ping = [](const vorn::cltpctxt& request, std::int32_t) { request.respond(0); },
        .take = [](const vorn::cltpctxt& request, const vorn::image&) { request.respond(0); },
    });
    server.provide("bench");
    server.open();
    vorn::loop().run();
}

class Clients {
public:
    Clients() {
        for (auto& port : ports_) {
            // The handler holds references to this object and to its port, so a Clients must stay
            // where it was built.
            port.setHandlers({.cbRespond = [this, &port](std::int16_t) { onAnswer(port); }});
            port.attach("bench");
            if (!test::runUntil([&] { return port.isopen(); }))
                throw std::runtime_error("the server does not open");
        }
    }

    /// Calls `send` `count` times, with at most `window` requests unanswered.
    void ask(std::function<void(ibench::Client&)> send, int count, int window) {
        // Kept in a member because onAnswer sends the later requests while the loop below runs.
        send_ = std::move(send);
        // For 9 requests and a window of 3, 6 are left: answers 1 to 6 each send another, 7 to 9
        // only count down. `window` must not exceed `count`, or too many go out.
        unsent_ = count - window;
        unanswered_ = count;
        for (auto& port : std::span(ports_).first(window))
            send_(port);
        vorn::loop().run();
    }

private:
    void onAnswer(ibench::Client& port) {
        // The answered port is free again, so it sends the next request. The counter may end below
        // zero; ask sets it anew.
        if (unsent_-- > 0)
            send_(port);
        if (--unanswered_ == 0)
            vorn::loop().quit();
    }

    std::array<ibench::Client, picturesUnderWay> ports_;
    std::function<void(ibench::Client&)> send_;
    int unsent_ = 0;
    int unanswered_ = 0;
};

void compare() {
    // Declared first and so destroyed last, after both clients.
    const bare::Contestants contestants("bare-server");
    const vorn::RemotePorts remotePorts;
    Clients ours;
    bare::Client theirs(contestants.clientPort);

    const std::array<std::uint8_t, 16> small{};
    const auto [ourTrips, theirTrips] = bench::shortestTimes(
        pingRounds, [&] { ours.ask([](auto& port) { port.ping(1); }, pings, 1); },
        [&] { theirs.ask(small, pings, 1); });
    // Times are in milliseconds: 5 ms for 50 pings is 100 us each. Above 1, the broker is faster.
    fmt::print("broker_roundtrip_us {:.1f}\nzmq_roundtrip_us {:.1f}\nbroker_roundtrip_vs_zmq {:.2f}\n",
               1000 * ourTrips / pings, 1000 * theirTrips / pings, theirTrips / ourTrips);

    vorn::image picture(vorn::ImageKind::Grey, 4096, 4160);
    std::ranges::fill(picture.writableBytes(), 0x55);
    const auto [ourTime, theirTime] = bench::shortestTimes(
        pictureRounds, [&] { ours.ask([&](auto& port) { port.take(picture); }, pictures, picturesUnderWay); },
        [&] { theirs.ask(picture.bytes(), pictures, picturesUnderWay); });
    // Kilobytes per millisecond are megabytes per second, so the rates need no further factor.
    const double kilobytes = pictures * static_cast<double>(picture.bytes().size()) / 1000;
    fmt::print("broker_throughput_mb_s {:.0f}\nzmq_throughput_mb_s {:.0f}\nbroker_throughput_vs_zmq {:.2f}\n",
               kilobytes / ourTime, kilobytes / theirTime, theirTime / ourTime);
}

} // namespace

int main(int argc, char** argv) {
    return bare::main(argc, argv, compare, runServer);
}

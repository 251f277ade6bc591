// The round trip of a 15.7 MB request and a reply of the same size between two processes, over a channel and
// through a bare ZeroMQ proxy. The program starts copies of itself for the other roles.

#include "bench/broker/bare.hpp"
#include "bench/timing.hpp"
#include "platform/vorn/ipc/receiver.hpp"
#include "platform/vorn/ipc/sender.hpp"
#include "platform/vorn/loop/loop.hpp"
#include "platform/vorn/testing/loop.hpp"

#include <fmt/format.h>

namespace {

constexpr std::size_t pictureSize = 2560 * 2048 * 3;
constexpr int rounds = 7;
constexpr int tripsPerRound = 3;

/// Reads each request whole and sends it back, as a server that reads a picture and answers with one would.
void runServer() {
    std::string buffer(pictureSize, '\0');
    std::optional<vorn::ipcrcv> receiver;
    receiver.emplace("bench", [&](const vorn::ipcmsg& message) {
        if (message.rcvid == 0)
            return;
        const int size = receiver->read(message.rcvid, buffer.data(), buffer.size());
        receiver->resp(message.rcvid, buffer.data(), std::max(size, 0));
    });
    vorn::loop().run();
}

void compare() {
    const bare::Contestants contestants("bare-echo");

    vorn::ipcsnd sender;
    if (!test::runUntil([&] { return sender.open("bench") == 0; }))
        throw std::runtime_error("the server does not serve");
    bare::Client theirs(contestants.clientPort);

    std::vector<std::uint8_t> picture(pictureSize, 0x55), reply(pictureSize);
    const vorn::ipcpart request[] = {{picture.data(), picture.size()}};
    const vorn::ipcdest answer[] = {{reply.data(), reply.size()}};
    const auto ours = [&] {
        for (int trip = 0; trip < tripsPerRound; ++trip)
            if (sender.sendv(request, answer) != int(pictureSize))
                throw std::runtime_error("a round trip failed");
    };
    const auto [ourTime, theirTime] =
        bench::shortestTimes(rounds, ours, [&] { theirs.ask(picture, tripsPerRound, 1); });
    if (reply != picture)
        throw std::runtime_error("the reply differs");
    fmt::print("ipc_roundtrip_ms {:.1f}\nzmq_roundtrip_ms {:.1f}\nipc_roundtrip_vs_zmq {:.2f}\n",
               ourTime / tripsPerRound, theirTime / tripsPerRound, theirTime / ourTime);
}

} // namespace

int main(int argc, char** argv) {
    return bare::main(argc, argv, compare, runServer);
}

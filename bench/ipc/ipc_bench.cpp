// The round trip of a 15.7 MB request and a reply of the same size between two processes, over a channel and
// through a bare ZeroMQ proxy. The program starts copies of itself for the other roles.

#include "bench/broker/bare.hpp"
#include "bench/timing.hpp"
#include "platform/os/heap.hpp"
#include "platform/os/program.hpp"
#include "platform/testing/unique.hpp"
#include "platform/vorn/ipc/receiver.hpp"
#include "platform/vorn/ipc/sender.hpp"
#include "platform/vorn/loop/loop.hpp"
#include "platform/vorn/testing/broker.hpp"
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

/// The yardstick's server: each request goes back as it came.
void runBareEcho(const std::string& serverPort) {
    zmq::context_t context;
    zmq::socket_t socket(context, zmq::socket_type::dealer);
    socket.connect("tcp://127.0.0.1:" + serverPort);
    for (;;) {
        zmq::message_t route, request;
        if (!socket.recv(route) || !socket.recv(request))
            return;
        socket.send(route, zmq::send_flags::sndmore);
        socket.send(request, zmq::send_flags::none);
    }
}

void compare() {
    const std::string self = os::executablePath();
    const auto clientPort = std::to_string(test::freePort()), serverPort = std::to_string(test::freePort());
    const test::Broker broker;
    const test::Process server(self, {"server"});
    const test::Process bareProxy(self, {"bare-proxy", clientPort, serverPort});
    const test::Process bareServer(self, {"bare-echo", serverPort});

    vorn::ipcsnd sender;
    if (!test::runUntil([&] { return sender.open("bench") == 0; }))
        throw std::runtime_error("the server does not serve");
    bare::Client theirs(clientPort);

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
    const std::vector<std::string> words(argv + 1, argv + argc);
    os::keepFreedMemory(); // our transport does so, and the yardstick must have the same advantage
    if (words.empty())
        compare();
    else if (words[0] == "bare-proxy")
        bare::runProxy(words.at(1), words.at(2));
    else if (words[0] == "bare-echo")
        runBareEcho(words.at(1));
    else
        runServer();
}

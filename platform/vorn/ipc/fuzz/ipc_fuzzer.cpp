// Feeds arbitrary messages of the transport to a channel's server, as another process sends them through the broker,
// and fires arbitrary pulse handles, as a server fires those that its clients handed it. Afterwards the server must
// still answer a client that speaks the protocol, with the bytes that it was asked. The input is a series of steps:
// a byte of its length and the message; a length of 255 fires a pulse with the next eight bytes instead.
#include "platform/testing/fuzzing.hpp"
#include "platform/vorn/broker/client.hpp"
#include "platform/vorn/ipc/pulses.hpp"
#include "platform/vorn/ipc/receiver.hpp"
#include "platform/vorn/ipc/wire.hpp"
#include "platform/vorn/testing/broker.hpp"
#include "platform/vorn/testing/ipc.hpp"
#include "platform/vorn/testing/loop.hpp"

#include <cassert>
#include <map>
#include <unistd.h>

namespace {

using namespace vorn;
using ipc::Kind;

constexpr uint8_t pulseStep = 255;
constexpr uint32_t syncSequence = 0xFFFFFFFF;

/// The server answers as its first byte says: 0 all of it in two parts, 1 a few bytes of it, 2 not at all.
void serve(ipcrcv& server, const ipcmsg& message) {
    if (message.rcvid == 0)
        return;
    std::string request(message.size, '\0');
    const int read = server.read(message.rcvid, request.data(), request.size());
    assert(read == int(message.size));
    const int choice = request.empty() ? 0 : uint8_t(request[0]) % 3;
    if (choice == 2)
        return;
    if (choice == 1) {
        server.resp(message.rcvid, request.data(), std::min<std::size_t>(request.size(), uint8_t(request[0]) >> 2));
        return;
    }
    const std::size_t half = request.size() / 2;
    const ipcpart parts[] = {{request.data(), half}, {request.data() + half, request.size() - half}};
    const int answered = server.respv(message.rcvid, parts);
    assert(answered == 0);
    assert(server.read(message.rcvid, request.data(), 1) == -1);
}

/// A process that speaks to the server directly on the broker: what it sends is the fuzzer's.
struct Peer final : broker::Listener {
    void onProvider(const std::string&, broker::PeerId provider) override { server = provider; }
    void onMessage(broker::PeerId sender, std::string_view message) override {
        ipc::Reader in(message);
        if (sender != server || in.take<Kind>() != Kind::Reply)
            return;
        if (const auto sequence = in.take<uint32_t>())
            replies[*sequence] = in.rest();
    }
    void onGone(broker::PeerId) override {}
    void onLost(const std::string&) override { server = broker::noPeer; }

    broker::PeerId server = broker::noPeer;
    std::map<uint32_t, std::string> replies;
    broker::Client client{broker::Endpoint::choose(""), "ipc_fuzzer peer", *this};
};

struct Line {
    Line() {
        peer.client.watch(ipc::addressOf(channel));
        if (!test::runUntil([&] { return peer.server != broker::noPeer; }))
            std::abort();
    }

    /// Opens a connection if there is none, asks, and closes it again, as a client would. The question is new each
    /// time, since the fuzzer's own messages may have asked with the same sequence number.
    void check() {
        const std::string request = std::string(1, '\0') + "still there? " + std::to_string(++checks);
        peer.client.send(peer.server, ipc::Writer(Kind::Open).put(int32_t(getpid())).put(uint64_t(0)).bytes());
        peer.client.send(peer.server, ipc::Writer(Kind::Request).put(syncSequence).put(uint8_t(1)).bytes() + request);
        peer.client.send(peer.server, ipc::Writer(Kind::Close).bytes());
        const bool answered = test::runUntil([&] { return peer.replies[syncSequence] == request; });
        assert(answered);
        (void)answered;
        peer.replies.clear();
    }

    int checks = 0;
    test::Broker broker;
    const std::string channel = "fuzz" + std::to_string(getpid());
    ipcrcv server{channel, [this](const ipcmsg& message) { serve(server, message); }};
    Peer peer;
};

std::string step(const std::string& message) {
    return std::string(1, char(message.size())) + message;
}

test::FuzzSeeds seeds() {
    const auto open = [](int32_t pid, uint64_t key) { return ipc::Writer(Kind::Open).put(pid).put(key).bytes(); };
    const auto request = [](uint32_t sequence, uint8_t wanted, const std::string& bytes) {
        return ipc::Writer(Kind::Request).put(sequence).put(wanted).bytes() + bytes;
    };
    const std::string close = ipc::Writer(Kind::Close).bytes();
    const std::string pulse = std::string(1, char(pulseStep)) + test::le(uint32_t(0x1234), uint16_t(0), int16_t(3));
    return {
        {"connection", step(open(42, 0x1234)) + step(request(1, 1, std::string(1, '\0') + "echo")) +
                           step(request(2, 1,
                                        "\x05"
                                        "part")) +
                           step(request(3, 0,
                                        "\x02"
                                        "none")) +
                           pulse + step(close)},
        {"strays", step(request(1, 1, "before open")) + step(open(7, 0)) + step(open(7, 0)) +
                       step(ipc::Writer(Kind::Reply).put(uint32_t(1)).bytes()) + step(close) + step(close)},
    };
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    test::writeSeedsIfAsked(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Line line;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        const uint8_t length = uint8_t(input[0]);
        input.remove_prefix(1);
        if (length == pulseStep) {
            sigpulse pulse{};
            const std::size_t n = std::min(pulse.size(), input.size());
            std::memcpy(pulse.data(), input.data(), n);
            input.remove_prefix(n);
            ipcman::trigger_sigpulse(pulse);
            continue;
        }
        const std::string_view message = input.substr(0, length);
        input.remove_prefix(message.size());
        line.peer.client.send(line.peer.server, message);
    }
    line.check();
    return 0;
}

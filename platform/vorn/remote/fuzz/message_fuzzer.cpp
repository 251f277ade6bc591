// Feeds arbitrary messages to a process that has a server with a far client, and a client with a far server.
// The input is a series of messages, each behind one byte for its length.
#include "platform/vorn/loop/loop.hpp"
#include "platform/vorn/ports/test/probe_server.hpp"
#include "platform/vorn/remote/test/loopback.hpp"

namespace {

using namespace vorn::remote;

void settle() {
    while (vorn::loop().dispatchPending()) {
    }
}

void feed(std::string_view input) {
    using Kind = vorn::PortEvent::Kind;
    Loopback line;
    ProbeServer server("near");
    server.perform("open");
    line.arrive(Attachment::to("near", iprobe::description).write(1));

    iprobe::Client client;
    client.attach("far");
    settle();
    line.exchange.onProvider("far", Loopback::peer);
    line.arrive(writeEvent(iprobe::description, 1, {.kind = Kind::Open, .period = 1}, Snapshot(2)));
    settle();

    vorn::Mrcrd rows;
    std::int32_t counter = 0;
    while (!input.empty()) {
        if (input.size() % 2 == 0)
            client.echo({});
        else
            client.describe(&rows, &counter);
        const std::string_view message = input.substr(1, static_cast<std::uint8_t>(input[0]));
        input.remove_prefix(1 + message.size());
        vorn::broker::Envelope::decode(message);
        line.exchange.onMessage(Loopback::peer, message);
        settle();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    feed({reinterpret_cast<const char*>(data), size});
    settle();
    return 0;
}

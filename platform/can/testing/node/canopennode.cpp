// A simulated CANopen node on a virtual bus, for tests: canopennode --bus NAME --node N [--bit-timing WORD]
// reads its object dictionary from standard input and prints a line for each event (docs/framework/can.md):
//   ready
//   wrote INDEX SUBINDEX BYTES MICROSECONDS     (BYTES is "-" for none)
//   nmt COMMAND
//   aborted INDEX SUBINDEX CODE

#include "platform/can/testing/canopen_server.hpp"
#include "platform/can/virtual_bus.hpp"
#include "platform/os/descriptor.hpp"
#include "platform/os/signals.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

namespace {

struct Options {
    std::string bus;
    int node = 0;
    uint16_t bitTiming = 0x011C;
};

// Words are taken in pairs, a name and then its value. Base 0 lets the numbers come in decimal or
// with 0x, so "--node 0x41" gives 65.
Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--bus")
            options.bus = value;
        else if (name == "--node")
            options.node = std::stoi(value, nullptr, 0);
        else if (name == "--bit-timing")
            options.bitTiming = static_cast<uint16_t>(std::stoul(value, nullptr, 0));
        else
            throw std::invalid_argument("unknown option " + name);
    }
    // The default node 0 fails this check, so leaving out --node is refused too. The range is
    // checked on the int, before main() narrows it to uint8_t.
    if (options.bus.empty() || options.node < 1 || options.node > 127)
        throw std::invalid_argument("usage: canopennode --bus NAME --node 1..127 [--bit-timing WORD]");
    return options;
}

void print(const test::NodeEvent& event) {
    using Kind = test::NodeEvent::Kind;
    switch (event.kind) {
    case Kind::Written:
        // For bytes 34 12 written to 2512 sub 0 in 850 microseconds the line is "wrote 2512 00
        // 3412 850". The "-" keeps the number of words the same for an empty value.
        fmt::print("wrote {:04x} {:02x} {} {}\n", event.address.index, event.address.subIndex,
                   event.value.empty() ? "-" : test::toHex(event.value), event.took.count());
        break;
    case Kind::Nmt: fmt::print("nmt {:02x}\n", event.code); break;
    case Kind::Aborted:
        fmt::print("aborted {:04x} {:02x} {:08x}\n", event.address.index, event.address.subIndex, event.code);
        break;
    }
    // Into a pipe stdout is block-buffered, so without the flush the reader would not get the line
    // while the node runs.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) try {
    const Options options = parse(argc, argv);
    os::TerminationSignals signals;
    // Reads up to the end of input, so the node joins the bus only once its starter has closed the
    // pipe.
    const std::string text{std::istreambuf_iterator<char>(std::cin), {}};
    test::CanopenServer server(static_cast<uint8_t>(options.node), test::ObjectDictionary::fromText(text), print);
    const auto channel =
        can::openVirtual({fmt::format("node{}", options.node), can::Backend::Virtual, options.bus}, options.bitTiming);
    // Printed after the channel is open, so frames sent by whoever waits for this line find the
    // node on the bus.
    fmt::print("ready\n");
    std::fflush(stdout);
    // The zero timeout only polls the signals. The wait below paces the loop, and on a silent bus
    // a signal is noticed after 100 ms at the latest.
    while (!os::waitReadable(signals.descriptor(), std::chrono::milliseconds::zero())) {
        channel->wait(can::Clock::now() + std::chrono::milliseconds(100));
        can::Frame frame;
        while (channel->read(frame) == 0)
            if (const auto answer = server.take(frame))
                channel->write(*answer);
    }
} catch (const std::exception& error) {
    fmt::print(stderr, "canopennode: {}\n", error.what());
    return 1;
}

// The cost of carrying PDO frames through the bus layer: 100,000 frames of a virtual-bus member through `candrv` and
// `canopen` to one `candigin` and its client, against a plain loop that reads the same frames from a member of its
// own and decodes each. The figure is below 1 by design: it bounds what the dispatch through the ports costs. The
// frames come at 8,000 a second, a full 1 Mbit/s bus, 80 to each poll of 10 ms, and none may be lost.

#include "bench/timing.hpp"
#include "platform/can/virtual_bus.hpp"
#include "platform/testing/files.hpp"
#include "platform/vorn/host/config_file.hpp"
#include "platform/vorn/host/host.hpp"
#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/testing/loop.hpp"
#include "plugins/candrv_plugin/testing/canopen_bus.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr int frames = 100'000;
constexpr int perPoll = 80; // 8,000 a second at a poll of 10 ms
constexpr uint32_t pdoId = 0x185;

can::Frame input(int number) {
    return {.id = pdoId, .length = 1, .data = {static_cast<uint8_t>(number & 1)}};
}

} // namespace

int main() {
    const std::string bus = fmt::format("bench_candrv_{}", ::getpid());
    setenv("VORN_CAN", ("PCI1=virtual:" + bus).c_str(), 1);
    vorn::ManualClock clock;
    test::CanopenBus nodes(bus);
    nodes.add(5, test::ObjectDictionary().setText({0x1008, 0}, "bench io"));
    // Without traces, as a press runs.
    vorn::Host host(test::libDir(), nullptr);
    vorn::configure(host, R"(
        modules = ["candrv_plugin"]
        [candrv.can]
        CanCtrl = "can"
        Hardware = "PCI"
        Baudrate = 1000
        [canopnman.nmt]
        CanOpenMan = "nmt"
        CanCtrl = "can"
        [canopen.io]
        spCANopen = "io"
        scpCanCtrl = "can"
        scpCanOpenMan = "nmt"
        Node = 5
        PdoCom = [{TxByteNr = 1, RxByteNr = 0}]
        [candigin.in]
        StatePort = "in"
        CANopen = "io"
    )",
                    "bench.toml");
    test::settle();
    const vorn::applobjct& io = *host.find("canopen", "io");
    for (int i = 0; i < 500 && io.stateName() != "stIdle"; ++i) {
        nodes.pump();
        clock.advance(10ms);
    }
    int changes = 0;
    idigin::Client in{{.cbState = [&](bool) { ++changes; }}};
    in.attach("in");
    test::settle();
    if (io.stateName() != "stIdle" || !in.isopen()) {
        fmt::print(stderr, "the node was not prepared: {}\n", io.stateName());
        return 1;
    }
    const auto member = can::openVirtual({"bench", can::Backend::Virtual, bus}, can::bitTimingFor(1000));
    const auto reader = can::openVirtual({"reader", can::Backend::Virtual, bus + "_plain"}, can::bitTimingFor(1000));
    const auto writer = can::openVirtual({"writer", can::Backend::Virtual, bus + "_plain"}, can::bitTimingFor(1000));
    member->write(input(1)); // the start value, which is no change
    clock.advance(10ms);
    int sent = 0;
    bool lost = false;

    const auto dispatch = [&] {
        const int before = changes;
        for (int n = 0; n < frames; n += perPoll) {
            for (int i = 0; i < perPoll; ++i)
                member->write(input(sent++));
            clock.advance(10ms);
        }
        lost = lost || changes - before != frames;
    };
    const auto plain = [&] {
        int ones = 0;
        for (int n = 0; n < frames; n += perPoll) {
            for (int i = 0; i < perPoll; ++i)
                writer->write(input(n + i));
            can::Frame frame;
            while (reader->read(frame) == 0)
                if (frame.id == pdoId)
                    ones += frame.data[0] & 1;
        }
        lost = lost || ones != frames / 2;
    };
    const auto [dispatched, looped] = bench::shortestTimes(3, dispatch, plain);
    if (lost) {
        fmt::print(stderr, "frames were lost\n");
        return 1;
    }
    fmt::print("can_dispatch_ms {:.1f}\ncan_loop_ms {:.1f}\ncan_dispatch_vs_loop {:.2f}\n", dispatched, looped,
               looped / dispatched);
    return looped / dispatched >= 0.25 ? 0 : 1;
}

// A bus with `candrv`, `canopnman` and one `canopen` for node 5, the simulated devices on it, and time that the
// test moves: each step lets the devices answer and then lets the host's timers run.
#pragma once

#include "ifaces/candrv_ifc/icanopen.hpp"
#include "plugins/candrv_plugin/test/bus_fixture.hpp"
#include "plugins/candrv_plugin/testing/canopen_bus.hpp"

namespace test {

/// A device class's view of a `canopen` object.
struct OpenClient {
    explicit OpenClient(const Str& address) { test::attach(port, address); }

    icanopen::Received record;
    std::optional<int16_t> answer;
    std::vector<icanopen::Received> pdos;
    std::vector<icanopen::Received> emergencies;
    int opens = 0;
    int closes = 0;
    icanopen::Client port{{.cbOpen = [this] { ++opens; },
                           .cbClose = [this] { ++closes; },
                           .cbRespond = [this](int16_t status) { answer = status; },
                           .cbPdoReceive = [this] { pdos.push_back(record); },
                           .cbEmcReceive = [this] { emergencies.push_back(record); }}};
};

class CanopenTest : public CanBusTest {
protected:
    static ObjectDictionary ioModule() {
        return ObjectDictionary()
            .setNumber({0x1000, 0}, 0x000F0191, 4)
            .setText({0x1008, 0}, "io module")
            .setText({0x1009, 0}, "1.0")
            .setText({0x100A, 0}, "2.3")
            .setNumber({0x6401, 1}, 0x0123, 2);
    }

    /// The host with node 5's `canopen` as "node5" and these settings of it.
    void startNode(const Str& settings, const Str& manager = "") {
        host = start("", R"(
            [canopnman.nmt]
            CanOpenMan = "nmt"
            CanCtrl = "can"
            )" + manager + R"(
            [canopen.node5]
            spCANopen = "node5"
            scpCanCtrl = "can"
            scpCanOpenMan = "nmt"
            Node = 5
        )" + settings);
    }

    /// Moves time in poll periods; the devices answer before each poll.
    void run(std::chrono::milliseconds time) {
        for (auto end = now + time; now < end; now += 10ms) {
            nodes.pump(now);
            clock.advance(10ms);
        }
    }

    /// Runs until the object is in that state, at most `limit`.
    bool runTo(std::string_view state, std::chrono::milliseconds limit = 30s) {
        for (auto end = now + limit; now < end; run(10ms))
            if (host->state("node5") == state)
                return true;
        return host->state("node5") == state;
    }

    /// The frames that reached device 5 from the host, those of the SDO requests and NMT commands only.
    std::vector<can::Frame> requests() const {
        std::vector<can::Frame> frames;
        for (const can::Frame& frame : five.heard())
            if (frame.id == 0x605 || frame.id == 0x000)
                frames.push_back(frame);
        return frames;
    }

    std::optional<int16_t> ask(OpenClient& client, const std::function<int()>& request,
                               std::chrono::milliseconds limit = 100ms) {
        return test::askWithin(client, request, now, limit, [this](auto period) { run(period); });
    }

    CanopenBus nodes{bus};
    CanopenDevice& five = nodes.add(5, ioModule());
    std::unique_ptr<test::Host> host;
    std::chrono::milliseconds now{0};
};

} // namespace test

// A pb press on its own bus: `candrv`, `canopnman` and a `pbprotman` for node 1 in the host, the simulated press
// controller beside it, and time that the test moves. Each step lets the press answer and then the host's timers run.
#pragma once

#include "ifaces/candrv_ifc/iprotman.hpp"
#include "plugins/candrv_plugin/test/bus_fixture.hpp"
#include "plugins/candrv_plugin/testing/canopen_bus.hpp"
#include "plugins/candrv_plugin/testing/pb_press.hpp"

namespace test {

/// A client of `iprotman` as the press objects have one.
struct ProtClient {
    explicit ProtClient(const Str& address) { test::attach(port, address); }

    vorn::mdata data;
    std::optional<int16_t> answer;
    int closes = 0;
    iprotman::Client port{{.cbClose = [this] { ++closes; }, .cbRespond = [this](int16_t status) { answer = status; }}};
};

class PbPressTest : public CanBusTest {
protected:
    static constexpr const char* manager = R"(
        [canopnman.nmt]
        CanOpenMan = "nmt"
        CanCtrl = "can"
        [pbprotman.prot]
        spProtMan = "prot"
        scpCanDrv = "can"
        scpCanOpnMan = "nmt"
        Node = 1
    )";

    /// The host with the protocol manager and these further objects.
    void startPress(const Str& objects = "", const Str& settings = "") {
        host = start("", manager + settings + "\n" + objects);
    }

    /// Moves time in poll periods; the press answers before each poll.
    void run(std::chrono::milliseconds time) {
        for (auto end = now + time; now < end; now += 10ms) {
            nodes.pump(now);
            clock.advance(10ms);
        }
    }

    bool runTo(std::string_view object, std::string_view state, std::chrono::milliseconds limit = 10s) {
        for (auto end = now + limit; now < end; run(10ms))
            if (host->state(object) == state)
                return true;
        return host->state(object) == state;
    }

    /// Up to operation: the set-up, the start telegram and the 3 s of silence.
    void operate() {
        ASSERT_TRUE(runTo("prot", "stCheckSilence"));
        ASSERT_TRUE(runTo("prot", "stIdle", 3100ms));
    }

    std::optional<int16_t> ask(ProtClient& client, const std::function<int()>& request,
                               std::chrono::milliseconds limit = 200ms) {
        return test::askWithin(client, request, now, limit, [this](auto period) { run(period); });
    }

    /// The frames of the network master, NMT commands only.
    std::vector<can::Frame> nmt() const {
        std::vector<can::Frame> frames;
        for (const can::Frame& frame : heard)
            if (frame.id == 0)
                frames.push_back(frame);
        return frames;
    }

    static can::Frame frame(uint32_t id, std::array<uint8_t, 8> data) { return {id, can::FrameType::Data, 8, data}; }

    CanopenBus nodes{bus};
    PbPress press{1};
    std::vector<can::Frame> heard;
    int joined = [this] {
        nodes.join([this](const can::Frame& f) {
            heard.push_back(f);
            return press.take(f);
        });
        return 0;
    }();
    std::unique_ptr<test::Host> host;
    std::chrono::milliseconds now{0};
};

} // namespace test

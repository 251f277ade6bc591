#include "ifaces/candrv_ifc/iwscctrl.hpp"
#include "plugins/candrv_plugin/test/canopen_fixture.hpp"

#include <fmt/format.h>

namespace {

constexpr std::string_view longName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"; // 32 characters

/// What a camera controller node holds: its camera, 16 flash names and a colour table whose entry k is the value
/// k | (255 - k) << 8 | 7 << 16.
test::ObjectDictionary cameraNode(std::string_view name, uint8_t mirror) {
    test::ObjectDictionary dictionary;
    dictionary.setText({0x2702, 0}, name)
        .setText({0x2710, 0}, "00:11:22:33:44:55")
        .setNumber({0x2720, 1}, 1280, 2)
        .setNumber({0x2720, 2}, 1024, 2)
        .setNumber({0x2721, 1}, 16, 2)
        .setNumber({0x2721, 2}, 8, 2)
        .setNumber({0x2722, 1}, 1248, 2)
        .setNumber({0x2722, 2}, 1000, 2)
        .setNumber({0x2723, 0}, mirror, 1)
        .setNumber({0x2724, 0}, 90, 2)
        .setNumber({0x2610, 0}, 7, 4)
        .setNumber({0x2502, 0}, 0, 1);
    for (int k = 0; k < 16; ++k)
        dictionary.setText({0x2510, static_cast<uint8_t>(k + 1)}, "flash " + std::to_string(k));
    for (int k = 0; k < 256; ++k)
        dictionary.setNumber(
            {static_cast<uint16_t>(k < 128 ? 0x2728 : 0x2729), static_cast<uint8_t>(k < 128 ? k + 1 : k - 127)},
            k | (255 - k) << 8 | 7 << 16, 4);
    return dictionary;
}

struct WscClient {
    explicit WscClient(const Str& address) { test::attach(port, address); }
    std::optional<int16_t> answer;
    std::vector<uint32_t> counts;
    std::vector<bool> flashes;
    iwscctrl::Client port{{.cbRespond = [this](int16_t status) { answer = status; },
                           .cbTriggerCnt = [this](uint32_t count) { counts.push_back(count); },
                           .cbFlashState = [this](bool on) { flashes.push_back(on); }}};
};

/// Camera controllers on nodes 0x41 and 0x40, with PDO 4 of eight bytes.
class CameraController : public test::CanopenTest {
protected:
    void startControllers() {
        std::string objects;
        for (int node : {0x41, 0x40})
            objects += fmt::format(R"(
                [canopen.node{0}]
                spCANopen = "node{0}"
                scpCanCtrl = "can"
                scpCanOpenMan = "nmt"
                Node = {0}
                PdoCom = [{{TxByteNr = 8, RxByteNr = 8}}, {{TxByteNr = 8, RxByteNr = 8}}, {{TxByteNr = 8, RxByteNr = 8}},
                          {{TxByteNr = 8, RxByteNr = 8}}]
                [wscctrl.cam{0}]
                spWscCtrl = "cam{0}"
                scpCANopen = "node{0}"
            )",
                                   node);
        startNode("", objects);
        ASSERT_TRUE(runTo("stIdle", "cam65"));
        ASSERT_TRUE(runTo("stIdle", "cam64"));
    }

    bool runTo(std::string_view state, std::string_view object, std::chrono::milliseconds limit = 60s) {
        for (auto end = now + limit; now < end; run(10ms))
            if (host->state(object) == state)
                return true;
        return false;
    }

    std::optional<int16_t> ask(WscClient& client, const std::function<int()>& request) {
        return test::askWithin(client, request, now, 200ms, [this](auto period) { run(period); });
    }

    /// The reads of the camera's objects that reached the node: SDO upload requests from index 0x2000.
    static int reads(const test::CanopenDevice& device) {
        int count = 0;
        for (const can::Frame& frame : device.heard())
            count += frame.id == 0x600u + device.node() && (frame.data[0] & 0xE0) == 0x40 && frame.data[2] >= 0x20;
        return count;
    }

    /// The frames of receive PDO 4 that reached the node.
    static int flashWrites(const test::CanopenDevice& device) {
        return static_cast<int>(std::ranges::count(device.heard(), 0x500u + device.node(), &can::Frame::id));
    }

    test::CanopenDevice& camera = nodes.add(0x41, cameraNode(longName, 3));
    test::CanopenDevice& other = nodes.add(0x40, cameraNode("short", 1));
};

TEST_F(CameraController, ReadsItsCameraInOneReadAnObjectAndServesIt) {
    startControllers();
    EXPECT_EQ(reads(camera), 284);
    WscClient client("cam65"), second("cam64");
    ASSERT_TRUE(client.port.isopen());
    EXPECT_EQ(client.port.getCameraName(), Str(longName)) << "32 characters are delivered whole";
    EXPECT_EQ(second.port.getCameraName(), "short");
    EXPECT_EQ(client.port.getMacAddress(), "00:11:22:33:44:55");
    EXPECT_EQ(client.port.getCameraResolution(), (vorn::Lpnt{1280, 1024}));
    EXPECT_EQ(client.port.getCameraOffset(), (vorn::Lpnt{16, 8}));
    EXPECT_EQ(client.port.getCameraImageSize(), (vorn::Lpnt{1248, 1000}));
    EXPECT_EQ(client.port.getCameraMirror(), "off") << "mirror 3";
    EXPECT_EQ(second.port.getCameraMirror(), "vertical");
    EXPECT_EQ(client.port.getCameraRotation(), 90);
    EXPECT_EQ(client.port.getTriggerCnt(), 7u);
    EXPECT_EQ(client.port.getFlashState(), false);
    EXPECT_EQ(client.port.getCameraId(), 0) << "node 0x41";
    EXPECT_EQ(second.port.getCameraId(), uint16_t(-1)) << "node 0x40";
    const vorn::Mstr names = client.port.getFlashList().value_or(vorn::Mstr{});
    ASSERT_EQ(names.size(), 16u);
    EXPECT_EQ(names[0], "flash 0");
    EXPECT_EQ(names[15], "flash 15");
    const auto lut = client.port.getLut().value_or(std::vector<vorn::rgb24>{});
    ASSERT_EQ(lut.size(), 256u);
    // Bytes 0, 1, 2 of the value are the entry's bytes in their order.
    for (int k : {0, 127, 128, 200, 255})
        EXPECT_EQ(lut[k], (vorn::rgb24{.blue = uint8_t(k), .green = uint8_t(255 - k), .red = 7})) << k;
}

TEST_F(CameraController, SwitchesTheFlashBitAloneAndConfirmsIt) {
    startControllers();
    WscClient client("cam65"), watcher("cam65");
    ASSERT_EQ(ask(client, [&] { return client.port.setFlashState(true); }), 0);
    EXPECT_EQ(camera.received(3), (test::Bytes{0, 0, 0x01, 0, 0, 0, 0, 0}));
    EXPECT_EQ(client.flashes, std::vector<bool>{true});
    EXPECT_EQ(watcher.flashes, std::vector<bool>{true}) << "every client hears of it";
    EXPECT_EQ(client.port.getFlashState(), true);

    const int writes = flashWrites(camera);
    ASSERT_EQ(ask(client, [&] { return client.port.setFlashState(true); }), 0);
    EXPECT_EQ(flashWrites(camera), writes) << "the state it has";
    EXPECT_EQ(client.flashes.size(), 1u);

    ASSERT_EQ(ask(client, [&] { return client.port.setFlashState(false); }), 0);
    EXPECT_EQ(camera.received(3), (test::Bytes{0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(client.port.getFlashState(), false);
}

TEST_F(CameraController, PollsTheTriggerCounterAndReportsOnlyAChange) {
    startControllers();
    WscClient client("cam65");
    test::OpenClient writer("node65");
    for (int attempt = 0; attempt < 50; ++attempt)
        if (test::CanopenTest::ask(writer, [&] { return writer.port.sdo_write(0x2610, 0, {9, 0, 0, 0}); }) == 0)
            break;
    run(1100ms);
    EXPECT_EQ(client.counts, std::vector<uint32_t>{9});
    EXPECT_EQ(client.port.getTriggerCnt(), 9u);
    run(2100ms);
    EXPECT_EQ(client.counts.size(), 1u) << "an unchanged count";
}

TEST_F(CameraController, ARefusedReadStopsTheStartUp) {
    camera.refused = {{0x2724, 0}};
    startNode("", R"(
        [canopen.node65]
        spCANopen = "node65"
        scpCanCtrl = "can"
        scpCanOpenMan = "nmt"
        Node = 65
        [wscctrl.cam65]
        spWscCtrl = "cam65"
        scpCANopen = "node65"
    )");
    ASSERT_TRUE(runTo("stFailure", "cam65", 10s));
    WscClient client("cam65");
    EXPECT_FALSE(client.port.isopen());
}

TEST(CameraControllerSimulator, ServesItsAttributesAGreyRampAndConfirmsTheFlashAtOnce) {
    test::Host host(R"(
        modules = ["candrv_plugin"]
        [wscctrlsim.cam]
        spWscCtrl = "cam"
        CamName = "sim"
        Resol = [2048, 1024]
        FlashList = ["white", "uv"]
    )");
    ASSERT_EQ(host.state("cam"), "stIdle");
    WscClient client("cam");
    EXPECT_EQ(client.port.getCameraId(), 0) << "NodeId 65";
    EXPECT_EQ(client.port.getCameraName(), "sim");
    EXPECT_EQ(client.port.getCameraResolution(), (vorn::Lpnt{2048, 1024}));
    EXPECT_EQ(client.port.getCameraImageSize(), (vorn::Lpnt{1280, 1024}));
    EXPECT_EQ(client.port.getFlashList(), (vorn::Mstr{"white", "uv"}));
    EXPECT_EQ(client.port.getCameraMirror(), "off");
    EXPECT_EQ(client.port.getTriggerCnt(), 0u);
    EXPECT_EQ(client.port.getFlashState(), false);
    const auto lut = client.port.getLut().value_or(std::vector<vorn::rgb24>{});
    ASSERT_EQ(lut.size(), 256u);
    EXPECT_EQ(lut[200], vorn::rgb(200, 200, 200));

    client.answer.reset();
    ASSERT_EQ(client.port.setFlashState(true), 0);
    test::settle();
    EXPECT_EQ(client.answer, 0);
    EXPECT_EQ(client.flashes, std::vector<bool>{true});
    EXPECT_EQ(client.port.getFlashState(), true);

    ASSERT_TRUE(host.update("cam", {{"NodeId", int16_t(79)}, {"CamName", Str("other")}}));
    test::settle();
    EXPECT_EQ(client.port.getCameraId(), 14);
    EXPECT_EQ(client.port.getCameraName(), "other") << "the next answer shows a change";
}

} // namespace

// The CAN part of the sample press: its devices in cannode and its bus objects in vornhost, as they are shipped.

#include "ifaces/cicontrol_ifc/iregadjst.hpp"
#include "ifaces/vistral_ifc/icalibrate.hpp"
#include "platform/can/virtual_bus.hpp"
#include "platform/testing/files.hpp"
#include "platform/testing/process.hpp"
#include "platform/vorn/interfaces/ianain.hpp"
#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/remote/remote_ports.hpp"
#include "platform/vorn/testing/broker.hpp"
#include "platform/vorn/testing/loop.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using vorn::Mstr;
using vorn::Str;
using Bytes = std::array<uint8_t, 8>;

// Runs cannode and vornhost as separate processes that meet on a virtual CAN bus. The tests reach
// the host's ports through the broker and the devices through a control FIFO, and start what they
// need of the two with startNodes() and startHost() or by hand.
class PressCan : public testing::Test {
protected:
    // startNodes() hands this path to cannode and then opens it for writing; without the FIFO in
    // place the stream would create a plain file there.
    void SetUp() override { ASSERT_EQ(mkfifo(control.c_str(), 0600), 0); }
    /// The last member that leaves the virtual bus removes it; one that is killed leaves it behind in /dev/shm.
    void TearDown() override {
        for (auto* process : {&host, &nodes})
            if (*process && (*process)->running())
                (*process)->stop();
    }

    // Can be called again after the nodes were killed, as emplace() replaces the old process. The
    // commands stream must have been closed first, because open() fails on a stream that is still
    // open.
    void startNodes() {
        nodes.emplace("cannode", Mstr{"--bus", bus, "--control", control.string(), source / "nodes.toml"},
                      test::ProcessOptions{.environment = environment()});
        ASSERT_TRUE(nodes->waitForLine("ready")) << nodes->errors();
        // Opening a FIFO for writing blocks until somebody reads it. After the wait above, a
        // cannode that failed to start ends in an assertion and not in a hang here.
        commands.open(control);
    }

    void startHost() {
        host.emplace("vornhost",
                     Mstr{"-a", "press", "-c", source / "candrv.toml", "-m", test::libDir(), "-s", broker.address()},
                     test::ProcessOptions{.environment = environment()});
        ASSERT_TRUE(host->waitForLine("press: started")) << host->errors();
    }

    std::map<std::string, std::optional<std::string>> environment() const {
        return {{"VORN_CAN", "PCI1=virtual:" + bus}, {"VORN_BROKER", std::nullopt}};
    }

    // std::endl flushes, so the line reaches cannode at once instead of waiting in the stream's
    // buffer.
    void command(const std::string& line) { commands << line << std::endl; }

    const std::filesystem::path source = test::sourceDir() / "examples/press/can";
    // The process id gives test programs that run side by side buses of their own.
    const std::string bus = "press_can_" + std::to_string(getpid());
    test::TempDir folder;
    // Built from folder, which therefore has to be declared before it. Members are destroyed from
    // the last to the first, so the processes go before the broker and the folder they use.
    const std::filesystem::path control = folder.path() / "control";
    test::Broker broker;
    vorn::RemotePorts remote;
    std::optional<test::Process> nodes;
    std::optional<test::Process> host;
    std::ofstream commands;
};

TEST_F(PressCan, AnInputOfTheIoModuleReachesItsClientAlsoAfterTheNodesRestart) {
    startNodes();
    startHost();
    std::vector<bool> states;
    idigin::Client webbreak{{.cbState = [&](bool state) { states.push_back(state); }}, vorn::Delivery::MainLoop};
    webbreak.attach("press.webbreak");
    ianain::Client tension;
    tension.attach("press.tension");
    ASSERT_TRUE(test::runUntil([&] { return webbreak.isopen() && tension.isopen(); }, 10s)) << host->output();
    EXPECT_EQ(webbreak.getState(), false);
    EXPECT_DOUBLE_EQ(tension.getValue().value_or(0), 51.2);
    EXPECT_TRUE(nodes->waitForLine("rpdo 5 1 00")) << "the lamp's default";

    command("input 5 0 1");
    ASSERT_TRUE(test::runUntil([&] { return !states.empty(); }, 2s));
    EXPECT_EQ(webbreak.getState(), true);

    // Killed and not stopped, so that the nodes fall silent without taking leave; the host has to
    // find out by itself, which shows in the client closing.
    nodes->kill();
    ASSERT_TRUE(test::runUntil([&] { return !webbreak.isopen(); }, 5s)) << "the guarding notices";
    commands.close();
    startNodes();
    ASSERT_TRUE(test::runUntil([&] { return webbreak.isopen(); }, 25s)) << host->output();
    // States that came with the reconnection must not satisfy the wait below.
    states.clear();
    command("input 5 0 1");
    command("input 5 0 0");
    ASSERT_TRUE(test::runUntil([&] { return states.size() >= 1; }, 2s));
    EXPECT_TRUE(host->running());
}

TEST_F(PressCan, TheTraverseCalibratesAndThenMoves) {
    startNodes();
    startHost();
    std::vector<int16_t> states;
    icalibrate::Client calibrate{{.cbState = [&](int16_t state) { states.push_back(state); }},
                                 vorn::Delivery::MainLoop};
    calibrate.attach("press.traverse.calibrate");
    ASSERT_TRUE(test::runUntil([&] { return calibrate.isopen(); }, 10s)) << host->output();
    EXPECT_EQ(calibrate.getState(), icalibrate::State::Fault) << "not calibrated";
    imotor::Client motor{{}, vorn::Delivery::MainLoop};
    motor.attach("press.traverse.motor");
    EXPECT_FALSE(motor.isopen());

    calibrate.start();
    // State 0 ends the calibration. Running comes before it and is checked afterwards, so the wait
    // looks at the last entry alone.
    ASSERT_TRUE(test::runUntil([&] { return !states.empty() && states.back() == 0; }, 5s)) << host->output();
    EXPECT_EQ(states.front(), icalibrate::State::Running);
    ASSERT_TRUE(test::runUntil([&] { return motor.isopen(); }, 2s));
    int done = 0;
    motor.setHandlers({.cbDone = [&] { ++done; }});
    motor.gotoabs(50, 1);
    ASSERT_TRUE(test::runUntil([&] { return done == 1; }, 5s)) << host->output();
    EXPECT_NEAR(motor.getPosition().value_or(0), 50, 0.001);
    EXPECT_TRUE(nodes->waitForLine("rpdo 10 4 02")) << "the drive heard its set-points";
}

TEST_F(PressCan, ARegisterDriveMovesItsUnitsMotorsOnTheBusAndTheNodeKeepsTheirPositions) {
    startNodes();
    // The bus of the sample press with the register drive of PU2, as the register control has it.
    std::ifstream shipped(source / "candrv.toml");
    Str text(std::istreambuf_iterator<char>(shipped), {});
    // 27 is the length of the text searched for and has to change with it. The list is edited in
    // place, as a key appended behind the tables would belong to the last of them; a new table can
    // be appended.
    text.replace(text.find("modules = [\"candrv_plugin\"]"), 27, "modules = [\"candrv_plugin\", \"cicontrol_plugin\"]");
    const auto file = folder.write("press.toml", text + R"(
        [ciadjust.adjustPU2]
        spAdjust = "press.cicontrol.adjustPU2"
        scpMotposS = "press.can.PU2.motposS"
        scpMotposL = "press.can.PU2.motposL"
        scpMotdefL = "press.can.PU2.motdefL"
        ScMotorSide = 1
    )");
    host.emplace("vornhost", Mstr{"-a", "press", "-c", file, "-m", test::libDir(), "-s", broker.address()},
                 test::ProcessOptions{.environment = environment()});
    ASSERT_TRUE(host->waitForLine("press: started")) << host->errors();
    std::optional<int16_t> answer;
    std::vector<std::string> events;
    iregadjst::Client adjust{{.cbRespond = [&](int16_t status) { answer = status; },
                              .cbReady = [&] { events.push_back("ready"); },
                              .cbFault = [&] { events.push_back("fault"); }},
                             vorn::Delivery::MainLoop};
    adjust.attach("press.cicontrol.adjustPU2");
    imotor::Client skew{{}, vorn::Delivery::MainLoop};
    skew.attach("press.can.PU2.motdefL");
    ASSERT_TRUE(test::runUntil([&] { return adjust.isopen() && skew.isopen(); }, 10s)) << host->output();

    // 300 µm to the left and 200 µm further along the web; the skew stays.
    adjust.move({-300, 200}, {1, 1}, {0, 0}, {0, 0});
    // A fault ends the wait as well as ready does; comparing the whole list then tells them apart.
    ASSERT_TRUE(test::runUntil([&] { return !events.empty(); }, 10s)) << host->output();
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(events, std::vector<std::string>{"ready"});
    // The line gives the node, the two numbers that address the motor, and its position. On node
    // 30 the first of the two tells side (1) from length (2), and the second is the print unit.
    EXPECT_TRUE(nodes->waitForLine("position 30 1 2 -300")) << "the side motor of PU2";
    EXPECT_TRUE(nodes->waitForLine("position 30 2 2 200")) << "its length motor";

    // A move adds to the position; a skew moves the third motor, on the other node.
    events.clear();
    // The second and fourth pair mark with a 1 which value of the pair before them is to be moved.
    // The side goes from -300 by -50 to -350.
    adjust.move({-50, 0}, {1, 0}, {0, 25}, {0, 1});
    ASSERT_TRUE(test::runUntil([&] { return !events.empty(); }, 10s)) << host->output();
    EXPECT_TRUE(nodes->waitForLine("position 30 1 2 -350"));
    EXPECT_TRUE(nodes->waitForLine("position 31 1 2 -50")) << "-2 x pivot side 1 x gain 1 x 25";
    EXPECT_THAT(nodes->output(), testing::Not(HasSubstr("position 30 1 1"))) << "PU1 stays";
}

TEST_F(PressCan, CannodeKeepsADomainInItsFile) {
    folder.write("table.bin", "abc");
    const auto file = folder.write("nodes.toml", R"(
        [[node]]
        number = 9
        [[node.object]]
        index = 0x2100
        sub = 0
        file = "table.bin"
    )");
    test::Process node("cannode", Mstr{"--bus", bus, "--control", control.string(), file},
                       test::ProcessOptions{.environment = environment()});
    ASSERT_TRUE(node.waitForLine("ready")) << node.errors();
    const auto member = can::openVirtual({"tester", can::Backend::Virtual, bus}, can::bitTimingFor(250));
    // Sends one SDO request to node 9 (0x600 + 9) and waits for its answer (0x580 + 9), passing
    // over other frames. After two seconds it returns eight zeros, which equal none of the
    // expected answers.
    const auto exchange = [&](const Bytes& request) {
        member->write({.id = 0x609, .length = 8, .data = request});
        can::Frame answer;
        for (auto end = can::Clock::now() + 2s; can::Clock::now() < end;)
            if (member->wait(end) && member->read(answer) == 0 && answer.id == 0x589)
                return answer.data;
        return Bytes{};
    };
    // The three bytes fit into the answer itself: 0x47 is 0x43, data with their size given, plus 1
    // << 2 for the one data byte of four left unused.
    EXPECT_EQ(exchange({0x40, 0x00, 0x21, 0x00}), (Bytes{0x47, 0x00, 0x21, 0x00, 'a', 'b', 'c'}));
    // Five bytes are more than the four that fit beside the index, so this request announces the
    // length and a segment brings the data.
    EXPECT_EQ(exchange({0x21, 0x00, 0x21, 0x00, 5}), (Bytes{0x60, 0x00, 0x21, 0x00}));
    // A segment holds up to seven bytes: 0x05 is (7 - 5) << 1 for the two unused ones, plus 1 to
    // mark the last segment.
    EXPECT_EQ(exchange({0x05, 'v', 'w', 'x', 'y', 'z'}), (Bytes{0x20}));
    // The bytes are printed in hex, from 76 for 'v' to 7a for 'z'. The line is awaited before the
    // file is read, so that the test does not look too early.
    EXPECT_TRUE(node.waitForLine("wrote 9 2100 00 767778797a", 2s)) << node.output() << node.errors();
    std::ifstream saved(folder.path() / "table.bin");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "vwxyz");
    node.stop();
}

TEST_F(PressCan, CannodePlaysTheDevicesOfTheMotorClasses) {
    const auto file = folder.write("nodes.toml", R"(
        [[node]]
        number = 11
        profile = "zifctrl"
        move_time = 50
        [[node]]
        number = 12
        profile = "motoffc"
        [[node]]
        number = 13
        profile = "motfkpoll"
        [[node]]
        number = 14
        profile = "motschiavistrt"
        start_id = 0x100
        guard_id = 0x101
    )");
    test::Process node("cannode", Mstr{"--bus", bus, "--control", control.string(), file},
                       test::ProcessOptions{.environment = environment()});
    ASSERT_TRUE(node.waitForLine("ready")) << node.errors();
    const auto member = can::openVirtual({"tester", can::Backend::Virtual, bus}, can::bitTimingFor(250));
    // Frames that do not match are read and dropped. The calls below must therefore follow the
    // order of the frames on the bus: one passed over is gone for a later call.
    const auto heard = [&](uint16_t id, uint8_t first) {
        can::Frame frame;
        for (auto end = can::Clock::now() + 2s; can::Clock::now() < end;)
            if (member->wait(end) && member->read(frame) == 0 && frame.id == id && frame.data[0] == first)
                return std::optional(frame.data);
        return std::optional<Bytes>();
    };
    member->write({.id = 0x000, .length = 2, .data = {0x01, 0x00}}); // all nodes operational

    // The controller axis takes a goto to 5.0 and arrives there.
    member->write({.id = 0x20B, .length = 8, .data = {0x05, 0x05, 0x50, 0xC3}});
    EXPECT_TRUE(heard(0x18B, 0x11)) << "moving";
    // Bytes 2 and 3 hold the position, low byte first: 0xC350 is 50000, so 5.0 is counted in steps
    // of 1/10000. The goto carries the same two bytes.
    EXPECT_EQ(heard(0x18B, 0x21), (Bytes{0x21, 0x00, 0x50, 0xC3, 0x00, 0x00})) << "target reached at 5.0";

    // The register unit reports the start of motor (2, 3) and its stop after 100 steps at 250 steps a second.
    member->write({.id = 0x20C, .length = 8, .data = {0x10, 0x00, 0x12, 0x03, 100}});
    EXPECT_EQ(heard(0x18C, 0xA1), (Bytes{0xA1, 0x00, 0x02, 0x03}));
    // The stop follows the start after 100 / 250 = 0.4 s, within the two seconds that heard()
    // allows.
    EXPECT_EQ(heard(0x18C, 0xA0), (Bytes{0xA0, 0x00, 0x02, 0x03}));
    EXPECT_TRUE(node.waitForLine("position 12 2 3 100", 2s)) << node.output();

    // The correction unit polls: whether a value waits. The start node answers its guarding.
    EXPECT_EQ(heard(0x18D, 0x11), (Bytes{0x11, 0x00, 0x00, 0x01}));
    member->write({.id = 0x101, .type = can::FrameType::Remote});
    EXPECT_EQ(heard(0x101, 0x01), (Bytes{0x01}));
    node.stop();
}

TEST_F(PressCan, AConfigurationThatAClassRefusesStopsTheHost) {
    const struct {
        const char* object;
        const char* trace;
    } cases[] = {
        {"[candrv.can]\nHardware = \"ISA\"", "'Hardware' must be set to 'PCI' or 'USB'"},
        {"[cancodigin.comb]\nOperation = \"\"", "comb"},
        {"[canmux.mux]\nType = \"Send\"", "'Type' must be set to 'Transmit', 'Receive', 'Remote' or 'Update'"},
        {"[motbergerl.traverse]\nFactor = 0.0", "traverse"},
    };
    for (const auto& c : cases) {
        // The modules key stands before the table header, or it would belong to the object's
        // table; the trace line follows the header and does belong to it.
        folder.write("bad.toml", Str("modules = [\"candrv_plugin\"]\n") + c.object + "\ntrace = true\n");
        test::Process bad("vornhost", Mstr{"-c", "bad.toml", "-m", test::libDir()},
                          {.environment = environment(), .folder = folder.path()});
        EXPECT_EQ(bad.wait(), 3) << c.object;
        EXPECT_THAT(bad.output() + bad.errors(), HasSubstr(c.trace)) << c.object;
    }
}

} // namespace

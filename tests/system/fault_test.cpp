// What the line makes of processes that die, of lost frames, and of being told to end in mid-run.

#include "tests/system/testing/line_fixture.hpp"

#include <ranges>

namespace zel::testing {
namespace {

using namespace std::chrono_literals;

/// On the left camera.
constexpr vorn::Drect laterSpot{-70, 50, -66, 54};

/// The sequence that an operator takes after any fault, and the proof that it has worked.
void expectRecovery(Press& press, LineClient& client) {
    client.reset();
    client.sendMask();
    client.runUp();
    client.learn();
    press.paintFlaws({laterSpot});
    expectFlawAt(laterSpot, client.awaitDefect());
    for (const auto& [name, process] : press.processes())
        EXPECT_TRUE(process->running()) << name;
}

/// Each fault strikes while a defect is being reported, with its images.
struct Killed : Line {
    void SetUp() override {
        Line::SetUp();
        client.startInspecting();
        press.paintFlaws({spot});
        client.awaitDefect();
        press.paintFlaws({}); // for the next start: the formats that simacq has read ahead still show it
    }

    void awaitControlClosed() {
        await("the control port to close", [this] { return !client.ctrl.isopen(); });
    }
};

TEST_F(Killed, Ipmproc) {
    press.ipm(0).kill();
    awaitControlClosed();
    await("the other ports to close",
          [&] { return !client.inspect.isopen() && !client.sens.isopen() && !client.result.isopen(); });
    press.launch(0, press.configOf(0));
    press.configure(0);
    expectRecovery(press, client);
}

TEST_F(Killed, Ccmproc) {
    press.ccm().kill();
    awaitControlClosed();
    press.launchCentralControl();
    press.configureCentralControl();
    expectRecovery(press, client);
}

TEST_F(Killed, Trigger) {
    press.trigger().kill();
    awaitControlClosed();
    press.launchTrigger();
    expectRecovery(press, client);
}

TEST_F(Killed, Broker) {
    press.broker.kill();
    awaitControlClosed();
    press.broker.restart();
    expectRecovery(press, client);
}

TEST_F(Killed, Simacq) {
    press.simulator().process().kill();
    press.simulator().start();
    for (int channel : {0, 1}) {
        ConfigClient config(Press::channelName(channel) + ".config");
        for (const std::string& name :
             {press.simulator().channel(channel) + "_none", press.simulator().channel(channel)})
            ASSERT_EQ(config.transact({{"Alignment", "alignment", "AcqChannel"}}, vorn::Str(name)), 0);
    }
    await("the line to be off", [&] { return client.ctrl.getState() == izelctrl::State::Off; });
    expectRecovery(press, client);
}

using KilledClient = RunningPress;

TEST_F(KilledClient, LeavesTheLineToTheNext) {
    test::Process first("line_client");
    ASSERT_TRUE(first.waitForLine("inspecting")) << describe(first);
    press.paintFlaws({spot});
    ASSERT_TRUE(first.waitForLine("found a defect")) << describe(first);
    press.paintFlaws({});
    first.kill();

    LineClient next;
    expectRecovery(press, next);
}

/// A broker that is stopped is held up, not cut off: its peers keep their sessions, however long it takes for frames to
/// be lost (above 10 s on a slow build).
struct HeldUpBroker : BrokerSilenceLimit, Line {
    HeldUpBroker() : BrokerSilenceLimit("60") {}
};

TEST_F(HeldUpBroker, RecoversFromABurstOfLostFramesWithoutARestart) {
    client.startInspecting();
    const int closes = client.ctrlCloses;

    // Without the broker the channels cannot agree on a format, so they release no lines and their rings fill up.
    press.broker.process().signal(SIGSTOP);
    await("lost frames",
          [&] { return press.ipm(0).printed("cbFrameLost()", 25) && press.ipm(1).printed("cbFrameLost()", 25); });
    press.broker.process().signal(SIGCONT);

    await("the gap", [&] { return std::ranges::any_of(client.results, [](auto& result) { return !result.Aligned; }); });
    await("ten aligned formats in a row", [&] {
        return std::ranges::all_of(client.results | std::views::reverse | std::views::take(10),
                                   &izelresult::Result::Aligned);
    });
    press.paintFlaws({spot});
    expectFlawAt(spot, client.awaitDefect());
    EXPECT_EQ(client.ctrlCloses, closes);
}

std::vector<std::string> sharedMemoryOf(const Simulator& simulator) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm"))
        if (const std::string name = entry.path().filename();
            name.ends_with(simulator.channel(0)) || name.ends_with(simulator.channel(1)))
            names.push_back(name);
    return names;
}

/// Groups of processes: those of one are told together, once the group before has ended.
struct Sigterm : Killed, ::testing::WithParamInterface<std::vector<std::vector<std::string>>> {};

TEST_P(Sigterm, EndsEveryProgramInTimeAndLeavesNoSharedMemory) {
    ASSERT_THAT(sharedMemoryOf(press.simulator()), ::testing::Not(::testing::IsEmpty()));
    const auto all = press.processes();
    const std::map<std::string, test::Process*> processes(all.begin(), all.end());
    for (const std::vector<std::string>& group : GetParam()) {
        for (const std::string& name : group)
            processes.at(name)->signal(SIGTERM);
        for (const std::string& name : group)
            EXPECT_EQ(processes.at(name)->wait(3s), 0) << name;
    }
    EXPECT_THAT(sharedMemoryOf(press.simulator()), ::testing::IsEmpty());
}

using Order = Sigterm::ParamType;
INSTANTIATE_TEST_SUITE_P(Orders, Sigterm,
                         ::testing::Values(Order{{"broker", "simacq", "ipm0", "ipm1", "ccm", "trigger"}},
                                           Order{{"ccm"}, {"ipm0"}, {"ipm1"}, {"simacq", "trigger", "broker"}},
                                           Order{{"simacq"}, {"ipm1"}, {"broker"}, {"ipm0", "ccm", "trigger"}}));

} // namespace
} // namespace zel::testing

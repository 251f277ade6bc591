#include "ifaces/candrv_ifc/ipbmachstate.hpp"
#include "platform/vorn/interfaces/idigin.hpp"
#include "plugins/candrv_plugin/test/press_fixture.hpp"

namespace {

/// A client of the machine state that follows one word.
struct WordClient {
    explicit WordClient(const Str& address) { test::attach(port, address); }

    int16_t value = 0;
    int16_t read = 0;
    std::vector<int16_t> seen; ///< the value at each callback
    std::optional<int16_t> answer;
    ipbmachstate::Client port{
        {.cbRespond = [this](int16_t status) { answer = status; }, .cbState = [this] { seen.push_back(value); }}};
};

class Pbmachstate : public test::PbPressTest {
protected:
    void startState(const Str& more = "") {
        startPress(R"(
            [pbmachstate.state]
            spMachState = "state"
            scpProtMan = "prot"
            ReadStateCmd = 2
            PollTime = 500
        )" + more);
        operate();
        ASSERT_TRUE(runTo("state", "stIdle", 200ms));
    }

    std::optional<int16_t> ask(WordClient& client, const std::function<int()>& request) {
        return test::askWithin(client, request, now, 300ms, [this](auto period) { run(period); });
    }

    long reads() const { return std::ranges::count(press.controlWords, 2); }
};

TEST_F(Pbmachstate, ReadsTheBlockEveryPollPeriod) {
    startState();
    const long first = reads();
    run(2200ms);
    EXPECT_EQ(reads() - first, 4) << "every 500 ms from the end of the last read, which takes a few polls";
}

TEST_F(Pbmachstate, WithPollTimeZeroItReadsAgainAsSoonAsItIsIdle) {
    startPress(R"(
        [pbmachstate.state]
        spMachState = "state"
        scpProtMan = "prot"
        ReadStateCmd = 2
        PollTime = 0
    )");
    ASSERT_TRUE(runTo("prot", "stCheckSilence"));
    run(3200ms);
    const long first = reads();
    run(300ms);
    EXPECT_GE(reads() - first, 3) << "a read takes a few polls of the bus";
}

TEST_F(Pbmachstate, CallsBackTheClientsOfAChangedWordAfterWritingIt) {
    startState();
    WordClient a("state"), b("state"), other("state");
    EXPECT_EQ(ask(a, [&] { return a.port.register_(3, 1, &a.value); }), 0);
    EXPECT_EQ(ask(b, [&] { return b.port.register_(3, 1, &b.value); }), 0);
    EXPECT_EQ(ask(other, [&] { return other.port.register_(3, 0, &other.value); }), 0);
    press.block[5] = 77;
    run(600ms);
    EXPECT_EQ(a.seen, std::vector<int16_t>{77});
    EXPECT_EQ(b.seen, std::vector<int16_t>{77});
    EXPECT_TRUE(other.seen.empty());
    run(600ms);
    EXPECT_EQ(a.seen.size(), 1u) << "no change, no callback";

    press.block[5] = 78;
    EXPECT_EQ(ask(a, [&] { return a.port.read(&a.read); }), 0);
    EXPECT_EQ(a.read, 78) << "the reader reads at once";
    EXPECT_EQ(a.seen.size(), 1u) << "and has no callback for the change it read";
    EXPECT_EQ(b.seen, (std::vector<int16_t>{77, 78}));
}

TEST_F(Pbmachstate, RefusesBadRegistrationsAndReadsWithoutOne) {
    startState();
    WordClient a("state");
    int16_t elsewhere = 0;
    EXPECT_EQ(ask(a, [&] { return a.port.read(&a.read); }), -1);
    for (auto [idx, sidx] : {std::pair{0, 0}, {11, 0}, {1, 2}, {1, -1}})
        EXPECT_EQ(ask(a, [&] { return a.port.register_(idx, sidx, &a.value); }), -1) << idx << " " << sidx;
    EXPECT_EQ(ask(a, [&] { return a.port.register_(1, 0, &a.value); }), 0);
    EXPECT_EQ(ask(a, [&] { return a.port.register_(2, 0, &a.value); }), 0) << "the same buffer may move";
    EXPECT_EQ(ask(a, [&] { return a.port.register_(2, 0, &elsewhere); }), -1);
    a.port.abort();
    test::settle();
    EXPECT_EQ(ask(a, [&] { return a.port.read(&a.read); }), -1) << "an abort unregisters";
}

class Pbpustat : public Pbmachstate {};

TEST_F(Pbpustat, PrintsOnlyWhileItsWordIs0x0E0E) {
    press.block[2] = 0x0E0E;
    startState(R"(
        [pbpustat.pu2]
        spPrintOn = "pu2"
        scpMachState = "state"
        PuId = 2
    )");
    ASSERT_TRUE(runTo("pu2", "stIdle", 300ms));
    idigin::Client pu;
    std::vector<bool> states;
    pu.setHandlers({.cbState = [&](bool state) { states.push_back(state); }});
    pu.attach("pu2");
    test::settle();
    EXPECT_EQ(pu.getState(), true);
    press.block[2] = 0x0E0F;
    run(600ms);
    EXPECT_EQ(pu.getState(), false);
    EXPECT_EQ(states, std::vector<bool>{false});
    press.block[2] = 0x1234;
    run(600ms);
    press.block[2] = 0x0000;
    run(600ms);
    EXPECT_EQ(states.size(), 1u) << "no change of printing, no callback";
    press.block[2] = 0x0E0E;
    run(600ms);
    EXPECT_EQ(states, (std::vector<bool>{false, true}));
}

} // namespace

#include "platform/vorn/interfaces/idigout.hpp"
#include "plugins/candrv_plugin/test/canopen_fixture.hpp"

namespace {

using W = std::pair<test::ObjectAddress, test::Bytes>;

/// A sensor unit on node 6, with PDO 1 of eight bytes each way.
class SensorUnit : public test::CanopenTest {
protected:
    void startUnit(const Str& settings) {
        unit.onEvent = [this](const test::NodeEvent& event) {
            if (event.kind == test::NodeEvent::Kind::Written)
                writes.emplace_back(event.address, event.value);
        };
        startNode("", R"(
            [canopen.node6]
            spCANopen = "node6"
            scpCanCtrl = "can"
            scpCanOpenMan = "nmt"
            Node = 6
            PdoCom = [{TxByteNr = 8, RxByteNr = 8}]
            [canpps.pps]
            spDir = "pps"
            scpCANopen = "node6"
        )" + settings);
        run(3s);
        client.attach("pps");
        test::settle();
    }

    /// The unit reports this status word.
    void status(uint32_t word) {
        nodes.send(
            unit.pdo(0, {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24), 0, 0, 0, 0}));
        run(30ms);
    }

    test::CanopenDevice& unit = nodes.add(6, test::ObjectDictionary()
                                                 .setNumber({0x2000, 0}, 102, 2)
                                                 .setNumber({0x2010, 1}, 0x0150, 2)
                                                 .setNumber({0x2010, 2}, 0x0330, 2)
                                                 .setNumber({0x2010, 3}, 0x0500, 2)
                                                 .setNumber({0x2010, 4}, 0x2400, 2)
                                                 .setNumber({0x2201, 0}, 0, 4));
    std::vector<W> writes;
    std::optional<int16_t> answer;
    int states = 0;
    idigout::Client client{
        {.cbRespond = [this](int16_t status) { answer = status; }, .cbState = [this](bool) { ++states; }}};
};

TEST_F(SensorUnit, IsConfiguredWithItsMarksFormatAndDirection) {
    startUnit(R"(
        Mark = [{UnitId = "a", Length = 100}, {UnitId = "b", Length = 200}, {UnitId = "c", Length = 300}]
        Format = 499.9
    )");
    ASSERT_EQ(host->state("pps"), "stIdle");
    EXPECT_TRUE(host->traced("pps.enter_PrintInfo():  FPGA Version = 1.02"));
    EXPECT_EQ(writes, (std::vector<W>{{{0x2100, 0}, {2, 0}},
                                      {{0x2101, 1}, {100, 0}},
                                      {{0x2101, 2}, {200, 0}},
                                      {{0x2101, 3}, {0x2C, 0x01}},
                                      {{0x2101, 4}, {0, 0}},
                                      {{0x2101, 5}, {0, 0}},
                                      {{0x2103, 0}, {1}},
                                      {{0x2121, 0}, {0}},
                                      {{0x2141, 0}, {0xF3, 0x01}}}));
    EXPECT_TRUE(unit.received(0).empty()) << "the guide stays off without EnableS or EnableA";
}

TEST_F(SensorUnit, SetsTheDirectionAndAnswersWhenTheUnitReportsIt) {
    startUnit("");
    ASSERT_TRUE(client.isopen());
    writes.clear();
    ASSERT_EQ(client.setState(true), 0);
    run(30ms);
    EXPECT_EQ(writes, (std::vector<W>{{{0x2121, 0}, {1}}}));
    EXPECT_FALSE(answer) << "the unit still reports the old direction";
    status(0x8000);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(states, 1);
    EXPECT_EQ(client.getState(), true);

    writes.clear();
    answer.reset();
    ASSERT_EQ(client.setState(true), 0);
    run(30ms);
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(writes.empty()) << "the direction it has";
}

TEST_F(SensorUnit, AChangeSwitchesTheGuideOffForTheNewConfigurationAndOnAgain) {
    startUnit(R"(
        Mark = [{Length = 1}, {Length = 2}, {Length = 3}, {Length = 4}, {Length = 5}, {Length = 6}, {Length = 7}]
        EnableS = true
        Material = 1
    )");
    EXPECT_EQ(writes.front(), (W{{0x2100, 0}, {3, 0}}));
    EXPECT_EQ(writes.at(5), (W{{0x2101, 5}, {5, 0}})) << "only the first five lengths";
    EXPECT_EQ(unit.received(0), (test::Bytes{0x81, 0, 0, 0, 0, 0, 0, 0})) << "material and guide";
    status(0x0080);
    EXPECT_EQ(host->state("pps"), "stIdle");

    writes.clear();
    ASSERT_TRUE(host->update("pps", {{"Format", 1000.0}}));
    run(30ms);
    EXPECT_EQ(unit.received(0).at(0), 0x01) << "the guide goes off first";
    EXPECT_TRUE(writes.empty()) << "until the unit reports it off";
    status(0x0000);
    run(200ms);
    ASSERT_EQ(writes.size(), 9u);
    EXPECT_EQ(writes.back(), (W{{0x2141, 0}, {0xE8, 0x03}}));
    EXPECT_EQ(unit.received(0).at(0), 0x81);
}

TEST_F(SensorUnit, AnEmergencyNamesTheFaultAndClosesThePortUntilCodeZero) {
    startUnit("");
    ASSERT_TRUE(client.isopen());
    nodes.send(unit.emergency(0x0010));
    run(20ms);
    EXPECT_TRUE(client.isopen());
    host->takeTraces();
    nodes.send(unit.emergency(0x3200, 0x04, {0, 0, 0, 0, 0x06}));
    run(20ms);
    EXPECT_FALSE(client.isopen());
    EXPECT_TRUE(host->traced("VOLTAGE ERROR 3.3V"));
    EXPECT_FALSE(host->traced("VOLTAGE ERROR VCC")) << "the lowest bit only";
    writes.clear();
    nodes.send(unit.emergency(0x0000));
    run(100ms);
    EXPECT_TRUE(client.isopen());
    EXPECT_EQ(writes.size(), 9u) << "configured again";
}

TEST_F(SensorUnit, AnUpdateThatChangesNothingLeavesTheUnitAlone) {
    startUnit("Format = 700.0");
    writes.clear();
    ASSERT_TRUE(host->update("pps", {{"Format", 700.0}}));
    run(100ms);
    EXPECT_TRUE(writes.empty());
    EXPECT_TRUE(unit.received(0).empty()) << "the guide is not switched";
    EXPECT_EQ(host->state("pps"), "stIdle");
}

TEST_F(SensorUnit, ADirectionThatAnEmergencyCutsShortIsRefused) {
    startUnit("");
    ASSERT_EQ(client.setState(true), 0);
    run(30ms);
    nodes.send(unit.emergency(0x5000, 0x01, {0, 0, 0, 0, 0x01}));
    run(20ms);
    EXPECT_FALSE(client.isopen());
    EXPECT_EQ(answer, -1);
}

} // namespace

#include "ifaces/candrv_ifc/icistate.hpp"
#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/interfaces/istrin.hpp"
#include "plugins/candrv_plugin/test/bus_fixture.hpp"

namespace {

/// `candrv` with a shared frame 0x300 for the status request, and a peer that plays the press.
class UnitStates : public test::CanBusTest {
protected:
    static constexpr const char* mux = R"(
        [canmux.mux]
        CanMux = "mux"
        CanCtrl = "can"
        Id = 0x300
        Len = 8
    )";
    static constexpr const char* table = R"(
        [whpustat.wh]
        spStates = "wh"
        scpCanMux = "mux"
        scpCanCtrl = "can"
        CanIDList = [{CanId = 0x120, BitBase = 0}, {CanId = 0x121, BitBase = 8}]
        MsgStructure = [{MuxByte = 0, MuxVal = 5, StateByte = 1, StateMask = 0x01, BitOffset = 0},
                        {MuxByte = 0, MuxVal = 6, StateByte = 1, StateMask = 0x02, BitOffset = 1}]
    )";

    void press(uint32_t id, std::initializer_list<uint8_t> data) {
        can::Frame frame{id, can::FrameType::Data, static_cast<uint8_t>(data.size()), {}};
        std::copy(data.begin(), data.end(), frame.data.begin());
        ASSERT_EQ(node->write(frame), 0u);
        poll();
        test::settle();
    }

    std::unique_ptr<can::Channel> node = peer();
};

TEST_F(UnitStates, TheStateStringTakesTheDecodedBits) {
    auto host = start("", std::string(mux) + table);
    poll();
    EXPECT_EQ(host->state("wh"), "stOperational");
    EXPECT_EQ(sent(*node), (std::vector<can::Frame>{{0x300, can::FrameType::Data, 8, {2}}}));
    istrin::Client states;
    int values = 0;
    states.setHandlers({.cbValue = [&](const Str&) { ++values; }});
    states.attach("wh");
    test::settle();
    EXPECT_EQ(states.getValue(), "uuuuuuuuuu");
    press(0x121, {5, 0x01});
    EXPECT_EQ(states.getValue(), "uuuuuuuu1u");
    EXPECT_EQ(values, 1);
    press(0x121, {6, 0x01});
    EXPECT_EQ(states.getValue(), "uuuuuuuu10");
    press(0x120, {5});
    press(0x122, {5, 0x01});
    EXPECT_EQ(states.getValue(), "uuuuuuuu10") << "too short, or not a state identifier";
    EXPECT_EQ(values, 2);
}

TEST_F(UnitStates, AFourRowBlockIsDecodedFromOneByte) {
    auto host = start("", std::string(mux) + R"(
        [whpustat.wh]
        spStates = "wh"
        scpCanMux = "mux"
        scpCanCtrl = "can"
        WHId = 7
        CanIDList = [{CanId = 0x130, BitBase = 0}]
        MsgStructure = [{MuxByte = 0, MuxVal = 7, StateByte = 2, StateMask = 0x01, BitOffset = 0},
                        {MuxByte = 0, MuxVal = 7, StateByte = 2, StateMask = 0x02, BitOffset = 1},
                        {MuxByte = 0, MuxVal = 7, StateByte = 2, StateMask = 0x04, BitOffset = 2},
                        {MuxByte = 0, MuxVal = 7, StateByte = 2, StateMask = 0x08, BitOffset = 3}]
    )");
    poll();
    istrin::Client states;
    int values = 0;
    states.setHandlers({.cbValue = [&](const Str&) { ++values; }});
    states.attach("wh");
    test::settle();
    press(0x130, {7, 0, 0x05});
    EXPECT_EQ(states.getValue(), "1010");
    EXPECT_EQ(values, 4);
    press(0x130, {7, 0});
    EXPECT_EQ(values, 4) << "no state byte";
}

TEST_F(UnitStates, OfRowsWithOneMuxValueTheLaterDecodesAndByteZeroOfWHIdStartsABlock) {
    auto host = start("", std::string(mux) + R"(
        [whpustat.twice]
        spStates = "twice"
        scpCanMux = "mux"
        scpCanCtrl = "can"
        WHId = 9
        CanIDList = [{CanId = 0x140, BitBase = 0}]
        MsgStructure = [{MuxVal = 3, StateByte = 1, StateMask = 0x01, BitOffset = 0},
                        {MuxVal = 3, StateByte = 1, StateMask = 0x02, BitOffset = 1}]
        [whpustat.block]
        spStates = "block"
        scpCanMux = "mux"
        scpCanCtrl = "can"
        CanIDList = [{CanId = 0x141, BitBase = 0}]
        MsgStructure = [{StateByte = 1, StateMask = 0x01, BitOffset = 0}, {StateByte = 1, StateMask = 0x02, BitOffset = 1},
                        {StateByte = 1, StateMask = 0x04, BitOffset = 2}, {StateByte = 1, StateMask = 0x08, BitOffset = 3}]
    )");
    poll();
    istrin::Client twice, block;
    twice.attach("twice");
    block.attach("block");
    test::settle();
    press(0x140, {3, 0x03});
    EXPECT_EQ(twice.getValue(), "u1") << "the later row alone";
    press(0x141, {0, 0x05});
    EXPECT_EQ(block.getValue(), "1010") << "the default WHId 0 makes byte 0 = 0 a block of four rows";
}

TEST_F(UnitStates, RefusesMoreThan64Rows) {
    const auto rows = [](int structures, int ids) {
        std::string text = "\n[whpustat.wh]\nspStates = \"wh\"\nscpCanMux = \"mux\"\nscpCanCtrl = \"can\"\n";
        text += "MsgStructure = [";
        for (int i = 0; i < structures; ++i)
            text += "{MuxVal = " + std::to_string(i) + "},";
        text += "]\nCanIDList = [";
        for (int i = 0; i < ids; ++i)
            text += "{CanId = " + std::to_string(0x100 + i) + "},";
        return text + "]\n";
    };
    EXPECT_THROW(start("", std::string(mux) + rows(9, 8)), std::exception);
    EXPECT_NO_THROW(start("", std::string(mux) + rows(8, 8)));
}

TEST_F(UnitStates, AStringCharacterIsAnInput) {
    auto host = start("", std::string(mux) + table + R"(
        [strdigin.inv]
        spDigIn = "inv"
        scpStates = "wh"
        BitPos = 8
        Inv = true
        [strdigin.unused]
        spDigIn = "unused"
        scpStates = "wh"
        BitPos = 9
        Ini = true
        PuId = "7"
        PrintPuCfg = [{PfId = "1", PuId = "2"}]
        PrintPfCfg = [{PfId = "1"}]
    )");
    poll();
    idigin::Client inv, unused;
    int changes = 0;
    inv.setHandlers({.cbState = [&](bool) { ++changes; }});
    inv.attach("inv");
    unused.attach("unused");
    test::settle();
    EXPECT_EQ(inv.getState(), false);
    EXPECT_EQ(unused.getState(), true) << "print unit 7 is not in the job";
    press(0x121, {5, 0x01});
    EXPECT_EQ(inv.getState(), false) << "1 inverted";
    EXPECT_EQ(changes, 0);
    press(0x121, {5, 0x00});
    EXPECT_EQ(inv.getState(), true);
    EXPECT_EQ(changes, 1);
    press(0x121, {6, 0x00});
    EXPECT_EQ(unused.getState(), true) << "still not in the job";
}

TEST_F(UnitStates, TheRelaySendsTheStateAndAnswersThePress) {
    auto host = start("", R"(
        [motwhstat.relay]
        spCiState = "relay"
        CanCtrl = "can"
        IdTx = 0x310
        IdRx = 0x311
    )");
    icistate::Client client;
    std::vector<int16_t> states;
    client.setHandlers({.cbState = [&](int16_t state) { states.push_back(state); }});
    client.attach("relay");
    test::settle();
    ASSERT_EQ(client.setState(2), 0);
    test::settle();
    press(0x311, {3, 0, 1, 0});
    ASSERT_EQ(client.setState(2), 0);
    test::settle();
    poll();
    EXPECT_EQ(sent(*node), (std::vector<can::Frame>{{0x310, can::FrameType::Data, 8, {1, 0, 0, 0, 0, 0, 0x06, 0}},
                                                    {0x310, can::FrameType::Data, 8, {1, 0, 0, 0, 0, 0, 0x07, 0}},
                                                    {0x310, can::FrameType::Data, 8, {1, 0, 0, 0, 0, 0, 0x07, 0}}}));
    EXPECT_EQ(states, std::vector<int16_t>{2}) << "the same state again raises nothing";
}

} // namespace

/*
 * Checks a digital input that is combined by AND or OR from single bits of a received PDO, with
 * optional inversion, and the list browser that shows those bits. A test starts the node with its
 * own bit list, attaches the client, sends PDO bytes through input() and compares the combined
 * state or the browser's answers. Bit indexes run through the bytes from the lowest bit up, so 12
 * is byte 1, bit 4, mask 0x10.
 */
#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/candrv_plugin/test/canopen_fixture.hpp"

namespace {

class Cancodigin : public test::CanopenTest {
protected:
    void startCombined(const Str& settings) {
        startNode("PdoCom = [{TxByteNr = 8, RxByteNr = 0}]\n", R"(
            [cancodigin.comb]
            spDigIn = "comb"
            scpCANopen = "node5"
            BitBrwsIf = "comb.bits"
        )" + settings);
        // A failed ASSERT leaves this helper but not the test that called it, so later failures
        // may follow from this one.
        ASSERT_TRUE(runTo("stIdle", 5s));
        run(20ms);
    }

    /// Sends the PDO and reads the combined input.
    bool input(std::initializer_list<uint8_t> bytes) {
        nodes.send(five.pdo(0, bytes));
        run(10ms);
        return comb.getState().value();
    }

    idigin::Client comb;
};

TEST_F(Cancodigin, AndNeedsEveryBitAfterItsInversion) {
    startCombined(R"(
        Operation = "AND"
        Bits = [{BitIdx = 3, Inv = false}, {BitIdx = 12, Inv = true}, {BitIdx = 70, Inv = false}])");
    EXPECT_EQ(host->state("comb"), "stIdle");
    comb.attach("comb");
    test::settle();
    struct Case {
        std::initializer_list<uint8_t> bytes;
        bool expected;
    };
    // Bit 3 must be set and bit 12 clear: 0x08 0x00 is true, and 0x10 in the second byte makes it
    // false. Index 70 lies past the 64 bits of a PDO, and the first case shows that it does not
    // hold the AND down.
    for (const Case& c : {Case{{0x08, 0x00}, true}, Case{{0x08, 0x10}, false}, Case{{0x00, 0x00}, false},
                          Case{{0x00, 0x10}, false}, Case{{0xFF, 0xEF}, true}})
        EXPECT_EQ(input(c.bytes), c.expected) << int(*c.bytes.begin()) << " " << int(*(c.bytes.begin() + 1));
}

TEST_F(Cancodigin, OrNeedsAnyBit) {
    startCombined(R"(
        Operation = "OR"
        Bits = [{BitIdx = 3, Inv = false}, {BitIdx = 12, Inv = true}])");
    comb.attach("comb");
    test::settle();
    // Bit 3 is clear, but bit 12 is inverted, so its 0 counts as set.
    EXPECT_TRUE(input({0x00, 0x00}));
    EXPECT_FALSE(input({0x00, 0x10}));
    EXPECT_TRUE(input({0x08, 0x10}));
}

TEST_F(Cancodigin, AndOverNoBitsIsSetAndItsBrowserListsNothing) {
    startCombined(R"(Operation = "AND")");
    comb.attach("comb");
    test::Operator panel;
    auto& bits = panel.listBrowser("comb.bits");
    EXPECT_TRUE(input({0xFF}));
    EXPECT_TRUE(bits.items().empty());
    EXPECT_TRUE(bits.states().empty());
    EXPECT_TRUE(bits.takeValueDiff().empty());
    const auto values = bits.values({}, "", "ItemName:string,Bit:string,BitVal:int32");
    ASSERT_TRUE(values) << "an empty list is answered, not refused";
    EXPECT_EQ(vorn::toText(*values), "{ItemName:string,Bit:string,BitVal:int32}");
}

TEST_F(Cancodigin, ItsBrowserShowsTheBitsAndWhichChanged) {
    startCombined(R"(
        Operation = "AND"
        Bits = [{BitIdx = 3, Inv = false}, {BitIdx = 12, Inv = true}, {BitIdx = 70, Inv = false}])");
    comb.attach("comb");
    test::Operator panel;
    auto& bits = panel.listBrowser("comb.bits");
    EXPECT_EQ(bits.items(), (vorn::Mstr{"3", "12", "70"}));
    input({0x08, 0x10});
    // Both bits went from 0 to 1. Taking the difference also resets it, which is why the next one
    // lists 3 alone.
    EXPECT_EQ(bits.takeValueDiff(), (vorn::Mstr{"3", "12"}));
    const auto values = bits.values({"3", "12", "70"}, "", "ItemName:string,Bit:string,BitVal:int32");
    ASSERT_TRUE(values);
    // BitVal is the bit as received, before inversion: 12 has Inv = true and still shows 1.
    EXPECT_EQ(vorn::toText(*values), "{ItemName:string,Bit:string,BitVal:int32}{3,3,1}{12,12,1}{70,70,0}");
    input({0x00, 0x10});
    EXPECT_EQ(bits.takeValueDiff(), (vorn::Mstr{"3"}));
    EXPECT_EQ(bits.states(), (std::map<Str, int>{{"3", 0}, {"12", 0}, {"70", 0}}));
    EXPECT_EQ(bits.setCursor("12"), 0);
    EXPECT_EQ(bits.cursor(), "12");
}

TEST_F(Cancodigin, RefusesAnOperationOtherThanAndOrOr) {
    startCombined(R"(Operation = "OR")");
    // The comparison is exact, so lower case is refused as well.
    for (const char* operation : {"", "XOR", "and"})
        EXPECT_FALSE(host->update("comb", {{"Operation", operation}})) << operation;
}

} // namespace

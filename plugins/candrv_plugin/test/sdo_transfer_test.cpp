#include "plugins/candrv_plugin/common/sdo_transfer.hpp"

#include <gtest/gtest.h>

namespace {

using canbus::SdoStep;
using canbus::SdoTransfer;

TEST(SdoTransfer, AnExpeditedUploadDeliversAtMostTheRoom) {
    struct Case {
        uint8_t command;
        std::size_t room;
        SdoTransfer::Bytes expected;
    };
    for (const Case& c : {Case{0x4F, 4, {0xA1}}, Case{0x4B, 4, {0xA1, 0xA2}}, Case{0x43, 4, {0xA1, 0xA2, 0xA3, 0xA4}},
                          Case{0x43, 1, {0xA1}}}) {
        SdoTransfer sdo;
        ASSERT_TRUE(sdo.read(0x1000, 0, c.room));
        EXPECT_EQ(sdo.answer({c.command, 0x00, 0x10, 0x00, 0xA1, 0xA2, 0xA3, 0xA4}), SdoStep::Done);
        EXPECT_EQ(sdo.data(), c.expected) << std::hex << int(c.command) << " room " << c.room;
        EXPECT_FALSE(sdo.open());
    }
}

TEST(SdoTransfer, ASegmentedUploadAlternatesItsToggleAndKeepsToTheAnnouncedSize) {
    SdoTransfer sdo;
    EXPECT_EQ(sdo.read(0x1008, 0, 16), (candata{0x40, 0x08, 0x10, 0x00}));
    EXPECT_EQ(sdo.answer({0x41, 0x08, 0x10, 0x00, 9}), SdoStep::Continue);
    EXPECT_EQ(sdo.next(), (candata{0x60}));
    EXPECT_EQ(sdo.answer({0x00, 'a', 'b', 'c', 'd', 'e', 'f', 'g'}), SdoStep::Continue);
    EXPECT_EQ(sdo.next(), (candata{0x70}));
    EXPECT_EQ(sdo.answer({0x1B, 'h', 'i'}), SdoStep::Done);
    EXPECT_EQ(sdo.data(), (SdoTransfer::Bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'}));

    SdoTransfer large;
    large.read(0x1008, 0, 16);
    EXPECT_EQ(large.answer({0x41, 0x08, 0x10, 0x00, 20}), SdoStep::SizeError);

    SdoTransfer toggled;
    toggled.read(0x1008, 0, 16);
    toggled.answer({0x41, 0x08, 0x10, 0x00, 9});
    EXPECT_EQ(toggled.answer({0x10, 'a'}), SdoStep::ToggleError);

    SdoTransfer overlong;
    overlong.read(0x1008, 0, 16);
    overlong.answer({0x41, 0x08, 0x10, 0x00, 3});
    EXPECT_EQ(overlong.answer({0x00, 'a', 'b', 'c', 'd', 'e', 'f', 'g'}), SdoStep::Failed) << "beyond the size";
    EXPECT_FALSE(overlong.open());
}

TEST(SdoTransfer, AWriteIsExpeditedUpToFourBytesAndSegmentedBeyond) {
    SdoTransfer sdo;
    EXPECT_EQ(sdo.write(0x1800, 2, {0xFF}), (candata{0x2F, 0x00, 0x18, 0x02, 0xFF}));
    EXPECT_EQ(sdo.answer({0x60, 0x00, 0x18, 0x02}), SdoStep::Done);
    EXPECT_EQ(sdo.write(0x1016, 1, {0x2C, 0x01, 0x7F, 0x00}), (candata{0x23, 0x16, 0x10, 0x01, 0x2C, 0x01, 0x7F}));
    EXPECT_EQ(sdo.answer({0x60}), SdoStep::Done);

    EXPECT_EQ(sdo.write(0x2000, 1, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'}),
              (candata{0x21, 0x00, 0x20, 0x01, 0x0A}));
    EXPECT_EQ(sdo.answer({0x60}), SdoStep::Continue);
    EXPECT_EQ(sdo.next(), (candata{0x00, 'A', 'B', 'C', 'D', 'E', 'F', 'G'}));
    EXPECT_EQ(sdo.answer({0x20}), SdoStep::Continue);
    EXPECT_EQ(sdo.next(), (candata{0x19, 'H', 'I', 'J'}));
    EXPECT_EQ(sdo.answer({0x30}), SdoStep::Done);
    EXPECT_FALSE(sdo.write(0x2000, 1, {}));
}

TEST(SdoTransfer, AnAnswerWithoutAnOpenTransferIsIgnored) {
    SdoTransfer sdo;
    EXPECT_EQ(sdo.answer({0x43, 0x00, 0x10, 0x00, 1, 2, 3, 4}), SdoStep::Ignored);
    sdo.read(0x1000, 0, 4);
    EXPECT_EQ(sdo.answer({0x60}), SdoStep::Ignored) << "a write's answer to a read";
    EXPECT_EQ(sdo.abort(), (candata{0x80, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x08}));
    EXPECT_EQ(sdo.answer({0x43, 0x00, 0x10, 0x00, 1, 2, 3, 4}), SdoStep::Ignored) << "after the abort";
    sdo.read(0x1000, 0, 4);
    EXPECT_EQ(sdo.answer({0x80, 0x00, 0x10, 0x00, 0x00, 0x00, 0x02, 0x06}), SdoStep::Failed);
    EXPECT_FALSE(sdo.read(0x1000, 0, 0)) << "no room";
}

} // namespace

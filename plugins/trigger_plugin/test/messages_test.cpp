// The trigger unit's command words, acknowledgements and configuration values.
#include "plugins/trigger_plugin/tcu/messages.hpp"

#include <gtest/gtest.h>

namespace {

using namespace tcu;

// The command word goes out low byte first, so 0x800A becomes 0x0A, 0x80, with the unit id in byte
// 2 and the 32-bit parameter in bytes 4 to 7.
TEST(TcuMessages, CommandWordsCarryTheToggleAndTheAcknowledgementItsStep) {
    const candata pdo = commandPdo(Cmd::GateSetPos, 3, 247, toggleBit);
    EXPECT_EQ(pdo, (candata{0x0A, 0x80, 3, 0, 247, 0, 0, 0}));
    // 0x8A0C is the toggle 0x8000, the command 0x0A in the high byte and 3 shifted left by two,
    // 0x0C, which leaves bits 0-1 free for the status.
    EXPECT_EQ(expectedResponse(Cmd::GateSetPos, 3, toggleBit), 0x8A0C);
    EXPECT_EQ(expectedResponse(Cmd::GateSetWidth, 3, 0), 0x0B0C);
    EXPECT_TRUE(acknowledges(0x8A0D, 0x8A0C)); // status 1 in bits 0-1
    EXPECT_FALSE(acknowledges(0x0A0C, 0x8A0C));
    // Negative parameters travel as two's complement: -2 is 0xFFFFFFFE, low byte first.
    EXPECT_EQ(commandPdo(Cmd::PosRel, 1, std::uint32_t(-2), 0), (candata{2, 0, 1, 0, 0xFE, 0xFF, 0xFF, 0xFF}));
}

TEST(TcuMessages, DigitisingModeAndStandstillValues) {
    struct Case {
        std::int16_t mult, div, mode;
    };
    // A divisor above 1 decides alone and gives itself plus one, so 4/32 is 33; the multiplier
    // counts only with divisor 1.
    for (const Case c : {Case{1, 1, 2}, Case{2, 1, 1}, Case{4, 1, 0}, Case{3, 1, 0}, Case{1, 5, 6}, Case{4, 32, 33}})
        EXPECT_EQ(digitisingMode(c.mult, c.div), c.mode) << c.mult << " " << c.div;
    EXPECT_EQ(standstillValue(1000, 0.1), 10000u);
    EXPECT_EQ(standstillValue(1000, 0.01), 1000u);
}

TEST(TcuMessages, RoundedValuesRefuseWhatDoesNotFit) {
    EXPECT_EQ(roundedValue(2.5 * 10000), 25000);
    EXPECT_EQ(roundedValue(0.00004 * 10000), 0);
    // A tie does not go away from zero: -1.5 gives -1, not -2.
    EXPECT_EQ(roundedValue(-1.5), -1);
    // 3e9 is above the 32-bit signed maximum of 2147483647.
    EXPECT_FALSE(roundedValue(3e9));
    EXPECT_FALSE(roundedValue(std::nan("")));
    EXPECT_FALSE(roundedValue(INFINITY));
}

TEST(TcuMessages, UnitObjectsExistOnlyForTheUnitsIds) {
    EXPECT_EQ(cameraBase(0), 0x2500);
    EXPECT_EQ(cameraBase(4), 0x2580);
    EXPECT_FALSE(cameraBase(5));
    EXPECT_EQ(sensorBase(3), 0x2360);
    EXPECT_EQ(sensorBase(4), 0x2380);
    // Bases lie 0x20 apart, but after id 4 the sensors go on at 0x2400 instead of 0x23A0.
    EXPECT_EQ(sensorBase(5), 0x2400);
    EXPECT_EQ(sensorBase(6), 0x2420);
    EXPECT_FALSE(sensorBase(7));
    EXPECT_FALSE(sensorBase(-1));
}

TEST(TcuMessages, EmergenciesAreTheUnitsErrorItsRecoveryOrNothing) {
    EXPECT_EQ(classify(0x5000, 0, 1), Emergency::Error);
    // With the same code 0x5000, the last argument alone separates the unit's error from other
    // emergencies.
    EXPECT_EQ(classify(0x5000, 0, 2), Emergency::Other);
    EXPECT_EQ(classify(0, 0, 7), Emergency::Recovery);
    EXPECT_EQ(classify(0x2310, 0, 1), Emergency::Other);
}

} // namespace

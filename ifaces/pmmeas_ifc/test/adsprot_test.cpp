/*
 * Checks the log by reading back the files it wrote in a temporary folder. A manual clock makes
 * the elapsed seconds exact in the first test. Since the counters outlive a test, the second one
 * compares only line endings and the line count before and after.
 */
#include "ifaces/pmmeas_ifc/adsprot.hpp"
#include "platform/testing/files.hpp"
#include "platform/vorn/loop/loop.hpp"

#include <gmock/gmock.h>

namespace {

using namespace std::chrono_literals;
using testing::EndsWith;

// The numbers expected here start at 1, so no line may have been written earlier in the process.
TEST(MeasurementLog, AllLogsShareTheirNumberingAndClock) {
    const test::TempDir folder;
    vorn::ManualClock clock;
    adsprot first;
    first.define(folder.write("first", "kept\n"));
    adsprot::setFormat(500);
    for (int format = 0; format < 3; ++format)
        adsprot::fmtClock();
    clock.advance(2500ms);

    adsprot second;
    second.define(folder / "second");
    // `EVALIMG 7 -2` has 12 characters; the prefix is not counted.
    EXPECT_EQ(first.writeLine("EVALIMG %d %ld", int16_t{7}, int32_t{-2}), 12);
    second.writeLine("MEASLOC %s %f", std::string("a"), 0.5);
    adsprot::setT0();
    first.writeLine("again");

    EXPECT_EQ(test::readFile(folder / "first"), "kept\n1 2.500 3 1.500000 EVALIMG 7 -2\n3 0.000 3 1.500000 again\n");
    EXPECT_EQ(test::readFile(folder / "second"), "2 2.500 3 1.500000 MEASLOC a 0.500000\n");
}

TEST(MeasurementLog, FollowsItsNameAndCountsOnlyWhatItWrites) {
    const test::TempDir folder;
    adsprot log;
    log.define(folder / "old");
    ASSERT_TRUE(log.open());
    log.writeLine("one");
    log.define(folder / "new");
    log.writeLine("two");
    EXPECT_THAT(test::readFile(folder / "old"), EndsWith(" one\n"));
    EXPECT_THAT(test::readFile(folder / "new"), EndsWith(" two\n"));

    const int32_t lines = adsprot::getLine();
    // The folder `missing` does not exist, so the open fails.
    log.define(folder / "missing/log");
    EXPECT_FALSE(log.open());
    EXPECT_EQ(log.writeLine("lost"), 0);
    log.undefine();
    EXPECT_EQ(log.writeLine("lost"), 0);
    EXPECT_EQ(adsprot::getLine(), lines);

    // A failed open must not spoil the object for a later name.
    log.define(folder / "new");
    log.writeLine("three");
    EXPECT_THAT(test::readFile(folder / "new"), EndsWith(" three\n"));
}

} // namespace

/*
 * Checks which states the barcode plugin's objects reach when their neighbours are missing, and
 * how settings outside the ranges are refused. The first test starts a host from the sample
 * store's configuration and reads the states; the second creates single objects in a bare host and
 * feeds them bad values.
 */
#include "platform/vorn/objects/testing/host.hpp"
#include "plugins/common/testing/press_host.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Module, TheSamplePressVerificationRunsOnTheSampleStore) {
    // Declared before the host, so it is destroyed after it.
    const test::SampleStore store;
    test::Host host{store.hostConfiguration("barcode.toml")};
    EXPECT_EQ(host.state("bcdataman"), "stOperational");
    for (const char* waiting : {"bcanalyse", "bcfindbc"})
        EXPECT_EQ(host.state(waiting), "stRscFault") << waiting << " without the camera";
    EXPECT_EQ(host.state("bcalarm"), "stFault") << "without the lamp outputs";
    EXPECT_EQ(host.state("bcrescnt"), "stOperational") << "the results are in the same host";
    EXPECT_EQ(host.state("bctrend"), "stIdle");
    EXPECT_EQ(host.state("bcimage"), "stRscFault") << "the grading serves no pictures without the camera";
    for (const char* waiting : {"bcposstore", "bcsheet"})
        EXPECT_EQ(host.state(waiting), "stRscFault") << waiting << " without the web video's positions";
    EXPECT_EQ(host.state("bcauto"), "stFault") << "without the camera's preset and the scheduler";
    EXPECT_EQ(host.state("bclist"), "stIdle") << "the barcode position list is served";
}

TEST(Module, AConfigurationOutsideTheRangesIsRefusedWhole) {
    test::Host host{R"(modules = ["barcode_plugin"])"};
    host.create("bcdataman", "data");
    // The 5 and the new job pass on their own; the closing 1501 makes the whole update return
    // false, whereas create below reports its bad value by throwing.
    EXPECT_FALSE(host.update("data", {{"MaxConLen", 5}, {"JobDataBase", "job2"}, {"MaxConLen", 1501}}));
    EXPECT_THROW(host.create("bcalarm", "lamps", {{"Holding", 0}}), std::exception);
}

} // namespace

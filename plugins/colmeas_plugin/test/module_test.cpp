/*
 * Loads the plugin through a test host and checks the state its objects settle in or the exception
 * their creation throws. One test runs the sample press configuration, where an object that lacks
 * a partner has to report a fault; the other creates single objects with settings outside their
 * ranges.
 */
#include "platform/testing/files.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "plugins/common/testing/press_host.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Module, TheSamplePressMeasurementRunsOnTheSampleStore) {
    const test::SampleStore store;
    std::string configuration = test::readFile(test::sourceDir() / "examples/press/colmeas.toml");
    const std::string storeLine = "DataStore = \"store\"";
    // The search text must stand in the sample word for word: when it is not found, replace throws
    // std::out_of_range and the test fails here. Single quotes make the path a TOML literal, in
    // which backslashes are no escapes.
    configuration.replace(configuration.find(storeLine), storeLine.size(),
                          "DataStore = '" + store.path().string() + "'");
    test::Host host{configuration};
    EXPECT_EQ(host.state("cmanalyse"), "stIdle");
    for (const char* waiting : {"cmmeasure", "cmrefgen"})
        EXPECT_EQ(host.state(waiting), "stRscFault") << waiting << " without the camera";
    EXPECT_EQ(host.state("cmresult"), "stRscFault") << "without the positions and the metre counter";
    EXPECT_EQ(host.state("cmrefstore"), "stRscFault") << "without the generation and the clock";
    EXPECT_EQ(host.state("cmauto"), "stRscFault") << "without the camera preset";
    EXPECT_EQ(host.state("cmreferencetool"), "stRscFault") << "without the positions, preset and mixer";
    EXPECT_EQ(host.state("cmsetup"), "stRscFault") << "without the positions";
    EXPECT_EQ(host.state("cmlog"), "stRscFault") << "without the metre counter";
    EXPECT_EQ(host.state("cmalarm"), "stFault") << "without the alarm number and the lamp outputs";
}

TEST(Module, AConfigurationOutsideTheRangesIsRefusedWhole) {
    test::Host host{R"(modules = ["colmeas_plugin"])"};
    // Created without settings, so the defaults alone must be accepted.
    host.create("cmanalyse", "ana");
    EXPECT_THROW(host.create("cmrefgen", "gen", {{"CmToleranzSchwelle", 1.5}}), std::exception);
    EXPECT_THROW(host.create("cmmeasure", "meas", {{"MaxRefImg", 11}}), std::exception);
    EXPECT_THROW(host.create("cmareadscr", "field"), std::exception) << "record objects are no classes";
}

} // namespace

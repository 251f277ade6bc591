#include "platform/vorn/objects/testing/host.hpp"
#include "plugins/common/testing/press_host.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Module, TheClassesLoadFromThePlugIn) {
    test::Host host{R"(modules = ["pmmeas_plugin"])"};
    // The evaluation needs nothing around it; the sensor and the switch wait for their ports, the automatic
    // measurement also for the web's size.
    host.create("pmeval", "pmeval");
    EXPECT_EQ(host.state("pmeval"), "stOperational");
    for (const vorn::Str name : {"pmsens", "pmctrl", "pmauto"}) {
        host.create(name, name);
        EXPECT_EQ(host.state(name), "stRscFault") << name;
    }
}

TEST(Module, TheSamplePressMeasurementRunsOnTheSampleStore) {
    const test::SampleStore store;
    test::Host host{store.hostConfiguration("pmmeas.toml")};
    EXPECT_EQ(host.state("pmeval1"), "stOperational");
    EXPECT_EQ(host.state("pmsensor1"), "stRscFault") << "without the web video";
    EXPECT_EQ(host.state("pmctrl"), "stRscFault") << "without the module and the automatic measurement";
    EXPECT_EQ(host.state("pmauto"), "stRscFault") << "without the web drive and the web monitors";
}

} // namespace

#include "platform/vorn/objects/testing/host.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Module, TheClassesLoadFromThePlugIn) {
    test::Host host{R"(modules = ["pmmeas_plugin"])"};
    // The evaluation needs nothing around it; the sensor and the switch wait for their ports.
    host.create("pmeval", "pmeval");
    EXPECT_EQ(host.state("pmeval"), "stOperational");
    for (const vorn::Str name : {"pmsens", "pmctrl"}) {
        host.create(name, name);
        EXPECT_EQ(host.state(name), "stRscFault") << name;
    }
}

} // namespace

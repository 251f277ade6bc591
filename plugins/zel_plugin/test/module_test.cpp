/*
 * Creates an instance of each listed class without any settings and checks that it waits in
 * stRscFault.
 */
#include "platform/vorn/objects/testing/host.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Module, EveryClassWaitsForItsResourcesWhenNothingIsConfigured) {
    test::Host host{R"(modules = ["zel_plugin"])"};
    for (const vorn::Str name : {"zelalarm", "zelanchordsp", "zelauto", "zeldefectbrws", "zeldefectview", "zelinspstat",
                                 "zelmarker", "zelmarkerctrl", "zelmasksetup", "zeloverrunview", "zelrefpoint",
                                 "zelrefbrws", "zelwebalign", "zelwebdefect", "zelwebsync"}) {
        // Class and instance share one name, so the failure message tells which class it was.
        host.create(name, name);
        EXPECT_EQ(host.state(name), "stRscFault") << name;
    }
}

} // namespace

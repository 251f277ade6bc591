#include "platform/vorn/objects/testing/host.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Module, TheClassesLoadFromThePlugInAndItsRecordsAreNoClasses) {
    test::Host host{R"(modules = ["cicontrol_plugin"])"};
    host.create("ciregeval", "regeval");
    EXPECT_EQ(host.state("regeval"), "stReady");
    for (const vorn::Str name : {"ciunitchn", "ciumeasloc", "ciumeasreq", "cistatechn"})
        EXPECT_ANY_THROW(host.create(name, name)) << name;
}

} // namespace

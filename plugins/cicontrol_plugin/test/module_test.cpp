#include "platform/testing/files.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "plugins/common/testing/press_host.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Module, TheClassesLoadFromThePlugInAndItsRecordsAreNoClasses) {
    test::Host host{R"(modules = ["cicontrol_plugin"])"};
    host.create("ciregeval", "regeval");
    EXPECT_EQ(host.state("regeval"), "stReady");
    host.create("ciimpeval", "impeval");
    EXPECT_EQ(host.state("impeval"), "stRscReady");
    host.create("ciadjust", "adjust");
    EXPECT_EQ(host.state("adjust"), "stIdle") << "it works without motors";
    host.create("cifuncctrl", "func");
    EXPECT_EQ(host.state("func"), "stIdle");
    host.create("ciunit", "unit");
    EXPECT_EQ(host.state("unit"), "stRscFault") << "without its evaluations and drive";
    for (const vorn::Str name :
         {"ciunitchn", "ciumeasloc", "ciumeasreq", "cistatechn", "cifuncchn", "cicaptchn", "ciadjchn"})
        EXPECT_ANY_THROW(host.create(name, name)) << name;
}

TEST(Module, AUnitRefusesAMotorPortWithoutBothSides) {
    test::Host host{R"(modules = ["cicontrol_plugin"])"};
    EXPECT_ANY_THROW(host.create("ciunit", "unit", {{"mcpAnilox", vorn::Mstrpair{{"le", "a"}}}}));
    host.create("ciunit", "unit2", {{"mcpAnilox", vorn::Mstrpair{{"le", "a"}, {"ri", "b"}}}});
    EXPECT_FALSE(host.update("unit2", {{"mcpPrintcyl", vorn::Mstrpair{{"ri", "b"}, {"x", "c"}}}}));
}

TEST(Module, TheSampleRegisterControlWaitsForItsDrivesMotors) {
    const test::SampleStore store;
    std::string configuration = test::readFile(test::sourceDir() / "examples/press/pmmeas.toml");
    const std::string storeLine = "DataStore = \"store\"";
    configuration.replace(configuration.find(storeLine), storeLine.size(),
                          "DataStore = '" + store.path().string() + "'");
    test::Host host{configuration};
    EXPECT_EQ(host.state("regeval"), "stReady");
    EXPECT_EQ(host.state("impeval"), "stRscReady");
    for (const char* unit : {"PU1", "PU2", "PU3"}) {
        EXPECT_EQ(host.state(std::string("adjust") + unit), "stRscFault") << "without the CAN bus's motors";
        EXPECT_EQ(host.state(unit), "stRscFault") << "without its drive";
    }
    for (const char* modul : {"impmodul", "regmodul"})
        EXPECT_EQ(host.state(modul), "stIdle") << "it waits for no unit";
    EXPECT_EQ(host.state("rtadjctrl"), "stRscFault") << "without the camera's zoom motor";
    EXPECT_EQ(host.state("rtprep"), "stRscFault") << "without the camera's image capture";
    EXPECT_EQ(host.state("unitsel"), "stOperational");
    for (const char* view : {"states", "register", "impression", "nominals", "motors"})
        EXPECT_EQ(host.state(view), "stOperational") << view;
    for (const char* control : {"impenable", "aniloxleft"})
        EXPECT_EQ(host.state(control), "stIdle") << control;
    EXPECT_EQ(host.state("requestinputs"), "stRscReady");
    EXPECT_EQ(host.state("webstate"), "stRscFault") << "without the machine's web monitors";
    EXPECT_EQ(host.state("requests"), "stRscFault") << "the automatic measurement waits for its sensors";
    EXPECT_EQ(host.state("capture"), "stRscFault") << "the automatic measurement waits for its sensors";
    EXPECT_EQ(host.state("autostat"), "stRscFault") << "without the CAN bus's print-unit state";
}

} // namespace

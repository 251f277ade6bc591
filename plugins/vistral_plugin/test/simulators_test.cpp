/*
 * Drives the flash and digital output simulators through client ports on a test host. Each test
 * configures modules as text, connects clients to the port names given there, sends settings and
 * compares the answers, the values read back and the callbacks received. The host comes first,
 * since its configuration names the ports.
 */
#include "platform/vorn/interfaces/ianaout.hpp"
#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/interfaces/idigout.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/testing/ports.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;

TEST(Flashsim, ItTakesIntensitiesFromZeroToOneAndAnUpdateSetsItsDefault) {
    test::Host host{"modules = ['vistral_plugin']\n[flashsim.lamp]\nFlashPort = 'lamp'"};
    std::vector<double> told;
    ianaout::Client lamp{{.cbValue = [&](double value) { told.push_back(value); }}};
    test::connect(lamp, "lamp");
    // Both ends of the range are accepted. The refused 1.0000001 and -0.1 are answered -1 and do
    // not reach cbValue, so three of the five values are told.
    for (const auto& [value, status] : {std::pair{1.0, 0}, {1.0000001, -1}, {-0.1, -1}, {0.0, 0}, {0.4, 0}})
        EXPECT_EQ(test::answer(lamp, lamp.setValue(value)), status) << value;
    EXPECT_THAT(told, ElementsAre(1.0, 0.0, 0.4));

    told.clear();
    ASSERT_TRUE(host.update("lamp", {{"DefVal", 0.7}}));
    EXPECT_EQ(lamp.getValue(), 0.7);
    ASSERT_EQ(test::answer(lamp, lamp.setValue(0.2)), 0);
    ASSERT_TRUE(host.update("lamp", {{"DefVal", 0.7}})); // the same default: set again, but not told
    EXPECT_EQ(lamp.getValue(), 0.7);
    EXPECT_THAT(told, ElementsAre(0.7, 0.2));
}

TEST(Digoutsim, EverySettingReadsBackOnBothPortsAndIsToldOnBoth) {
    test::Host host{"modules = ['vistral_plugin']\n[digoutsim.out]\nDigOutPort = 'out'\nspInput = 'in'\n"
                    "[websim.web]\nStatePort = 'web'"};
    int outputCalls = 0, inputCalls = 0;
    idigout::Client output{{.cbState = [&](bool) { ++outputCalls; }}};
    idigin::Client input{{.cbState = [&](bool) { ++inputCalls; }}}, web;
    test::connect(output, "out");
    test::connect(input, "in");
    test::connect(web, "web");
    // The second round sets a state that already holds and is still told, hence two calls on each
    // port.
    for (int round = 0; round < 2; ++round)
        ASSERT_EQ(test::answer(output, output.setState(true)), 0);
    EXPECT_EQ(output.getState(), true);
    EXPECT_EQ(input.getState(), true);
    EXPECT_EQ(outputCalls, 2);
    EXPECT_EQ(inputCalls, 2);
    // No step here sets this state through the web client.
    EXPECT_EQ(web.getState(), true);
}

} // namespace

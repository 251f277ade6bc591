/*
 * Drives two ways of combining requests for digital outputs, and a panel view of a digital input,
 * over three simulated outputs in one host. The fixture configures the simulators and connects a
 * client to each; a test then configures the object under test on top of them, sets its input
 * ports and reads the result from the simulators or the panel. A set is waited for through its
 * answer, whereas a detachment has none, so the tests settle the host before they look.
 */
#include "platform/vorn/interfaces/idigout.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/testing/ports.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;

/// Simulated outputs out1 to out3, read back through clients.
struct OutputCombiners : testing::Test {
    OutputCombiners() {
        host.configure(R"(modules = ["vistral_plugin"]
            [digoutsim.out1]
            DigOutPort = "out1"
            spInput = "in1"
            [digoutsim.out2]
            DigOutPort = "out2"
            spInput = "in2"
            [digoutsim.out3]
            DigOutPort = "out3"
            spInput = "in3")");
        for (int index = 0; index < 3; ++index)
            test::connect(outputs[index], "out" + std::to_string(index + 1));
    }

    // An output that gives no state reads as off, so an expected false does not by itself prove
    // that the client is still connected.
    bool on(int index) const { return outputs[index].getState().value_or(false); }
    static int set(idigout::Client& client, bool state) { return test::answer(client, client.setState(state)); }

    test::Host host;
    idigout::Client outputs[3];
};

TEST_F(OutputCombiners, TheOutputIsOnWhileAnyClientWantsIt) {
    host.configure("[digoutor.or]\nspInPort = 'or'\nscpOutPort = 'out1'");
    idigout::Client first, second;
    test::connect(first, "or");
    test::connect(second, "or");
    ASSERT_EQ(set(first, true), 0);
    ASSERT_EQ(set(second, true), 0);
    EXPECT_TRUE(on(0));
    ASSERT_EQ(set(first, false), 0);
    EXPECT_TRUE(on(0));
    EXPECT_EQ(first.getState(), false); // its own state
    ASSERT_EQ(set(second, false), 0);
    EXPECT_FALSE(on(0));

    // The second client has let go, so the output now rests on the first alone, and its detaching
    // without a set to false must withdraw the request.
    ASSERT_EQ(set(first, true), 0);
    first.detach();
    test::settle();
    EXPECT_FALSE(on(0)); // counted off
}

TEST_F(OutputCombiners, TheHighestInputThatIsOnHasTheOnlyOutput) {
    host.configure(R"([digout1of3.prio]
        spInPortHigh = "high"
        spInPortMid = "mid"
        spInPortLow = "low"
        scpOutPortHigh = "out3"
        scpOutPortMid = "out2"
        scpOutPortLow = "out1")");
    idigout::Client low, mid, high, intruder;
    for (const auto& [client, address] : {std::pair{&low, "low"}, {&mid, "mid"}, {&high, "high"}})
        test::connect(*client, address);
    // Low drives out1, mid out2 and high out3, so the vector reads low, mid, high.
    const auto shown = [&] { return std::vector<bool>{on(0), on(1), on(2)}; };
    ASSERT_EQ(set(low, true), 0);
    ASSERT_EQ(set(mid, true), 0);
    EXPECT_THAT(shown(), ElementsAre(false, true, false));
    ASSERT_EQ(set(high, true), 0);
    EXPECT_THAT(shown(), ElementsAre(false, false, true));
    ASSERT_EQ(set(high, false), 0);
    EXPECT_THAT(shown(), ElementsAre(false, true, false));
    // The low client has wanted its output since the start and was merely overruled, so it takes
    // over here without a new set.
    mid.detach();
    test::settle();
    EXPECT_THAT(shown(), ElementsAre(true, false, false));

    intruder.attach("low"); // one client a port
    test::settle();
    EXPECT_FALSE(intruder.isopen());
}

TEST_F(OutputCombiners, TheInputViewShowsTheState) {
    host.configure("[diginview.view]\nscpInput = 'in1'\nStateDspIf = 'view'");
    test::Operator panel;
    EXPECT_EQ(panel.text("view").value(), "OFF");
    ASSERT_EQ(set(outputs[0], true), 0);
    EXPECT_EQ(panel.text("view").value(), "ON");
}

} // namespace

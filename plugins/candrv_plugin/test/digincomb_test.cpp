/*
 * The tests serve two inputs themselves, let `digincomb` combine them and watch its output as a
 * client. A change goes from Input::set through cbState to the combiner, which reads the new state
 * back with getState; settling lets this finish before the output is checked.
 */
#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "plugins/candrv_plugin/classes.hpp"

#include <gtest/gtest.h>

namespace {

/// An input that the test sets.
struct Input {
    explicit Input(const std::string& address) { test::serveAt(port, address); }
    void set(bool now) {
        // Stored before the callback, which carries no value: whoever hears it asks getState.
        state = now;
        port.cbState();
        test::settle();
    }
    bool state = false;
    // The handler holds `this`, so an Input must stay where it was constructed.
    idigin::Server port{{.getState = [this] { return state; }}};
};

class Digincomb : public ::testing::Test {
protected:
    std::unique_ptr<test::Host> start(const std::string& operation) {
        auto host = std::make_unique<test::Host>(module, R"(
            [digincomb.comb]
            spOutput = "comb"
            mcpInput = [["pu1", "pu1"], ["pu2", "pu2"]]
            Operation = ")" + operation + "\"");
        // The handlers are in place before attaching, so `changes` misses no callback from the
        // connection on.
        output.setHandlers({.cbState = [this](bool) { ++changes; }});
        output.attach("comb");
        test::settle();
        return host;
    }

    const vorn::Module module{"test", {class_digincomb}};
    Input pu1{"pu1"}, pu2{"pu2"};
    idigin::Client output;
    int changes = 0;
};

TEST_F(Digincomb, AndIsTheStateOfAllInputs) {
    pu1.state = true;
    auto host = start("AND");
    EXPECT_EQ(output.getState(), false);
    pu2.set(true);
    EXPECT_EQ(output.getState(), true);
    pu1.set(false);
    EXPECT_EQ(output.getState(), false);
    pu1.set(true);
    EXPECT_EQ(changes, 3);
    // Input pu2 still holds true while closed, so the output comes back after reopening without
    // another set.
    pu2.port.close();
    test::settle();
    EXPECT_EQ(output.getState(), false) << "a closed input counts 0";
    pu2.port.open();
    test::settle();
    EXPECT_EQ(output.getState(), true);
}

TEST_F(Digincomb, OrIsTheStateOfAnyInput) {
    auto host = start("OR");
    EXPECT_EQ(output.getState(), false);
    pu2.set(true);
    pu1.set(true);
    // Input pu2 raised the output, and pu1 added nothing to it. Below, the output falls only when
    // the second input goes too.
    EXPECT_EQ(changes, 1);
    pu2.set(false);
    pu1.set(false);
    EXPECT_EQ(output.getState(), false);
    EXPECT_EQ(changes, 2);
}

TEST_F(Digincomb, RefusesAnOperationItDoesNotKnow) {
    EXPECT_THROW(start("and"), std::exception);
}

} // namespace

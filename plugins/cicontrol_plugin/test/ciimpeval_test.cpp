/*
 * Tests the ciimpeval object through its port "impeval": a client hands in a print form and the
 * step reached so far and gets back a result with the next positions. The profiles come from the
 * ImpFormCfg table, whose form names the port also publishes as a list. Configuration updates then
 * show when that list is announced.
 */
#include "ifaces/cicontrol_ifc/iciimpeval.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "platform/vorn/values/text.hpp"

#include <gmock/gmock.h>

extern "C" const vorn::Module* cicontrol_plugin_getmodule();

namespace {

using ::testing::ElementsAre;

// Field header of the profile table; tests append rows to it, values in this order.
constexpr const char* forms =
    "{PfId:string,PRW:double,PDZ:double,AniloxFwd:double,AniloxRev:double,PrintcylFwd:double,PrintcylRev:double}";

struct ImpressionEvaluation : ::testing::Test {
    test::Host host{*cicontrol_plugin_getmodule(), std::string(R"(
        [ciimpeval.impeval]
        AniloxOffs = 3
        PrintcylOffs = 4
        ImpFormCfg = ")") + forms + R"({F1,0,0,10,20,30,40}"
        spEval = "impeval")"};
    std::vector<vorn::Mstr> lists;
    iciimpeval::Client port{{.cbPflist = [this](const vorn::Mstr& list) { lists.push_back(list); }},
                            vorn::Delivery::MainLoop};
    // Odd starting values, so a result left untouched can be told from one that was written.
    iciimpeval::Result result{99, 1, 2};

    ImpressionEvaluation() { test::connect(port, "impeval"); }
    // Calls differ in form and count alone; the result goes to the member, so it carries over from
    // one call to the next.
    int exec(const vorn::Str& form, int16_t count) {
        iciimpeval::Step step{};
        step.State = 1;
        step.Count = count;
        step.Latest = {10, 0, 0, 0, 0};
        return test::answer(port, port.exec(form, step, &result));
    }
};

TEST_F(ImpressionEvaluation, StepsByThePrintFormsProfileAndLeavesTheResultForAnUnknownForm) {
    EXPECT_EQ(port.getPflist(), vorn::Mstr{"F1"});
    ASSERT_EQ(exec("F2", 0), 0);
    EXPECT_EQ(result, (iciimpeval::Result{99, 1, 2}));
    ASSERT_EQ(exec("F1", 0), 0);
    // F1 has 10 and 30 for forward: 10 + 3 = 13 for the anilox, 30 + 4 = 34 for the print
    // cylinder.
    EXPECT_EQ(result, (iciimpeval::Result{0, 13, 34})) << "not printed: forward with the offsets";
    ASSERT_EQ(exec("F1", 1), 0);
    EXPECT_EQ(result, (iciimpeval::Result{1, 0, 0})) << "EstablishMax 1 reached: decided, failed";
}

TEST_F(ImpressionEvaluation, TellsItsClientsOfAChangedProfileListOnly) {
    // This update is accepted but leaves the forms alone, so it must not add an entry to lists.
    ASSERT_TRUE(host.update("impeval", {{"CurveMax", int16_t(3)}}));
    ASSERT_TRUE(host.update(
        "impeval", {{"ImpFormCfg",
                     vorn::fromText<vorn::Mrcrd>(std::string(forms) + "{F1,0,0,1,1,1,1}{F2,0,0,1,1,1,1}").value()}}));
    // A refused update must stay silent too. The wait after it gives a stray callback 20 ms to
    // arrive.
    EXPECT_FALSE(host.update("impeval", {{"StddevThrshld1", 2.0}}));
    (void)test::runUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_THAT(lists, ElementsAre(vorn::Mstr{"F1", "F2"}));
    EXPECT_EQ(port.getPflist(), (vorn::Mstr{"F1", "F2"}));
}

} // namespace

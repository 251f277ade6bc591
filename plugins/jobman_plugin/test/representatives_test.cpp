#include "plugins/jobman_plugin/session/representatives.hpp"

#include "platform/vorn/objects/applobjct.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"

#include <gmock/gmock.h>

namespace {

TEST(Jobetrep, FollowsStartAndStopAndTakesOtherAnswersAsCodesOnly) {
    jobs::jobetrep tool("one", true);
    EXPECT_TRUE(tool.isIdle());
    tool.rsp(-1);
    EXPECT_TRUE(tool.isIdle());
    EXPECT_EQ(tool.answer(), -1);

    tool.start();
    EXPECT_TRUE(tool.isWaiting());
    tool.rsp(-1); // refused
    EXPECT_TRUE(tool.isIdle());
    tool.start();
    tool.rsp(0);
    EXPECT_TRUE(tool.isStarted());
    tool.rsp(-1);
    EXPECT_TRUE(tool.isStarted());
    tool.stop();
    EXPECT_TRUE(tool.isWaiting());
    tool.rsp(0);
    EXPECT_TRUE(tool.isIdle());

    tool.start();
    tool.close(); // while starting
    EXPECT_TRUE(tool.isClosed());
    EXPECT_FALSE(tool.isWaiting());
    tool.rsp(0);
    EXPECT_TRUE(tool.isClosed());
    tool.open();
    EXPECT_TRUE(tool.isIdle());

    jobs::jobetrep closed("two", false, 2);
    EXPECT_TRUE(closed.isClosed());
    EXPECT_EQ(closed.toolState, 2);
    closed.start();
    EXPECT_TRUE(closed.isClosed());
}

TEST(Jobconvrep, IsIdleAgainAfterAnyAnswer) {
    jobs::jobconvrep converter("one", true);
    converter.convert();
    EXPECT_TRUE(converter.isWaiting());
    converter.rsp(-1);
    EXPECT_TRUE(converter.isIdle());
    EXPECT_EQ(converter.answer(), -1);
    converter.convert();
    converter.close();
    EXPECT_TRUE(converter.isClosed());
    EXPECT_FALSE(jobs::jobconvrep("two", false).isIdle());
}

struct Owner : vorn::applobjct {
    CopPort port{this, "port", required};
    vorn::Tables tables() override { return {}; }
};

TEST(Jobproc, CallsHaltAndRunOnlyWhenItsLevelChanges) {
    using namespace icopctrl::Level;
    test::PressHost host{R"([System.CopDepend]
        rows = [{Proc = ["rival", ""], RelProc = ["EditMach", ""], RelState = 3}])"};
    Owner owner;
    test::connect(owner.port, "copctrl");
    test::answer(owner.port, owner.port.register_());

    std::vector<const char*> called;
    jobs::jobproc proc;
    proc.define(
        "EditMach", [&] { called.push_back("halt"); }, [&] { called.push_back("run"); });
    EXPECT_FALSE(proc.can_run());
    ASSERT_EQ(test::answer(owner.port, owner.port.begin(proc.process, proc.name())), 0);
    proc.level_chg();
    proc.level_chg();
    EXPECT_THAT(called, testing::ElementsAre("run"));

    test::ProcessOwner rival;
    rival.begin({"rival", ""}, true);
    EXPECT_EQ(proc.process.level(), lvSusp);
    proc.level_chg();
    EXPECT_TRUE(proc.can_run());
    EXPECT_THAT(called, testing::ElementsAre("run"));

    owner.port.abort();
    proc.level_chg();
    EXPECT_FALSE(proc.can_run());
    EXPECT_THAT(called, testing::ElementsAre("run", "halt"));
}

} // namespace

// What the frame does alike for every edit tool.
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/jobman_plugin/test/holder.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using vorn::Str;
namespace Mode = ieditctrl::Mode;

/// Each tool with only its ports and the state display.
class EveryTool : public testing::TestWithParam<const char*>, protected test::HeldTool {
protected:
    EveryTool() : HeldTool(configuration(), "tool") {}

    Str configuration() const {
        return fmt::format(R"(
            modules = ["jobman_plugin"]
            [{0}.tool]
            scpData = "database"
            spCtrl = "tool"
            SelArch = "Selection"
            SysArch = "System"
            StateIf = "tool.state"
        )",
                           GetParam());
    }
    Str state() { return panel.text("tool.state").refresh().value(); }
};

TEST_P(EveryTool, ServesOneHolderFromStartToStop) {
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    const vorn::Mstr heard = holder.take();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_THAT(heard[0], testing::StartsWith("State "));
    EXPECT_EQ(heard[1], "answer 0");
    EXPECT_NE(state(), "stateInvalid");

    EXPECT_EQ(holder.start(tan, Mode::EditJob, "job1", 2), -1);
    test::Holder other{"tool"};
    EXPECT_EQ(other.query(tan, Mode::EditJob, "job1"), -1);
    EXPECT_EQ(other.ctrl(ieditctrl::Command::Stop), -1);
    EXPECT_EQ(holder.ctrl(ieditctrl::Command::Apply), 0);
    EXPECT_GE(holder.query(tan, Mode::EditJob, "job2"), 0);

    EXPECT_EQ(holder.stop(), 0);
    EXPECT_EQ(state(), "stateInvalid");
    EXPECT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
}

TEST_P(EveryTool, ReadOnlyStartWatchesAndWritesNothing) {
    host.takeTraces();
    ASSERT_EQ(holder.start(0, Mode::ReadOnly, "job1"), 0);
    EXPECT_NE(state(), "stateInvalid");
    for (const char* request : {"attach_edata", "watch_edata", "write_edata", "DataBase_insert", "DataBase_update"})
        EXPECT_FALSE(host.traced(request)) << request;
    EXPECT_EQ(holder.stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Tools, EveryTool,
                         testing::Values("etadmin", "etimpress", "etcolmeas", "etbc", "etjob", "etvalchg", "etillum",
                                         "etzelmarker", "etinsp", "etzel", "etdov", "etcolor", "etassign", "etci"),
                         [](const auto& info) { return Str(info.param); });

} // namespace

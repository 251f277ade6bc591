// The frame that all edit tools share, worked on the administration tool.
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/jobman_plugin/test/holder.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using vorn::Str;
namespace Mode = ieditctrl::Mode;

constexpr const char* admin = R"(
    modules = ["jobman_plugin"]
    [etadmin.admin]
    scpData = "{}"
    spCtrl = "admin"
    StateIf = "admin.state"
    CustomerIf = "admin.customer"
    CommentIf = "admin.comment"
)";

const vorn::Strpair jobDscr{"job1", "JobDscr"};

class Frame : public testing::Test, protected test::HeldTool {
protected:
    Frame() : HeldTool(fmt::format(admin, "database"), "admin") {}

    /// Commits at once.
    void given(const vorn::Strpair& table, const char* rows) {
        db.tan = 0;
        ASSERT_EQ(db.insert(table, test::rows(rows)), 0);
        db.tan = tan;
    }
    Str inTransaction() { return db.text(jobDscr, "Customer:string,Comment:string"); }
    Str file() { return host.store().file("job1/JobDscr"); }
    Str state() { return panel.text("admin.state").refresh().value(); }
    test::FillinControl& customer() { return panel.fillin("admin.customer"); }
};

TEST_F(Frame, StartIsAnsweredAfterTheStateAndHoldsTheToolForItsClient) {
    EXPECT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    EXPECT_THAT(holder.take(), ElementsAre("State 2", "answer 0"));
    EXPECT_EQ(state(), "stateSufficient");
    EXPECT_TRUE(customer().enabled());

    EXPECT_EQ(holder.start(tan, Mode::EditJob, "job1", 2), -1);
    test::Holder other{"admin"};
    EXPECT_EQ(other.start(tan, Mode::EditJob, "job2", 2), -1);
    EXPECT_EQ(other.query(tan, Mode::EditJob, "job1"), -1);
    EXPECT_EQ(other.stop(), -1);
    EXPECT_EQ(state(), "stateSufficient");
}

TEST_F(Frame, ChangeIsWrittenInTheTransactionAndReportedAsModified) {
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    holder.take();

    EXPECT_EQ(customer().type("Customer A"), 0);
    EXPECT_THAT(holder.take(), ElementsAre("Modified"));
    EXPECT_EQ(inTransaction(), "{Customer A,}");
    EXPECT_THAT(file(), Not(HasSubstr("Customer A")));

    EXPECT_EQ(panel.fillin("admin.comment").type("x"), 0);
    EXPECT_THAT(holder.take(), ElementsAre("State 3", "Modified"));
    EXPECT_EQ(customer().type("Customer A"), 0);
    EXPECT_THAT(holder.take(), IsEmpty());
    EXPECT_EQ(inTransaction(), "{Customer A,x}");

    EXPECT_EQ(holder.stop(), 0);
    EXPECT_EQ(db.commit(), 0);
    EXPECT_EQ(inTransaction(), "{Customer A,x}");
}

TEST_F(Frame, StopFreesTheToolAndDisablesTheSessionsElements) {
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    EXPECT_EQ(holder.ctrl(ieditctrl::Command::Commit), 0);
    EXPECT_EQ(holder.stop(2), -1);
    EXPECT_EQ(holder.stop(), 0);
    EXPECT_FALSE(customer().enabled());
    EXPECT_EQ(state(), "stateInvalid");
    EXPECT_EQ(customer().type("late"), -1);

    EXPECT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    EXPECT_EQ(state(), "stateSufficient");
}

TEST_F(Frame, ReadOnlyStartWatchesNothingAndLetsNothingChange) {
    given(jobDscr, "{Customer:string,Comment:string}{B,y}");
    const Str before = file();
    host.takeTraces();

    EXPECT_EQ(holder.start(0, Mode::ReadOnly, "job1"), 0);
    EXPECT_FALSE(host.traced("attach_edata"));
    EXPECT_FALSE(host.traced("watch_edata"));
    EXPECT_EQ(state(), "stateComplete");
    EXPECT_EQ(customer().value(), "B");
    EXPECT_FALSE(customer().enabled());
    EXPECT_EQ(customer().type("C"), -1);
    EXPECT_FALSE(host.traced("write_edata"));
    EXPECT_EQ(file(), before);
}

TEST_F(Frame, QueryAnswersFromTheArchiveItNames) {
    given({"job2", "JobDscr"}, "{Customer:string,Comment:string}{B,y}");
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    EXPECT_EQ(holder.query(tan, Mode::EditJob, "job1"), 0);
    EXPECT_EQ(holder.query(0, Mode::EditJob, "job2"), 3);
    EXPECT_EQ(holder.query(0, Mode::EditJob, "nowhere"), -1);
    EXPECT_EQ(state(), "stateSufficient");
}

TEST_F(Frame, DetachOfTheHolderEndsItsSession) {
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    holder.port.detach();
    test::settle();
    EXPECT_EQ(state(), "stateInvalid");
    test::Holder next{"admin"};
    EXPECT_EQ(next.start(tan, Mode::EditJob, "job1"), 0);
}

TEST_F(Frame, StartOnAnArchiveWithoutTheTableFails) {
    EXPECT_EQ(holder.start(tan, Mode::EditJob, "nowhere"), -1);
    EXPECT_EQ(state(), "stateInvalid");
    EXPECT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
}

/// Against a data manager that the test plays, so that answers can wait.
class HeldFrame : public testing::Test {
protected:
    test::Host host;
    test::Script script;
    idatabase::Server database{
        {.register_ = script.handler("register"),
         .attach = script.handler("attach"),
         .tact_control = script.handler("tact_control"),
         .access = [this](const vorn::cltpctxt& client, std::int32_t tan, const vorn::Out<dbacccont>&) {
             script.serve(client, "access", {}, tan);
         }}};
    bool configured = (test::serveAt(database, "scripted"), host.configure(fmt::format(admin, "scripted")), true);
    test::Holder holder{"admin"};
    test::Operator panel;
};

TEST_F(HeldFrame, AbortDuringTheStartDropsTheSessionAndTheLateAnswer) {
    script.hold("access");
    ASSERT_EQ(holder.port.start(1, 0, Mode::ReadOnly, "job1"), 0);
    test::settle();
    ASSERT_EQ(host.state("admin"), "stReadDataEdit");
    holder.port.abort();
    test::settle();
    script.release("access");
    EXPECT_EQ(host.state("admin"), "stIdle");
    EXPECT_THAT(holder.take(), IsEmpty());
    EXPECT_EQ(panel.text("admin.state").value(), "stateInvalid");

    EXPECT_EQ(holder.start(0, Mode::ReadOnly, "job1"), 0);
    EXPECT_EQ(panel.text("admin.state").refresh().value(), "stateSufficient");
}

TEST_F(HeldFrame, DetachDuringAWriteIsCarriedOutAfterItsAnswer) {
    ASSERT_EQ(holder.start(7, Mode::EditJob, "job1"), 0);
    script.take();
    script.hold("access");
    ASSERT_EQ(panel.fillin("admin.customer").port().setValue("A"), 0);
    test::settle();
    ASSERT_EQ(host.state("admin"), "stWriteDataEdit");
    holder.port.detach();
    test::settle();
    EXPECT_EQ(panel.text("admin.state").value(), "stateSufficient");

    script.release("access");
    EXPECT_EQ(host.state("admin"), "stIdle");
    EXPECT_EQ(panel.text("admin.state").refresh().value(), "stateInvalid");
}

TEST_F(HeldFrame, RequestsWhileBusyWaitUntilTheToolIsIdle) {
    ASSERT_EQ(holder.start(7, Mode::EditJob, "job1"), 0);
    script.hold("access");
    test::FillinControl& customer = panel.fillin("admin.customer");
    ASSERT_EQ(customer.port().setValue("A"), 0);
    test::settle();
    ASSERT_EQ(customer.port().isready(), true);
    test::Holder other{"admin"};
    ASSERT_EQ(other.port.start(2, 7, Mode::EditJob, "job2"), 0);
    ASSERT_EQ(holder.port.query(7, Mode::EditJob, "job1", nullptr), 0);
    test::settle();
    EXPECT_FALSE(other.port.isready());
    EXPECT_FALSE(holder.port.isready());

    ASSERT_EQ(panel.fillin("admin.comment").port().setValue("B"), 0);
    test::settle();
    EXPECT_FALSE(panel.fillin("admin.comment").port().isready());

    script.release("access");
    EXPECT_TRUE(panel.fillin("admin.comment").port().isready());
    EXPECT_EQ(panel.fillin("admin.comment").port().retval(), 0);
    EXPECT_EQ(panel.fillin("admin.comment").value(), "B");
    EXPECT_TRUE(other.port.isready());
    EXPECT_EQ(other.port.retval(), -1);
    EXPECT_TRUE(holder.port.isready());
    EXPECT_EQ(holder.port.retval(), 0);
}

TEST_F(HeldFrame, FailedWriteIsReportedAndTriedAgainAtTheNextChange) {
    ASSERT_EQ(holder.start(7, Mode::EditJob, "job1"), 0);
    holder.take();
    script.take();
    script.refuse("access");
    EXPECT_EQ(panel.fillin("admin.customer").type("A"), 0);
    EXPECT_THAT(holder.take(), ElementsAre("Modified", "Error"));
    script.refuse("access", false);
    EXPECT_EQ(panel.fillin("admin.comment").type("B"), 0);
    EXPECT_THAT(holder.take(), ElementsAre("State 3", "Modified"));
    EXPECT_THAT(script.take(), ElementsAre("access 7", "access 7"));
    EXPECT_EQ(panel.fillin("admin.comment").type("B"), 0);
    EXPECT_THAT(script.take(), IsEmpty());
}

} // namespace

/*
 * Drives the job preview on a press host and checks the six texts it puts on the panel. The test
 * plays the server of the selected job: select() changes the id, calls the value callback and
 * settles, after which the preview shows the rows of the archive with that id. A database update
 * in that archive reaches the panel without a new selection. Counting trace lines tells a moved
 * watch from a mere read, a difference that the texts alone cannot show.
 */
#include "platform/vorn/interfaces/istrin.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/testing/loop.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"

#include <gmock/gmock.h>

namespace {

using vorn::Str;

/// The preview, with the job manager's selected job played by the test.
class JobPreview : public testing::Test {
protected:
    JobPreview() {
        test::serveAt(selection, "seljob");
        host.configure(R"(
            modules = ["jobman_plugin"]
            [job_preview.preview]
            scpData = "database"
            scpJobId = "seljob"
            JobnameIf = "preview.name"
            CustomerIf = "preview.customer"
            CommentIf = "preview.comment"
            LastPrintIf = "preview.lastprint"
            FormatLIf = "preview.length"
            FormatWIf = "preview.width"
        )");
    }

    // The id is set before the callback, because the server answers with `selected` as it stands
    // when it is asked.
    void select(const Str& job) {
        selected = job;
        selection.cbValue();
        test::settle();
    }

    /// Name, customer, comment, last print, length and width, as the panel shows them.
    vorn::Mstr shown() {
        vorn::Mstr values;
        for (const char* display : {"name", "customer", "comment", "lastprint", "length", "width"})
            values.push_back(panel.text(Str("preview.") + display).value());
        return values;
    }

    /// How often the preview has moved its watch and read the job since the last call.
    std::pair<int, int> watchesAndReads() {
        int watches = 0, reads = 0;
        for (const Str& line : host.takeTraces()) {
            watches += line.find(".job_preview_attach()") != Str::npos;
            reads += line.find(".job_preview_read_data()") != Str::npos;
        }
        return {watches, reads};
    }

    // job1 has a row in both tables, job2 only in ProductDscr: going from one to the other shows
    // that texts without a row are emptied.
    test::PressHost host{R"(
        [job1.JobDscr]
        rows = [{JobName = "Labels", Customer = "ACME", Comment = "blue", LastPrint = 2026-12-01}]
        [job1.ProductDscr]
        rows = [{FormatLength = 450, FormatWidth = 300.5}]
        [job2.ProductDscr]
        rows = [{FormatLength = 500, FormatWidth = 200}]
    )"};
    Str selected = "job1";
    istrin::Server selection{{.getValue = [this] { return selected; }}};
    test::Database db;
    test::Operator panel;
};

TEST_F(JobPreview, ShowsTheSelectedJobAndFollowsItsChanges) {
    EXPECT_THAT(shown(), testing::ElementsAre("Labels", "ACME", "blue", vorn::toText(vorn::ymddate{2026, 12, 1}), "450",
                                              "300.5"));
    host.takeTraces();

    select("job2"); // no row of JobDscr
    EXPECT_THAT(shown(), testing::ElementsAre("", "", "", "", "500", "200"));
    EXPECT_EQ(watchesAndReads(), std::pair(1, 1));
    // The callback comes again with the same id, and neither the watch nor the read is repeated.
    select("job2");
    EXPECT_EQ(watchesAndReads(), std::pair(0, 0));

    // A change in the watched archive costs one read and no new watch, hence (0, 1).
    EXPECT_EQ(db.update({"job2", "ProductDscr"}, test::rows("{FormatLength:double}{510}")), 0);
    test::settle();
    EXPECT_EQ(panel.text("preview.length").value(), "510");
    EXPECT_EQ(watchesAndReads(), std::pair(0, 1));
    EXPECT_EQ(db.update({"job1", "ProductDscr"}, test::rows("{FormatLength:double}{1}")), 0); // no longer watched
    test::settle();
    EXPECT_EQ(watchesAndReads(), std::pair(0, 0));
}

// Going back to job1 shows that the failed read leaves the preview able to follow the next
// selection.
TEST_F(JobPreview, AFailedReadShowsNothing) {
    EXPECT_EQ(panel.text("preview.name").value(), "Labels");
    select("nojob");
    EXPECT_THAT(shown(), testing::Each(Str()));
    select("job1");
    EXPECT_EQ(panel.text("preview.name").value(), "Labels");
}

} // namespace

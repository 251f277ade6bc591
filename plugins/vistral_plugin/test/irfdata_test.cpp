/*
 * Drives the offset field of the irfdata module through a test operator panel, with the selected
 * camera arriving as an event and typed offsets ending up in a database table. The fixture
 * configures one server, and the tests then read the field and the table in turn. The shown text
 * is the stored offset followed by the turned reference position.
 */
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"

#include <gtest/gtest.h>

namespace {

struct Irfdata : testing::Test {
    Irfdata() {
        host.configure(R"(modules = ["vistral_plugin"]
            [irfdata.offset]
            SysArch = "System"
            Database = "database"
            CopCtrl = "copctrl"
            SelectEvt = "CamSel"
            RefPosX = 100
            RefPosY = 50
            Konter = true
            OffsetIf = "offset"
            XDir = [{Id = "cam1", Direction = -1}, {Id = "cam2", Direction = 1}]
            YDir = [{Id = "cam1", Direction = 1}, {Id = "cam2", Direction = 2}]
            DsplDir = [{Id = "cam1", Direction = -1}, {Id = "cam2", Direction = 1}])");
    }

    vorn::Str shown() { return panel.fillin("offset").refresh().value(); }
    vorn::Str table() { return db.text({"System", "TouchFrame"}, "OffsetX:double,OffsetY:double"); }

    test::PressHost host;
    test::Database db;
    test::Operator panel;
};

TEST_F(Irfdata, ShowsTheOffsetBesideTheReferenceTurnedForTheSelectedCamera) {
    EXPECT_EQ(shown(), "0:0:-100:50"); // nothing selected yet: only Konter turns it
    test::ProcessOwner camsel;
    ASSERT_EQ(camsel.status(camsel.port.event_register("CamSel", "cam1")), 0);
    // For cam1 the minus signs of Konter, XDir and DsplDir agree with -100 for x, and the single
    // one of DsplDir with -50 for y.
    EXPECT_EQ(shown(), "0:0:-100:-50");
    ASSERT_EQ(camsel.status(camsel.port.notify("CamSel", "cam2")), 0);
    EXPECT_EQ(shown(), "0:0:-100:50"); // a sign of 2 is no sign
    EXPECT_TRUE(host.traced(".check_transform FAULT - parameter YDir range"));
}

TEST_F(Irfdata, TheFirstOffsetInsertsTheRowAndLaterOnesUpdateIt) {
    EXPECT_EQ(table(), "");
    EXPECT_EQ(panel.fillin("offset").type("12.5:-3"), 0);
    EXPECT_EQ(table(), "{12.5,-3}");
    EXPECT_EQ(panel.fillin("offset").type("1:2"), 0);
    EXPECT_EQ(table(), "{1,2}");
    // Text that is no number and a lone number are both refused, and the row stays as it was.
    EXPECT_EQ(panel.fillin("offset").type("one:two"), -1);
    EXPECT_EQ(panel.fillin("offset").type("3"), -1);
    EXPECT_EQ(table(), "{1,2}");
    ASSERT_TRUE(host.update("offset", {{"RefPosX", 10.0}}));
    EXPECT_EQ(shown(), "1:2:-10:50");
}

} // namespace

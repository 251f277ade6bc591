/*
 * Runs the position tool against real list, position and repeat servers and a scripted camera, and
 * checks what its buttons leave in the tables. A store sends the camera's present view to the
 * position server, a step-and-repeat object copies it over the sheet, and the repeat mode is kept
 * in a data map under the entry's key in the user list. The tests press buttons and select entries
 * through the panel, then settle the host, since copies and table rows follow after the press has
 * been answered.
 */
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"
#include "plugins/vistral_plugin/test/position_tool_servers.hpp"
#include "plugins/vistral_plugin/testing/list_client.hpp"

#include <gmock/gmock.h>

namespace {

using vorn::Str;

/// `postool` over the job's user list and repeat data, which step and repeat copies over a 2 x 2 grid of a sheet of
/// 500 x 800. The camera stands where the user position (-200, -350, -150, -300) is.
struct Postool : testing::Test, PositionToolDevices {
    // The camera stands at the centre of the user position: (-200 - 150) / 2 = -175 and (-350 -
    // 300) / 2 = -325. At zoom 2 the preset's view of 100 x 100 covers 50 x 50, which gives the
    // rectangle from -200 to -150 and from -350 to -300.
    Postool() : PositionToolDevices(-175, -325, 2) {
        // The event that the tool's CamselEvt names is registered before the tool is configured,
        // and its owner lives as long as the fixture.
        EXPECT_EQ(camsel.status(camsel.port.event_register("CamSel", "cam1")), 0);
        host.configure(positionToolServers + R"([listman.userlist]
            ListPort = "userlist"
            DataPort = "database"
            JobDataBase = "job1"
            DbTable = "VlUserList"
            [datamap.repeatdata]
            DataMap = "repeatdata"
            DataPort = "database"
            JobDataBase = "job1"
            DbTable = "VlRepeatData"
            [steprepeat.grid]
            mcpPosData = [["input", "posdata"], ["output", "posdata"]]
            ImpUsrList = "userlist"
            scpDataMap = "repeatdata"
            spImpBaseList = "base"
            spImpAutoList = "auto"
            SourceCamId = "cam1"
            KX = [{Id = "cam1", Direction = 1}]
            KY = [{Id = "cam1", Direction = 1}]
            SheetW = 500
            SheetH = 800
            NumX = 2
            NumY = 2
            OffsetX = 0
            RepeatOffStr = "off"
            RepeatXStr = "rows"
            DefaultRepeat = "off"
            [postool.tool]
            CamMonAss = [["cam1", "mon1"]]
            CamPrstAss = [["cam1", "prst1"]]
            CamselEvt = "CamSel"
            KX = [{Id = "cam1", Direction = 1}]
            KY = [{Id = "cam1", Direction = 1}]
            GotoProc = "UserGoto"
            ItemTbl = "ItemTbl"
            SheetW = 500
            SheetH = 800
            AllowStoreSrc = ["cam1"]
            RepeatOffStr = "off"
            RepeatXStr = "rows"
            DefaultRepeat = "off"
            scpCopCtrl = "copctrl"
            scpPos = "posdata"
            scpMainList = "mainlist"
            scpPosList = "userlist"
            scpDataMap = "repeatdata"
            mcpPreset = [["prst1", "preset"]]
            mcpDisplay = [["mon1", "monitor"]]
            BrowseIf = "tool.browse"
            StorePosIf = "tool.store"
            DeletePosIf = "tool.delete"
            RepeatOffIf = "tool.off"
            RepeatOffStrIf = "tool.off.state"
            RepeatXIf = "tool.rows"
            RepeatXStrIf = "tool.rows.state")");
    }

    int press(const Str& address) { return panel.activator(address).press(); }
    test::ListBrowserControl& browser() { return panel.listBrowser("tool.browse"); }
    Str table(const char* name, std::string_view columns) { return db.text({"job1", name}, columns); }

    // The scripted devices are a base class, so they exist before this host and outlast it, and
    // the configured tool can reach them throughout.
    test::PressHost host;
    test::ProcessOwner camsel;
    test::Database db;
    test::Operator panel;
};

TEST_F(Postool, AStoredUserPositionIsRepeatedOverTheSheetAndItsModeKeptUnderItsListKey) {
    ASSERT_EQ(host.state("tool"), "stIdle");
    ASSERT_EQ(press("tool.store"), 0);
    test::settle();
    EXPECT_EQ(table("VlUserList", "Idx:int32,Value:int32"), "{1,1}");
    EXPECT_EQ(table("VlRepeatData", "KeyId:int32,Repeat:string"), "{1,off}");
    // The grid steps by 500 / 2 = 250 across and 800 / 2 = 400 along the sheet. From the stored
    // left edge -200 the copy is at 50, and from -350 the next row is at 50; the copies across
    // come first.
    EXPECT_EQ(table("VlSource", "CamRect:drect"),
              "{-200:-350:-150:-300}{50:-350:100:-300}{-200:50:-150:100}{50:50:100:100}");
    test::ListClient base{"base"}, automatic{"auto"};
    ASSERT_EQ(base.register_(), 0);
    ASSERT_EQ(automatic.register_(), 0);
    EXPECT_EQ(base.mirror.size(), 4u);
    EXPECT_EQ(automatic.shown(), "1:1") << "the mode off visits the user's position alone";

    // The entry shows its mode; another mode changes the data map and no position.
    const vorn::Mstr items = browser().refresh().items();
    // The user list holds one entry although four positions are stored: the copies belong to the
    // entry and are not listed by themselves.
    ASSERT_EQ(items.size(), 1u);
    const auto info = browser().values(items, "ItemTbl", "ItemName:string,Text:string,Info:mstrpair");
    ASSERT_TRUE(info && info->size() == 1);
    EXPECT_EQ(vorn::toText(*info), "{ItemName:string,Text:string,Info:mstrpair}{" + items[0] + ",1,state:off}");
    ASSERT_EQ(browser().select(items[0]), 0);
    EXPECT_EQ(panel.text("tool.off.state").refresh().value(), "ACTIVE");
    EXPECT_EQ(panel.text("tool.rows.state").refresh().value(), "INACTIVE");
    ASSERT_EQ(press("tool.rows"), 0);
    test::settle();
    EXPECT_EQ(panel.text("tool.rows.state").refresh().value(), "ACTIVE");
    EXPECT_EQ(table("VlRepeatData", "KeyId:int32,Repeat:string"), "{1,rows}");
    // Positions 1 and 2 form the first row and 3 and 4 the second. Running back from 4 to 3 spares
    // the camera the way across the sheet between the rows.
    EXPECT_EQ(automatic.shown(), "1:1 2:2 3:4 4:3") << "row by row, the second backwards";
    EXPECT_EQ(table("VlSource", "SrcId:int32"), "{1}{2}{3}{4}");

    // Deleting the entry erases the position, its copies and its mode.
    ASSERT_EQ(press("tool.delete"), 0);
    test::settle();
    EXPECT_EQ(table("VlUserList", "Value:int32"), "");
    EXPECT_EQ(table("VlRepeatData", "KeyId:int32"), "");
    EXPECT_EQ(table("VlSource", "SrcId:int32"), "");
    EXPECT_EQ(host.state("tool"), "stIdle");
}

TEST_F(Postool, TheListKeysOfTheEntriesFindTheirModesWhenTheToolStarts) {
    ASSERT_EQ(press("tool.store"), 0);
    test::settle();
    ASSERT_EQ(press("tool.store"), 0);
    test::settle();
    // The mode of list key 2 is changed in the table, past the tool, so "rows" can reach the entry
    // only by the tool's reading the data map again under the right key.
    ASSERT_EQ(db.update({"job1", "VlRepeatData"}, test::rows("{Repeat:string}{rows}"), "[]\nKeyId\n2"), 0);
    ASSERT_TRUE(host.update("tool", {{"SheetOffsX", 1.0}})); // a restart
    const vorn::Mstr items = browser().refresh().items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(vorn::toText(*browser().values(items, "ItemTbl", "Info:mstrpair")),
              "{Info:mstrpair}{state:off}{state:rows}");
    ASSERT_EQ(browser().select(items[1]), 0);
    EXPECT_EQ(panel.text("tool.rows.state").refresh().value(), "ACTIVE");
    // This selection adds to the first, so both entries are now selected. Their modes are off and
    // rows, and a mode is shown as ACTIVE only when the selected entries agree on it, so neither
    // is.
    ASSERT_EQ(browser().select(items[0]), 0);
    EXPECT_EQ(panel.text("tool.rows.state").refresh().value(), "INACTIVE");
    EXPECT_EQ(panel.text("tool.off.state").refresh().value(), "INACTIVE") << "the two differ";
}

} // namespace

/*
 * Presses the position tool's buttons and selects in its list browsers, then reads the database
 * tables, the camera script and the goto process to see what came of it. A store asks the preset
 * where the camera stands and the monitor for a picture, the position server keeps them, and the
 * change of the main list reloads the browser; a goto sends the selected position back to the
 * preset under the process "PosGoto". A press can return before that work is over, so
 * test::settle() comes before the checks. The derived fixtures add quick and automatic lists, or
 * an automatic list that refuses inserts.
 */
#include "ifaces/vistral_ifc/ilistdata.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"
#include "plugins/vistral_plugin/test/position_tool_servers.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using vorn::Mrcrd;
using vorn::Str;

/// The position manager, the list servers and the data map in the job's tables, the position preset over a scripted
/// camera, and the monitor of "cam1"; the tool's tools at "tool.<name>".
struct Vlpostool : testing::Test, PositionToolDevices {
    // The camera starts at trav 80, trig 30 and zoom 5, from which the expected rectangles follow.
    // Just the servers are configured here; the tool comes with configure(), so that a test or a
    // derived fixture can first fill tables or change positionServer.
    explicit Vlpostool(const std::string& lists = "") : PositionToolDevices(80, 30, 5) {
        // EXPECT, because GoogleTest's fatal ASSERT macros return from a void function and cannot
        // be used in a constructor.
        EXPECT_EQ(camsel.status(camsel.port.event_register("CamSel", "cam1")), 0);
        host.configure(positionToolServers + R"([listman.poslist]
            ListPort = "poslist"
            DataPort = "database"
            JobDataBase = "job1"
            DbTable = "VlPosList"
            )" + lists);
    }

    // Passing extra replaces the default line, so a caller that still wants cam1 to be storable
    // has to repeat AllowStoreSrc. The section goes through fmt, which is why its literal braces
    // are doubled; extra is inserted as it stands and keeps single ones.
    void configure(std::string_view extra = "AllowStoreSrc = [\"cam1\"]") {
        host.configure(fmt::format(R"([vlpostool.tool]
            CamMonAss = [["cam1", "mon1"]]
            CamPrstAss = [["cam1", "prst1"]]
            CamselEvt = "CamSel"
            KX = [{{Id = "cam1", Direction = -1}}]
            KY = [{{Id = "cam1", Direction = 1}}]
            XDir = [{{Id = "cam1", Direction = 1}}]
            YDir = [{{Id = "cam1", Direction = 1}}]
            PrintSideCfg = [{{Id = "cam1", PrintSide = "sideFront"}}]
            GotoProc = "PosGoto"
            ImageTbl = "ImageTbl"
            RectTbl = "RectTbl"
            ItemTbl = "ItemTbl"
            SheetOffsX = 100
            scpCopCtrl = "copctrl"
            scpPos = "{}"
            scpMainList = "mainlist"
            scpPosList = "poslist"
            mcpPreset = [["prst1", "preset"]]
            mcpDisplay = [["mon1", "monitor"]]
            BrowseIf = "tool.browse"
            StorePosIf = "tool.store"
            GotoPosIf = "tool.goto"
            DeletePosIf = "tool.delete"
            DeleteAllPosIf = "tool.deleteall"
            {})",
                                   positionServer, extra));
    }

    int press(const Str& address) { return panel.activator(address).press(); }
    test::ListBrowserControl& browser() { return panel.listBrowser("tool.browse"); }
    // Gives the rows as text without their header, and "" when none match. A selection such as
    // "[]\nKeyId\n7" keeps the rows whose KeyId is 7.
    Str table(const char* name, std::string_view columns, const Str& selection = idatabase::AllRows) {
        return db.text({"job1", name}, columns, selection);
    }
    static Str process() { return test::processState({"PosGoto", ""}); }
    /// A query's answer as text, "refused" when it fails.
    static Str shown(const std::optional<Mrcrd>& rows) { return rows ? vorn::toText(*rows) : "refused"; }

    // Read by configure(), so a test that brings its own position server has to set this first.
    Str positionServer = "posdata";
    // The dependency between the two processes is what makes the goto give way when the rival
    // runs.
    test::PressHost host{R"([System.CopDepend]
        rows = [{Proc = ["rival", ""], RelProc = ["PosGoto", ""], RelState = 3}])"};
    test::ProcessOwner camsel;
    test::Database db;
    test::Operator panel;
};

TEST_F(Vlpostool, AStoredViewIsListedWithItsSheetRectangleAndThumbnailAndTheCamerasGoBackToIt) {
    configure();
    ASSERT_EQ(host.state("tool"), "stIdle");
    EXPECT_TRUE(browser().items().empty());
    ASSERT_EQ(press("tool.store"), 0);
    test::settle();
    // x is counted back from the sheet offset, 100 - 80 = 20, while trig 30 is kept as y. With
    // sides of 20 at zoom 5 that gives x from 10 to 30 and y from 20 to 40.
    EXPECT_EQ(table("VlSource", "CamId:string,CamRect:drect"), "{cam1,10:20:30:40}");
    EXPECT_EQ(table("VlPosList", "Value:int32"), "{1}");
    ASSERT_EQ(browser().refresh().items(), (vorn::Mstr{"1"}));
    // The browser gets the stored x range 10 to 30 as -30 to -10, with y unchanged. One item fills
    // four rows, the last two without a name.
    EXPECT_EQ(shown(browser().values({"1"}, "RectTbl", "ItemName:string,Rect:drect,Side:string,Type:string")),
              "{ItemName:string,Rect:drect,Side:string,Type:string}{1,-30:20:-10:40,sideFront,typelive}"
              "{1,0:0:0:0,,typelive}{,0:0:0:0,,}{,0:0:0:0,,}");
    const auto images = browser().values({"1"}, "ImageTbl", "ItemName:string,Thumbnail:image");
    ASSERT_TRUE(images && images->size() == 1);
    EXPECT_EQ(images->get(0, iposdata::ThumbBuf::Thumbnail), thumbnail);
    EXPECT_EQ(browser().values({"1", "9"}, "ItemTbl", "ItemName:string,Text:string")->size(), 0u) << "9 is unknown";
    // The configuration names an image, a rectangle and an item table; a query for another table
    // is refused, not answered with no rows.
    EXPECT_EQ(browser().values({"1"}, "ColorTbl", "ItemName:string"), std::nullopt);

    // The preset moved away; the goto brings it back under the goto process.
    camera.positions["trav"] = 0;
    ASSERT_EQ(browser().select("1"), 0);
    ASSERT_TRUE(panel.activator("tool.goto").refresh().enabled());
    camera.script.take();
    ASSERT_EQ(press("tool.goto"), 0);
    test::settle();
    EXPECT_THAT(camera.script.take(),
                ElementsAre(HasSubstr("start {Dim:string,Pos:double}{trav,80}{trig,30}{zoom,5}")));
    // The process stays Ready until the camera reports done; an accepted start does not end it.
    EXPECT_EQ(process(), "Ready 2");
    camera.done();
    test::settle();
    EXPECT_EQ(process(), "Idle 2");
}

TEST_F(Vlpostool, ARivalThatSuspendsTheGotoStopsTheCamerasAndItsEndStartsThemAgain) {
    configure();
    ASSERT_EQ(press("tool.store"), 0);
    test::settle();
    ASSERT_EQ(browser().refresh().select("1"), 0);
    ASSERT_EQ(press("tool.goto"), 0);
    test::settle();
    // Kept for comparison: after the rival ends, the goto has to send the very same command again.
    const vorn::Mstr first = camera.script.take();
    ASSERT_THAT(first, ElementsAre(HasSubstr("start")));

    test::ProcessOwner rival;
    EXPECT_EQ(rival.begin({"rival", ""}), 0);
    EXPECT_EQ(rival.run(), 0) << "once the goto is suspended";
    EXPECT_THAT(camera.script.take(), ElementsAre("cancel"));
    EXPECT_EQ(process(), "Suspend 1");
    EXPECT_EQ(rival.halt(), 0);
    test::settle();
    EXPECT_EQ(camera.script.take(), first);
    camera.done();
    test::settle();
    EXPECT_EQ(process(), "Idle 2");
}

TEST_F(Vlpostool, AGotoPressedWhileTheCamerasMoveCancelsAndGoesToTheNewSelectionInTheSameRun) {
    configure();
    for (const double trav : {80.0, 200.0}) {
        camera.positions["trav"] = trav;
        ASSERT_EQ(press("tool.store"), 0);
        test::settle();
    }
    const vorn::Mstr items = browser().refresh().items();
    ASSERT_EQ(items.size(), 2u);
    ASSERT_EQ(browser().select(items[0]), 0);
    camera.script.take();
    ASSERT_EQ(press("tool.goto"), 0);
    test::settle();
    ASSERT_THAT(camera.script.take(), ElementsAre(HasSubstr("{trav,80}")));

    // Selecting adds to the selection, so items[0] is selected a second time to take it out and
    // leave items[1] alone.
    ASSERT_EQ(browser().select(items[0]), 0);
    ASSERT_EQ(browser().select(items[1]), 0);
    ASSERT_EQ(press("tool.goto"), 0);
    test::settle();
    // One take holds both commands, which shows that the cancel goes out before the new start. The
    // process is still Ready afterwards, so the run was not ended in between.
    EXPECT_THAT(camera.script.take(), ElementsAre("cancel", HasSubstr("{trav,200}")));
    EXPECT_EQ(process(), "Ready 2");
    camera.done();
    test::settle();
    EXPECT_EQ(process(), "Idle 2");

    // A position whose camera has no preset channel ends at once.
    ASSERT_TRUE(host.update("tool", {{"CamPrstAss", vorn::Mstrpair{{"cam2", "prst1"}}}}));
    // The object expression is evaluated before the arguments, so items() already sees the
    // refreshed list.
    ASSERT_EQ(browser().refresh().select(browser().items()[0]), 0);
    ASSERT_EQ(press("tool.goto"), 0);
    test::settle();
    EXPECT_THAT(camera.script.take(), IsEmpty());
    EXPECT_EQ(process(), "Idle 2");
}

TEST_F(Vlpostool, ARestartWhileTheGotoWaitsForThePresetLeavesTheGotoReadyForTheNext) {
    configure();
    ASSERT_EQ(press("tool.store"), 0);
    test::settle();
    ASSERT_EQ(browser().refresh().select(browser().items()[0]), 0);
    camera.script.take();
    // Holding the start keeps the goto waiting for the preset's answer, so the suspension and the
    // restart below both fall into that gap.
    camera.script.hold("start");
    ASSERT_EQ(press("tool.goto"), 0);
    test::settle();
    test::ProcessOwner rival;
    ASSERT_EQ(rival.begin({"rival", ""}), 0);
    ASSERT_EQ(rival.run(false), 0); // the goto is told to suspend while its move is not yet answered
    // The update restarts the tool with the start still unanswered; the release after it delivers
    // the answer to a request made before the restart.
    ASSERT_TRUE(host.update("tool", {{"SheetW", 200.0}}));
    camera.script.release("start");
    ASSERT_EQ(rival.halt(), 0);
    test::settle();
    camera.script.take();

    ASSERT_EQ(browser().refresh().select(browser().items()[0]), 0);
    ASSERT_EQ(press("tool.goto"), 0);
    test::settle();
    // Contains, not ElementsAre: what matters is that the new goto reaches the camera, whatever
    // other commands stand beside it.
    EXPECT_THAT(camera.script.take(), testing::Contains(HasSubstr("{trav,80}")));
}

TEST_F(Vlpostool, AStoredCentreAtHalfTheSheetHeightOrMoreIsWrappedIntoTheSheet) {
    configure("SheetH = 1000\nAllowStoreSrc = ['cam1']");
    // A sheet height of 1000 keeps centres from -500 up to but not including 500. So 600 becomes
    // 600 - 1000 = -400, 499.5 stays, and 500 itself already turns into -500.
    for (const auto& [trig, stored] : {std::pair{600.0, "-400"}, {499.5, "499.5"}, {500.0, "-500"}}) {
        camera.positions["trig"] = trig;
        ASSERT_EQ(press("tool.store"), 0);
        test::settle();
        // The rows of earlier rounds stay in the table, so the last row is the one this round
        // stored.
        const auto rows = db.query({"job1", "VlSource"}, "CamRect:drect");
        ASSERT_TRUE(rows && !rows->empty());
        const vorn::Drect rect = rows->get(rows->size() - 1, iposdata::VlCamera::CamRect);
        EXPECT_EQ(vorn::toText((rect.y0 + rect.y1) / 2), stored) << trig;
    }
}

TEST_F(Vlpostool, StoringIsOfferedOnlyWhileTheMonitorShowsNoBarredCamera) {
    configure("AllowStoreSrc = []");
    EXPECT_FALSE(panel.activator("tool.store").enabled());
    // With an empty AllowStoreSrc the shown cam1 bars storing. A source that is no camera of the
    // monitor does not, and cbSrclist() is what tells the tool to look again.
    sources = {{"winFull", "picture"}}; // not a camera of the monitor
    monitor.cbSrclist();
    test::settle();
    EXPECT_TRUE(panel.activator("tool.store").refresh().enabled());
    ASSERT_EQ(camsel.status(camsel.port.notify("CamSel", "cam2")), 0); // no monitor
    EXPECT_FALSE(panel.activator("tool.store").refresh().enabled());
}

TEST_F(Vlpostool, DeletingErasesTheSelectedPositionsAndTheirListEntries) {
    configure();
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(press("tool.store"), 0);
        test::settle();
    }
    const vorn::Mstr items = browser().refresh().items();
    ASSERT_EQ(items.size(), 3u);
    // Three equal stores made the positions 1, 2 and 3. Deleting the middle one shows that its
    // neighbours stay, in the list as well as among the views.
    ASSERT_EQ(browser().select(items[1]), 0);
    ASSERT_EQ(press("tool.delete"), 0);
    test::settle();
    EXPECT_EQ(table("VlPosList", "Value:int32"), "{1}{3}");
    EXPECT_EQ(table("VlView", "PosId:int32"), "{1}{3}");
    EXPECT_EQ(browser().refresh().items().size(), 2u);
    ASSERT_EQ(press("tool.deleteall"), 0);
    test::settle();
    EXPECT_EQ(table("VlPosList", "Value:int32"), "");
    EXPECT_TRUE(browser().refresh().items().empty());
    EXPECT_EQ(press("tool.deleteall"), 0) << "an empty browser";
    EXPECT_EQ(host.state("tool"), "stIdle");
}

TEST_F(Vlpostool, APositionErasedElsewhereLeavesTheBrowser) {
    configure();
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(press("tool.store"), 0);
        test::settle();
    }
    ASSERT_EQ(browser().refresh().items().size(), 2u);
    // A second client erases position 1 directly at the server, so the tool has to learn of it
    // without a press of its own.
    iposdata::Client positions;
    test::connect(positions, "posdata");
    ASSERT_EQ(test::answer(positions, positions.erase_data(1)), 0);
    test::settle();
    EXPECT_EQ(browser().refresh().items().size(), 1u) << "the main list's change reloads the browser";
}

TEST_F(Vlpostool, AConfigurationNamingAChannelThatThePortLacksIsRefused) {
    configure();
    // mcpDisplay and mcpPreset define mon1 and prst1, so mon2 and prst2 have no channel behind
    // them. The refused updates leave the tool idle.
    EXPECT_FALSE(host.update("tool", {{"CamMonAss", vorn::Mstrpair{{"cam1", "mon2"}}}}));
    EXPECT_FALSE(host.update("tool", {{"CamPrstAss", vorn::Mstrpair{{"cam1", "prst2"}}}}));
    EXPECT_EQ(host.state("tool"), "stIdle");
}

} // namespace

/// The positions 7, 8, 9 and 12 in the job, a quick list [(1, 7), (2, -1), (3, 9)], a stored list [(1, 9), (2, 12)]
/// and an automatic list [(4, 7), (5, 9), (6, 12)] with its data map.
struct AutomaticList : Vlpostool {
    AutomaticList()
        : Vlpostool(R"([listman.quicklist]
            ListPort = "quicklist"
            DataPort = "database"
            JobDataBase = "job1"
            DbTable = "VlQuickList"
            [listman.autolist]
            ListPort = "autolist"
            DataPort = "database"
            JobDataBase = "job1"
            DbTable = "VlAutoList"
            [datamap.autodata]
            DataMap = "autodata"
            DataPort = "database"
            JobDataBase = "job1"
            DbTable = "VlAutoData")") {}

    void SetUp() override {
        // Writes each position straight into the tables, one view and one source under the same
        // id, so the tests can rely on fixed ids.
        for (const int id : {7, 8, 9, 12}) {
            ASSERT_EQ(db.insert({"job1", "VlView"},
                                test::rows(fmt::format("{{PosId:int32,SrcId:int32,SrcTyp:int16,ViewName:string}}"
                                                       "{{{0},{0},0,winFull}}",
                                                       id))),
                      0);
            ASSERT_EQ(db.insert({"job1", "VlSource"},
                                test::rows(fmt::format("{{SrcId:int32,SrcTyp:int16,CamId:string,CamRect:drect}}"
                                                       "{{{0},0,cam1,0:0:10:10}}",
                                                       id))),
                      0);
        }
        // A failed ASSERT in here leaves the lambda but not SetUp, which would go on with the next
        // list.
        const auto list = [&](const char* name, const char* rows) {
            ASSERT_EQ(
                db.insert({"job1", name}, test::rows(Str("{Idx:int32,Prev:int32,Next:int32,Value:int32}") + rows)), 0);
        };
        // Prev and Next chain the rows; the first row has itself as Prev and the last itself as
        // Next. The value -1 leaves slot 2 free.
        list("VlQuickList", "{1,1,2,7}{2,1,3,-1}{3,2,3,9}");
        list("VlPosList", "{1,1,2,9}{2,1,2,12}");
        list("VlAutoList", "{4,4,5,7}{5,4,6,9}{6,5,6,12}");
        // Entry 5 has no row here, so the tool has to supply its dwell time and repeat mode.
        ASSERT_EQ(db.insert({"job1", "VlAutoData"},
                            test::rows("{KeyId:int32,DurTime:int32,Repeat:string}{4,3000,rows}{6,5000,off}")),
                  0);
        // The tables are filled before this call, so the tool finds its lists complete when it
        // starts. The mode "other" of Q3 matches none of the three repeat strings and falls back
        // to DefaultRepeat.
        configure(R"(AllowStoreSrc = ["cam1"]
            scpQuickList = "quicklist"
            scpAutoList = "autolist"
            scpAutoData = "autodata"
            AutoOrderIf = "tool.auto"
            AutoInsertIf = "tool.insert"
            AutoDeleteIf = "tool.remove"
            RemainTimeIf = "tool.time"
            RepeatXIf = "tool.rows"
            RepeatXStrIf = "tool.rows.state"
            QuickConfig = [{Id = "Q1", Mode = "rows"}, {Id = "Q2", Mode = "cols"}, {Id = "Q3", Mode = "other"}]
            RepeatOffStr = "off"
            RepeatXStr = "rows"
            RepeatYStr = "cols"
            DefaultRepeat = "off")");
        ASSERT_EQ(host.state("tool"), "stIdle");
    }

    test::ListBrowserControl& automatic() { return panel.listBrowser("tool.auto"); }
    /// The texts of the entries of a browser, as the item table gives them.
    Str texts(test::ListBrowserControl& browser) {
        return shown(browser.refresh().values(browser.items(), "ItemTbl", "Text:string"));
    }
};

TEST_F(AutomaticList, QuickAndStoredPositionsAreShownOnceAndTheAutomaticEntriesWithTheirDwellTimes) {
    // Positions in a quick slot are labelled by slot, so 7 is #1 and 9 is #3. The stored list
    // names 9 again, which is left out, and adds 12 under its own number.
    EXPECT_EQ(texts(browser()), "{Text:string}{#1}{#3}{12}");
    // These are entry numbers, not positions: entry 4 holds position 7. Its 3000 from the data map
    // shows as 3 s, while entry 5, which had no row, gets 5 s.
    EXPECT_EQ(automatic().refresh().items(), (vorn::Mstr{"4", "5", "6"}));
    EXPECT_EQ(texts(automatic()), "{Text:string}{#1 (t= 3s)}{#3 (t= 5s)}{12 (t= 5s)}");
    EXPECT_EQ(shown(automatic().values({"4", "5"}, "ItemTbl", "Info:mstrpair")),
              "{Info:mstrpair}{state:rows}{state:off}")
        << "the quick configuration decides, an unknown mode is the default";
    EXPECT_EQ(table("VlAutoData", "KeyId:int32,DurTime:int32,Repeat:string"), "{4,3000,rows}{5,5000,off}{6,5000,off}")
        << "rewritten from the entries";
    // The unknown entry 99 is left out and the known one still answered, unlike the main browser's
    // item table, which gave no rows for "1" and "9" together.
    EXPECT_EQ(shown(automatic().values({"4", "99"}, "ImageTbl", "ItemName:string")), "{ItemName:string}{4}");
    EXPECT_EQ(shown(automatic().values({}, "ImageTbl", "ItemName:string")), "refused") << "nothing asked";
}

TEST_F(AutomaticList, ANewQuickPositionGoesBeforeTheFirstEntryOfALaterSlot) {
    // Puts position 8 into slot 2. Entry 4 belongs to slot 1 and entry 5 to slot 3, so the new
    // entry goes between them. The 7 is its entry number, and its cols comes from the mode of Q2.
    ASSERT_EQ(db.update({"job1", "VlQuickList"}, test::rows("{Value:int32}{8}"), "[]\nIdx\n2"), 0);
    test::settle();
    EXPECT_EQ(automatic().refresh().items(), (vorn::Mstr{"4", "7", "5", "6"}));
    EXPECT_EQ(table("VlAutoData", "KeyId:int32,DurTime:int32,Repeat:string", "[]\nKeyId\n7"), "{7,5000,cols}");
}

TEST_F(AutomaticList, ARepeatModeIsShownForTheSelectionAndGivenToItsEntries) {
    auto& rows = panel.text("tool.rows.state");
    ASSERT_EQ(automatic().select("4"), 0);
    EXPECT_EQ(rows.refresh().value(), "ACTIVE");
    // Now 4 with rows and 5 with off are both selected, and a mode shows as active when the whole
    // selection has it.
    ASSERT_EQ(automatic().select("5"), 0);
    EXPECT_EQ(rows.refresh().value(), "INACTIVE") << "the two differ";
    ASSERT_EQ(press("tool.rows"), 0);
    test::settle();
    EXPECT_EQ(rows.refresh().value(), "ACTIVE");
    // Entry 6 was not selected and keeps off.
    EXPECT_EQ(table("VlAutoData", "KeyId:int32,Repeat:string"), "{4,rows}{5,rows}{6,off}");
}

TEST_F(AutomaticList, TheDwellTimeIsTakenInSecondsWithinItsRange) {
    auto& time = panel.fillin("tool.time");
    // With no entry selected the field shows the default of 5 seconds.
    EXPECT_EQ(time.value(), "5");
    EXPECT_EQ(time.info(), vorn::toText(vorn::Lpnt{0, 99}));
    EXPECT_EQ(time.type("100"), -1);
    EXPECT_EQ(time.refresh().value(), "5");
    ASSERT_EQ(automatic().select("6"), 0);
    // The prefix is honoured, so 0x10 is 16 seconds, which the data map holds as 16000.
    EXPECT_EQ(time.type("0x10"), 0);
    EXPECT_EQ(time.refresh().value(), "16");
    test::settle();
    EXPECT_EQ(table("VlAutoData", "KeyId:int32,DurTime:int32", "[]\nKeyId\n6"), "{6,16000}");
    // Text without a number counts as 0, which lies within 0 to 99 and is accepted.
    EXPECT_EQ(time.type("many"), 0);
    EXPECT_EQ(time.refresh().value(), "0");
    // A range up to 100 is refused as a configuration. One from 10 to 20 is taken and applies to
    // the next input, so 5 is now too small.
    EXPECT_FALSE(host.update("tool", {{"AutoTimeRange", vorn::Lpnt{0, 100}}}));
    EXPECT_TRUE(host.update("tool", {{"AutoTimeRange", vorn::Lpnt{10, 20}}}));
    EXPECT_EQ(time.type("5"), -1);
}

TEST_F(AutomaticList, AnEntryWhosePositionIsErasedLeavesTheListAndTheDataMap) {
    const vorn::Mstr items = browser().refresh().items();
    ASSERT_EQ(items.size(), 3u);
    ASSERT_EQ(browser().select(items[2]), 0); // 12
    ASSERT_EQ(press("tool.delete"), 0);
    test::settle();
    // Entry 6 held position 12, so erasing that position removes the entry and its row in the data
    // map.
    EXPECT_EQ(automatic().refresh().items(), (vorn::Mstr{"4", "5"}));
    EXPECT_EQ(table("VlAutoList", "Value:int32"), "{7}{9}");
    EXPECT_EQ(table("VlAutoData", "KeyId:int32", "[]\nKeyId\n6"), "");
}

TEST_F(AutomaticList, InsertedPositionsGoBeforeTheCursorAndDeletedEntriesMoveIt) {
    const vorn::Mstr items = browser().refresh().items();
    ASSERT_EQ(automatic().setCursor("5"), 0);
    EXPECT_EQ(automatic().cursor(), "5");
    ASSERT_EQ(browser().select(items[2]), 0); // 12
    ASSERT_EQ(press("tool.insert"), 0);
    test::settle();
    // The new entry lands directly before the cursor and pushes 5 from index 1 to 2. Its number is
    // read from the list, as the list server assigns it.
    const vorn::Mstr entries = automatic().refresh().items();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[2], "5");
    const Str added = entries[1];
    // Position 12 is in no quick slot, so its entry starts with the default dwell time and repeat
    // mode.
    EXPECT_EQ(table("VlAutoData", "DurTime:int32,Repeat:string", "[]\nKeyId\n" + added), "{5000,off}");
    // Two entries fill eight rows, four for each. The named rows come first and the unnamed ones
    // make up the end.
    EXPECT_EQ(shown(automatic().values({added, "6"}, "RectTbl", "ItemName:string,Side:string")),
              "{ItemName:string,Side:string}{" + added + ",sideFront}{" + added + ",}{6,sideFront}{6,}{,}{,}{,}{,}")
        << "two entries of one position, each under its own name";

    ASSERT_EQ(automatic().select("5"), 0);
    ASSERT_EQ(press("tool.remove"), 0);
    test::settle();
    // The entry under the cursor was deleted, so the cursor passes to the one after it.
    EXPECT_EQ(automatic().cursor(), "6") << "announced";
    EXPECT_EQ(automatic().refresh().items(), (vorn::Mstr{"4", added, "6"}));
    EXPECT_EQ(automatic().setCursor("99"), 0);
    EXPECT_EQ(automatic().cursor(), "") << "no entry has it";
}

TEST_F(Vlpostool, AStorePressedWhileTheGotoWaitsForThePresetGetsItsOwnAnswer) {
    configure();
    ASSERT_EQ(press("tool.store"), 0);
    test::settle();
    ASSERT_EQ(browser().refresh().select(browser().items()[0]), 0);
    // Moves the camera off the stored 80, so that the goto has somewhere to go and a position read
    // now would differ from the stored one.
    camera.positions["trav"] = 200;
    camera.script.take();
    camera.script.hold("start");
    ASSERT_EQ(press("tool.goto"), 0);
    test::settle();
    ASSERT_THAT(camera.script.take(), ElementsAre(HasSubstr("{trav,80}")));

    // The store's query of the preset waits until the goto's move is answered, and is not taken for that answer.
    host.takeTraces();
    ASSERT_EQ(press("tool.store"), 0);
    test::settle();
    EXPECT_TRUE(host.traced(".send(): the port is busy, the request waits"));
    camera.script.release("start");
    test::settle();
    camera.done();
    test::settle();
    EXPECT_EQ(process(), "Idle 2");
    EXPECT_EQ(host.state("tool"), "stIdle");
    EXPECT_EQ(table("VlSource", "CamRect:drect"), "{10:20:30:40}")
        << "the moving preset refused the store's own query: nothing was stored from the goto's answer";
}

TEST_F(Vlpostool, AStoreThatWaitsForTheGotosReadStoresItsThumbnail) {
    // A position server of one position, 5, whose reads the test may hold.
    test::Script script;
    Mrcrd thumbnails;
    iposdata::Server held{
        {.query_data =
             [&](const vorn::cltpctxt& client, std::int32_t posId, const vorn::Out<Mrcrd>& cameras, auto&&...) {
                 // The filling function copies the output handle, because a held query is answered
                 // after this handler has returned.
                 script.serve(
                     client, "query",
                     [cameras] {
                         cameras->append()
                             .set(iposdata::VlCamera::SrcKey, "cam1")
                             .set(iposdata::VlCamera::CamRect, vorn::Drect{10, 20, 30, 40});
                     },
                     posId);
             },
         .store_data =
             [&](const vorn::cltpctxt& client, const vorn::Out<std::int32_t>& posId, const Mrcrd&, const Mrcrd&,
                 const Mrcrd&, const Mrcrd&, const Mrcrd& thumbnail, const Mrcrd&) {
                 // Kept for the check at the end; the store itself is answered with the new id 6.
                 thumbnails = thumbnail;
                 *posId = 6;
                 client.respond(0);
             }}};
    test::serveAt(held, "held");
    // The handlers above make no list entries, so position 5 has to be put into the main list by
    // hand.
    ASSERT_EQ(db.insert({"job1", "VlPosList"}, test::rows("{Idx:int32,Prev:int32,Next:int32,Value:int32}{1,1,1,5}")),
              0);
    positionServer = "held";
    configure();
    ASSERT_EQ(browser().refresh().items().size(), 1u);
    ASSERT_EQ(browser().select(browser().items()[0]), 0);
    // Drops the reads noted so far, so that the goto's read stands alone below.
    script.take();

    script.hold("query");
    ASSERT_EQ(press("tool.goto"), 0);
    test::settle();
    ASSERT_THAT(script.take(), ElementsAre("query 5"));
    ASSERT_EQ(press("tool.store"), 0); // its store waits for the goto's read on the port
    test::settle();
    // Answers the goto's read, which frees the port for the waiting store. Its thumbnail must
    // still be the picture taken for the store.
    script.release("query");
    test::settle();
    ASSERT_EQ(thumbnails.size(), 1u);
    EXPECT_EQ(thumbnails.get(0, iposdata::ThumbBuf::Thumbnail), thumbnail);
}

/// An automatic list whose server refuses every insert.
struct RefusedInserts : Vlpostool {
    RefusedInserts()
        : Vlpostool(R"([listman.quicklist]
            ListPort = "quicklist"
            DataPort = "database"
            JobDataBase = "job1"
            DbTable = "VlQuickList")") {}

    void SetUp() override {
        // The tool connects to this server in place of a configured list, so it has to be at its
        // address before configure().
        test::serveAt(autoList, "autolist");
        ASSERT_EQ(db.insert({"job1", "VlQuickList"}, test::rows("{Idx:int32,Prev:int32,Next:int32,Value:int32}"
                                                                "{1,1,2,-1}{2,1,2,-1}")),
                  0);
        configure(R"(AllowStoreSrc = ["cam1"]
            scpQuickList = "quicklist"
            scpAutoList = "autolist"
            AutoInsertIf = "tool.insert")");
        // Gives both tests position 1 to work with.
        ASSERT_EQ(press("tool.store"), 0);
        test::settle();
        ASSERT_EQ(host.state("tool"), "stIdle");
    }

    test::Script script;
    // Registration is accepted, while an insert goes through the script, which notes the position
    // and answers as it was told to.
    ilistdata::Server autoList{
        {.register_ = [](const vorn::cltpctxt& client, const vorn::Buffer<Mrcrd>&) { client.respond(0); },
         .list_insert_last = [this](const vorn::cltpctxt& client, const vorn::Out<std::int32_t>&,
                                    std::int32_t value) { script.serve(client, "insert_last", {}, value); }}};
    // The initializer runs after script is built and before SetUp, so the refusal is in force when
    // the tool starts.
    bool refused = [this] {
        script.refuse("insert_last");
        return true;
    }();
};

TEST_F(RefusedInserts, ARefusedInsertOfTheOperatorEndsInIdle) {
    ASSERT_EQ(browser().refresh().select(browser().items()[0]), 0);
    // The press is answered 0 although the insert behind it is refused.
    ASSERT_EQ(press("tool.insert"), 0);
    test::settle();
    EXPECT_THAT(script.take(), ElementsAre("insert_last 1"));
    EXPECT_EQ(host.state("tool"), "stIdle");
    EXPECT_EQ(press("tool.store"), 0) << "the tool goes on";
}

TEST_F(RefusedInserts, ARefusedInsertOfANewQuickPositionLoadsTheListAgain) {
    // Slot 2 gets position 1 directly in the table, and the tool then tries to insert an automatic
    // entry on its own. The position has to appear as #2 even though that insert is refused.
    ASSERT_EQ(db.update({"job1", "VlQuickList"}, test::rows("{Value:int32}{1}"), "[]\nIdx\n2"), 0);
    test::settle();
    EXPECT_THAT(script.take(), ElementsAre("insert_last 1"));
    EXPECT_EQ(host.state("tool"), "stIdle");
    EXPECT_EQ(browser().refresh().values(browser().items(), "ItemTbl", "Text:string")->get(0, vorn::Field<Str>{"Text"}),
              "#2");
}

/*
 * Drives the reference tool through its panel keys and list browser and checks what it leaves in
 * the database, the position store, the position list and the requests to the camera. A store
 * widens the camera's window if it is too small, moves the camera, takes a grab and writes the
 * reference with its picture and pattern; a goto sends the camera back to the stored window. Both
 * stay open until the played preset reports that it is done, and the tests use that gap to
 * interfere. Data that the tool must find at its start is put in before start() configures it.
 */
#include "ifaces/vistral_ifc/idatamap.hpp"
#include "ifaces/vistral_ifc/ircrdlisten.hpp"
#include "platform/vorn/interfaces/itimerdrv.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/testing/loop.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/colmeas_plugin/reference/reference_geometry.hpp"
#include "plugins/colmeas_plugin/tables.hpp"
#include "plugins/colmeas_plugin/testing/camera.hpp"
#include "plugins/colmeas_plugin/testing/pictures.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"
#include "plugins/common/testing/web_video.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using vorn::Mrcrd;
using vorn::Str;

/// The reference tool with the real reference generation, data manager and coordination, over a played position
/// store, position list, preset and monitor of the camera "cam1", whose chip is 2000 x 1500 pixels. The camera
/// stands at a window 100 wide, a twentieth of the chip.
struct ReferenceTool : testing::Test {
    test::PressHost host;
    test::Database db;
    test::ProcessOwner camsel;
    test::Operator panel;
    test::Script script;
    test::PositionList list{script, "poslist"};
    test::PositionData positions{script, "posdata"};
    test::PositionPreset preset{script, "preset"};
    test::Mixer monitor{script, "monitor"};
    test::Camera camera{"cam1.grab"};
    itimerdrv::Server clock{{.getDateTime = [] { return itimerdrv::DateTime{{2026, 12, 29}, {4, 5, 6}}; }}};
    const test::Texture texture;

    // Tests change single settings by replacing pieces of this text. ImgNum is 1, so one delivered
    // grab completes a store, and RefLimit is 9, so the limit does not get in the way unless a
    // test takes the line out.
    static constexpr const char* tool = R"(
            [cmrefgen.gen]
            spControl = "cm.refgen"
            mcpGrab = [["cam1", "cam1.grab"]]
            CmRange = 36
            CmToleranzSchwelle = 0.75
            [cmreferencetool.tool]
            scpCopCtrl = "copctrl"
            scpPos = "posdata"
            scpPosList = "poslist"
            mcpPreset = [["prst1", "preset"]]
            mcpDisplay = [["mon1", "monitor"]]
            scpDatabase = "database"
            scpRefGen = "cm.refgen"
            TimerPort = "clock"
            CamMonAss = [["cam1", "mon1"]]
            CamPrstAss = [["cam1", "prst1"]]
            CamselEvt = "CMCamSel"
            KX = [{Id = "cam1", Direction = 1}]
            KY = [{Id = "cam1", Direction = 1}]
            CMCamera = [{CamId = "cam1", CMIris = 0.4}]
            ViewSize = [{Id = "cam1", ViewSize = [100.0, 75.0], CamChipSize = [2000.0, 1500.0]}]
            AllowStoreSrc = ["cam1"]
            GotoProc = "CMRefGoto"
            ShowProc = "CMRefShow"
            JobDataBase = "job1"
            CMRefPosTable = "CMRefPos"
            CMRefPictTable = "CMRefPict"
            CorrMdlTable = "CorrMdl"
            ItemTbl = "items"
            ImageTbl = "images"
            RectTbl = "rects"
            RefLimit = 9
            ImgNum = 1
            DefaultRepeat = "off"
            RepeatOffStr = "off"
            RepeatXStr = "x"
            BrowseIf = "tool.browse"
            CmStorePosIf = "tool.store"
            CmStorePosStrIf = "tool.storing"
            GotoPosIf = "tool.goto"
            DeletePosIf = "tool.delete"
            UpdatePosIf = "tool.update"
            RepeatOffIf = "tool.off"
            RepeatOffStrIf = "tool.off.state"
            RepeatXStrIf = "tool.x.state"
            spControl = "tool.references")";

    ReferenceTool() {
        test::serveAt(clock, "clock");
        EXPECT_EQ(camsel.status(camsel.port.event_register("CMCamSel", "cam1")), 0);
        monitor.cameras = {"cam1"};
        monitor.sources = {{"winFull", "cam1"}};
        // The window is 100 wide and 75 high with its centre at (350, 237.5), and the iris is 0.5.
        // The tool's own iris for references is 0.4, so the two can be told apart in the requests.
        preset.current = test::cameraRows({{"cam1", {300, 200, 400, 275}, 0.5}});
        preset.views.append()
            .set(iposdata::ViewBuf::ViewName, Str("winFull"))
            .set(iposdata::ViewBuf::SrcKey, Str("cam1"));
    }

    /// With `from` in the tool's settings replaced by `to`.
    void start(const Str& from = "", const Str& to = "") {
        Str settings = tool;
        // The piece must occur in the settings exactly as written, line breaks and indents
        // included. Only its first occurrence is replaced, and an empty replacement removes a
        // setting so that its default applies.
        if (!from.empty())
            settings.replace(settings.find(from), from.size(), to);
        host.configure(R"(modules = ["colmeas_plugin"])" + settings);
        ASSERT_EQ(host.state("tool"), "stIdle");
        // Drops the requests made while the tool came up, so a test reads only those it causes.
        script.take();
    }

    /// Presses the store key and plays the preset and the camera through to the end of the store.
    void store(const vorn::image& grab) {
        ASSERT_EQ(panel.activator("tool.store").press(), 0);
        // The waits look at the tool's state and not at a stored row, so the helper also serves
        // stores that are meant to fail. The preset has to report done before the grab is
        // delivered, because the camera takes its picture only at the new window.
        ASSERT_TRUE(test::runUntil([&] { return host.state("tool") == "stIdle"; }));
        preset.done();
        ASSERT_TRUE(camera.deliver({grab}, [&] { return host.state("tool") == "stIdle"; }));
        test::settle();
    }

    /// Reference "1" at position 11, whose camera stands at (0, 0, 10, 10), listed under the key 1.
    void addReference() {
        // ModelDefined is left out and reads back as 0, so refPos() shows this reference as
        // {1,11,0}.
        ASSERT_EQ(db.insert({"job1", "CMRefPos"}, test::rows("{RefId:string,PosId:int32}{1,11}")), 0);
        positions.put(11, test::cameraRows({{"cam1", {0, 0, 10, 10}, 0.5}}));
        list.assign({11});
    }

    /// Selects the only reference and presses the goto key.
    void gotoReference() {
        const vorn::Mstr items = browser().refresh().items();
        ASSERT_EQ(items.size(), 1u);
        ASSERT_EQ(browser().select(items[0]), 0);
        ASSERT_EQ(panel.activator("tool.goto").press(), 0);
        // The preset is not told to finish, so a goto that sent the camera off is still running
        // when this returns.
        test::settle();
    }

    Str refPos() { return db.text({"job1", "CMRefPos"}, "RefId:string,PosId:int32,ModelDefined:bool"); }
    test::ListBrowserControl& browser() { return panel.listBrowser("tool.browse"); }
    Str info(const Str& item) {
        const auto rows = browser().values({item}, "items", "ItemName:string,Text:string,Info:mstrpair");
        // A refusal becomes a word of its own, so that a failing comparison shows it instead of an
        // empty text.
        return rows ? vorn::toText(*rows) : "refused";
    }
};

TEST(ReferenceGeometry, WrapsStoredWindowsIntoTheSheetAndWidensSmallWindowsToTheChip) {
    using colmeas::widenToChip;
    using colmeas::wrapToSheet;
    // A window whose centre lies at half the sheet or beyond is moved back by one sheet: on a
    // sheet of 100 the centre 60 becomes -40, and exactly 50 becomes -50, while 49.9 stays. Only y
    // changes.
    EXPECT_EQ(wrapToSheet({0, 50, 10, 70}, 100), (vorn::Drect{0, -50, 10, -30})) << "centre 60";
    EXPECT_EQ(wrapToSheet({0, 39.9, 10, 59.9}, 100), (vorn::Drect{0, 39.9, 10, 59.9})) << "centre 49.9";
    EXPECT_EQ(wrapToSheet({0, 40, 10, 60}, 100), (vorn::Drect{0, -60, 10, -40})) << "centre at half the sheet";
    const vorn::Dpnt chip{2000, 1500};
    // A tenth of the chip is 200 x 150. The window keeps its centre, here (1000, 750), which gives
    // 900 to 1100 and 675 to 825.
    EXPECT_EQ(widenToChip({950, 700, 1050, 800}, chip, 10), (vorn::Drect{900, 675, 1100, 825})) << "100 wide";
    // Both sides reach the minimum of 200 x 150, so there is nothing to widen and no window is
    // returned.
    EXPECT_EQ(widenToChip({900, 600, 1150, 900}, chip, 10), std::nullopt) << "250 wide, 300 high";
    // One side below the minimum is enough. The result is the minimum window around the centre
    // (1025, 750), so the height grows from 20 to 150 while the width shrinks from 250 to 200.
    EXPECT_EQ(widenToChip({900, 740, 1150, 760}, chip, 10), (vorn::Drect{925, 675, 1125, 825})) << "too low";
}

TEST_F(ReferenceTool, StoresAReferenceWithItsPictureAndPatternAndNumbersTheNextFromTheHighest) {
    start();
    store(texture.grab(0, 0));
    // The camera's window of 100 x 75 becomes 200 x 150 around the same centre (350, 237.5): 250
    // to 450 across and 162.5 to 312.5 down.
    EXPECT_THAT(script.take(), testing::Contains(HasSubstr("set cam1 250:162.5:450:312.5 0.4")))
        << "the window widened to a tenth of the chip, with the reference iris";
    EXPECT_EQ(refPos(), "{1,1,1}");
    const auto shown = db.query({"job1", "CMRefPos"}, "ShowPict:image");
    ASSERT_TRUE(shown && shown->size() == 1);
    const vorn::image picture = shown->get(0, vorn::Field<vorn::image>{"ShowPict"});
    // The stored picture is a window of the grab, not the whole of it: 144 less in both directions
    // than a 752 x 572 picture.
    EXPECT_EQ(picture.width(), 608);
    EXPECT_EQ(picture.height(), 428);
    EXPECT_EQ(db.text({"job1", "CorrMdl"}, "Id:string,ModId:string"), "{1,cm}");
    EXPECT_EQ(list.values(), (std::vector<int32_t>{1}));
    // The camera went to 162.5 to 312.5, but the stored window lies 100 higher. The centre falls
    // from 237.5 to 137.5 and is not moved a second time, although it is still beyond half the
    // sheet.
    EXPECT_EQ(positions.positions().at(1).cameras.get(0, iposdata::VlCamera::CamRect),
              (vorn::Drect{250, 62.5, 450, 212.5}))
        << "moved back by one sheet height";
    EXPECT_EQ(panel.text("tool.storing").refresh().value(), "INACTIVE");

    const vorn::Mstr items = browser().refresh().items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_THAT(info(items[0]), HasSubstr(items[0] + ",1,state:CorrAlignOk"));
    const auto thumbs = browser().values(items, "images", "ItemName:string,Thumbnail:image");
    ASSERT_TRUE(thumbs && thumbs->size() == 1);
    EXPECT_EQ(thumbs->get(0, vorn::Field<vorn::image>{"Thumbnail"}).width(), 100);
    const auto found = browser().values({"nosuch", items[0]}, "images", "ItemName:string,Thumbnail:image");
    ASSERT_TRUE(found && found->size() == 1) << "only the items that have a position";
    EXPECT_FALSE(browser().values(items, "other", "ItemName:string")) << "a table that the browser does not know";

    // The goto sends the camera back to the reference's window.
    ASSERT_EQ(browser().select(items[0]), 0);
    ASSERT_EQ(panel.activator("tool.goto").press(), 0);
    test::settle();
    EXPECT_THAT(script.take(), testing::Contains(HasSubstr("set cam1 250:62.5:450:212.5")));
    preset.done();
    test::settle();
    EXPECT_EQ(host.state("tool"), "stIdle");

    // A flat grab teaches no pattern.
    store(vorn::image(vorn::ImageKind::Bgr, 752, 572));
    EXPECT_EQ(refPos(), "{1,1,1}{2,2,0}");
    const vorn::Mstr both = browser().refresh().items();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_THAT(info(both[1]), HasSubstr("state:CorrAlignNo"));

    // Deleting both leaves no trace, and the numbering starts again.
    ASSERT_EQ(browser().selectAll(true), 0);
    ASSERT_EQ(panel.activator("tool.delete").press(), 0);
    test::settle();
    EXPECT_EQ(refPos(), "");
    EXPECT_EQ(db.text({"job1", "CorrMdl"}, "Id:string"), "");
    EXPECT_THAT(list.values(), IsEmpty());
    EXPECT_TRUE(positions.positions().empty());
    store(texture.grab(0, 0));
    // The reference number starts again at 1 because no reference is left to count from, but the
    // position store does not give out its numbers 1 and 2 again, so the position is 3.
    EXPECT_EQ(refPos(), "{1,3,1}");
}

TEST_F(ReferenceTool, ANewReferenceIsNumberedAfterTheHighestLoadedAndItsListenersHearOfIt) {
    // The numbers have gaps on purpose: the highest plus one gives 8, where counting the rows
    // would give 3.
    ASSERT_EQ(db.insert({"job1", "CMRefPos"}, test::rows("{RefId:string,PosId:int32}{3,11}{7,12}")), 0);
    start();
    int changes = 0;
    ircrdlisten::Client listener{{.cbChg = [&] { ++changes; }}};
    test::connect(listener, "tool.references");
    Mrcrd mirror;
    // Registering fills the mirror with the rows loaded so far; from then on it has to follow the
    // tool's references without being asked.
    ASSERT_EQ(test::answer(listener, listener.register_(&mirror)), 0);
    EXPECT_EQ(mirror.size(), 2u);
    store(texture.grab(0, 0));
    EXPECT_EQ(db.text({"job1", "CMRefPos"}, "RefId:string"), "{3}{7}{8}");
    // The whole store, with its reference, picture and pattern, counts as one change for a
    // listener.
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(mirror.size(), 3u);
    EXPECT_EQ(mirror.get(2, vorn::Field<Str>{"RefId"}), "8");
}

TEST_F(ReferenceTool, AnUpdateErasesTheReferencePicturesOfTheSelectedReferences) {
    ASSERT_EQ(db.insert({"job1", "CMRefPos"}, test::rows("{RefId:string,PosId:int32}{1,11}{2,12}")), 0);
    // Reference 1 has pictures at two positions, 11 and 13, to show that erasing goes by reference
    // and not by position.
    ASSERT_EQ(db.insert({"job1", "CMRefPict"}, test::rows("{RefId:string,PosId:int32}{1,11}{2,12}{1,13}")), 0);
    positions.put(11, test::cameraRows({{"cam1", {0, 0, 10, 10}, 0.5}}));
    positions.put(12, test::cameraRows({{"cam1", {0, 20, 10, 30}, 0.5}}));
    list.assign({11, 12});
    start();
    EXPECT_EQ(db.text({"job1", "CMRefPict"}, "RefId:string"), "") << "a new job's pictures are taken anew";
    // The start has just erased these rows, so they are put in again for the update to work on.
    ASSERT_EQ(db.insert({"job1", "CMRefPict"}, test::rows("{RefId:string,PosId:int32}{1,11}{2,12}{1,13}")), 0);
    const vorn::Mstr items = browser().refresh().items();
    ASSERT_EQ(items.size(), 2u);
    ASSERT_EQ(browser().select(items[0]), 0);
    ASSERT_EQ(panel.activator("tool.update").press(), 0);
    test::settle();
    // Only reference 1 was selected: both its pictures are gone, and the one of reference 2 stays.
    EXPECT_EQ(db.text({"job1", "CMRefPict"}, "RefId:string,PosId:int32"), "{2,12}");
    EXPECT_EQ(browser().states(), (std::map<Str, int>{{items[0], 0}, {items[1], 0}})) << "the selection is cleared";
}

TEST_F(ReferenceTool, AnotherJobHasThePicturesOfItsOwnReferencesTakenAnew) {
    ASSERT_EQ(db.insert({"job1", "CMRefPos"}, test::rows("{RefId:string,PosId:int32}{1,11}")), 0);
    ASSERT_EQ(db.insert({"job2", "CMRefPos"}, test::rows("{RefId:string,PosId:int32}{4,12}")), 0);
    positions.put(11, test::cameraRows({{"cam1", {0, 0, 10, 10}, 0.5}}));
    positions.put(12, test::cameraRows({{"cam1", {0, 20, 10, 30}, 0.5}}));
    list.assign({11, 12});
    start();
    // The row of reference 1 is the control. That number belongs to a reference of job1 only, so
    // the change to job2 must leave it alone and erase just the row of reference 4.
    ASSERT_EQ(db.insert({"job2", "CMRefPict"}, test::rows("{RefId:string,PosId:int32}{4,12}{1,13}")), 0);
    ASSERT_TRUE(host.update("tool", {{"JobDataBase", "job2"}}));
    test::settle();
    ASSERT_EQ(host.state("tool"), "stIdle");
    EXPECT_EQ(db.text({"job2", "CMRefPict"}, "RefId:string,PosId:int32"), "{1,13}")
        << "the pictures of the new job's references, not of the old job's";
}

TEST_F(ReferenceTool, TheBrowserPlacesEachReferenceOnTheSheetByItsCameraSide) {
    ASSERT_EQ(db.insert({"job1", "CMRefPos"}, test::rows("{RefId:string,PosId:int32}{1,11}{2,12}")), 0);
    positions.put(11, test::cameraRows({{"cam1", {0, 0, 10, 10}, 0.5}}));
    // This position is seen by another camera, which the settings below put on the front side;
    // "cam1" has no side set there.
    positions.put(12, test::cameraRows({{"camTop", {0, 20, 10, 30}, 0.5}}));
    list.assign({11, 12});
    // The replaced text runs over two lines and must match the tool's settings with their indent.
    // The new camera needs its entries in both KX and KY besides the print side.
    start(R"(KX = [{Id = "cam1", Direction = 1}]
            KY = [{Id = "cam1", Direction = 1}])",
          R"(KX = [{Id = "cam1", Direction = 1}, {Id = "camTop", Direction = 1}]
            KY = [{Id = "cam1", Direction = 1}, {Id = "camTop", Direction = 1}]
            PrintSideCfg = [{Id = "camTop", PrintSide = "front"}])");
    const vorn::Mstr items = browser().refresh().items();
    ASSERT_EQ(items.size(), 2u);
    const auto rects = browser().values(items, "rects", "ItemName:string,Rect:drect,Side:string,Type:string");
    ASSERT_TRUE(rects);
    // Each item gives two rows, front before back. The first item fills only its second row with
    // 0:0:10:10 and the second item only its first with 0:20:10:30; the unused row of an item
    // still carries its name and type.
    EXPECT_EQ(vorn::toText(*rects), "{ItemName:string,Rect:drect,Side:string,Type:string}"
                                    "{" +
                                        items[0] + ",0:0:0:0,,typelive}{" + items[0] + ",0:0:10:10,,typelive}{" +
                                        items[1] + ",0:20:10:30,front,typelive}{" + items[1] +
                                        ",0:0:0:0,,typelive}{,0:0:0:0,,}{,0:0:0:0,,}{,0:0:0:0,,}{,0:0:0:0,,}")
        << "the back camera's window second, the front camera's first, and four rows left empty";
}

TEST_F(ReferenceTool, TheRepeatModesOfTheSelectionAreShownAndKeptUnderTheirListKeys) {
    // The keys here are those of the position list, 1 and 2, not the positions 11 and 12. Only the
    // first entry has a mode at the beginning.
    std::map<int32_t, Str> kept{{1, "x"}};
    const vorn::Rcrddscr columns{vorn::Field<int32_t>{"KeyId"}, vorn::Field<Str>{"Repeat"}};
    idatamap::Server repeats{
        {.query =
             [&](const vorn::cltpctxt& client, int32_t key, const vorn::Out<Mrcrd>& rows) {
                 Mrcrd answer(columns);
                 // An unknown key is answered with no row and still with 0, so the tool has to
                 // fall back on its default mode "off".
                 if (kept.contains(key))
                     answer.append().set(vorn::Field<int32_t>{"KeyId"}, key).set(vorn::Field<Str>{"Repeat"}, kept[key]);
                 *rows = answer;
                 client.respond(0);
             },
         .store =
             [&](const vorn::cltpctxt& client, const Mrcrd& rows) {
                 for (size_t i = 0; i < rows.size(); ++i)
                     kept[rows.get(i, vorn::Field<int32_t>{"KeyId"})] = rows.get(i, vorn::Field<Str>{"Repeat"});
                 client.respond(0);
             }}};
    test::serveAt(repeats, "repeats");
    ASSERT_EQ(db.insert({"job1", "CMRefPos"}, test::rows("{RefId:string,PosId:int32}{1,11}{2,12}")), 0);
    positions.put(11, test::cameraRows({{"cam1", {0, 0, 10, 10}, 0.5}}));
    positions.put(12, test::cameraRows({{"cam1", {0, 20, 10, 30}, 0.5}}));
    list.assign({11, 12});
    // The data map is not part of the common settings, so it is added behind an existing line.
    start(R"(TimerPort = "clock")", R"(TimerPort = "clock"
            scpDataMap = "repeats")");
    const vorn::Mstr items = browser().refresh().items();
    ASSERT_EQ(items.size(), 2u);
    ASSERT_EQ(browser().select(items[0]), 0);
    EXPECT_EQ(panel.text("tool.x.state").refresh().value(), "ACTIVE") << "the mode kept for the first list entry";
    // This adds to the selection and does not replace it. The first entry has "x" and the second
    // the default "off", so no mode holds for both and neither text is active.
    ASSERT_EQ(browser().select(items[1]), 0);
    EXPECT_EQ(panel.text("tool.x.state").refresh().value(), "INACTIVE") << "the two differ";
    EXPECT_EQ(panel.text("tool.off.state").refresh().value(), "INACTIVE");
    ASSERT_EQ(panel.activator("tool.off").press(), 0);
    test::settle();
    EXPECT_EQ(panel.text("tool.off.state").refresh().value(), "ACTIVE");
    // The key wrote the mode for both selected entries: the "x" under 1 is overwritten, and 2,
    // which had no entry before, gets one.
    EXPECT_EQ(kept, (std::map<int32_t, Str>{{1, "off"}, {2, "off"}}));
}

TEST_F(ReferenceTool, ACameraWithoutItsAxesStoresNothingAndFreesTheStoreKey) {
    // A direction of 0 leaves the camera without a usable x axis, so no window can be worked out
    // for it.
    start(R"(KX = [{Id = "cam1", Direction = 1}])", R"(KX = [{Id = "cam1", Direction = 0}])");
    store(texture.grab(0, 0));
    // The helper still comes to its end, because the tool goes idle without a grab; what counts is
    // that nothing was written and that the key, the text and the goto process are back as before.
    EXPECT_EQ(refPos(), "");
    EXPECT_TRUE(positions.positions().empty()) << "no position at a zero window";
    EXPECT_EQ(panel.text("tool.storing").refresh().value(), "INACTIVE");
    EXPECT_EQ(test::processState({"CMRefGoto", ""}), "Idle 2") << "the goto process is halted again";
    EXPECT_TRUE(panel.activator("tool.store").enabled());
}

TEST_F(ReferenceTool, ACameraWithoutItsAxesIsNotMovedToAZeroWindow) {
    // The reference must be there before the tool starts, so that it is loaded although the
    // camera's axis is missing.
    addReference();
    start(R"(KX = [{Id = "cam1", Direction = 1}])", R"(KX = [{Id = "cam1", Direction = 0}])");
    gotoReference();
    // The goto was pressed, but no window may reach the preset, not even one of zeros.
    EXPECT_THAT(script.take(), testing::Not(testing::Contains(HasSubstr("set"))));
    EXPECT_EQ(host.state("tool"), "stIdle");
    EXPECT_EQ(test::processState({"CMRefGoto", ""}), "Idle 2") << "the goto process is halted again";
    EXPECT_TRUE(browser().refresh().enabled()) << "no goto is left requested";
}

TEST_F(ReferenceTool, AStoreWhileTheGotoRunsIsNotStarted) {
    addReference();
    start();
    gotoReference();
    EXPECT_THAT(script.take(), testing::Contains(HasSubstr("set cam1 0:0:10:10")));
    // The press itself is answered with 0; that the store was not begun shows only in what
    // follows.
    ASSERT_EQ(panel.activator("tool.store").press(), 0);
    test::settle();
    // Ends the goto. A store that had been put aside meanwhile would begin now and show up in the
    // script, which was emptied just before the press.
    preset.done();
    test::settle();
    EXPECT_THAT(script.take(), IsEmpty()) << "neither the camera's preset is read nor the goto repeated";
    EXPECT_EQ(host.state("tool"), "stIdle");
    EXPECT_EQ(refPos(), "{1,11,0}");
    EXPECT_EQ(panel.text("tool.storing").refresh().value(), "INACTIVE");
    EXPECT_EQ(test::processState({"CMRefGoto", ""}), "Idle 2");
}

TEST_F(ReferenceTool, ARefusedInsertLeavesNoReferenceBehind) {
    // Without the setting the limit falls back to one reference, so a failed store that was still
    // counted would lock the key.
    start("RefLimit = 9", "");
    // The query must come after begin and before the store: reading inside the open transaction is
    // what makes the tool's insert fail, until the commit further down.
    db.begin();
    EXPECT_EQ(refPos(), "") << "a reader in a transaction keeps the writer out";
    store(texture.grab(0, 0));
    EXPECT_EQ(db.commit(), 0);
    EXPECT_EQ(refPos(), "");
    EXPECT_EQ(panel.text("tool.storing").refresh().value(), "INACTIVE");
    EXPECT_TRUE(panel.activator("tool.store").refresh().enabled()) << "the limit of one is not used up";
    store(texture.grab(0, 0));
    // The failed store used up its numbers: the next reference is 2 at position 2, although the
    // table was empty.
    EXPECT_EQ(refPos(), "{2,2,1}");
}

TEST_F(ReferenceTool, TheDefaultLimitAllowsOneReference) {
    start("RefLimit = 9", "");
    EXPECT_TRUE(panel.activator("tool.store").enabled());
    store(texture.grab(0, 0));
    EXPECT_EQ(refPos(), "{1,1,1}");
    // With one reference stored the limit is reached, so the key is locked once the panel is read
    // again.
    EXPECT_FALSE(panel.activator("tool.store").refresh().enabled());
}

TEST_F(ReferenceTool, ARefusedPresetEndsTheStoreAndTheNextOneSucceeds) {
    start();
    // The refusal strikes the camera's move, before a grab is asked for, so the store has to end
    // without any report from the preset.
    script.refuse("set");
    ASSERT_EQ(panel.activator("tool.store").press(), 0);
    test::settle();
    EXPECT_EQ(host.state("tool"), "stIdle");
    EXPECT_EQ(panel.text("tool.storing").refresh().value(), "INACTIVE");
    EXPECT_EQ(test::processState({"CMRefGoto", ""}), "Idle 2");
    // Lifts the refusal, so that the same tool can store without being configured anew.
    script.refuse("set", false);
    store(texture.grab(0, 0));
    // Unlike after a refused insert, no number was used up: the store had failed before one was
    // given out.
    EXPECT_EQ(refPos(), "{1,1,1}");
}

} // namespace

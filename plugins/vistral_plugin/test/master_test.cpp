/*
 * Checks the tool that grabs master pictures of a camera, stores them in the job, and shows,
 * attaches, refreshes and erases them. The geometry test calls plain functions; the others press
 * the tool's panel elements and then compare the database, the mixer's source list and the logs of
 * the played cameras. A store reads the preset positions, grabs a picture and writes rows to
 * several tables. A refresh goes further, in a fixed order: the camera preset moves, then the
 * flash preset, then the picture is grabbed anew, and the test itself ends each move by calling
 * done(). Grey values tell which grab a picture came from.
 */
#include "ifaces/vistral_ifc/iimgcpt.hpp"
#include "ifaces/vistral_ifc/ipixer.hpp"
#include "ifaces/vistral_ifc/ipreset.hpp"
#include "platform/vorn/interfaces/itimerdrv.hpp"
#include "platform/vorn/loop/loop.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/values/bmp.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"
#include "plugins/vistral_plugin/display/vlmastertool.hpp"
#include "plugins/vistral_plugin/tables.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <map>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using vorn::Mrcrd;
using vorn::Str;
using vorn::Strpair;

TEST(MasterGeometry, TheSheetRectangleTurnsWithTheSignsAndIgnoresTheOffset) {
    const vorn::Drect rect{10, 20, 30, 60}; // centre (20, 40)
    // In these cases x is turned by the product of the first two signs and y by the third: two
    // minuses leave x alone, while a single one takes 10..30 to -30..-10. The 50 leaves no trace
    // in the result.
    EXPECT_EQ(master::sheetRectOf(rect, -1, -1, 1, 50), (vorn::Drect{10, 20, 30, 60}));
    EXPECT_EQ(master::sheetRectOf(rect, -1, 1, 1, 50), (vorn::Drect{-30, 20, -10, 60}));
    EXPECT_EQ(master::sheetRectOf(rect, 0, 0, 0, 50), rect); // missing signs skip their steps
    EXPECT_EQ(master::sheetRectOf(rect, 1, 1, -1, 0), (vorn::Drect{10, -60, 30, -20}));

    // The missing direction also carries the sign 1, so it is the fault, not the sign, that yields
    // the empty rectangle below.
    const Direction plus{}, minus{-1}, missing{1, Direction::Fault::missing};
    // The view size is divided by the zoom and centred on the position: 40 / 2 = 20 gives 90..110
    // around 100, and 30 / 2 = 15 gives 42.5..57.5 around 50.
    EXPECT_EQ(master::productRectOf(100, 50, 2, {40, 30}, plus, plus, 0), (vorn::Drect{90, 42.5, 110, 57.5}));
    // The sign applies before the offset is added: -100 + 60 = -40, so x runs from -50 to -30.
    EXPECT_EQ(master::productRectOf(100, 50, 2, {40, 30}, minus, plus, 60), (vorn::Drect{-50, 42.5, -30, 57.5}));
    // A zoom of 0 gives a rectangle without extent at the position instead of a division by zero.
    EXPECT_EQ(master::productRectOf(100, 50, 0, {40, 30}, plus, plus, 0), (vorn::Drect{100, 50, 100, 50}));
    EXPECT_EQ(master::productRectOf(100, 50, 2, {40, 30}, missing, plus, 0), vorn::Drect{});
}

/// A camera preset that reports where it stands and logs what it is sent to.
struct Preset {
    Preset(const Str& address, std::map<Str, double> positions) : positions(std::move(positions)) {
        test::serveAt(port, address);
    }
    // Ends the move begun by the latest start and lets what follows from it run. It needs a start
    // beforehand, since that is where `starter` comes from.
    void done() {
        port.cbDone(starter);
        test::settle();
    }

    std::map<Str, double> positions;
    test::Script script;
    vorn::cltpctxt starter;
    // A query fills in Pos for the dimensions the client lists, with 0 for one that is not in the
    // map. A start is logged with its values but changes no position and reports no end; that is
    // left to done().
    ipreset::Server port{{.query =
                              [this](const vorn::cltpctxt& client, const vorn::Out<Mrcrd>& values) {
                                  for (auto row : *values)
                                      row.set(ipreset::PresetDef::Pos, positions[row[ipreset::PresetDef::Dim]]);
                                  client.respond(0);
                              },
                          .start =
                              [this](const vorn::cltpctxt& client, const Mrcrd& preset) {
                                  starter = client.context();
                                  script.serve(client, "start", {}, preset);
                              }}};
};

/// A camera whose every grab brings a grey picture of the next value.
struct Grabber {
    explicit Grabber(const Str& address) { test::serveAt(port, address); }

    // The first grab is filled with 10, the second with 11, the third with 12.
    std::uint8_t grey = 10;
    test::Script script;
    iimgcpt::Server port{{.grab = [this](const vorn::cltpctxt& client) {
        // The client's context is copied into the closure because both the picture and the end of
        // the grab are sent to it from there.
        script.serve(client, "grab", [this, taker = client.context()] {
            vorn::image picture(vorn::ImageKind::Grey, 16, 12);
            std::ranges::fill(picture.writableBytes(), grey++);
            port.grab_result(taker, picture);
            vorn::loop().post([this, taker] { port.cbDone(taker); }); // after the answer
        });
    }}};
};

// One text for the mixer, the display modes and the master tool, so that their windows and sources
// agree. "full" shows cam1 alone, "two" puts cam1 and cam2 side by side.
constexpr std::string_view modes = R"(
    {Monitor = "mon1", Default = true, ModeName = "full", ViewName = "winFull", SrcKey = "cam1", SrcRect = [0, 0, 1, 1], DstRect = [0, 0, 1, 1]},
    {Monitor = "mon1", ModeName = "two", ViewName = "winL", SrcKey = "cam1", SrcRect = [0, 0, 1, 1], DstRect = [0, 0, 0.5, 1]},
    {Monitor = "mon1", ModeName = "two", ViewName = "winR", SrcKey = "cam2", SrcRect = [0, 0, 1, 1], DstRect = [0.5, 0, 1, 1]},)";

/// The master tool of cam1 on monitor mon1, beside the display modes of that monitor, over the simulated mixer, the
/// real data manager and coordination, and cameras that the test plays.
struct Vlmastertool : testing::Test {
    Vlmastertool() {
        // The picture file has to exist, the selection events have to be registered and the clock
        // has to be served before the configuration below starts the modules that refer to them.
        vorn::image web(vorn::ImageKind::Bgr, 40, 30);
        vorn::writeBmp(files / "web.bmp", web);
        EXPECT_EQ(events.status(events.port.event_register("CamSel", "cam1")), 0);
        EXPECT_EQ(events.status(events.port.event_register("MastSel", "")), 0);
        test::serveAt(clock, "clock");
        host.configure(fmt::format(R"(modules = ["vistral_plugin"]
            [mixctrlsim.mix]
            spPixer = "mixer"
            ModeCfg = [{0}]
            ImgFileList = ["{1}"]
            [vldsplmode.dspl]
            CamMonAss = [["cam1", "mon1"], ["cam2", "mon1"]]
            ModeCfg = [{0}]
            ModifyProc = "Modify"
            CamSelEvt = "CamSel"
            MastSelEvt = "MastSel"
            SplitSelEvt = "SplitSel"
            FullWin = "winFull"
            JobDataBase = "job1"
            scpData = "database"
            scpCopCtrl = "copctrl"
            mcpMix = [["mon1", "mixer"]]
            SplitselIf = "dspl.split"
            WinselIf = "dspl.win"
            [vlmastertool.master]
            CamMonAss = [["cam1", "mon1"]]
            ModeCfg = [{0}]
            JobDataBase = "job1"
            MasterToolProc = "Master"
            CamSelectEvt = "CamSel"
            MasterSelectEvt = "MastSel"
            FullMode = "full"
            ImageTbl = "images"
            RectTbl = "rects"
            ItemTbl = "items"
            ThumbZoom = 5
            DimTrav = "trav"
            DimTrig = "trig"
            DimZoom = "zoom"
            DimIris = "iris"
            XDir = [{{Id = "cam1", Direction = 1}}]
            YDir = [{{Id = "cam1", Direction = 1}}]
            KX = [{{Id = "cam1", Direction = 1}}]
            KY = [{{Id = "cam1", Direction = 1}}]
            PrintSideCfg = [{{Id = "cam1", PrintSide = "top"}}]
            FlashCfg = [{{Id = "f1", Type = "flash1", CamId = "cam1"}}]
            ViewSize = [{{Id = "cam1", ViewSize = [40, 30]}}]
            SheetW = 500
            SheetH = 800
            scpCopCtrl = "copctrl"
            mcpCamPreset = [["cam1", "campreset"]]
            mcpFlashPreset = [["cam1", "flashpreset"]]
            mcpMix = [["mon1", "mixer"]]
            mcpGrab = [["cam1", "grab"]]
            scpDatabase = "database"
            scpTimer = "clock"
            MasterIf = "master.list"
            StoreActIf = "master.store"
            EraseActIf = "master.erase"
            RefreshActIf = "master.refresh"
            AttachActIf = "master.attach"
            StoreDspIf = "master.storing"
            RefreshDspIf = "master.refreshing"
            ShowActIf = "master.show")",
                                   modes, (files / "web.bmp").string()));
        // Only now is there a mixer at this address to connect to.
        test::connect(mixer, "mixer");
    }

    // The press returns before the master is stored, so the helper lets the loop settle. A failed
    // assertion leaves only this helper, not the calling test.
    void store() {
        ASSERT_EQ(panel.activator("master.store").press(), 0);
        test::settle();
    }
    Str table(const Str& name, std::string_view columns) { return db.text({"job1", name}, columns); }

    test::TempDir files;
    test::PressHost host;
    test::ProcessOwner events;
    // These positions, with the view size 40 by 30, give the rectangle 90:42.5:110:57.5 that the
    // tests expect in CamRect, by the sum of the geometry test with zoom 2.
    Preset camera{"campreset", {{"trav", 100}, {"trig", 50}, {"zoom", 2}, {"iris", 4}}};
    Preset flashes{"flashpreset", {{"flash1", 0.5}}};
    Grabber grabber{"grab"};
    itimerdrv::Server clock{{.getDateTime = [] {
        return itimerdrv::DateTime{vorn::ymddate{2026, 12, 29}, vorn::hmstime{3, 4, 5}};
    }}};
    ipixer::Client mixer{{}};
    test::Database db;
    test::Operator panel;
};

TEST_F(Vlmastertool, StoresMastersUpToTheLimitInTheJobAndLoadsThemAgain) {
    EXPECT_EQ(host.state("master"), "stIdle");
    EXPECT_TRUE(panel.activator("master.store").enabled()); // the monitor shows cam1 alone
    store();
    store();
    store();
    EXPECT_EQ(table("VlSource", "SrcId:int32,SrcTyp:int16,CamId:string,PrintSide:string,CamRect:drect,Iris:double"),
              "{1,1,cam1,top,90:42.5:110:57.5,4}{2,1,cam1,top,90:42.5:110:57.5,4}{3,1,cam1,top,90:42.5:110:57.5,4}");
    // The masters form a chain in which an end points to itself: the first has its own number as
    // Prev, the third its own as Next.
    EXPECT_EQ(table("VlMaster", "Prev:int32,SrcId:int32,Next:int32,Date:ymddate,Time:hmstime"),
              "{1,1,2,2026:12:29,03:04:05}{1,2,3,2026:12:29,03:04:05}{2,3,3,2026:12:29,03:04:05}");
    EXPECT_EQ(table("VlFlash", "SrcId:int32,Name:string,Intensity:double"),
              "{1,flash1,0.5}{2,flash1,0.5}{3,flash1,0.5}");
    const auto thumbs = db.query({"job1", "VlThumbData"}, "KeyId:int32,Type:int16,Thumbnail:image");
    ASSERT_TRUE(thumbs && thumbs->size() == 3);
    // The view size 40 by 30 divided by ThumbZoom 5 gives 8 by 6; the grabbed picture itself is 16
    // by 12.
    EXPECT_EQ(thumbs->get(0, tables::VlThumbData::Thumbnail).size(), (vorn::Lpnt{8, 6}));
    const auto pictures = db.query({"job1", "VlSource"}, "SrcId:int32,Pict:image");
    ASSERT_TRUE(pictures && pictures->size() == 3);
    EXPECT_EQ(pictures->get(2, tables::VlSource::Pict).bytes()[0], 12); // the third grab
    // Three masters are the limit, so a fourth cannot be started.
    EXPECT_FALSE(panel.activator("master.store").enabled());
    EXPECT_THAT(panel.listBrowser("master.list").items(), ElementsAre("1", "2", "3"));

    ASSERT_TRUE(host.update("master", {{"SheetOffsX", 1.0}})); // reloads
    EXPECT_THAT(panel.listBrowser("master.list").items(), ElementsAre("1", "2", "3"));
    const auto items = panel.listBrowser("master.list").values({"2"}, "items", "ItemName:string,Info:mstrpair");
    ASSERT_TRUE(items);
    EXPECT_EQ(items->get(0, vorn::Field<vorn::Mstrpair>{"Info"}),
              (vorn::Mstrpair{{"itemtext", "2,03:04:05,2026:12:29"}}));
    // Master 9 does not exist. The answer still has a row for each name asked for, the known one
    // first and a blank one behind it.
    const auto rects =
        panel.listBrowser("master.list").values({"9", "1"}, "rects", "ItemName:string,Rect:drect,Type:string");
    ASSERT_TRUE(rects);
    EXPECT_EQ(vorn::toText(*rects),
              "{ItemName:string,Rect:drect,Type:string}{1,90:42.5:110:57.5,MASTER_VALID}{,0:0:0:0,}");
}

TEST_F(Vlmastertool, ShowsTheCurrentMasterFullScreenAndSetsBackWhatItReplaced) {
    store();
    store();
    auto& list = panel.listBrowser("master.list");
    ASSERT_EQ(list.select("1"), 0);
    ASSERT_EQ(list.select("2"), 0);
    // Selecting 2 leaves 1 selected. The one selected last has a state of its own and is the one
    // shown next.
    EXPECT_EQ(list.states(), (std::map<Str, int>{{"1", 1}, {"2", 5}}));
    // The key state arrives as text, here in hexadecimal and as a plain "1" in the next test; "0"
    // is the release.
    ASSERT_EQ(panel.pointer("master.show").deliver("0x1"), 0);
    test::settle();
    EXPECT_THAT(*mixer.getSrclist(), ElementsAre(Strpair{"winFull", "2"}));
    Mrcrd views, images;
    ASSERT_EQ(test::answer(mixer, mixer.query(&views, &images)), 0);
    ASSERT_EQ(images.size(), 1u);
    // The byte proves that the mixer got the picture of master 2 and not that of master 1, which
    // would be 10.
    EXPECT_EQ(images.get(0, ipixer::ImgBuf::Pict).bytes()[0], 11); // the second grab
    ASSERT_EQ(panel.pointer("master.show").deliver("0"), 0);
    test::settle();
    EXPECT_THAT(*mixer.getSrclist(), ElementsAre(Strpair{"winFull", "cam1"}));
    EXPECT_EQ(test::processState({"Master", ""}), "");
}

TEST_F(Vlmastertool, ReleasingTheShowSetsBackOnlyWhatTheDisplaySaved) {
    store();
    auto& list = panel.listBrowser("master.list");
    auto& show = panel.pointer("master.show");

    // A refresh while the master is shown leaves the live camera there.
    ASSERT_EQ(list.select("1"), 0);
    ASSERT_EQ(show.deliver("1"), 0);
    test::settle();
    EXPECT_THAT(*mixer.getSrclist(), ElementsAre(Strpair{"winFull", "1"}));
    ASSERT_EQ(panel.activator("master.refresh").press(), 0);
    // The camera must finish first, since the flash preset is started only then. With both done
    // the tool can grab.
    camera.done();
    flashes.done();
    EXPECT_THAT(*mixer.getSrclist(), ElementsAre(Strpair{"winFull", "cam1"}));
    // Saving the refreshed master deselects it, so it is selected again before the release.
    ASSERT_EQ(list.select("1"), 0);
    ASSERT_EQ(show.deliver("0"), 0);
    test::settle();
    EXPECT_THAT(*mixer.getSrclist(), ElementsAre(Strpair{"winFull", "cam1"}));

    // A master without a picture cannot be shown, and its release changes nothing.
    ASSERT_EQ(db.update({"job1", "VlSource"}, test::rows("{Grabed:bool}{0}")), 0);
    ASSERT_TRUE(host.update("master", {{"SheetOffsX", 1.0}})); // reloads
    ASSERT_EQ(list.select("1"), 0);
    ASSERT_EQ(show.deliver("1"), 0);
    test::settle();
    ASSERT_EQ(show.deliver("0"), 0);
    test::settle();
    EXPECT_THAT(*mixer.getSrclist(), ElementsAre(Strpair{"winFull", "cam1"}));
    EXPECT_EQ(test::processState({"Master", ""}), "");
}

TEST_F(Vlmastertool, AttachesAMasterToTheSelectedWindowAndRenewsItThereWhenRefreshed) {
    store();
    ASSERT_EQ(panel.listBrowser("dspl.split").select("two"), 0);
    test::settle();
    // The monitor now shows two cameras, and storing is offered only while it shows one.
    EXPECT_FALSE(panel.activator("master.store").enabled());
    ASSERT_EQ(panel.listBrowser("master.list").select("1"), 0);
    EXPECT_TRUE(panel.activator("master.attach").enabled());
    ASSERT_EQ(panel.listBrowser("dspl.win").select("winR"), 0);
    ASSERT_EQ(panel.activator("master.attach").press(), 0);
    test::settle();
    EXPECT_THAT(*mixer.getSrclist(), ElementsAre(Strpair{"winL", "cam1"}, Strpair{"winR", "1"}));

    // The refresh moves the camera back where the master was grabbed, shows it live and grabs it anew.
    camera.script.take();
    ASSERT_EQ(panel.activator("master.refresh").press(), 0);
    // The positions saved with the master are sent back, in the order trav, trig, zoom, iris.
    EXPECT_THAT(camera.script.take(), ElementsAre("start {Dim:string,Pos:double}{trav,100}{trig,50}{zoom,2}{iris,4}"));
    // The live camera is full screen before the move has ended, because done() has not been called
    // yet.
    EXPECT_THAT(*mixer.getSrclist(), ElementsAre(Strpair{"winFull", "cam1"}));
    camera.done();
    EXPECT_THAT(flashes.script.take(), ElementsAre("start {Dim:string,Pos:double}{flash1,0.5}"));
    flashes.done();
    EXPECT_EQ(test::processState({"Master", ""}), "");
    // The refresh replaces the picture of the existing master: there is still one row, now with
    // the grey value of the second grab.
    const auto pictures = db.query({"job1", "VlSource"}, "SrcId:int32,Pict:image");
    ASSERT_TRUE(pictures && pictures->size() == 1);
    EXPECT_EQ(pictures->get(0, tables::VlSource::Pict).bytes()[0], 11);
    EXPECT_THAT(events.takeNotices(), testing::Contains("event :1"));
    EXPECT_EQ(panel.listBrowser("master.list").states(), (std::map<Str, int>{{"1", 0}})); // deselected by the save

    // The display modes took the new picture for the window that shows the master.
    ASSERT_EQ(panel.listBrowser("dspl.split").select("two"), 0);
    EXPECT_THAT(*mixer.getSrclist(), ElementsAre(Strpair{"winL", "cam1"}, Strpair{"winR", "1"}));
    Mrcrd views, images;
    ASSERT_EQ(test::answer(mixer, mixer.query(&views, &images)), 0);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images.get(0, ipixer::ImgBuf::Pict).bytes()[0], 11);
}

TEST_F(Vlmastertool, ErasesTheSelectedMastersAndKeepsAValidEmptyChain) {
    store();
    store();
    ASSERT_EQ(panel.listBrowser("master.list").selectAll(), 0);
    ASSERT_EQ(panel.activator("master.erase").press(), 0);
    test::settle();
    EXPECT_THAT(panel.listBrowser("master.list").items(), IsEmpty());
    EXPECT_EQ(table("VlMaster", "SrcId:int32"), "");
    EXPECT_EQ(table("VlSource", "SrcId:int32"), "");
    EXPECT_EQ(table("VlThumbData", "KeyId:int32"), "");
    EXPECT_EQ(table("VlFlash", "SrcId:int32"), "");
    store();
    // The number after the erased 1 and 2 is 3, so numbers are not given out again. As the only
    // master it is both ends of the chain and points to itself both ways.
    EXPECT_EQ(table("VlMaster", "Prev:int32,SrcId:int32,Next:int32"), "{3,3,3}");
}

TEST_F(Vlmastertool, AStoreThatTheDatabaseRefusesLeavesNoMasterInTheList) {
    // There is no such job in the database, so writing fails only after the press was accepted;
    // the tool must still return to idle and give up its process.
    ASSERT_TRUE(host.update("master", {{"JobDataBase", Str("nojob")}}));
    store();
    EXPECT_THAT(panel.listBrowser("master.list").items(), IsEmpty());
    EXPECT_EQ(host.state("master"), "stIdle");
    EXPECT_EQ(test::processState({"Master", ""}), "");
}

TEST_F(Vlmastertool, ARefreshWithoutTheCamerasSignsEndsBeforeTheCameraMoves) {
    store();
    // The new table has the right columns but no rows, so cam1 has no KX sign. It is set after the
    // store, which thus still had all signs and left a master to refresh.
    ASSERT_TRUE(host.update("master", {{"KX", Mrcrd(vorn::Rcrddscr{DirDef::Id, DirDef::Direction})}}));
    ASSERT_EQ(panel.listBrowser("master.list").select("1"), 0);
    camera.script.take();
    ASSERT_EQ(panel.activator("master.refresh").press(), 0);
    test::settle();
    // The press itself is accepted, but no start may reach the camera, and the tool has to be idle
    // again without any done().
    EXPECT_THAT(camera.script.take(), IsEmpty());
    EXPECT_EQ(host.state("master"), "stIdle");
    EXPECT_EQ(test::processState({"Master", ""}), "");
}

} // namespace

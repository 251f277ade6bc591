/*
 * Stores and recalls camera positions through twelve quick slots and checks the tables, the slots'
 * state texts and the commands that reach the preset. A store queries the preset and reads the
 * mixer's picture, writes a position through the position server and enters its id in the slot's
 * row of the quick list; a goto sends that position back to the preset under the process
 * "QuickGoto". Preset, mixer and grabber are small servers inside the fixture, whose scripts can
 * hold an answer, while the position and list servers are configured ones over the database. A
 * second fixture runs the same slots in master mode.
 */
#include "ifaces/vistral_ifc/iimgcpt.hpp"
#include "ifaces/vistral_ifc/ipixer.hpp"
#include "ifaces/vistral_ifc/iposprst.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"
#include "plugins/vistral_plugin/test/config_sections.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using vorn::Mrcrd;
using vorn::Str;

const vorn::image thumb(vorn::ImageKind::Grey, 4, 3);
// One byte for each grey pixel: 8 times 6 makes the 48 values.
const vorn::image grabbed(vorn::ImageKind::Grey, 8, 6, std::vector<uint8_t>(48, 99));

/// The configuration of the slots' 48 tools, "q<n>.state", "q<n>.icon", "q<n>.store" and "q<n>.goto".
Str toolAddresses() {
    Str lines;
    for (int slot = 1; slot <= 12; ++slot)
        lines += fmt::format("Quick{0}dspIf = 'q{0}.state'\nQuick{0}IconIf = 'q{0}.icon'\nQuick{0}storeIf = "
                             "'q{0}.store'\nQuick{0}gotoIf = 'q{0}.goto'\n",
                             slot);
    return lines;
}

struct Vlquickstore : testing::Test {
    // The flag goes into two settings at once, SmartModeOn of the position manager and MasterMode
    // of the slots, so that both sides agree on the mode.
    explicit Vlquickstore(bool masters = false) {
        EXPECT_EQ(camsel.status(camsel.port.event_register("CamSel", "cam1")), 0);
        host.configure(R"(modules = ["vistral_plugin"])" + mainListSection +
                       fmt::format(R"(
            [listman.quicklist]
            ListPort = "quicklist"
            DataPort = "database"
            JobDataBase = "job1"
            DbTable = "VlQuickList"
            [posman.positions]
            PosData = "posdata"
            DataPort = "database"
            ListPort = "mainlist"
            JobDataBase = "job1"
            PrintSideCfg = [{{Id = "cam1", PrintSide = "top"}}]
            SmartModeOn = {0}
            [vlquickstore.quick]
            CamMonAss = [["cam1", "mon1"], ["cam2", "mon1"]]
            CamPrstAss = [["cam1", "prst1"], ["cam2", "prst1"]]
            CamselEvt = "CamSel"
            SplitSelEvt = "SplitSel"
            KX = [{{Id = "cam1", Direction = -1}}]
            KY = [{{Id = "cam1", Direction = 1}}]
            ActiConfig = [{{Id = "Q7", Mode = "left"}}, {{Id = "Q3", Mode = "quick"}}, {{Id = "Q4", Mode = "single"}}]
            mcpPosPrst = [["prst1", "preset"]]
            scpPosData = "posdata"
            scpListData = "quicklist"
            scpMainListData = "mainlist"
            scpCopCtrl = "copctrl"
            mcpDisplay = [["mon1", "mixer"]]
            PoschgEvt = "PosChg"
            GotoProc = ["QuickGoto", "ignored"]
            SheetOffsX = 100
            AllowStoreSrc = ["cam1"]
            mcpGrab = [["cam1", "grab"]]
            QuickPos = "quick"
            MasterTop = "top"
            MasterBot = "bot"
            MasterLeft = "left"
            MasterRight = "right"
            MasterMode = {0}
            ModeCfg = [{{Monitor = "mon1", ModeName = "full", ViewName = "winFull"}}]
            LeftName = "L"
            RightName = "R"
            TopName = "T"
            BotName = "B"
            UsageList = ["quick"]
            {1})",
                                   masters, toolAddresses()));
    }

    int press(const Str& address) { return panel.activator(address).press(); }
    Str shown(const Str& address) { return panel.text(address).refresh().value(); }
    Str table(const char* name, std::string_view columns) { return db.text({"job1", name}, columns); }
    static Str process() { return test::processState({"QuickGoto", ""}); }

    test::Script script;
    vorn::Mstrpair sources{{"winFull", "cam1"}}; ///< what the monitor shows
    vorn::Mstr flashNames{"flash1", "flash2"};   ///< of the camera, as the preset reports them
    vorn::cltpctxt presetClient;
    test::Script queries; ///< the preset's queries, which a test may hold
    iposprst::Server preset{
        {.query =
             [this](const vorn::cltpctxt& client, const vorn::Out<Mrcrd>& cameras, const vorn::Out<Mrcrd>& flashes,
                    const vorn::Out<Mrcrd>& views, const vorn::Out<Mrcrd>&) {
                 // The lists are filled when the query is answered. A test can therefore hold the
                 // query, or change flashNames between two stores.
                 queries.serve(client, "query", [this, cameras, flashes, views] {
                     cameras->clear();
                     flashes->clear();
                     views->clear();
                     cameras->append()
                         .set(iposdata::VlCamera::SrcKey, "cam1")
                         .set(iposdata::VlCamera::CamRect, vorn::Drect{90, 10, 130, 30})
                         .set(iposdata::VlCamera::Iris, 0.5);
                     for (const Str& name : flashNames)
                         flashes->append()
                             .set(iposdata::VlFlash::SrcKey, "cam1")
                             .set(iposdata::VlFlash::Name, name)
                             .set(iposdata::VlFlash::Intensity, 0.7);
                     views->append().set(iposdata::ViewBuf::ViewName, "winFull").set(iposdata::ViewBuf::SrcKey, "cam1");
                 });
             },
         .set =
             [this](const vorn::cltpctxt& client, const Mrcrd& cameras, const Mrcrd&, const Mrcrd&,
                    const Mrcrd& pictures) {
                 // Kept beyond the call, because a test reports the end of the move later with
                 // cbDone() to this client.
                 presetClient = client.context();
                 // Notes the first camera's rectangle, the number of pictures and the state of the
                 // goto process at this moment, as in "set 90:10:130:30 0 Ready 2". This shows
                 // that the process runs before the preset is asked to move.
                 script.serve(client, "set", {}, cameras.get(0, iposdata::VlCamera::CamRect), pictures.size(),
                              process());
             }}};
    // A function, so that a test can take the same handlers for a second mixer and replace one of
    // them.
    ipixer::Server::Handlers mixerHandlers() {
        return {
            .getCamlist = [] { return vorn::Mstr{"cam1"}; },
            .getSrclist = [this] { return sources; },
            .read =
                [](const vorn::cltpctxt& client, const vorn::Out<vorn::image>& picture, std::int16_t, std::int16_t) {
                    *picture = thumb;
                    client.respond(0);
                }};
    }
    ipixer::Server mixer{mixerHandlers()};
    iimgcpt::Server grabber{{.grab = [this](const vorn::cltpctxt& client) {
        // The request is answered first; the picture follows in the callback.
        client.respond(0);
        grabber.cbDone(client.context(), grabbed);
    }}};
    // Initialized after the three servers and before the host, so they are at their addresses when
    // the constructor body configures the slots.
    bool served = [this] {
        test::serveAt(preset, "preset");
        test::serveAt(mixer, "mixer");
        test::serveAt(grabber, "grab");
        return true;
    }();
    test::PressHost host;
    test::ProcessOwner camsel;
    test::Database db;
    test::Operator panel;
};

TEST_F(Vlquickstore, AStoredSlotKeepsItsPositionInTheQuickListAndGoesBackToIt) {
    EXPECT_EQ(shown("q3.state"), "INACTIVE");
    EXPECT_EQ(shown("q3.icon"), "quick");
    EXPECT_EQ(press("q3.store"), 0);
    EXPECT_EQ(shown("q3.state"), "ACTIVE");
    // The list has a row for each of the twelve slots, with -1 where a slot is empty; slot 3 holds
    // position 1.
    EXPECT_EQ(table("VlQuickList", "Idx:int32,Value:int32"),
              "{1,-1}{2,-1}{3,1}{4,-1}{5,-1}{6,-1}{7,-1}{8,-1}{9,-1}{10,-1}{11,-1}{12,-1}");
    // x is counted back from the sheet offset of 100, so the preset's 90 to 130 becomes 100 - 130
    // = -30 to 100 - 90 = 10, while y stays.
    EXPECT_EQ(table("VlSource", "CamId:string,CamRect:drect"), "{cam1,-30:10:10:30}");
    EXPECT_EQ(table("VlPosDscr", "PosKey:string,Usage:mstr"), "{Q3,quick}");

    // A restart finds the slot in the quick list.
    ASSERT_TRUE(host.update("quick", {{"PoschgEvt", "Moved"}}));
    EXPECT_EQ(shown("q3.state"), "ACTIVE");

    // Storing again keeps one position for the slot.
    EXPECT_EQ(press("q3.store"), 0);
    // The second store made position 2 and removed position 1, so no unused position stays behind.
    EXPECT_EQ(table("VlView", "PosId:int32"), "{2}");
    EXPECT_EQ(table("VlQuickList", "Value:int32"), "{-1}{-1}{2}{-1}{-1}{-1}{-1}{-1}{-1}{-1}{-1}{-1}");

    EXPECT_EQ(press("q3.goto"), 0);
    // The goto undoes the conversion of the store and gives the preset its own rectangle again,
    // with no pictures.
    EXPECT_THAT(script.take(), ElementsAre("set 90:10:130:30 0 Ready 2"));
    preset.cbDone(presetClient);
    test::settle();
    EXPECT_EQ(process(), "Idle 2");
}

TEST_F(Vlquickstore, ASlotWhosePositionIsDeletedTurnsInactive) {
    ASSERT_EQ(press("q3.store"), 0);
    ASSERT_EQ(press("q5.store"), 0);
    // The deleting tool works on the same quick list and position server, and the slots have to
    // follow the change made there.
    host.configure(R"([quickdelete.delete]
        QuickDelOk = "delete.ok"
        QuickDelCancel = "delete.cancel"
        QuickIf = "delete.slots"
        QuickList = ["Q1", "Q2", "Q3", "Q4", "Q5", "Q6", "Q7", "Q8", "Q9", "Q10", "Q11", "Q12"]
        scpCopCtrl = "copctrl"
        scpQuickList = "quicklist"
        scpPosData = "posdata"
        QuickDelProc = "QuickDelete")");
    EXPECT_EQ(panel.listBrowser("delete.slots").select("Q3"), 0);
    EXPECT_EQ(press("delete.ok"), 0);
    EXPECT_EQ(shown("q3.state"), "INACTIVE");
    EXPECT_EQ(shown("q5.state"), "ACTIVE");
    EXPECT_EQ(table("VlView", "PosId:int32"), "{2}");
    EXPECT_EQ(table("VlQuickList", "Value:int32"), "{-1}{-1}{-1}{-1}{2}{-1}{-1}{-1}{-1}{-1}{-1}{-1}");
}

// Moving the monitor to another mixer restarts the slots: the store under way is dropped, and the next one reads
// the new mixer.
TEST_F(Vlquickstore, AStoreWhoseMonitorMovesToAnotherMixerIsDroppedAndTheNextUsesTheNewOne) {
    test::Script reads;
    ipixer::Server::Handlers handlers = mixerHandlers();
    // Notes each read of the second mixer, so the end of the test can tell which stores used it.
    handlers.read = [&](const vorn::cltpctxt& client, const vorn::Out<vorn::image>& picture, std::int16_t,
                        std::int16_t) { reads.serve(client, "read", [picture] { *picture = thumb; }); };
    ipixer::Server other{handlers};
    test::serveAt(other, "mixer2");
    // Holds the first store at its query, so that the update below restarts the slots in the
    // middle of it. The release then delivers an answer that must store nothing.
    queries.hold("query");
    EXPECT_EQ(press("q3.store"), 0);
    ASSERT_TRUE(host.update("quick", {{"mcpDisplay", vorn::Mstrpair{{"mon1", "mixer2"}}}}));
    queries.release("query");
    EXPECT_EQ(shown("q3.state"), "INACTIVE");
    EXPECT_EQ(table("VlView", "PosId:int32"), "");

    EXPECT_EQ(press("q3.store"), 0);
    EXPECT_EQ(shown("q3.state"), "ACTIVE");
    // A single read: the dropped store did not go on to the new mixer.
    EXPECT_THAT(reads.take(), ElementsAre("read"));
}

// The database's position server refuses a position without flashes, so a slot keeps its old one; the server in
// memory takes such a position, so there the old one gives way to it.
TEST_F(Vlquickstore, AStoreWithoutFlashesKeepsTheSlotOnlyWhereThePositionServerWouldRefuseIt) {
    ASSERT_EQ(press("q3.store"), 0);
    flashNames.clear();
    // The press is answered 0 even though the slot keeps its old position.
    EXPECT_EQ(press("q3.store"), 0);
    EXPECT_EQ(shown("q3.state"), "ACTIVE");
    EXPECT_EQ(table("VlView", "PosId:int32"), "{1}");

    host.configure(R"([memposman.memory]
        PosData = "memposdata"
        ListPort = "mainlist"
        JobDataBase = "job1"
        MinPosId = 100)");
    ASSERT_TRUE(host.update("quick", {{"scpPosData", "memposdata"}}));
    // Slot 5 needs a position with a flash first, so that the store without flashes has one to
    // replace.
    flashNames = {"flash1"};
    ASSERT_EQ(press("q5.store"), 0);
    flashNames.clear();
    EXPECT_EQ(press("q5.store"), 0);
    EXPECT_EQ(shown("q5.state"), "ACTIVE");
    // Slot 3 still has position 1 of the database server, while 102 comes from the server in
    // memory, whose ids begin at MinPosId. The main list below holds both, without the replaced
    // one.
    EXPECT_EQ(table("VlQuickList", "Value:int32"), "{-1}{-1}{1}{-1}{102}{-1}{-1}{-1}{-1}{-1}{-1}{-1}");
    EXPECT_EQ(table("VlMainList", "Value:int32"), "{1}{102}");
}

TEST_F(Vlquickstore, AGotoOfAnEmptySlotDoesNothing) {
    // The press succeeds, yet nothing is sent to the preset.
    EXPECT_EQ(press("q5.goto"), 0);
    EXPECT_THAT(script.take(), IsEmpty());
}

struct MasterSlots : Vlquickstore {
    MasterSlots() : Vlquickstore(true) {}
};

TEST_F(MasterSlots, AMasterSlotStoresTheLiveCameraBesideItsGrabbedPicture) {
    EXPECT_EQ(shown("q7.icon"), "left");
    EXPECT_EQ(press("q7.store"), 0);
    EXPECT_EQ(shown("q7.state"), "ACTIVE");
    // Q7 has the mode "left": the grabbed picture, source type 1, takes the left half from 0 to
    // 0.5, and the live camera, type 0, the right half from 0.5 to 1.
    EXPECT_EQ(table("VlView", "ViewName:string,SrcTyp:int16,PrevView:string,NextView:string,SrcRect:drect"),
              "{winRight,0,winRight,winLeft,0.5:0:1:1}{winLeft,1,winRight,winLeft,0:0:0.5:1}");
    // The flashes are stored for both sources, the live one and the grabbed one.
    EXPECT_EQ(table("VlFlash", "SrcTyp:int16,Name:string"), "{0,flash1}{0,flash2}{1,flash1}{1,flash2}");
    EXPECT_EQ(table("VlSource", "SrcTyp:int16,Grabed:bool"), "{0,0}{1,1}");

    EXPECT_EQ(press("q7.goto"), 0);
    // Unlike a plain slot, the goto passes one picture along, the grabbed one.
    EXPECT_THAT(script.take(), ElementsAre("set 90:10:130:30 1 Ready 2"));
    preset.cbDone(presetClient);

    // A half window of the display configuration gives both of its rectangles.
    ASSERT_TRUE(host.update("quick", {{"ModeCfg", test::rows("{Monitor:string,ViewName:string,SrcRect:drect,"
                                                             "DstRect:drect}{mon1,R,0.6:0:1:1,0.5:0:1:1}")}}));
    EXPECT_EQ(press("q7.store"), 0);
    // The configured row for "R" changes the live half to start at 0.6 in the source and 0.5 in
    // the target. The left half has no row and keeps 0 to 0.5 for both.
    EXPECT_EQ(table("VlView", "PosId:int32,SrcRect:drect,DstRect:drect"),
              "{2,0.6:0:1:1,0.5:0:1:1}{2,0:0:0.5:1,0:0:0.5:1}");
}

TEST_F(MasterSlots, ASlotOfAnotherModeStoresOneFullViewAndKeepsItWhenAStoreWouldBeRefused) {
    EXPECT_EQ(press("q4.store"), 0);
    // The mode "single" of Q4 is none of the four master names, so the slot stores one view over
    // the whole picture even in master mode.
    EXPECT_EQ(table("VlView", "PosId:int32,ViewName:string,SrcRect:drect"), "{1,winFull,0:0:1:1}");

    // The monitor now shows cam2 split, and cam1's pictures may no longer be stored: the position would have no camera.
    sources = {{"winSplit", "cam2"}};
    ASSERT_TRUE(host.update("quick", {{"AllowStoreSrc", vorn::Mstr{"cam2"}}}));
    ASSERT_EQ(camsel.status(camsel.port.notify("CamSel", "cam2")), 0);
    // The preset still reports cam1, which may no longer be stored. The press is answered 0, and
    // the slot keeps position 1 and stays active.
    EXPECT_EQ(press("q4.store"), 0);
    EXPECT_EQ(table("VlView", "PosId:int32"), "{1}");
    EXPECT_EQ(shown("q4.state"), "ACTIVE");
}

} // namespace

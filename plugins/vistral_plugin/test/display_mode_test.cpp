/*
 * Runs the display modes of two monitors against simulated mixers, with real process coordination
 * and a job database. Input comes from two sides: events announced by a process owner (camera,
 * master) and actions of a simulated panel (mode, window, swap, pointer). The object turns them
 * into window and source pairs, which the tests read back from the mixers, while texts, lists and
 * process states show what it reports. Events and dependency rows must be in place before the
 * object is configured, and master pictures must be in the database before they are announced.
 */
#include "ifaces/vistral_ifc/ipixer.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"
#include "plugins/vistral_plugin/tables.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using vorn::Mrcrd;
using vorn::Str;
using vorn::Strpair;

// The closing comma belongs to the rows: the mixers take each block alone, the display object
// takes both joined as one array.
constexpr std::string_view monitor1 = R"(
    {Monitor = "mon1", Default = true, ModeName = "full", ViewName = "winFull", SrcKey = "cam1", SrcRect = [0, 0, 1, 1], DstRect = [0, 0, 1, 1]},
    {Monitor = "mon1", ModeName = "two", ViewName = "winL", SrcKey = "cam1", SrcRect = [0, 0, 1, 1], DstRect = [0, 0, 0.5, 1]},
    {Monitor = "mon1", ModeName = "two", ViewName = "winR", SrcKey = "cam2", SrcRect = [0, 0, 1, 1], DstRect = [0.5, 0, 1, 1]},
    {Monitor = "mon1", ModeName = "pip", ViewName = "winBig", SrcKey = "cam1", SrcRect = [0, 0, 1, 1], DstRect = [0, 0, 1, 1]},
    {Monitor = "mon1", ModeName = "pip", ViewName = "winSmall", SrcKey = "cam2", SrcRect = [0, 0, 1, 1], DstRect = [0.7, 0.7, 1, 1]},)";
constexpr std::string_view monitor2 = R"(
    {Monitor = "mon2", Default = true, ModeName = "single", ViewName = "winOne", SrcKey = "cam3", SrcRect = [0, 0, 1, 1], DstRect = [0, 0, 1, 1]},)";

// Either fault state will do; what matters is that an object without its resources can be created
// and reports a fault.
TEST(DisplayClasses, WaitForTheirResourcesWhenNothingIsConfigured) {
    test::Host host{R"(modules = ["vistral_plugin"])"};
    for (const Str name : {"vldsplmode", "vlmastertool", "vlsheetctrl", "vlsheetdsp"}) {
        host.create(name, name);
        const Str state = host.state(name);
        EXPECT_TRUE(state == "stRscFault" || state == "stFault") << name << " " << state;
    }
}

/// The display modes over two simulated mixers, the real process coordination and data manager. The camera event
/// starts at "cam1", on monitor mon1; cam3 is on mon2.
struct Vldsplmode : testing::Test {
    // The events are registered ahead of the configuration, so that the object finds "cam1" as the
    // current camera when it starts. MastSel is not registered here; the tests that announce a
    // master do so themselves.
    explicit Vldsplmode(std::string_view dependencies = {}) : host(dependencies) {
        EXPECT_EQ(events.status(events.port.event_register("CamSel", "cam1")), 0);
        EXPECT_EQ(events.status(events.port.event_register("SplitSel", "")), 0);
        // The rows go in as arguments, so their own braces are not taken for replacement fields.
        host.configure(fmt::format(R"(modules = ["vistral_plugin"]
            [mixctrlsim.mix1]
            spPixer = "mixer1"
            ModeCfg = [{0}]
            ImgFileList = ["web.bmp"]
            [mixctrlsim.mix2]
            spPixer = "mixer2"
            ModeCfg = [{1}]
            ImgFileList = ["web.bmp"]
            [vldsplmode.dspl]
            CamMonAss = [["cam1", "mon1"], ["cam2", "mon1"], ["cam3", "mon2"]]
            ModeCfg = [{0}{1}]
            ModifyProc = "Modify"
            CamSelEvt = "CamSel"
            MastSelEvt = "MastSel"
            SplitSelEvt = "SplitSel"
            FullWin = "winFull"
            PipMode = "pip"
            PipWin = "winSmall"
            JobDataBase = "job1"
            scpData = "database"
            scpCopCtrl = "copctrl"
            mcpMix = [["mon1", "mixer1"], ["mon2", "mixer2"]]
            SplitselIf = "dspl.split"
            WinselIf = "dspl.win"
            WindspIf = "dspl.mode"
            AdjustIf = "dspl.adjust"
            SwapActIf = "dspl.swap"
            SwapDspIf = "dspl.swapstate"
            AdjOpenIf = "dspl.pip")",
                                   monitor1, monitor2));
        test::connect(mixer1, "mixer1");
        test::connect(mixer2, "mixer2");
    }

    // Settles once the event is accepted, so that the checks after it see what the object made of
    // it.
    void notify(const Str& event, const Str& value) {
        EXPECT_EQ(events.status(events.port.notify(event, value)), 0);
        test::settle();
    }

    test::PressHost host;
    test::ProcessOwner events;
    ipixer::Client mixer1{{}}, mixer2{{}};
    test::Operator panel;
};

TEST_F(Vldsplmode, ReadsTheMixersAndChangesModesAsOneAnnouncedProcess) {
    EXPECT_EQ(host.state("dspl"), "stIdle");
    EXPECT_EQ(panel.text("dspl.mode").value(), "full");
    EXPECT_EQ(panel.listBrowser("dspl.split").items(), (vorn::Mstr{"full", "two", "pip"}));
    EXPECT_EQ(panel.listBrowser("dspl.split").states(), (std::map<Str, int>{{"full", 1}, {"two", 0}, {"pip", 0}}));
    EXPECT_EQ(panel.text("dspl.swapstate").value(), "INACTIVE");
    EXPECT_FALSE(panel.activator("dspl.swap").enabled());
    // Drops the notices gathered so far, so that the comparison below sees those of the mode
    // change alone.
    events.takeNotices();

    EXPECT_EQ(panel.listBrowser("dspl.split").select("two"), 0);
    // The pairs come from the rows of "two": winL shows cam1 and winR shows cam2. Mixer 1 is asked
    // because both cameras belong to mon1.
    EXPECT_THAT(*mixer1.getSrclist(), ElementsAre(Strpair{"winL", "cam1"}, Strpair{"winR", "cam2"}));
    EXPECT_EQ(panel.text("dspl.mode").value(), "two");
    EXPECT_EQ(panel.text("dspl.swapstate").value(), "ACTIVE");
    EXPECT_EQ(panel.text("dspl.pip").value(), "INACTIVE");
    EXPECT_THAT(events.takeNotices(), ElementsAre("event two"));
    EXPECT_EQ(test::processState({"Modify", ""}), ""); // begun and ended

    EXPECT_EQ(panel.activator("dspl.swap").press(), 0);
    // The swap exchanges the sources and leaves the windows in place: (winL cam1, winR cam2)
    // becomes (winL cam2, winR cam1).
    EXPECT_THAT(*mixer1.getSrclist(), ElementsAre(Strpair{"winL", "cam2"}, Strpair{"winR", "cam1"}));
    // No row defines a mode "none", so the choice is answered with -1; the object still accepts
    // the next one.
    EXPECT_EQ(panel.listBrowser("dspl.split").select("none"), -1);
    EXPECT_EQ(panel.listBrowser("dspl.split").select("pip"), 0);
    EXPECT_EQ(panel.text("dspl.pip").value(), "ACTIVE");
}

TEST_F(Vldsplmode, PutsTheSelectedCameraLiveIntoTheSelectedWindow) {
    // A one-window mode needs no window selection.
    notify("CamSel", "cam2");
    EXPECT_THAT(*mixer1.getSrclist(), ElementsAre(Strpair{"winFull", "cam2"}));

    ASSERT_EQ(panel.listBrowser("dspl.split").select("two"), 0);
    auto& windows = panel.listBrowser("dspl.win");
    // The list holds the windows of all three modes of mon1, not just those of the mode on show;
    // winOne is absent because it belongs to mon2.
    EXPECT_EQ(windows.items(), (vorn::Mstr{"winFull", "winL", "winR", "winBig", "winSmall"}));
    EXPECT_EQ(windows.select("winR"), 0);
    EXPECT_EQ(windows.states({"winL", "winR"}), (std::map<Str, int>{{"winL", 0}, {"winR", 1}}));
    notify("CamSel", "cam1");
    // One camera may fill several windows: winL keeps cam1 when winR receives it too.
    EXPECT_THAT(*mixer1.getSrclist(), ElementsAre(Strpair{"winL", "cam1"}, Strpair{"winR", "cam1"}));
    EXPECT_EQ(windows.states({"winR"}), (std::map<Str, int>{{"winR", 0}})); // the assignment ends the selection

    // Selecting the selected window clears the selection; a camera without a monitor is ignored.
    EXPECT_EQ(windows.select("winL"), 0);
    EXPECT_EQ(windows.select("winL"), 0);
    EXPECT_EQ(windows.states({"winL"}), (std::map<Str, int>{{"winL", 0}}));
    // CamMonAss has no entry for cam9. The event must not put the object into a fault state.
    notify("CamSel", "cam9");
    EXPECT_EQ(host.state("dspl"), "stIdle");

    // With NoLiveSplit, a camera of the other monitor only moves the tools there.
    ASSERT_TRUE(host.update("dspl", {{"NoLiveSplit", true}}));
    // cam3 belongs to mon2, so the mode text now gives that monitor's "single". The return to cam2
    // gives "two" again, but mixer 1 keeps cam1 in both windows because no window is selected.
    notify("CamSel", "cam3");
    EXPECT_EQ(panel.text("dspl.mode").value(), "single");
    notify("CamSel", "cam2");
    EXPECT_EQ(panel.text("dspl.mode").value(), "two");
    EXPECT_THAT(*mixer1.getSrclist(), ElementsAre(Strpair{"winL", "cam1"}, Strpair{"winR", "cam1"}));
    EXPECT_EQ(windows.select("winL"), 0);
    // The same event as before, now with winL selected: this time the camera goes live in that
    // window despite NoLiveSplit.
    notify("CamSel", "cam2");
    EXPECT_THAT(*mixer1.getSrclist(), ElementsAre(Strpair{"winL", "cam2"}, Strpair{"winR", "cam1"}));
}

TEST_F(Vldsplmode, ShowsAnAnnouncedMasterInTheSelectedWindowAndTellsWhichWindowsHoldAPicture) {
    // A uniform grey in a size of its own, so that the picture read back from the mixer can be
    // compared with the one stored.
    vorn::image picture(vorn::ImageKind::Grey, 8, 6);
    std::ranges::fill(picture.writableBytes(), 77);
    Mrcrd master(vorn::Rcrddscr{tables::VlSource::SrcId, tables::VlSource::SrcTyp, tables::VlSource::Pict});
    master.append()
        .set(tables::VlSource::SrcId, 5)
        .set(tables::VlSource::SrcTyp, 1)
        .set(tables::VlSource::Pict, picture);
    test::Database db;
    // Stored under the job named by JobDataBase, with the key 5 that the events below announce.
    ASSERT_EQ(db.insert({"job1", "VlSource"}, master), 0);
    ASSERT_EQ(events.status(events.port.event_register("MastSel", "")), 0);

    notify("MastSel", "5"); // no window selected and none shows it: ignored
    EXPECT_THAT(*mixer1.getSrclist(), ElementsAre(Strpair{"winFull", "cam1"}));

    ASSERT_EQ(panel.listBrowser("dspl.split").select("two"), 0);
    ASSERT_EQ(panel.listBrowser("dspl.win").select("winL"), 0);
    notify("MastSel", ":5"); // a refresh announces the pair (empty, key)
    // The window's source is the master's key as text, "5"; winR keeps the camera of its row.
    EXPECT_THAT(*mixer1.getSrclist(), ElementsAre(Strpair{"winL", "5"}, Strpair{"winR", "cam2"}));
    Mrcrd views, images;
    ASSERT_EQ(test::answer(mixer1, mixer1.query(&views, &images)), 0);
    // Of the two windows only the one with the master has an image in the mixer's answer; the live
    // camera in winR adds none.
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images.get(0, ipixer::ImgBuf::Pict), picture);

    const auto values = panel.listBrowser("dspl.win").values({"winL", "winR"}, "", "ItemName:string,ItemSource:string");
    ASSERT_TRUE(values);
    // A window with a master tells how the picture came, here by a refresh, while a window with a
    // camera gives the camera's key.
    EXPECT_EQ(vorn::toText(*values), "{ItemName:string,ItemSource:string}{winL,masterRefreshed}{winR,cam2}");

    // Leaving and coming back to the mode sends the stored picture with it.
    ASSERT_EQ(panel.listBrowser("dspl.split").select("full"), 0);
    ASSERT_EQ(panel.listBrowser("dspl.split").select("two"), 0);
    // The mode remembers what its windows last showed: winL comes back with "5", not with the cam1
    // of its configured row.
    EXPECT_THAT(*mixer1.getSrclist(), ElementsAre(Strpair{"winL", "5"}, Strpair{"winR", "cam2"}));
}

TEST_F(Vldsplmode, MovesThePictureInPictureWindowWithinOneProcessUntilThePointerIsReleased) {
    ASSERT_EQ(panel.listBrowser("dspl.split").select("pip"), 0);
    auto& pointer = panel.pointer("dspl.adjust");
    // The first delivery begins "Modify" and the later ones run under the same process, so that a
    // whole drag is one process. It ends with the delivery of 0:0:0:0, not with the value that is
    // out of range.
    EXPECT_EQ(pointer.deliver("0:0:1:1"), 0);
    EXPECT_EQ(test::processState({"Modify", ""}), "Ready 2");
    EXPECT_EQ(pointer.deliver("0:0:1:0"), 0);
    EXPECT_EQ(pointer.deliver("0:0:5:0"), 0); // out of range: ignored
    EXPECT_EQ(test::processState({"Modify", ""}), "Ready 2");
    EXPECT_EQ(pointer.deliver("0:0:0:0"), 0);
    EXPECT_EQ(test::processState({"Modify", ""}), "");
    EXPECT_EQ(host.state("dspl"), "stIdle");

    // A panel that leaves in mid-adjustment ends it.
    EXPECT_EQ(pointer.deliver("1:0:0:0"), 0);
    // No release is delivered before this, so the panel's leaving alone must end the process. Were
    // it left running, the new panel's adjustment below could not be told from the old one.
    panel.leave();
    test::settle();
    EXPECT_EQ(test::processState({"Modify", ""}), "");
    test::Operator again;
    EXPECT_EQ(again.pointer("dspl.adjust").deliver("0:1:0:0"), 0);
    EXPECT_EQ(test::processState({"Modify", ""}), "Ready 2");
}

TEST_F(Vldsplmode, RebuildsTheModesOfAChangedConfigurationAndTakesAMasterAnnouncedByItsKey) {
    const Mrcrd modes =
        test::rows("{Monitor:string,Default:bool,ModeName:string,ViewName:string,PrevView:string,"
                   "NextView:string,SrcKey:string,SrcRect:drect,DstRect:drect}"
                   "{mon1,1,full,winFull,,,cam1,0:0:1:1,0:0:1:1}"
                   "{mon1,0,quad,winQ,,,7,0:0:1:1,0:0:0.5:0.5}{mon1,0,quad,winP,,,cam2,0:0:1:1,0.5:0:1:1}");
    // The new rows replace the old ones entirely: "two" and "pip" vanish, and the window list
    // follows. They cover mon1 alone, although CamMonAss still names mon2, and are accepted all
    // the same.
    ASSERT_TRUE(host.update("dspl", {{"ModeCfg", modes}}));
    EXPECT_EQ(host.state("dspl"), "stIdle");
    EXPECT_EQ(panel.listBrowser("dspl.split").items(), (vorn::Mstr{"full", "quad"}));
    EXPECT_EQ(panel.listBrowser("dspl.win").items(), (vorn::Mstr{"winFull", "winQ", "winP"}));

    // A master that a window of the monitor names is loaded though no window is selected.
    Mrcrd master(vorn::Rcrddscr{tables::VlSource::SrcId, tables::VlSource::SrcTyp, tables::VlSource::Pict});
    // The key 7 is the SrcKey of winQ in the mode "quad", which is what ties this master to the
    // monitor.
    master.append()
        .set(tables::VlSource::SrcId, 7)
        .set(tables::VlSource::SrcTyp, 1)
        .set(tables::VlSource::Pict, vorn::image(vorn::ImageKind::Grey, 4, 3));
    test::Database db;
    ASSERT_EQ(db.insert({"job1", "VlSource"}, master), 0);
    ASSERT_EQ(events.status(events.port.event_register("MastSel", "")), 0);
    // Clears earlier traces, so that the one looked for below can only stem from this
    // announcement.
    host.takeTraces();
    notify("MastSel", "7");
    EXPECT_TRUE(host.traced(".master 7 is used"));
}

/// The same where "Rival" aborts the modification process.
struct VldsplmodeWithRival : Vldsplmode {
    VldsplmodeWithRival()
        : Vldsplmode(R"([System.CopDepend]
            rows = [{Proc = ["Rival", ""], RelProc = ["Modify", ""], RelState = 2}])") {}
};

TEST_F(VldsplmodeWithRival, AProcessThatTakesTheMixerEndsTheAdjustment) {
    ASSERT_EQ(panel.listBrowser("dspl.split").select("pip"), 0);
    auto& pointer = panel.pointer("dspl.adjust");
    ASSERT_EQ(pointer.deliver("0:0:1:1"), 0);
    EXPECT_EQ(test::processState({"Modify", ""}), "Ready 2");
    test::ProcessOwner rival;
    EXPECT_EQ(rival.begin({"Rival", ""}, true), 0);
    // The adjustment's process is gone altogether, not merely waiting, and the object is idle
    // rather than at fault.
    EXPECT_EQ(test::processState({"Modify", ""}), "");
    EXPECT_EQ(host.state("dspl"), "stIdle");

    ASSERT_EQ(rival.halt(), 0);
    // The pointer was never released after the abort, yet its next delivery begins a new process.
    // The rival has to halt first, since its process excludes "Modify".
    EXPECT_EQ(pointer.deliver("0:0:1:0"), 0); // a new adjustment begins anew
    EXPECT_EQ(test::processState({"Modify", ""}), "Ready 2");
}

TEST_F(Vldsplmode, RefusesACameraOnAMonitorThatNoMixerServes) {
    // mcpMix serves mon1 and mon2 only, so the assignment to mon7 is refused as a whole and the
    // object stays in operation.
    EXPECT_FALSE(host.update("dspl", {{"CamMonAss", vorn::Mstrpair{{"cam1", "mon7"}}}}));
    EXPECT_EQ(host.state("dspl"), "stIdle");
}

} // namespace

#include "ifaces/vistral_ifc/ipixer.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"
#include "plugins/vistral_plugin/testing/position_sets.hpp"
#include "plugins/vistral_plugin/testing/scripted_presets.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using vorn::Mrcrd;
using vorn::Str;

const vorn::image thumb(vorn::ImageKind::Grey, 4, 3, std::vector<uint8_t>(12, 77));

/// The position manager, the list servers and the data map in the job's tables, the position preset over a scripted
/// camera, and the monitor of "cam1"; the tool's tools at "tool.<name>".
struct Vlpostool : testing::Test {
    explicit Vlpostool(std::string_view lists = "") {
        EXPECT_EQ(camsel.status(camsel.port.event_register("CamSel", "cam1")), 0);
        mixer.views = test::onePosition().views;
        camera.positions = {{"trav", 80}, {"trig", 30}, {"zoom", 5}, {"iris", 0.5}, {"focus", 0}, {"flash1", 0.7}};
        host.configure(fmt::format(R"(modules = ["vistral_plugin"]
            [listman.mainlist]
            ListPort = "mainlist"
            DataPort = "database"
            JobDataBase = "job1"
            DbTable = "VlMainList"
            [listman.poslist]
            ListPort = "poslist"
            DataPort = "database"
            JobDataBase = "job1"
            DbTable = "VlPosList"
            [posman.positions]
            PosData = "posdata"
            DataPort = "database"
            ListPort = "mainlist"
            JobDataBase = "job1"
            PrintSideCfg = [{{Id = "cam1", PrintSide = "sideFront"}}]
            [vlposprst.preset]
            DimTrav = "trav"
            DimTrig = "trig"
            DimZoom = "zoom"
            DimIris = "iris"
            DimFocus = "focus"
            ViewSize = [{{Id = "cam1", ViewSize = [100, 100]}}]
            Pixer = "mixer"
            CamPrst = [["cam1", "camprst"]]
            Preset = "preset"
            {})",
                                   lists));
    }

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
            scpPos = "posdata"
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
                                   extra));
    }

    int press(const Str& address) { return panel.activator(address).press(); }
    test::ListBrowserControl& browser() { return panel.listBrowser("tool.browse"); }
    Str table(const char* name, std::string_view columns) { return db.text({"job1", name}, columns); }
    static Str process() { return test::processState({"PosGoto", ""}); }
    /// A query's answer as text, "refused" when it fails.
    static Str shown(const std::optional<Mrcrd>& rows) { return rows ? vorn::toText(*rows) : "refused"; }

    vorn::Mstrpair sources{{"winFull", "cam1"}};
    ipixer::Server monitor{
        {.getCamlist = [] { return vorn::Mstr{"cam1"}; },
         .getSrclist = [this] { return sources; },
         .read =
             [](const vorn::cltpctxt& client, const vorn::Out<vorn::image>& picture, std::int16_t, std::int16_t) {
                 *picture = thumb;
                 client.respond(0);
             }}};
    test::ScriptedCamera camera{"camprst"};
    test::ScriptedMixer mixer{"mixer"};
    bool served = [this] {
        test::serveAt(monitor, "monitor");
        return true;
    }();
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
    EXPECT_EQ(table("VlSource", "CamId:string,CamRect:drect"), "{cam1,10:20:30:40}");
    EXPECT_EQ(table("VlPosList", "Value:int32"), "{1}");
    ASSERT_EQ(browser().refresh().items(), (vorn::Mstr{"1"}));
    EXPECT_EQ(shown(browser().values({"1"}, "RectTbl", "ItemName:string,Rect:drect,Side:string,Type:string")),
              "{ItemName:string,Rect:drect,Side:string,Type:string}{1,-30:20:-10:40,sideFront,typelive}"
              "{1,0:0:0:0,,typelive}{,0:0:0:0,,}{,0:0:0:0,,}");
    const auto images = browser().values({"1"}, "ImageTbl", "ItemName:string,Thumbnail:image");
    ASSERT_TRUE(images && images->size() == 1);
    EXPECT_EQ(images->get(0, iposdata::ThumbBuf::Thumbnail), thumb);
    EXPECT_EQ(browser().values({"1", "9"}, "ItemTbl", "ItemName:string,Text:string")->size(), 0u) << "9 is unknown";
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

TEST_F(Vlpostool, AStoredCentreAtHalfTheSheetHeightOrMoreIsWrappedIntoTheSheet) {
    configure("SheetH = 1000\nAllowStoreSrc = ['cam1']");
    for (const auto& [trig, stored] : {std::pair{600.0, "-400"}, {499.5, "499.5"}, {500.0, "-500"}}) {
        camera.positions["trig"] = trig;
        ASSERT_EQ(press("tool.store"), 0);
        test::settle();
        const auto rows = db.query({"job1", "VlSource"}, "CamRect:drect");
        ASSERT_TRUE(rows && !rows->empty());
        const vorn::Drect rect = rows->get(rows->size() - 1, iposdata::VlCamera::CamRect);
        EXPECT_EQ(vorn::toText((rect.y0 + rect.y1) / 2), stored) << trig;
    }
}

TEST_F(Vlpostool, StoringIsOfferedOnlyWhileTheMonitorShowsNoBarredCamera) {
    configure("AllowStoreSrc = []");
    EXPECT_FALSE(panel.activator("tool.store").enabled());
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

TEST_F(Vlpostool, AConfigurationNamingAChannelThatThePortLacksIsRefused) {
    configure();
    EXPECT_FALSE(host.update("tool", {{"CamMonAss", vorn::Mstrpair{{"cam1", "mon2"}}}}));
    EXPECT_FALSE(host.update("tool", {{"CamPrstAss", vorn::Mstrpair{{"cam1", "prst2"}}}}));
    EXPECT_EQ(host.state("tool"), "stIdle");
}

} // namespace

// The two pages that are no edit tools: the quick settings, with their own transactions, and the test image.
#include "ifaces/vistral_ifc/iimagesvr.hpp"
#include "platform/testing/files.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/testing/loop.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "platform/vorn/values/bmp.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"

#include <gmock/gmock.h>

namespace {

using vorn::Str;

/// The quick settings' section up to its lists and keys, on the real data and configuration managers.
const std::string quickSection = R"(
        modules = ["service_plugin"]
        [servicequick.quick]
        SysArch = "System"
        DataPort = "database"
        CfgPort = "cfgctrl")";

TEST(QuickSettings, AssignTheSelectedModeAndStoreItAtOk) {
    test::PressHost host(R"(
        [System.VlQuickConf]
        rows = [{Id = "q1", Mode = "Fast"}, {Id = "other", Mode = "Slow"}]
    )");
    host.addTransferManagers();
    host.configure(quickSection + R"(
        QuickList = ["q1", "q2"]
        ModeList = ["Quick", "Fast", "Slow"]
        QuickSerEditAct = "quick.edit"
        MachSerEditDsp = "quick.editdsp"
        QuickSerOk = "quick.ok"
        QuickSerCancel = "quick.cancel"
        QuickIf = "quick.items"
        ModeIf = "quick.modes"
    )");
    test::settle();
    test::Operator panel;
    auto& items = panel.listBrowser("quick.items");
    auto& modes = panel.listBrowser("quick.modes");
    auto mode = [&](const Str& item) {
        const auto rows = items.values({item}, "", "ItemName:string,Mode:string");
        return rows && !rows->empty() ? rows->get(0, vorn::Field<Str>{"Mode"}) : "none";
    };
    EXPECT_EQ(panel.text("quick.editdsp").value(), "ACTIVE");
    EXPECT_THAT(items.items(), testing::ElementsAre("q1", "q2"));
    EXPECT_EQ(mode("q1"), "Fast");
    EXPECT_EQ(mode("q2"), "Quick");
    EXPECT_EQ(modes.states().at("Quick"), 1);

    EXPECT_EQ(modes.select("Slow"), 0);
    EXPECT_EQ(modes.states(), (std::map<Str, int>{{"Quick", 0}, {"Fast", 0}, {"Slow", 1}}));
    EXPECT_EQ(items.select("q2"), 0);
    EXPECT_EQ(mode("q2"), "Slow");
    EXPECT_EQ(mode("q1"), "Fast");
    host.takeTraces();
    EXPECT_EQ(panel.activator("quick.ok").press(), 0);
    test::settle();
    test::Database db;
    EXPECT_EQ(db.text({"System", "VlQuickConf"}, "Id:string,Mode:string"), "{q1,Fast}{other,Slow}{q2,Slow}");
    EXPECT_TRUE(host.traced(".CfgPort_cbRespond(): 0"));
    EXPECT_TRUE(host.traced(".enter_stEditCfgCommit"));
    EXPECT_EQ(host.state("quick"), "stIdle");

    // A cancel gives up the selections since the OK.
    EXPECT_EQ(modes.select("Fast"), 0);
    EXPECT_EQ(items.select("q2"), 0);
    EXPECT_EQ(mode("q2"), "Fast");
    EXPECT_EQ(panel.activator("quick.cancel").press(), 0);
    EXPECT_EQ(mode("q2"), "Slow");
}

/// The object whose attribute the configuration sets from the mode of the quick item q1.
struct modeholder : vorn::applobjct {
    enum State { stIdle };

    Attr<Str> Mode{this, "Mode"};
    std::optional<Str> refused; ///< a mode that the object refuses at the configuration's prepare

    bool attr_check() override { return Mode.next() != refused; }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        static constexpr StateRow<modeholder, State> states[] = {{stIdle}};
        static constexpr Transition<modeholder, State> transitions[] = {{stIdle, evRscChange, internal}};
        return tablesOf<states, transitions>(this);
    }
};

TEST(QuickSettings, WriteNothingWhenTheMachineRefusesTheAssignment) {
    test::PressHost host(R"(
        [System.VlQuickConf]
        rows = [{Id = "q1", Mode = "Fast"}]
        [System.CfgQuery]
        rows = [{QryId = 3101, Archiv = "System", Table = "VlQuickConf", Select = "[]\nId\nq1", AttrSet = [["Mode", "string"]]}]
        [System.CfgAssign]
        rows = [{ObjClass = "modeholder", ObjName = "holder", AttrType = "string", AttrName = "Mode", Node = "test", QryId = 3101}]
    )");
    host.add({"modeholder_plugin", {vorn::applclass<modeholder>("modeholder")}});
    auto& holder = static_cast<modeholder&>(host.create("modeholder", "holder"));
    host.addTransferManagers();
    host.configure(quickSection + R"(
        QuickList = ["q1"]
        ModeList = ["Quick", "Fast", "Slow"]
        QuickSerOk = "quick.ok"
        QuickIf = "quick.items"
        ModeIf = "quick.modes"
    )");
    test::settle();
    test::Operator panel;
    test::Database db;
    const Str stored = db.text({"System", "VlQuickConf"}, "Id:string,Mode:string");
    holder.refused = "Slow";
    EXPECT_EQ(panel.listBrowser("quick.modes").select("Slow"), 0);
    EXPECT_EQ(panel.listBrowser("quick.items").select("q1"), 0);
    host.takeTraces();
    EXPECT_EQ(panel.activator("quick.ok").press(), 0);
    test::settle();
    EXPECT_TRUE(host.traced(".enter_stEditCfgCancel"));
    EXPECT_TRUE(host.traced(".enter_stEditTransCancel"));
    EXPECT_EQ(db.text({"System", "VlQuickConf"}, "Id:string,Mode:string"), stored);
    EXPECT_EQ(*holder.Mode, "Fast");
    EXPECT_EQ(host.state("quick"), "stIdle");

    // The page keeps the assignment for the next OK.
    holder.refused.reset();
    EXPECT_EQ(panel.activator("quick.ok").press(), 0);
    test::settle();
    EXPECT_EQ(db.text({"System", "VlQuickConf"}, "Id:string,Mode:string"), "{q1,Slow}");
    EXPECT_EQ(*holder.Mode, "Slow");
}

TEST(TestImage, ShowsAndOffersTheSelectedBitmapTurned) {
    const test::TempDir folder;
    vorn::image picture(vorn::ImageKind::Bgr, 3, 2);
    picture.setPixel(0, 0, {10, 20, 30});
    ASSERT_TRUE(vorn::writeBmp(folder / "first.bmp", picture));
    test::Host host(R"(
        modules = ["service_plugin"]
        [testimage.image]
        spOverlay = "image.overlay"
        DisplayIf = "image.display"
        BrowseIf = "image.browse"
        ImageList = [["first", "first.bmp"], ["second", "missing.bmp"]]
        ImageTbl = "Images"
        RectTbl = "Rects"
        ItemTbl = "Items"
        DsplDir = -1
        ImagePath = ')" +
                    (folder.path() / "").string() + "'\n");
    int changes = 0;
    iimagesvr::Client overlay{{.cbImage = [&] { ++changes; }}};
    test::connect(overlay, "image.overlay");
    EXPECT_EQ(overlay.getSrckey(), "camTop");
    test::Operator panel;
    auto& browse = panel.listBrowser("image.browse");
    EXPECT_THAT(browse.items(), testing::ElementsAre("first", "second"));
    EXPECT_EQ(browse.select("first"), 0);
    test::settle();
    const vorn::image shown = panel.display("image.display").picture();
    ASSERT_EQ(shown.size(), (vorn::Lpnt{3, 2}));
    EXPECT_EQ(shown.pixel(2, 1), (vorn::rgb24{10, 20, 30})); // top left lands bottom right
    EXPECT_EQ(overlay.getImage()->pixel(2, 1), (vorn::rgb24{10, 20, 30}));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(browse.states(), (std::map<Str, int>{{"first", 1}, {"second", 0}}));

    // A file that cannot be read leaves the picture; the selection moves and the clients hear of it all the same.
    EXPECT_EQ(browse.select("second"), 0);
    test::settle();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(panel.display("image.display").picture().size(), (vorn::Lpnt{3, 2}));
    EXPECT_EQ(browse.states(), (std::map<Str, int>{{"first", 0}, {"second", 1}}));
    const auto rows = browse.values({"second", "first"}, "Items", "ItemName:string,JobName:string,Text:string");
    ASSERT_TRUE(rows);
    EXPECT_EQ(vorn::toText(*rows), "{ItemName:string,JobName:string,Text:string}{second,second,2}{first,first,1}");
}

} // namespace

#include "ifaces/vistral_ifc/iposdata.hpp"
#include "ifaces/vistral_ifc/ipreset.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"
#include "plugins/vistral_plugin/display/sheet_geometry.hpp"
#include "plugins/vistral_plugin/testing/list_client.hpp"
#include "plugins/vistral_plugin/testing/position_sets.hpp"

#include <gmock/gmock.h>

#include <cmath>
#include <map>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using vorn::Mrcrd;
using vorn::Str;

TEST(SheetGeometry, ClampsAndWrapsAsTheSheetControlDoes) {
    EXPECT_EQ(sheet::clampInto(100, 0, 120), 100);
    EXPECT_EQ(sheet::clampInto(0, 100, -5), 0);
    EXPECT_EQ(sheet::wrapInto(0, 360, 370), 10);
    EXPECT_EQ(sheet::wrapInto(0, 360, -10), 350);
    EXPECT_EQ(sheet::wrapInto(0, 360, 360), 0); // the upper end is the lower one
    EXPECT_EQ(sheet::wrapInto(360, 0, 725), 5);
    EXPECT_EQ(sheet::wrapInto(7, 7, 100), 7);
    EXPECT_EQ(sheet::wrapInto(7, 7, std::nan("")), 7);
}

/// A motor whose position the test sets.
struct Motor {
    explicit Motor(const Str& address) : address(address) { test::serveAt(port, address); }
    void moveTo(double to) {
        position = to;
        port.cbPosition();
        test::settle();
    }

    Str address;
    double position = 0;
    imotor::Server port{{.getPosition = [this] { return position; }}};
};

/// The position data of the numbers that the test gives; while `holding`, a query waits for `release`.
struct Positions {
    Positions() { test::serveAt(port, "posdata"); }

    void answer(const vorn::cltpctxt& client, std::int32_t posId) {
        const auto found = stored.find(posId);
        if (found == stored.end())
            return client.respond(-1);
        const test::PositionLists& p = found->second;
        iposdata::Server::query_data_result(client, p.cameras, p.flashes, p.views, p.pictures, p.thumbnail,
                                            p.descriptor);
        client.respond(0);
    }
    void release() {
        holding = false;
        answer(held, heldId);
        test::settle();
    }

    std::map<std::int32_t, test::PositionLists> stored;
    bool holding = false;
    vorn::cltpctxt held;
    std::int32_t heldId = 0;
    iposdata::Server port{{.query_data = [this](const vorn::cltpctxt& client, std::int32_t posId, auto&&...) {
        if (!holding)
            return answer(client, posId);
        held = client.context();
        heldId = posId;
    }}};
};

test::PositionLists position(std::int32_t id, const Str& key, vorn::Mstr usage) {
    test::PositionLists p;
    p.descriptor.append()
        .set(iposdata::DscrDef::PosId, id)
        .set(iposdata::DscrDef::PosKey, key)
        .set(iposdata::DscrDef::Usage, usage);
    return p;
}

/// The sheet display of cam1 (X reversed) and cam2, each on three scripted motors, with positions on an in-memory
/// list.
struct Vlsheetdsp : testing::Test {
    Vlsheetdsp() {
        positions.stored[17] =
            position(17, "front", {"auto"}).camera("cam1", {0, 0, 8, 6}).camera("cam2", {10, 20, 30, 60});
        positions.stored[18] = position(18, "hidden", {"quick"}).camera("cam2", {0, 0, 8, 6});
        host.configure(R"(modules = ["vistral_plugin"]
            [memlistman.list]
            ListPort = "list"
            JobDataBase = "job1"
            [vlsheetdsp.sheet]
            SheetW = 500
            SheetH = 800
            DefaultCam = "cam1"
            UsageList = ["auto"]
            XDir = [{Id = "cam1", Direction = -1}, {Id = "cam2", Direction = 1}]
            YDir = [{Id = "cam1", Direction = 1}, {Id = "cam2", Direction = 1}]
            KX = [{Id = "cam1", Direction = 1}, {Id = "cam2", Direction = 1}]
            KY = [{Id = "cam1", Direction = 1}, {Id = "cam2", Direction = 1}]
            PrintSideCfg = [{Id = "cam1", PrintSide = "top"}, {Id = "cam2", PrintSide = "bottom"}]
            ViewSize = [{Id = "cam1", ViewSize = [40, 30]}, {Id = "cam2", ViewSize = [40, 30]}]
            scpPosData = "posdata"
            scpListData = "list"
            mcpXmot = [["cam1", "x1"], ["cam2", "x2"]]
            mcpYmot = [["cam1", "y1"], ["cam2", "y2"]]
            mcpZmot = [["cam1", "z1"], ["cam2", "z2"]]
            SheetIf = "sheet.tool")");
    }

    Str values(const vorn::Mstr& names) {
        const auto rows =
            panel.sheet("sheet.tool")
                .values(names, "ItemType:string,ItemName:string,Text:string,PrintSide:string,Key:string,Rect:drect");
        return rows ? vorn::toText(*rows) : "refused";
    }

    test::PressHost host;
    Positions positions;
    Motor x1{"x1"}, y1{"y1"}, z1{"z1"}, x2{"x2"}, y2{"y2"};
    test::Operator panel;
};

TEST_F(Vlsheetdsp, DrawsACameraOnceItsThreeMotorsAreOpenAndFollowsThem) {
    EXPECT_EQ(host.state("sheet"), "stIdle");
    auto& sheet = panel.sheet("sheet.tool");
    EXPECT_THAT(sheet.items(), ElementsAre("cam1")); // cam2 has no zoom motor
    EXPECT_EQ(sheet.dim(), (vorn::Dpnt{500, 800}));
    EXPECT_EQ(sheet.cylWidth(), 1000.0);
    x1.moveTo(-30);
    y1.moveTo(10);
    z1.moveTo(2);
    EXPECT_EQ(values({"cam1"}), "{ItemType:string,ItemName:string,Text:string,PrintSide:string,Key:string,Rect:drect}"
                                "{ITEM_CAMERA,cam1,,top,cam1ACTIVE,20:2.5:40:17.5}");

    Motor z2{"z2"};
    test::settle();
    EXPECT_THAT(sheet.items(), ElementsAre("cam1", "cam2"));
    z2.port.close();
    test::settle();
    EXPECT_THAT(sheet.items(), ElementsAre("cam1"));

    // A restart without the position ports lists the cameras again; a reversed x mirrors about the sheet offset.
    ASSERT_TRUE(host.update("sheet", {{"scpListData", Str()}, {"SheetOffsX", 50.0}}));
    test::Operator again;
    EXPECT_THAT(again.sheet("sheet.tool").items(), ElementsAre("cam1"));
    x1.moveTo(70);
    EXPECT_EQ(values({"cam1"}), "{ItemType:string,ItemName:string,Text:string,PrintSide:string,Key:string,Rect:drect}"
                                "{ITEM_CAMERA,cam1,,top,cam1ACTIVE,20:2.5:40:17.5}");
}

TEST_F(Vlsheetdsp, DrawsEachCameraOfAListedPositionAndRemovesThemWithIt) {
    test::ListClient list{"list"};
    list.append(17);
    list.append(18);
    test::settle();
    auto& sheet = panel.sheet("sheet.tool");
    EXPECT_THAT(sheet.items(), ElementsAre("cam1", "17_cam1", "17_cam2")); // 18 is for another use
    EXPECT_EQ(values({"none", "17_cam2", "17_cam1"}),
              "{ItemType:string,ItemName:string,Text:string,PrintSide:string,Key:string,Rect:drect}"
              "{ITEM_POSITION,17_cam2,front,bottom,cam2,10:32.5:30:47.5}"
              "{ITEM_POSITION,17_cam1,front,top,cam1,-8:0:0:6}{,,,,,0:0:0:0}"); // cam1's x is reversed

    list.eraseValue(17);
    test::settle();
    EXPECT_THAT(sheet.items(), ElementsAre("cam1"));

    // A new position is drawn as soon as it is listed; the sheet's restart draws the list again.
    positions.stored[19] = position(19, "back", {"quick", "auto"}).camera("cam1", {0, 0, 0, 0});
    list.append(19);
    test::settle();
    EXPECT_THAT(sheet.items(), ElementsAre("cam1", "19_cam1"));
    EXPECT_EQ(values({"19_cam1"}),
              "{ItemType:string,ItemName:string,Text:string,PrintSide:string,Key:string,Rect:drect}"
              "{ITEM_POSITION,19_cam1,back,top,cam1,-20:-15:20:15}"); // width 0: zoom 1
    ASSERT_TRUE(host.update("sheet", {{"SheetOffsX", 5.0}}));
    EXPECT_THAT(sheet.items(), ElementsAre("cam1", "19_cam1"));
}

TEST_F(Vlsheetdsp, AListChangeDuringAPassIsTakenWhenThePassEnds) {
    positions.stored[19] = position(19, "back", {"auto"}).camera("cam2", {0, 0, 8, 6});
    test::ListClient list{"list"};
    positions.holding = true;
    list.append(17);
    test::settle();
    list.append(19); // while 17 is being read
    test::settle();
    positions.release();
    EXPECT_THAT(panel.sheet("sheet.tool").items(), ElementsAre("cam1", "17_cam1", "17_cam2", "19_cam2"));
}

/// A camera's preset whose ranges are those of the sample cameras; the script logs its requests.
struct Preset {
    explicit Preset(const Str& address) { test::serveAt(port, address); }

    test::Script script;
    vorn::cltpctxt starter;
    ipreset::Server port{{.range_query =
                              [](const vorn::cltpctxt& client, const vorn::Out<Mrcrd>& ranges) {
                                  const std::map<Str, std::pair<double, double>> known{
                                      {"trav", {-250, 250}}, {"trig", {0, 360}}, {"zoom", {0.5, 4}}};
                                  for (auto row : *ranges)
                                      if (known.contains(row[ipreset::RangeDef::Dim]))
                                          row.set(ipreset::RangeDef::Min, known.at(row[ipreset::RangeDef::Dim]).first)
                                              .set(ipreset::RangeDef::Max,
                                                   known.at(row[ipreset::RangeDef::Dim]).second);
                                  client.respond(0);
                              },
                          .start =
                              [this](const vorn::cltpctxt& client, const Mrcrd& preset) {
                                  starter = client.context();
                                  script.serve(client, "start", {}, preset);
                              },
                          .cancel = [this](const vorn::cltpctxt& client) { script.serve(client, "cancel", {}); }}};
};

/// The sheet control of cam1 (X reversed, sheet offset 50) and cam2 over the real coordination.
struct Vlsheetctrl : testing::Test {
    Vlsheetctrl() {
        EXPECT_EQ(events.status(events.port.event_register("CamSel", "cam1")), 0);
        host.configure(R"(modules = ["vistral_plugin"]
            [vlsheetctrl.ctrl]
            CopCtrl = "copctrl"
            CamPreset = [["cam1", "preset1"], ["cam2", "preset2"]]
            PosIf = "ctrl.pos"
            AreaIf = "ctrl.area"
            XDir = [{Id = "cam1", Direction = -1}, {Id = "cam2", Direction = 1}]
            YDir = [{Id = "cam1", Direction = 1}, {Id = "cam2", Direction = 1}]
            ViewSize = [{Id = "cam1", ViewSize = [40, 30]}, {Id = "cam2", ViewSize = [40, 30]}]
            SheetOffsX = 50
            DimTrav = "trav"
            DimTrig = "trig"
            DimZoom = "zoom"
            GotoProc = "SheetGoto"
            SelectEvt = "CamSel")");
    }

    void select(const Str& camera) {
        EXPECT_EQ(events.status(events.port.notify("CamSel", camera)), 0);
        test::settle();
    }

    test::PressHost host{R"([System.CopDepend]
        rows = [{Proc = ["Rival", ""], RelProc = ["SheetGoto", "cam1"], RelState = 2}])"};
    test::ProcessOwner events;
    Preset cam1{"preset1"}, cam2{"preset2"};
    test::Operator panel;
};

TEST_F(Vlsheetctrl, MovesTheSelectedCameraToAPointBetweenTheRunAndTheHaltOfItsProcess) {
    EXPECT_EQ(host.state("ctrl"), "stIdle");
    EXPECT_EQ(test::processState({"SheetGoto", "cam1"}), "Idle 2");
    EXPECT_EQ(panel.pointer("ctrl.pos").deliver("30:10"), 0);
    EXPECT_THAT(cam1.script.take(), ElementsAre("start {Dim:string,Pos:double}{trav,70}{trig,10}"));
    EXPECT_EQ(test::processState({"SheetGoto", "cam1"}), "Ready 2");
    cam1.port.cbDone(cam1.starter);
    test::settle();
    EXPECT_EQ(test::processState({"SheetGoto", "cam1"}), "Idle 2");
    EXPECT_EQ(host.state("ctrl"), "stIdle");

    // The web direction is endless: 370 wraps to 10. The traverse is clamped.
    EXPECT_EQ(panel.pointer("ctrl.pos").deliver("-400:370"), 0);
    EXPECT_THAT(cam1.script.take(), ElementsAre("start {Dim:string,Pos:double}{trav,250}{trig,10}"));
    cam1.port.cbFault(cam1.starter); // ends the move as a done report does
    test::settle();
    EXPECT_EQ(test::processState({"SheetGoto", "cam1"}), "Idle 2");
    EXPECT_EQ(panel.pointer("ctrl.pos").deliver("no point"), 0);
    EXPECT_THAT(cam1.script.take(), IsEmpty());
}

TEST_F(Vlsheetctrl, ZoomsToAnAreaAndAimsAtItsFirstCorner) {
    ASSERT_TRUE(host.update("ctrl", {{"SheetOffsX", 0.0}}));
    select("cam2");
    EXPECT_EQ(panel.pointer("ctrl.area").deliver("10:20:30:60"), 0);
    EXPECT_THAT(cam2.script.take(), ElementsAre("start {Dim:string,Pos:double}{trav,10}{trig,20}{zoom,0.75}"));
    cam2.port.cbDone(cam2.starter);
    test::settle();
    // An area below one unit counts as one unit wide; the zoom is clamped to the range.
    EXPECT_EQ(panel.pointer("ctrl.area").deliver("0:0:0.5:100"), 0);
    EXPECT_THAT(cam2.script.take(), ElementsAre("start {Dim:string,Pos:double}{trav,0}{trig,0}{zoom,0.5}"));
}

TEST_F(Vlsheetctrl, ANewPointReplacesAMoveOfTheSameSessionAndTheSessionsEndCancelsIt) {
    cam1.script.hold("start");
    ASSERT_EQ(panel.pointer("ctrl.pos").deliver("30:10"), 0);
    cam1.script.release("start");
    EXPECT_EQ(cam1.script.take().size(), 1u);

    // Another panel cannot take the camera while this one moves it.
    test::Operator other{2};
    EXPECT_EQ(other.pointer("ctrl.pos").deliver("0:0"), 0);
    EXPECT_THAT(cam1.script.take(), IsEmpty());

    ASSERT_EQ(panel.pointer("ctrl.pos").deliver("40:20"), 0);
    EXPECT_THAT(cam1.script.take(), ElementsAre("cancel", "start {Dim:string,Pos:double}{trav,60}{trig,20}"));
    EXPECT_EQ(test::processState({"SheetGoto", "cam1"}), "Ready 2");

    panel.leave();
    test::settle();
    EXPECT_THAT(cam1.script.take(), ElementsAre("cancel"));
    EXPECT_EQ(test::processState({"SheetGoto", "cam1"}), "Idle 2");
    EXPECT_EQ(other.pointer("ctrl.pos").deliver("0:0"), 0);
    EXPECT_EQ(cam1.script.take().size(), 1u);
}

TEST_F(Vlsheetctrl, AProcessThatMayNoLongerRunCancelsTheMoveAndRefusesPoints) {
    ASSERT_EQ(panel.pointer("ctrl.pos").deliver("30:10"), 0);
    cam1.script.take();
    test::ProcessOwner rival;
    ASSERT_EQ(rival.begin({"Rival", ""}, true), 0); // once cam1's move is halted
    EXPECT_THAT(cam1.script.take(), ElementsAre("cancel"));
    EXPECT_EQ(test::processState({"SheetGoto", "cam1"}), "Idle 0");
    EXPECT_EQ(panel.pointer("ctrl.pos").deliver("30:10"), 0);
    EXPECT_THAT(cam1.script.take(), IsEmpty());

    EXPECT_EQ(rival.halt(), 0);
    EXPECT_EQ(panel.pointer("ctrl.pos").deliver("30:10"), 0);
    EXPECT_EQ(cam1.script.take().size(), 1u);
}

TEST_F(Vlsheetctrl, AMoveThatEndsWhileAnotherCameraIsCancelledIsHaltedAfterIt) {
    select("cam2");
    cam2.script.hold("start");
    ASSERT_EQ(panel.pointer("ctrl.pos").deliver("30:10"), 0);
    // While cam2's start is out, cam1's preset goes away and cam2 reports its move done.
    cam1.port.close();
    cam2.port.cbDone(cam2.starter);
    test::settle();
    cam2.script.release("start");
    test::settle();
    EXPECT_THAT(cam2.script.take(), ElementsAre("start {Dim:string,Pos:double}{trav,30}{trig,10}"));
    EXPECT_EQ(test::processState({"SheetGoto", "cam2"}), "Idle 2");
    EXPECT_EQ(host.state("ctrl"), "stIdle");
}

TEST_F(Vlsheetctrl, BeginsTheProcessesAnewUnderAChangedName) {
    ASSERT_TRUE(host.update("ctrl", {{"GotoProc", Str("Goto")}}));
    EXPECT_EQ(test::processState({"SheetGoto", "cam1"}), "");
    EXPECT_EQ(test::processState({"Goto", "cam1"}), "Idle 2");
    EXPECT_EQ(test::processState({"Goto", "cam2"}), "Idle 2");
    EXPECT_FALSE(host.update("ctrl", {{"XDir", test::rows("{Id:string,Direction:int16}{cam1,-1}")}}));
}

} // namespace

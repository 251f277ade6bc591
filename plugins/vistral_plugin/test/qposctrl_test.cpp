/*
 * Drives a qposctrl object through its panel items while the test plays the position control
 * server behind it. A press becomes calls that the script records, and the test answers with
 * cbDone, cbPoslist or cbPoschg and then reads the state text. The second fixture adds an image
 * view server, so that the calls for the live view can be checked as well. Callbacks are followed
 * by test::settle() before their effect is read, and a take() empties the record for the next
 * step.
 */
#include "ifaces/vistral_ifc/iimgview.hpp"
#include "ifaces/vistral_ifc/iposctrl.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/vistral_plugin/classes.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using vorn::Mstr;

/// The position control server, played by the test: its state and key list are the test's to set.
struct ScriptedControl {
    ScriptedControl() { test::serveAt(port, "posctrl"); }

    std::int16_t state = 0;
    Mstr keys;
    test::Script script;
    // The handlers come from script while port is being initialised, so script has to stay
    // declared above it. keys and state are read through this at call time, so a test changes the
    // answers by assigning them.
    iposctrl::Server port{{.getPoslist = [this] { return keys; },
                           .getState = [this] { return state; },
                           .query = script.handler("query"),
                           .store = script.handler("store"),
                           .erase = script.handler("erase"),
                           .preset = script.handler("preset"),
                           .cancel = script.handler("cancel")}};
};

struct Qposctrl : testing::Test {
    // Declared before host, so the server is already in place when the object is created and
    // outlives it at teardown.
    ScriptedControl control;
    test::Host host{vorn::Module{"vistral_test", {class_qposctrl}}, R"(
        [qposctrl.quick]
        Poskey = "Q1"
        StoreMethod = "live"
        scpCtrl = "posctrl"
        GotoActIf = "quick.goto"
        StoreActIf = "quick.store"
        StateDspIf = "quick.state")"};
    test::Operator panel;
};

TEST_F(Qposctrl, TheButtonsHandTheWorkToTheServerAsItsStateAllows) {
    EXPECT_EQ(panel.text("quick.state").value(), "EMPTY");
    control.state = 1;
    // The press itself answers 0 although the store is refused; the refusal shows in the trace and
    // in the missing server call.
    EXPECT_EQ(panel.activator("quick.store").press(), 0);
    EXPECT_TRUE(host.traced(".StoreActIf_onActivate failed - not idle()"));
    EXPECT_THAT(control.script.take(), IsEmpty());

    control.state = 0;
    EXPECT_EQ(panel.activator("quick.goto").press(), 0);
    EXPECT_THAT(control.script.take(), ElementsAre("preset Q1"));
    // Pressed again while the server moves: the move is cancelled and starts once more.
    control.state = 1;
    EXPECT_EQ(panel.activator("quick.goto").press(), 0);
    EXPECT_THAT(control.script.take(), ElementsAre("cancel", "preset Q1"));
    // No store while a goto runs.
    control.state = 0;
    // The server reads idle again, but no cbDone has come for the goto, so the object still counts
    // it as running.
    EXPECT_EQ(panel.activator("quick.store").press(), 0);
    EXPECT_THAT(control.script.take(), IsEmpty());

    control.port.cbDone();
    test::settle();
    EXPECT_EQ(panel.activator("quick.store").press(), 0);
    EXPECT_THAT(control.script.take(), ElementsAre("store Q1 live  128:102"));
    control.port.cbDone();
    test::settle();
    // The key list is still empty and no cbPoslist was sent: the end of the store alone turns the
    // text to STORED.
    EXPECT_EQ(panel.text("quick.state").value(), "STORED");
}

TEST_F(Qposctrl, APositionListWithTheKeyShowsItStored) {
    // cbPoslist carries no list, so the keys have to be set before it is sent. Q7 is a foreign key
    // and does not affect the text.
    control.keys = {"Q7", "Q1"};
    control.port.cbPoslist();
    test::settle();
    EXPECT_EQ(panel.text("quick.state").value(), "STORED");
    control.keys = {"Q7"};
    control.port.cbPoslist();
    test::settle();
    EXPECT_EQ(panel.text("quick.state").value(), "EMPTY");
}

/// The same over a live image view of "cam1".
struct QposctrlLive : testing::Test {
    ScriptedControl control;
    test::Script views;
    iimgview::Server imgview{{.getFrameRect =
                                  [] {
                                      return vorn::Drect{0, 0, 500, 800};
                                  },
                              .enable = views.handler("enable"),
                              .update = views.handler("update"),
                              .remove = views.handler("remove")}};
    // Optional because the image view is served in the constructor body, and the host must not
    // create the object before that.
    std::optional<test::Host> host;
    test::Operator panel;

    QposctrlLive() {
        test::serveAt(imgview, "imgview");
        host.emplace(vorn::Module{"vistral_test", {class_qposctrl}}, R"(
            [qposctrl.quick]
            Poskey = "Q1"
            LiveViewName = "live1"
            LiveSrcList = ["cam1"]
            scpCtrl = "posctrl"
            scpImg = "imgview"
            StateDspIf = "quick.state")");
    }
};

TEST_F(QposctrlLive, MovingTheLiveViewKeepsThePositionStored) {
    control.keys = {"Q1"};
    control.port.cbPoslist();
    test::settle();
    // A key that appears in the list places the view first and enables it afterwards.
    EXPECT_THAT(views.take(), ElementsAre(testing::StartsWith("update "), "enable  live1"));
    EXPECT_EQ(panel.text("quick.state").value(), "STORED");

    vorn::Mrcrd sources(iposctrl::rdfSourceDef());
    sources.append()
        .set(iposctrl::SourceDef::SrcTyp, std::int16_t(0))
        .set(iposctrl::SourceDef::CamId, "cam1")
        .set(iposctrl::SourceDef::CamRect, vorn::Drect{10, 20, 30, 40});
    vorn::Mrcrd changed(iposctrl::rdfPosDef());
    changed.append().set(iposctrl::PosDef::PosKey, "Q1").set(iposctrl::PosDef::Source, sources);
    // The changed position names the same key and the same camera as the configuration, so its
    // rectangle 10:20:30:40 reaches the view while the text stays STORED.
    control.port.cbPoschg(changed);
    test::settle();
    const auto moved = views.take();
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_THAT(moved[0], testing::HasSubstr("10:20:30:40"));
    EXPECT_EQ(panel.text("quick.state").value(), "STORED");

    control.keys = {};
    control.port.cbPoslist();
    test::settle();
    EXPECT_THAT(views.take(), ElementsAre("remove live1"));
    EXPECT_EQ(panel.text("quick.state").value(), "EMPTY");
}

} // namespace

#include "ifaces/vistral_ifc/iposprst.hpp"
#include "ifaces/vistral_ifc/ircrdlisten.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"
#include "plugins/vistral_plugin/test/config_sections.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

const vorn::Str flashes = "{SrcKey:string,Name:string,Intensity:double}{cam1,flash1,1}{cam1,flash2,0}";
const vorn::Str view = "{ViewName:string,SrcKey:string,PrevView:string,NextView:string,SrcRect:drect,DstRect:drect}"
                       "{winFull,cam1,winFull,winFull,0:0:1:1,0:0:1:1}";

struct Remposctrl : testing::Test {
    Remposctrl() {
        test::serveAt(preset, "preset");
        test::serveAt(remote, "remote");
        host.configure(R"(modules = ["vistral_plugin"]
            [remposctrl.remote]
            scpCopCtrl = "copctrl"
            scpPosPreset = "preset"
            scpPosdata = "remote"
            EnableActIf = "enable"
            EnableDspIf = "enabled"
            StateDspIf = "state"
            spState = "remote.state"
            KX = -1
            KY = 1
            SheetOffsX = 50
            FullMode = "full"
            GotoProc = "RemoteGoto"
            CamName = "cam1"
            FlashName = "flash1")" +
                       fullModeSection("remposctrl.remote"));
    }

    /// The driver asks for a rectangle.
    void request(vorn::Drect rect, bool oneShot, bool valid = true) {
        vorn::Mrcrd* record = mirror.get();
        ASSERT_TRUE(record);
        *record = test::rows("{SrcKey:string,CamRect:drect,Valid:bool,OneShot:bool}");
        record->append().set("SrcKey", "cam1").set("CamRect", rect).set("Valid", valid).set("OneShot", oneShot);
        remote.cbChg(listener);
        test::settle();
    }

    void done() {
        preset.cbDone(starter);
        test::settle();
    }

    static vorn::Str process() { return test::processState({"RemoteGoto", "cam1"}); }

    test::Script script;
    vorn::cltpctxt starter;
    iposprst::Server preset{{.getFlashlist =
                                 [] {
                                     return vorn::Mstrpair{{"cam1", "flash1"}, {"cam1", "flash2"}, {"cam2", "flash1"}};
                                 },
                             .set =
                                 [this](const vorn::cltpctxt& client, const vorn::Mrcrd& cameras,
                                        const vorn::Mrcrd& lit, const vorn::Mrcrd& views, const vorn::Mrcrd&) {
                                     starter = client.context();
                                     script.serve(client, "set", {}, cameras, lit, views, process());
                                 },
                             .cancel = script.handler("cancel")}};
    vorn::Buffer<vorn::Mrcrd> mirror;
    vorn::cltpctxt listener;
    ircrdlisten::Server remote{
        {.register_ = [this](const vorn::cltpctxt& client, const vorn::Buffer<vorn::Mrcrd>& rows) {
            mirror = rows;
            listener = client.context();
            client.respond(0);
        }}};
    test::PressHost host;
    test::Operator panel;
};

TEST_F(Remposctrl, AOneShotRequestMovesTheCameraInsideARunOfItsProcess) {
    EXPECT_EQ(panel.text("enabled").value(), "ACTIVE");
    EXPECT_EQ(panel.text("state").value(), "INACTIVE");
    panel.text("state").takeValues();
    request({10, 20, 30, 60}, true);
    EXPECT_THAT(script.take(), ElementsAre("set {SrcKey:string,CamRect:drect}{cam1,20:20:40:60} " + flashes + " " +
                                           view + " Ready 2"));
    done();
    EXPECT_EQ(process(), "Idle 2");
    EXPECT_THAT(panel.text("state").takeValues(), ElementsAre("ACTIVE", "INACTIVE"));
}

TEST_F(Remposctrl, AContinuousRequestKeepsTheProcessUntilAStop) {
    request({10, 20, 30, 60}, false);
    done();
    EXPECT_EQ(process(), "Ready 2");
    request({0, 0, 10, 10}, false);
    EXPECT_THAT(script.take(), testing::SizeIs(2));
    done();
    request({0, 0, 0, 0}, false, false);
    EXPECT_EQ(process(), "Idle 2");
    EXPECT_EQ(panel.text("state").value(), "INACTIVE");
}

TEST_F(Remposctrl, ANewerRequestCancelsTheRunningPreset) {
    request({10, 20, 30, 60}, true);
    request({20, 20, 40, 60}, true);
    const vorn::Mstr log = script.take();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_THAT(log[0], testing::StartsWith("set {SrcKey:string,CamRect:drect}{cam1,20:20:40:60}"));
    EXPECT_EQ(log[1], "cancel");
    EXPECT_THAT(log[2], testing::StartsWith("set {SrcKey:string,CamRect:drect}{cam1,10:20:30:60}"));
    done();
    EXPECT_EQ(process(), "Idle 2");
}

TEST_F(Remposctrl, ASignOfZeroCountsAsOne) {
    ASSERT_TRUE(host.update("remote", {{"KX", std::int16_t{0}}}));
    request({10, 20, 30, 60}, true);
    EXPECT_THAT(script.take(), ElementsAre(testing::StartsWith("set {SrcKey:string,CamRect:drect}{cam1,60:20:80:60}")));
}

TEST_F(Remposctrl, SwitchedOffItIgnoresRequests) {
    EXPECT_EQ(panel.activator("enable").press(), 0);
    EXPECT_EQ(panel.text("enabled").refresh().value(), "INACTIVE");
    request({10, 20, 30, 60}, true);
    EXPECT_THAT(script.take(), IsEmpty());
    EXPECT_EQ(process(), "Idle 2");
}

} // namespace

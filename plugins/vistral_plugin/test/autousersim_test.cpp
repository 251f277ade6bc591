/*
 * Plays an automatic mode through a scripted server and checks that the simulated user attaches,
 * enables itself, answers a stop with a continue and goes to fault when that continue is refused.
 */
#include "ifaces/vistral_ifc/iautoctrl.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/objects/testing/script.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;

/// The simulated user over an automatic mode that the script plays.
struct Autousersim : testing::Test {
    Autousersim() {
        test::serveAt(mode, "auto");
        host.configure(R"(modules = ["vistral_plugin"]
            [autousersim.user]
            scpAutoCtrl = "auto")");
    }

    /// A stop at position "7" with one camera.
    void stop() {
        iautoctrl::Stopped stopped{.Cameras = vorn::Mrcrd(iautoctrl::rdfVlCamera()), .PosId = "7"};
        stopped.Cameras.append()
            .set(iautoctrl::VlCamera::SrcKey, "cam1")
            .set(iautoctrl::VlCamera::CamRect, vorn::Drect{10, 20, 40, 60});
        mode.cbStopped(stopped);
        test::settle();
    }

    // The handlers of mode are made from script, so script is declared before it; host comes last
    // and is destroyed while the server that it uses still exists.
    test::Script script;
    iautoctrl::Server mode{{.attach = script.handler("attach"),
                            .continue_ = script.handler("continue"),
                            .enable = script.handler("enable")}};
    test::Host host;
};

TEST_F(Autousersim, JoinsEveryCategoryAndGoesOnAtEveryStop) {
    EXPECT_THAT(script.take(), ElementsAre("attach  *", "enable 1"));
    EXPECT_EQ(host.state("user"), "stIdle");
    host.takeTraces();
    stop();
    EXPECT_THAT(script.take(), ElementsAre("continue 1"));
    // Width and height are traced as differences of the rect's edges: 40 - 10 = 30 and 60 - 20 =
    // 40.
    EXPECT_TRUE(host.traced(".camid=cam1 x=   10.00 y=   20.00 w=   30.00 h=   40.00"));
}

TEST_F(Autousersim, AStopWhileItsContinueIsOutIsNotTakenAndARefusalFaultsIt) {
    script.take();
    // With the answer held back, the second stop finds the first continue still out, so two stops
    // leave one recorded call.
    script.hold("continue");
    stop();
    stop();
    script.release("continue");
    EXPECT_THAT(script.take(), ElementsAre("continue 1"));
    script.refuse("continue");
    stop();
    EXPECT_EQ(host.state("user"), "stFault");
}

} // namespace

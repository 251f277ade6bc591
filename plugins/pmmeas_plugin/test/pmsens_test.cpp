#include "ifaces/pmmeas_ifc/ipmsens.hpp"
#include "ifaces/vistral_ifc/icamprst.hpp"
#include "ifaces/vistral_ifc/iimgcpt.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/common/testing/camera_capture.hpp"
#include "plugins/common/testing/mark_evaluation.hpp"
#include "plugins/common/testing/working_folder.hpp"
#include "plugins/pmmeas_plugin/evaluation/measvalue.hpp"
#include "plugins/pmmeas_plugin/testing/sample_job.hpp"

#include <gmock/gmock.h>

extern "C" const vorn::Module* pmmeas_plugin_getmodule();

namespace pmmeas {
namespace {

using ::testing::ElementsAre;
using vorn::cltpctxt;
using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Out;

struct SensorClient {
    std::vector<std::string> calls;
    ipmsens::Result result;
    ipmsens::Client port{{.cbMeasure = [this] { calls.push_back("Measure"); },
                          .cbDone = [this] { calls.push_back("Done"); },
                          .cbFault = [this] { calls.push_back("Fault"); }},
                         vorn::Delivery::MainLoop};
    SensorClient() { test::connect(port, "sens"); }
};

struct Sensor : ::testing::Test {
    test::WorkingFolder folder;
    test::ScriptedCamera camera;
    test::ScriptedGrabber grabber;
    test::Host host{*pmmeas_plugin_getmodule(), test::evalConfig + R"(
        [pmsens.sens]
        spSensor = "sens"
        scpPreset = "camera"
        scpGrab = "grab"
        scpEval = "eval"
        ViewSize = [100, 75]
        MeasMargin = [5, 5]
        DimX = "X"
        DimY = "Y"
        DimZ = "Z"
        DimI = "I"
        IllumCfg = [{IllumId = "day", Iris = 4, Flash = "F1", FlashIntensity = 80}])"};
    SensorClient client;

    void SetUp() override {
        ASSERT_TRUE(host.reaches("sens", "stIdle"));
        const sample::Job job(false);
        ASSERT_EQ(test::answer(client.port, client.port.ptdefine(job.roles, job.marks, job.types)), 0);
        ASSERT_EQ(client.port.getState(), 1);
        ASSERT_EQ(test::answer(client.port, client.port.acquire(true)), 0);
    }

    int preset(vorn::Drect window, const char* illumination = "day") {
        return test::answer(client.port, client.port.preset(window, illumination, false));
    }
    void arrive() {
        camera.port.cbDone();
        test::settle();
    }
};

TEST_F(Sensor, PresetsTheCameraOnAWindowAndGoesBackToWhereItWas) {
    ASSERT_EQ(preset({10, 20, 50, 35}), 0);
    EXPECT_THAT(camera.log, ElementsAre("query", "start X=30 Y=27.5 Z=2 I=4 F1=80 "));
    EXPECT_EQ(client.port.getState(), 2);
    arrive();
    EXPECT_THAT(client.calls, ElementsAre("Done"));
    EXPECT_EQ(client.port.getState(), 1);

    // The second preset moves at once; a place beyond the end of the web wraps round.
    camera.log.clear();
    ASSERT_EQ(preset({10, 120, 50, 135}, "unknown"), 0) << "an unknown illumination takes the first";
    EXPECT_THAT(camera.log, ElementsAre("start X=30 Y=27.5 Z=2 I=4 F1=80 "));
    arrive();

    camera.log.clear();
    ASSERT_EQ(test::answer(client.port, client.port.restore()), 0);
    EXPECT_THAT(camera.log, ElementsAre("start X=5 Y=6 Z=1 I=2 F1=50 "));
    EXPECT_EQ(client.port.getState(), 3);
    arrive();
    EXPECT_EQ(client.port.getState(), 1);
}

TEST_F(Sensor, RefusesAnotherClientAndEndsAPresetThatIsCancelled) {
    SensorClient other;
    EXPECT_EQ(test::answer(other.port, other.port.acquire(true)), -1);
    EXPECT_EQ(test::answer(other.port, other.port.preset({10, 20, 50, 35}, "day", false)), -1);
    ASSERT_EQ(preset({10, 20, 50, 35}), 0);
    EXPECT_EQ(test::answer(other.port, other.port.cancel()), 0);
    EXPECT_THAT(client.calls, ElementsAre("Fault"));
    EXPECT_EQ(client.port.getState(), 1);
    EXPECT_EQ(camera.log.back(), "cancel");
}

TEST_F(Sensor, GrabsAndHasEveryPictureEvaluatedWhileMeasuring) {
    // The window and its margin fill the view at zoom 1, which shows 10 pixels per mm on the sample picture.
    ASSERT_TRUE(host.update("sens", {{"ViewSize", vorn::Dpnt{75.2, 57.2}}}));
    ASSERT_EQ(preset({5, 5, 70.2, 52.2}), 0);
    arrive();
    EXPECT_EQ(test::answer(client.port, client.port.register_(&client.result)), 0);
    ipmsens::Result another;
    EXPECT_EQ(test::answer(client.port, client.port.register_(&another)), -1) << "the first record stays";
    EXPECT_EQ(test::answer(client.port, client.port.register_(&client.result)), 0);
    ASSERT_EQ(test::answer(client.port, client.port.meason(false, {})), 0);
    EXPECT_EQ(client.port.getState(), 6);
    EXPECT_THAT(grabber.script.take(), ElementsAre("grab"));
    grabber.port.grab_result(grabber.port.clients().front(), sample::printed(false).picture);
    grabber.port.cbDone();
    ASSERT_TRUE(test::runUntil([&] { return client.calls.size() >= 2; }));
    EXPECT_EQ(client.calls.back(), "Measure");
    EXPECT_EQ(client.result.Number, 1);
    EXPECT_EQ(client.result.State, 0);
    ASSERT_EQ(client.result.Values.size(), 3u);
    EXPECT_EQ(client.result.Values[1][MeasValue::PuId], "PU2");
    EXPECT_NEAR(client.result.Values[1][MeasValue::Position].x, 150, 30);
    EXPECT_THAT(grabber.script.take(), ElementsAre("grab")) << "the next grab follows";

    ASSERT_EQ(test::answer(client.port, client.port.measoff()), 0);
    EXPECT_EQ(client.port.getState(), 1);
}

TEST_F(Sensor, AGrabThatWaitsForTheCameraStartsWhenTheCameraIsNoLongerBusy) {
    ASSERT_EQ(preset({10, 20, 50, 35}), 0);
    arrive();
    camera.busy = true;
    camera.port.cbBusy();
    test::settle();
    ASSERT_EQ(test::answer(client.port, client.port.meason(false, {})), 0);
    EXPECT_THAT(grabber.script.take(), ::testing::IsEmpty()) << "the camera still moves";
    camera.busy = false;
    camera.port.cbBusy(); // the image capture never reports a change
    test::settle();
    EXPECT_THAT(grabber.script.take(), ElementsAre("grab"));
}

TEST_F(Sensor, AFailedGrabFailsTheMeasurementUntilItIsSwitchedOff) {
    ASSERT_EQ(preset({10, 20, 50, 35}), 0);
    arrive();
    grabber.script.refuse("grab");
    ASSERT_EQ(test::answer(client.port, client.port.meason(false, {})), 0);
    test::settle();
    EXPECT_EQ(client.port.getState(), 7);
    ASSERT_EQ(test::answer(client.port, client.port.measoff()), 0);
    EXPECT_EQ(client.port.getState(), 1);
}

} // namespace
} // namespace pmmeas

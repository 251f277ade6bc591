// The camera image driver and the camera-parameter driver against the real image server, with its simulated camera,
// on a private X display; the camera controller is played by the test.
#include "ifaces/candrv_ifc/iwscctrl.hpp"
#include "ifaces/vistral_ifc/icamimg.hpp"
#include "ifaces/vistral_ifc/icamparam.hpp"
#include "ifaces/vistral_ifc/iicu.hpp"
#include "platform/testing/display.hpp"
#include "platform/testing/unique.hpp"
#include "platform/vorn/ipc/sender.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/testing/broker.hpp"
#include "platform/vorn/testing/ports.hpp"

#include <gmock/gmock.h>

namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using vorn::Str;

/// Long enough for the watchdog to find a lost server again: 30 s, and the server's start.
constexpr auto reconnection = 75s;

// Entry n is the grey (n, n, n), so 128 stays (128, 128, 128) and the table leaves colours as they
// are.
std::vector<vorn::rgb24> identity() {
    std::vector<vorn::rgb24> table;
    // The counter is an int because a `std::uint8_t` would wrap from 255 to 0 and the loop would
    // never end.
    for (int entry = 0; entry < 256; ++entry)
        table.push_back(vorn::rgb(std::uint8_t(entry), std::uint8_t(entry), std::uint8_t(entry)));
    return table;
}

// Runs a server process, a played controller and a host with both drivers. Server and driver start
// through separate calls so that a test can choose their order. Members are destroyed in reverse
// order, so the host goes first, while the controller, server, broker and display that it uses
// still exist.
struct Driver : testing::Test {
    test::Display display;
    test::Broker broker;
    // Unique, so that test runs side by side do not reach each other's servers.
    const Str channel = test::uniqueName("zur-ovo");
    std::optional<test::Process> server;

    /// The controller of camera 0, the simulated camera, whose flash requests the script logs.
    test::Script controller;
    // The id 0 has to match the `CamId = 0` row of the configuration below. `controller` must be
    // declared before this member, which takes a handler from it.
    iwscctrl::Server wsc{{.getTriggerCnt = [] { return 0u; },
                          .getMacAddress = [] { return Str("Fake_1"); },
                          .getCameraId = [] { return std::uint16_t(0); },
                          .getCameraName = [] { return Str("Fake"); },
                          .getCameraOffset =
                              [] {
                                  return vorn::Lpnt{0, 0};
                              },
                          .getCameraImageSize =
                              [] {
                                  return vorn::Lpnt{640, 480};
                              },
                          .getLut = [] { return identity(); },
                          .setFlashState = controller.handler("setFlashState")}};
    std::optional<test::Host> host;
    int busy = 0;
    bool ended = false;

    void startServer() {
        server.emplace(
            "imgserver", std::vector<std::string>{"-n", channel},
            test::ProcessOptions{.environment = {{"VORN_IMGSERVER_TRANSPORT", "Fake"}, {"DISPLAY", display.name()}}});
        // A started process need not be listening yet, so the helper waits until its channel can
        // really be opened.
        vorn::ipcsnd probe;
        ASSERT_TRUE(test::runUntil([&] { return probe.open(channel) == 0; })) << server->output();
    }

    void startDriver() {
        // The controller is served before the host exists, so the driver finds it at its first
        // attempt.
        test::serveAt(wsc, "wsc.cam0");
        // Doubled braces are literal ones for `fmt::format`, and both `{0}` become the channel
        // name. The width 641 is deliberate: a row takes 641 x 3 = 1923 bytes, which is no
        // multiple of 4, so lines padded to 4 bytes differ from packed rows.
        host.emplace(fmt::format(R"(
            modules = ["imgdrv_plugin"]
            [imgdrv.img]
            DevDrv = "{0}"
            CamKey = [{{CamId = 0, Key = "cam0"}}]
            MonKey = [{{MonId = 0, Key = "mon0"}}]
            SvrCfg = [{{CfgEntry = "Pmon_0.Dim", CfgValue = "641:480"}},
                      {{CfgEntry = "Pmon_0.BkgColor", CfgValue = "0x0000FF"}},
                      {{CfgEntry = "Pmon_0.VmonAssign", CfgValue = "Vmon_0"}}]
            mcpWscCtrl = [["cam0", "wsc.cam0"]]
            spCamImg = "img.cams"
            spIcu = "img.icu"
            [campar_drv.par]
            DevDrv = "{0}"
            CamKey = [{{CamId = 0, Key = "cam0"}}]
            ParamDef = [["DigitalZoom", "IFloat"]]
            spParamCtrl = "img.params"
        )",
                                 channel));
    }

    /// The driver has configured the server and lists the camera.
    bool operational(std::chrono::milliseconds limit = test::patience) {
        // Both conditions are needed, since the idle state alone does not show that a camera is on
        // offer. The state is checked first, so `cameras` connects only when the driver is idle.
        return test::runUntil([&] { return host->state("img") == "stIdle" && !cameras().empty(); }, limit);
    }

    // Connects anew at each call and gives up after 100 ms with an empty list, so that
    // `operational` can poll it. A failed query also counts as an empty list.
    vorn::Mstr cameras() {
        icamimg::Client client;
        client.attach("img.cams");
        if (!test::runUntil([&] { return client.isopen(); }, 100ms))
            return {};
        return client.getCamlist().value_or(vorn::Mstr{});
    }
};

TEST_F(Driver, OffersTheServersCameraAndMonitorAndGrabsAnImageWithTheFlashOn) {
    startServer();
    startDriver();
    ASSERT_TRUE(operational()) << host->state("img") << "\n" << vorn::toText(host->takeTraces());

    icamimg::Client cams{{.cbBusy = [&] { ++busy; }, .cbGrabEnd = [&] { ended = true; }}};
    test::connect(cams, "img.cams");
    iicu::Client icu;
    test::connect(icu, "img.icu");
    EXPECT_THAT(cams.getCamlist().value(), ElementsAre("cam0"));
    EXPECT_THAT(icu.getCamlist().value(), ElementsAre("cam0"));
    EXPECT_THAT(icu.getMonlist().value(), ElementsAre("mon0"));
    // Discards the flash requests logged during the start, so that the check at the end sees only
    // those of this grab.
    controller.take();

    icamimg::Status status;
    EXPECT_EQ(test::answer(cams, cams.register_(&status)), 0);
    EXPECT_EQ(test::answer(cams, cams.attach({}, {"cam0"})), 0);
    vorn::image grabbed;
    EXPECT_EQ(test::answer(cams, cams.grab("cam0", &grabbed)), 0);
    // The busy notice has come before the answer to `grab`, while the end is still outstanding and
    // has to be waited for.
    EXPECT_EQ(busy, 1);
    EXPECT_TRUE(status.Busy);
    ASSERT_TRUE(test::runUntil([&] { return ended; })) << server->output();
    EXPECT_EQ(status.SrcKey, "cam0");
    EXPECT_FALSE(status.Failed);
    EXPECT_FALSE(status.Busy);
    EXPECT_EQ(grabbed.size(), (vorn::Lpnt{640, 480}));
    EXPECT_EQ(grabbed.kind(), vorn::ImageKind::Bgr);
    // The end of the grab can reach the client before the flash is off again. Back in the idle
    // state, the driver has sent both requests.
    ASSERT_TRUE(test::runUntil([&] { return host->state("img") == "stIdle"; }));
    EXPECT_THAT(controller.take(), ElementsAre("setFlashState 1", "setFlashState 0"));

    // No `CamKey` row names "cam1", so the request is refused.
    EXPECT_EQ(test::answer(cams, cams.grab("cam1", &grabbed)), -1);
}

/// A picture whose every pixel differs from its neighbours, 101 x 50: its rows are no multiple of 4 bytes.
vorn::image pattern() {
    // A row has 101 x 3 = 303 bytes, one short of a multiple of 4. A copy that confuses line and
    // row lengths would shift each row further than the one before.
    vorn::image picture(vorn::ImageKind::Bgr, 101, 50);
    // The largest values are 49 x 5 = 245 and 100 + 49 = 149, so no channel wraps.
    for (std::int32_t y = 0; y < picture.height(); ++y)
        for (std::int32_t x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, vorn::rgb(std::uint8_t(x), std::uint8_t(y * 5), std::uint8_t(x + y)));
    return picture;
}

TEST_F(Driver, ReadsBackALayoutWithThePictureAtTheTopLeftOfThePaddedMonitor) {
    startServer();
    startDriver();
    ASSERT_TRUE(operational()) << host->state("img");
    int sources = 0;
    iicu::Client icu{{.cbSrclist = [&] { ++sources; }}};
    test::connect(icu, "img.icu");
    iicu::ViewState state;
    EXPECT_EQ(test::answer(icu, icu.register_(&state)), 0);
    EXPECT_EQ(test::answer(icu, icu.attach({}, {"mon0"})), 0);
    vorn::image read;
    // A shrink factor of 0 is refused for a known monitor, and the next line has valid factors but
    // an unknown monitor, so each call tests one reason.
    EXPECT_EQ(test::answer(icu, icu.read("mon0", &read, 0, 1)), -1);
    EXPECT_EQ(test::answer(icu, icu.read("mon1", &read, 1, 1)), -1);

    const vorn::image picture = pattern();
    vorn::Mrcrd views(
        vorn::Rcrddscr("ViewName:string,SrcKey:string,PrevView:string,NextView:string,SrcRect:drect,DstRect:drect"));
    views.append()
        .set("ViewName", "v")
        .set("SrcKey", "pic")
        .set("PrevView", "v")
        .set("NextView", "v")
        .set("SrcRect", vorn::Drect{0, 0, 1, 1})
        .set("DstRect", vorn::Drect{0, 0, 101.0 / 641, 50.0 / 480});
    vorn::Mrcrd images(vorn::Rcrddscr("SrcKey:string,Pict:image"));
    // The layout is the same as in the successful call below; only the row with the picture makes
    // the difference.
    EXPECT_EQ(test::answer(icu, icu.set("mon0", views, images)), -1) << "the picture is missing";
    images.append().set("SrcKey", "pic").set("Pict", picture);
    // Notices from attaching and from the refused call must not count towards the check after the
    // next `set`.
    sources = 0;
    EXPECT_EQ(test::answer(icu, icu.set("mon0", views, images)), 0);
    EXPECT_GE(sources, 1);
    EXPECT_EQ(state.Monitor, "mon0");
    EXPECT_THAT(state.Srclist, ElementsAre(vorn::Strpair{"v", "pic"}));

    EXPECT_EQ(test::answer(icu, icu.read("mon0", &read, 1, 1)), 0);
    ASSERT_EQ(read.size(), (vorn::Lpnt{641, 480}));
    // Only the first 303 bytes of each monitor row belong to the picture. Comparing row by row
    // reports the first row that is sheared.
    for (std::int32_t y = 0; y < picture.height(); ++y)
        ASSERT_TRUE(std::ranges::equal(read.row(y).first(picture.bytesPerRow()), picture.row(y))) << "row " << y;
    // Column 101 is the first to the right of the picture and (640, 479) is the monitor's last
    // pixel. Both have to show the configured background 0x0000FF, which proves the picture's edge
    // and the full size.
    EXPECT_EQ(read.pixel(101, 0), vorn::rgb(0, 0, 255));
    EXPECT_EQ(read.pixel(640, 479), vorn::rgb(0, 0, 255));
}

TEST_F(Driver, ChangesACameraParameterWhenTheServerReportsTheCamerasResult) {
    startServer();
    startDriver();
    ASSERT_TRUE(operational()) << host->state("img");
    std::vector<icamparam::CamparamInfo> changes;
    icamparam::Client params{{.cbParam = [&](const icamparam::CamparamInfo& info) { changes.push_back(info); }}};
    test::connect(params, "img.params");
    // `operational` looks only at the image driver. The parameter driver learns of the camera
    // separately, so its list has to be awaited too.
    ASSERT_TRUE(test::runUntil([&] { return params.getCamlist() == vorn::Mstr{"cam0"}; }));

    EXPECT_EQ(test::answer(params, params.updateParam("cam0", {"DigitalZoom", "2.5"})), 0);
    // The notice has arrived by the time the update is answered, so no wait is needed here.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].Camname, "cam0");
    EXPECT_EQ(changes[0].Changeval, (vorn::Strpair{"DigitalZoom", "2.5"}));
    bool supported = false;
    Str range, value;
    EXPECT_EQ(test::answer(params, params.querySupport("cam0", "DigitalZoom", &supported, &range, &value)), 0);
    EXPECT_TRUE(supported);
    EXPECT_EQ(range, "1:4");
    EXPECT_EQ(value, "2.5");

    // The first pair has an unknown camera, the second a parameter that `ParamDef` does not list.
    // The count afterwards shows that a refused update sends no notice.
    for (const auto& [camera, name] : {std::pair<Str, Str>{"cam1", "DigitalZoom"}, {"cam0", "Gain"}})
        EXPECT_EQ(test::answer(params, params.updateParam(camera, {name, "1"})), -1) << camera << " " << name;
    EXPECT_EQ(changes.size(), 1u);
}

TEST_F(Driver, FindsItsServerAgainAfterTheServerIsKilledAndStartedAnew) {
    startServer();
    startDriver();
    ASSERT_TRUE(operational()) << host->state("img");
    int lists = 0;
    icamimg::Client cams{{.cbCamlist = [&](const vorn::Mstr&) { ++lists; }}, vorn::Delivery::MainLoop};
    test::connect(cams, "img.cams");

    server->kill();
    server.reset();
    // Waiting for the driver to leave the idle state is essential: until the loss is noticed,
    // `operational` could succeed on the old state and prove nothing.
    ASSERT_TRUE(test::runUntil([&] { return host->state("img") != "stIdle"; }, reconnection));
    startServer();
    ASSERT_TRUE(operational(reconnection)) << host->state("img");
    // The client connected before the loss. The list notice shows that the driver tells such
    // clients about its cameras without being asked.
    ASSERT_TRUE(test::runUntil([&] { return cams.isopen() && lists > 0; }));
    EXPECT_THAT(cams.getCamlist().value(), ElementsAre("cam0"));
}

TEST_F(Driver, ConnectsToAServerThatStartsAfterIt) {
    startDriver();
    // Makes sure that the driver has already failed to find a server, so that what follows tests
    // its retry and not a slow first attempt.
    ASSERT_TRUE(host->reaches("img", "stFailure"));
    startServer();
    EXPECT_TRUE(operational(reconnection)) << host->state("img");
}

} // namespace

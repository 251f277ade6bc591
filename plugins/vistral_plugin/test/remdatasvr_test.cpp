// The remote data link against a fake driver: a scripted server process on the driver's channel that answers each
// message as the test sets it and fires the link's pulse handles on command.
#include "ifaces/vistral_ifc/iimagesvr.hpp"
#include "ifaces/vistral_ifc/iposprst.hpp"
#include "ifaces/vistral_ifc/ircrdlisten.hpp"
#include "platform/testing/unique.hpp"
#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/testing/broker.hpp"
#include "platform/vorn/testing/ipc.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "plugins/common/testing/press_host.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>

namespace {

using namespace std::chrono_literals;
using test::le;
using testing::ElementsAre;

constexpr std::int32_t ok = 0;

/// The bytes of a request's int32 code.
std::int32_t codeOf(const std::string& request) {
    std::int32_t code = -1;
    if (request.size() >= 4)
        std::memcpy(&code, request.data(), 4);
    return code;
}

std::string rect(double x0, double y0, double x1, double y1) {
    return le(x0, y0, x1, y1);
}

/// The driver's side of the link, played by a scripted server process.
class FakeDriver {
public:
    explicit FakeDriver(const std::string& channel) : server_(channel) {
        server_.answer(1, le(ok));
        server_.answer(3, le(ok, std::int16_t(2), std::int16_t(1), std::int16_t(0)));
        server_.answer(8, le(ok));
        position(0, rect(1, 2, 3, 4));
        noImage();
    }

    /// Whether the driver answers an open with 1, not ready.
    void ready(bool yes) { server_.answer(1, le(yes ? ok : std::int32_t(1))); }
    /// The current position that message 6 answers: the flag, then the rectangle at byte 8.
    void position(std::int16_t flag, const std::string& rectangle) {
        server_.answer(6, le(ok, flag, std::int16_t(0), std::int32_t(0)) + rectangle + std::string(8, '\0'));
    }
    void history(const std::string& rectangle) { server_.answer(7, le(ok) + rectangle + std::string(8, '\0')); }
    void commState(std::int16_t state) { server_.answer(9, le(ok, state)); }
    void noImage() { server_.answer(4, le(ok, std::int16_t(1), std::int16_t(0)) + std::string(16, '\0')); }
    /// An image header and the data that message 5 answers.
    void image(std::int32_t width, std::int32_t height, std::int32_t key, const std::string& data) {
        server_.answer(4, le(ok, std::int16_t(0), std::int16_t(0), width, height, std::int32_t(0), key));
        server_.answer(5, le(ok) + data);
    }

    /// The requests so far with this code.
    std::vector<std::string> requests(std::int32_t code) {
        std::vector<std::string> found;
        for (const test::IpcEvent& event : server_.events())
            if (event.kind == test::IpcEvent::Request && codeOf(event.bytes) == code)
                found.push_back(event.bytes);
        return found;
    }

    /// Fires the pulse of `code` that the latest open handed over.
    void pulse(std::int16_t code) {
        const auto opens = requests(1);
        ASSERT_FALSE(opens.empty());
        ASSERT_EQ(server_.fire(test::pulseAt(opens.back(), 6 + 8 * std::size_t(code))), 0);
    }

private:
    test::IpcServer server_;
};

struct Remdatasvr : testing::Test {
    test::Broker broker;
    const std::string channel = test::uniqueName("remote-drv");
    std::optional<FakeDriver> driver{std::in_place, channel};
    bool inputOn = false;
    idigin::Server input{{.getState = [this] { return inputOn; }}};
    std::optional<test::Host> host;
    int changes = 0;
    int images = 0;
    ircrdlisten::Client listener{{.cbChg = [this] { ++changes; }}};
    iimagesvr::Client imageClient{{.cbImage = [this] { ++images; }}};
    vorn::Mrcrd mirror;

    /// The fake driver sends no alive pulse of its own: unless `more` sets `TimeoutVal`, the link waits longer for
    /// one than any test runs, also on a slow machine.
    void start(const std::string& more = "IpAddress = \"10.0.0.7\"") {
        const std::string timeout = more.find("TimeoutVal") == std::string::npos ? "TimeoutVal = 100000" : "";
        test::serveAt(input, "input");
        host.emplace(fmt::format(R"(modules = ["vistral_plugin"]
            [remdatasvr.remote]
            spPosData = "remote.pos"
            spImgData = "remote.img"
            scpCtrlState = "input"
            DrvName = "{}"
            CamAssign = "cam1"
            ImageW = 640
            ImageH = 480
            {}
            {})",
                                 channel, timeout, more));
    }

    bool operational() {
        return test::runUntil([&] { return host->state("remote") == "stOperational"; });
    }

    void listen() {
        ASSERT_TRUE(operational());
        test::connect(listener, "remote.pos");
        ASSERT_EQ(test::answer(listener, listener.register_(&mirror)), 0);
        test::connect(imageClient, "remote.img");
    }

    /// Fires a pulse and waits until the link has asked the driver what the pulse announces, and has done with it.
    void handled(std::int16_t code) {
        static constexpr std::int32_t asked[] = {0, 6, 7, 4, 9};
        const std::size_t before = driver->requests(asked[code]).size();
        driver->pulse(code);
        ASSERT_TRUE(test::runUntil([&] { return driver->requests(asked[code]).size() > before; }));
        test::settle();
    }

    std::string row() const { return vorn::toText(mirror); }
};

const std::string columns = "{SrcKey:string,CamRect:drect,Valid:bool,OneShot:bool}";

TEST_F(Remdatasvr, OpensWithTheAddressTheSideAndFivePulseHandlesAndTellsTheInputAndSize) {
    start("IpAddress = \"10.0.0.7\"\nSide_0 = false");
    ASSERT_TRUE(operational());
    test::settle();
    const auto opens = driver->requests(1);
    ASSERT_EQ(opens.size(), 1u);
    ASSERT_EQ(opens[0].size(), 4u + 2 + 5 * 8 + 2 + 8);
    EXPECT_EQ(opens[0].substr(4, 2), le(std::int16_t(1)));
    EXPECT_EQ(opens[0].substr(46), le(std::int16_t(8)) + "10.0.0.7");
    // Once at the opening, and again when the input's port opens.
    const std::string inputOff = le(std::int32_t(8), std::int16_t(1), std::int16_t(640), std::int16_t(480));
    EXPECT_THAT(driver->requests(8), ElementsAre(inputOff, inputOff));
    inputOn = true;
    input.cbState();
    ASSERT_TRUE(test::runUntil([&] { return driver->requests(8).size() == 3; }));
    EXPECT_EQ(driver->requests(8)[2], le(std::int32_t(8), std::int16_t(0), std::int16_t(640), std::int16_t(480)));
}

TEST_F(Remdatasvr, AnEmptyAddressSendsALengthOfZeroAndNoText) {
    start("IpAddress = \"\"");
    ASSERT_TRUE(operational());
    const auto opens = driver->requests(1);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].substr(46), le(std::int16_t(0)));
}

TEST_F(Remdatasvr, AListenerGetsTheRecordAtOnceAndEachPulseRewritesIt) {
    start();
    listen();
    EXPECT_EQ(row(), columns + "{cam1,1:2:3:4,1,0}");
    EXPECT_EQ(changes, 0);

    driver->position(1, rect(5, 6, 7, 8));
    handled(1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(row(), columns + "{cam1,5:6:7:8,0,0}");

    driver->history(rect(9, 10, 11, 12));
    handled(2);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(row(), columns + "{cam1,9:10:11:12,1,1}");

    // Only an error of the device's communication changes the record.
    driver->commState(2);
    handled(4);
    EXPECT_EQ(changes, 2);
    driver->commState(1);
    handled(4);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(row(), columns + "{cam1,0:0:0:0,0,0}");

    // One mirror a listener, until it unregisters.
    vorn::Mrcrd other;
    EXPECT_EQ(test::answer(listener, listener.register_(&other)), -1);
    EXPECT_EQ(test::answer(listener, listener.unregister()), 0);
    EXPECT_EQ(test::answer(listener, listener.register_(&other)), 0);
    EXPECT_EQ(vorn::toText(other), columns + "{cam1,0:0:0:0,0,0}");
}

TEST_F(Remdatasvr, ANewImageIsFetchedByItsKeyAndAnnounced) {
    start();
    listen();
    std::string data(640 * 480 * 3, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = char(i % 251);
    driver->image(640, 480, 7, data);
    handled(3);
    EXPECT_EQ(images, 1);
    EXPECT_THAT(driver->requests(5), ElementsAre(le(std::int32_t(5), std::int32_t(7), std::int32_t(921600))));
    const vorn::image picture = imageClient.getImage().value();
    ASSERT_EQ(picture.kind(), vorn::ImageKind::Bgr);
    ASSERT_EQ(picture.width(), 640);
    ASSERT_EQ(picture.height(), 480);
    EXPECT_TRUE(std::ranges::equal(picture.bytes(),
                                   std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size())));
    EXPECT_EQ(imageClient.getSrckey().value(), "cam1");

    // A size beyond what a driver may send, and data that fall short, are failed reads: nothing changes.
    driver->image(9000, 10, 8, std::string(16, '\0'));
    handled(3);
    driver->image(640, 480, 9, data.substr(1));
    handled(3);
    EXPECT_EQ(images, 1);
    EXPECT_EQ(driver->requests(5)[1], le(std::int32_t(5), std::int32_t(9), std::int32_t(921600)));
    EXPECT_EQ(imageClient.getImage().value(), picture);

    driver->noImage();
    handled(3);
    EXPECT_EQ(images, 2);
    EXPECT_EQ(imageClient.getImage().value().width(), 0);
}

TEST_F(Remdatasvr, WithoutAlivePulsesTheLinkIsOpenedAgainAboutOnceASecond) {
    start("TimeoutVal = 1000");
    listen();
    // Alive pulses keep it.
    for (int beat = 0; beat < 5; ++beat) {
        driver->pulse(0);
        ASSERT_FALSE(test::runUntil([] { return false; }, 400ms));
    }
    EXPECT_EQ(driver->requests(1).size(), 1u);
    // Silence costs the link, again and again.
    ASSERT_FALSE(test::runUntil([] { return false; }, 2500ms));
    const auto opens = driver->requests(1).size();
    EXPECT_GE(opens, 2u);
    EXPECT_LE(opens, 4u);
    EXPECT_EQ(driver->requests(2).size(), opens - 1); // each reopening closes first
}

TEST_F(Remdatasvr, ADriverAbsentOrNotReadyAtTheStartIsFoundOnceItIsReady) {
    driver.reset();
    start("TimeoutVal = 1000");
    ASSERT_TRUE(test::runUntil([&] { return host->state("remote") == "stFailure"; }));
    ASSERT_FALSE(test::runUntil([] { return false; }, 1500ms));
    EXPECT_EQ(host->state("remote"), "stFailure");
    driver.emplace(channel);
    driver->ready(false);
    ASSERT_TRUE(test::runUntil([&] { return driver->requests(1).size() == 2; }, 3s));
    EXPECT_EQ(host->state("remote"), "stFailure");
    driver->ready(true);
    ASSERT_TRUE(test::runUntil([&] { return host->state("remote") == "stOperational"; }, 3s));
    EXPECT_EQ(driver->requests(1).size(), 3u);
}

TEST(RemoteControl, ThePositionThatTheDriverReportsMovesTheCameraThroughRemposctrl) {
    const test::Broker broker;
    const std::string channel = test::uniqueName("remote-drv");
    FakeDriver driver(channel);
    driver.position(1, rect(0, 0, 0, 0)); // nothing to go to yet
    test::Script script;
    int sets = 0;
    iposprst::Server preset{{.getFlashlist =
                                 [] {
                                     return vorn::Mstrpair{{"cam1", "flash1"}};
                                 },
                             .set =
                                 [&](const vorn::cltpctxt& client, const vorn::Mrcrd& cameras, const vorn::Mrcrd&,
                                     const vorn::Mrcrd&, const vorn::Mrcrd&) {
                                     ++sets;
                                     script.serve(client, "set", {}, cameras);
                                 }}};
    test::serveAt(preset, "preset");
    test::PressHost host;
    host.configure(fmt::format(R"(modules = ["vistral_plugin"]
        [remdatasvr.remotedata]
        spPosData = "remote.pos"
        scpCtrlState = "remote.state"
        DrvName = "{}"
        CamAssign = "cam1"
        TimeoutVal = 100000
        [remposctrl.remote]
        scpCopCtrl = "copctrl"
        scpPosPreset = "preset"
        scpPosdata = "remote.pos"
        spState = "remote.state"
        KX = -1
        SheetOffsX = 50
        FullMode = "full"
        GotoProc = "RemoteGoto"
        CamName = "cam1"
        FlashName = "flash1"
        ModeCfg = [{{ModeName = "full", ViewName = "winFull", SrcKey = "cam1"}}])",
                               channel));
    ASSERT_TRUE(test::runUntil([&] { return host.state("remote") == "stIdle"; }))
        << host.state("remotedata") << " " << host.state("remote");
    // remposctrl's input is always on, which the driver hears.
    ASSERT_TRUE(test::runUntil([&] {
        const auto states = driver.requests(8);
        return !states.empty() && states.back().substr(4, 2) == le(std::int16_t(0));
    }));
    EXPECT_THAT(script.take(), testing::IsEmpty());

    driver.position(0, rect(10, 20, 30, 60));
    driver.pulse(1);
    ASSERT_TRUE(test::runUntil([&] { return sets == 1; }));
    EXPECT_THAT(script.take(), ElementsAre("set {SrcKey:string,CamRect:drect}{cam1,20:20:40:60}"));
}

} // namespace

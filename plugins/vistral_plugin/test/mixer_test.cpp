/*
 * Tests two display mixers through the same client interface: a simulated one that reads pictures
 * from files, and one that passes requests on to a unit scripted here. Each fixture brings up what
 * the mixer depends on first, then the host that runs it, and only then a client, because the
 * client connects to an address that the mixer serves. The tests send a request, turn its number
 * into an answer with test::answer, and compare callback counts or the script's log. A result of 0
 * means accepted and -1 refused. Where a callback or a detach has no answer to wait for,
 * test::settle comes before the check.
 */
#include "ifaces/vistral_ifc/iicu.hpp"
#include "ifaces/vistral_ifc/ipixer.hpp"
#include "platform/testing/files.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "platform/vorn/values/bmp.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using vorn::Mrcrd;
using vorn::Str;

// Only the first row sets Default, so exactly one window, winFull showing cam1, is up after a
// start. Tests rely on that: the start-up sends a set with 1 view, and clearing this one flag
// leaves no default at all.
constexpr const char* fullMode = R"(ModeCfg = [
        {Default = true, ModeName = "full", ViewName = "winFull", SrcKey = "cam1", SrcRect = [0, 0, 1, 1], DstRect = [0, 0, 1, 1]},
        {ModeName = "two", ViewName = "winLeft", SrcKey = "cam2", SrcRect = [0, 0, 1, 1], DstRect = [0, 0, 0.5, 1]}])";

/// A client of a display mixer that counts the source-list callbacks.
struct PixerClient {
    explicit PixerClient(const Str& address) { test::connect(port, address); }

    // The counters and the port belong to one object: the callbacks capture this, so a client must
    // stay where it was built.
    int srclists = 0;
    int viewrects = 0;
    ipixer::Client port{
        {.cbSrclist = [this](const vorn::Mstrpair&) { ++srclists; }, .cbViewrect = [this] { ++viewrects; }}};
};

/// A 752 × 572 colour file whose pixels are (x, y, x + y) modulo 256, after one that is not a picture.
struct PictureFiles : test::TempDir {
    // Column 750 shows why the modulo matters: 750 - 512 gives a blue of 238, so the values at the
    // right and lower edges differ from a plain coordinate.
    PictureFiles() {
        vorn::image picture(vorn::ImageKind::Bgr, 752, 572);
        for (int y = 0; y < 572; ++y)
            for (int x = 0; x < 752; ++x)
                picture.setPixel(x, y, {std::uint8_t(x), std::uint8_t(y), std::uint8_t(x + y)});
        vorn::writeBmp(*this / "web.bmp", picture);
        write("broken.bmp", "not a picture");
    }

    // The mode table goes in as a format argument, not as part of the pattern, because its own
    // braces would otherwise be taken for format fields. It has to follow the [mixctrlsim.mix]
    // header to count as a setting of that object. The broken file is listed first, so the first
    // valid read meets it.
    std::string configuration() const {
        return fmt::format(R"(modules = ["vistral_plugin"]
            [mixctrlsim.mix]
            spPixer = "mixer"
            ImgFileList = ["{0}/broken.bmp", "{0}/web.bmp"]
            {1})",
                           path().string(), fullMode);
    }
};

/// The simulated mixer over those files.
struct Mixctrlsim : testing::Test {
    int read(vorn::image& out, std::int16_t stepX, std::int16_t stepY) {
        return test::answer(client.port, client.port.read(&out, stepX, stepY));
    }

    // The order of these three members matters: the configuration names files that must exist
    // already, and the client needs the running mixer. Destruction runs the other way, so the
    // client leaves before the host and the folder goes last.
    PictureFiles files;
    test::Host host{files.configuration()};
    PixerClient client{"mixer"};
};

TEST_F(Mixctrlsim, ReadsBlockMeansOfTheNextReadableFile) {
    vorn::image out;
    // A step of 0 is refused without using up a file: the next read still meets the broken one,
    // and the one after that gets the picture.
    EXPECT_EQ(read(out, 0, 10), -1);
    EXPECT_EQ(read(out, 10, 10), -1); // the broken file
    ASSERT_EQ(read(out, 10, 10), 0);
    // Partial blocks at the edges count: 752 / 10 is 75.2 and gives 76 columns, 572 / 10 is 57.2
    // and gives 58 rows.
    ASSERT_EQ(out.size(), (vorn::Lpnt{76, 58}));
    EXPECT_EQ(out.kind(), vorn::ImageKind::Bgr);
    const vorn::rgb24 first = out.pixel(0, 0), last = out.pixel(75, 57);
    EXPECT_EQ(first.blue, 4); // 0..9 and 0..9: 4.5 drops its fraction
    EXPECT_EQ(first.green, 4);
    EXPECT_EQ(first.red, 9);
    EXPECT_EQ(last.blue, 238); // columns 750 and 751 alone
    EXPECT_EQ(last.green, 58); // rows 570 and 571 alone
    // The four sums run from 750 + 570 = 1320 to 751 + 571 = 1322, modulo 256 that is 40, 41, 41
    // and 42, with a mean of 41.
    EXPECT_EQ(last.red, 41);
}

TEST_F(Mixctrlsim, ShowsTheDefaultWindowAndCallsBackOnlyOnChanges) {
    EXPECT_THAT(*client.port.getSrclist(), ElementsAre(vorn::Strpair{"winFull", "cam1"}));
    EXPECT_THAT(*client.port.getCamlist(), ElementsAre("cam1", "cam2"));
    Mrcrd views, images;
    ASSERT_EQ(test::answer(client.port, client.port.query(&views, &images)), 0);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views.get(0, ipixer::ViewBuf::NextView), "winFull");

    // Setting back exactly what the query returned changes no source, so it is accepted but the
    // callback count stays at 0.
    ASSERT_EQ(test::answer(client.port, client.port.set(views, images)), 0);
    EXPECT_EQ(client.srclists, 0);
    ASSERT_EQ(test::answer(client.port, client.port.view_assign_live("winFull", "cam2")), 0);
    EXPECT_EQ(client.srclists, 1);
    const vorn::image still(vorn::ImageKind::Grey, 4, 4);
    ASSERT_EQ(test::answer(client.port, client.port.view_assign_img("winFull", "master1", still)), 0);
    // The second, identical assignment is answered with 0 as well, yet only the first one raises
    // the count from 1 to 2.
    ASSERT_EQ(test::answer(client.port, client.port.view_assign_img("winFull", "master1", still)), 0);
    EXPECT_EQ(client.srclists, 2);
    EXPECT_EQ(test::answer(client.port, client.port.view_assign_live("winNone", "cam2")), -1);
    EXPECT_THAT(*client.port.getSrclist(), ElementsAre(vorn::Strpair{"winFull", "master1"}));
}

TEST_F(Mixctrlsim, RefusesAModeConfigurationWithoutADefaultWindow) {
    Mrcrd rows = std::get<Mrcrd>(host.object("mix").attribute("ModeCfg")->value());
    // The second row has no Default, so clearing the first leaves none. The update is refused as a
    // whole and the source list stays as it was.
    rows.set(0, "Default", false);
    EXPECT_FALSE(host.update("mix", {{"ModeCfg", rows}}));
    EXPECT_THAT(*client.port.getSrclist(), ElementsAre(vorn::Strpair{"winFull", "cam1"}));
}

/// The mixer control of monitor "mon1" over a scripted unit with the monitors "mon1" and "mon2".
struct Mixctrl : testing::Test {
    // The unit is served before the host is configured, so that the mixer finds it and can run its
    // start-up within the constructor.
    Mixctrl() {
        test::serveAt(unit, "icu");
        host.configure(fmt::format(R"(modules = ["vistral_plugin"]
            [mixctrl.mix]
            spCtrl = "mixer"
            scpIcu = "icu"
            MonitorName = "mon1"
            {})",
                                   fullMode));
    }

    /// Writes the unit's state for `monitor` and tells its clients that the source list changed.
    void sourcesOf(const Str& monitor, const vorn::Mstrpair& sources) {
        *state.get() = {false, monitor, sources};
        unit.cbSrclist();
        test::settle();
    }

    test::Script script;
    // Filled when the mixer registers. sourcesOf writes through this buffer into the state that
    // the mixer handed over, so it needs a registration first.
    vorn::Buffer<iicu::ViewState> state;
    // While set, a registration is kept in heldRegister instead of being answered, which lets a
    // test stop the start-up halfway.
    bool holdRegister = false;
    vorn::cltpctxt heldRegister;
    // The handlers use the script, the buffer and the held registration, so those are declared
    // before the unit and outlive it. Registrations do not go through the script and therefore
    // never appear in its log. A set is logged with its number of views, not their contents.
    iicu::Server unit{{.getCamlist =
                           [] {
                               return vorn::Mstr{"cam1", "cam2"};
                           },
                       .query_monsize =
                           [this](const vorn::cltpctxt& client, const Str& monitor, const vorn::Out<vorn::Lpnt>& size) {
                               *size = {720, 576};
                               script.serve(client, "query_monsize", {}, monitor);
                           },
                       .register_ =
                           [this](const vorn::cltpctxt& client, const vorn::Buffer<iicu::ViewState>& given) {
                               state = given;
                               if (holdRegister)
                                   heldRegister = client;
                               else
                                   client.respond(0);
                           },
                       .attach = script.handler("attach"),
                       .set = [this](const vorn::cltpctxt& client, const Str& monitor, const Mrcrd& views,
                                     const Mrcrd&) { script.serve(client, "set", {}, monitor, views.size()); },
                       .view_adjust = script.handler("view_adjust")}};
    // Declared last and so destroyed first, while the unit that its mixer talks to still exists.
    test::Host host;
};

TEST_F(Mixctrl, StartsUpWithTheDefaultWindowsAndForwardsRequestsWithItsMonitor) {
    EXPECT_THAT(script.take(), ElementsAre("query_monsize mon1", "attach  mon1", "set mon1 1"));
    PixerClient client{"mixer"};
    EXPECT_EQ(client.port.getMonsize(), (vorn::Lpnt{720, 576}));

    // Holding the answer shows that the request reaches the unit at once, while the client gets
    // its result only after the unit has answered. The client names no monitor; the mixer adds
    // mon1.
    script.hold("set");
    const int sent = client.port.set(Mrcrd(ipixer::rdfViewBuf()), Mrcrd(ipixer::rdfImgBuf()));
    EXPECT_THAT(script.take(), ElementsAre("set mon1 0"));
    script.release("set");
    EXPECT_EQ(test::answer(client.port, sent), 0);

    script.refuse("set");
    EXPECT_EQ(test::answer(client.port, client.port.set(Mrcrd(ipixer::rdfViewBuf()), Mrcrd(ipixer::rdfImgBuf()))), -1);
}

TEST_F(Mixctrl, PassesOnOnlyTheSourceListOfItsOwnMonitor) {
    PixerClient client{"mixer"};
    // The two calls differ only in the monitor, so the name alone decides whether the client hears
    // of the change.
    sourcesOf("mon2", {{"winFull", "cam2"}});
    EXPECT_EQ(client.srclists, 0);
    sourcesOf("mon1", {{"winFull", "cam2"}});
    EXPECT_EQ(client.srclists, 1);
    EXPECT_THAT(*client.port.getSrclist(), ElementsAre(vorn::Strpair{"winFull", "cam2"}));
}

TEST_F(Mixctrl, AnAdjustmentBelongsToOneClientAndEndsWithAZeroAdjustmentWhenItLeaves) {
    // Taking the log empties it, here to drop the start-up lines.
    script.take();
    PixerClient other{"mixer"};
    {
        PixerClient adjuster{"mixer"};
        ASSERT_EQ(test::answer(adjuster.port, adjuster.port.view_adjust("winFull", {1, 0, 0, 0}, {0, 0, 1, 0})), 0);
        EXPECT_EQ(test::answer(other.port, other.port.view_adjust("winFull", {0, 1, 0, 0}, {})), -1);
    }
    // The adjuster has just gone out of scope; its detach must be handled before the zero
    // adjustment can be in the log. The refused request of the other client never reached the
    // unit, so there are two lines and not three.
    test::settle();
    EXPECT_THAT(script.take(),
                ElementsAre("view_adjust mon1 winFull 1:0:0:0 0:0:1:0", "view_adjust mon1 winFull 0:0:0:0 0:0:0:0"));
    ASSERT_EQ(test::answer(other.port, other.port.view_adjust("winFull", {0, 1, 0, 0}, {})), 0);
}

TEST_F(Mixctrl, AMonitorListDuringItsStartUpDelaysItWithoutFaultingItForGood) {
    script.take();
    holdRegister = true;
    unit.cbMonlist(); // starts up anew, and waits for the registration
    test::settle();
    ASSERT_TRUE(heldRegister);
    unit.cbMonlist();
    test::settle();
    // Cleared before the held answer goes out, so that any registration after it is answered
    // directly and the start-up can finish.
    holdRegister = false;
    heldRegister.respond(0);
    test::settle();
    // Two monitor lists came in, but the start-up sequence runs through only once.
    EXPECT_THAT(script.take(), ElementsAre("query_monsize mon1", "attach  mon1", "set mon1 1"));
    EXPECT_EQ(host.state("mix"), "stIdle");
}

TEST_F(Mixctrl, ACameraThatTheUnitDoesNotListKeepsItFaulted) {
    Mrcrd rows = std::get<Mrcrd>(host.object("mix").attribute("ModeCfg")->value());
    // The unit lists cam1 and cam2 only. The update itself succeeds, and the unknown camera shows
    // up as a fault state instead.
    rows.set(0, "SrcKey", "cam9");
    ASSERT_TRUE(host.update("mix", {{"ModeCfg", rows}}));
    EXPECT_EQ(host.state("mix"), "stFault");
}

} // namespace

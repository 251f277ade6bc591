// The camera image driver's requests, byte for byte, against a server that the test scripts.
#include "ifaces/candrv_ifc/iwscctrl.hpp"
#include "ifaces/vistral_ifc/icamimg.hpp"
#include "ifaces/vistral_ifc/icamparam.hpp"
#include "ifaces/vistral_ifc/iicu.hpp"
#include "ifaces/vistral_ifc/zurovo.hpp"
#include "platform/testing/unique.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/testing/broker.hpp"
#include "platform/vorn/testing/ipc.hpp"
#include "platform/vorn/testing/ports.hpp"

#include <gmock/gmock.h>

namespace {

using namespace std::chrono_literals;
using test::le;
using testing::ElementsAre;
using testing::HasSubstr;
using vorn::Str;
using zurovo::Request;

// Copies at most four bytes out of the front of the request, so a shorter one cannot be read past
// its end; bytes that are absent stay zero, and an empty request gives code 0.
std::int32_t codeOf(const std::string& request) {
    std::int32_t code = 0;
    std::memcpy(&code, request.data(), std::min(request.size(), sizeof code));
    return code;
}

// Both sizes count the closing zero byte. For "Pmon_0.Dim" and "641:480" they are 11 and 8, so the
// request has 4 + 2 + 2 + 11 + 8 = 27 bytes.
std::string pair(const std::string& entry, const std::string& value) {
    return le(std::int32_t(Request::svr_cfg), std::uint16_t(entry.size() + 1), std::uint16_t(value.size() + 1)) +
           entry + '\0' + value + '\0';
}

// Three tables of 256 bytes in a row, 768 in all, in which each entry holds its own index and so
// changes no colour.
std::string identityTables() {
    std::string tables;
    for (int table = 0; table < 3; ++table)
        for (int entry = 0; entry < 256; ++entry)
            tables += char(entry);
    return tables;
}

// Members are built in this order and destroyed in reverse. The host therefore goes before the
// controller, the script and the server that its driver talks to. It is optional because the
// plugin may start only after the answers are scripted, which leaves a test time to replace some
// of them before it calls start().
struct Protocol : testing::Test {
    test::Broker broker;
    const Str channel = test::uniqueName("zur-ovo");
    test::IpcServer server{channel};
    test::Script controller;
    // The controller's values come back in the expected requests: trigger count 7, camera id 0 as
    // the prefix "Cam_0", offset "4:2" and size "640:480". The flash handler belongs to the
    // script, so a test can record, hold or refuse its calls.
    iwscctrl::Server wsc{{.getTriggerCnt = [] { return 7u; },
                          .getMacAddress = [] { return Str("02:00:00:00:00:01"); },
                          .getCameraId = [] { return std::uint16_t(0); },
                          .getCameraName = [] { return Str("GigE"); },
                          .getCameraOffset =
                              [] {
                                  return vorn::Lpnt{4, 2};
                              },
                          .getCameraImageSize =
                              [] {
                                  return vorn::Lpnt{640, 480};
                              },
                          .setFlashState = controller.handler("setFlashState")}};
    std::optional<test::Host> host;
    std::size_t seen = 0; ///< requests already looked at

    Protocol() {
        using R = Request;
        // The reply to these is a lone status, with 0 for success. A test that needs another
        // outcome scripts the same code again, as the one for a server that is not ready does with
        // open_app.
        for (const R code : {R::open_app, R::svr_cfg, R::cfg_set, R::cfg_clear, R::testpicture, R::cam_lut,
                             R::cam_setMrt, R::mon_lut, R::mon_rotation, R::cam_trgcnt, R::icu_set})
            server.answer(std::int32_t(code), le(std::int32_t(0)));
        server.answer(std::int32_t(R::getInfo),
                      le(std::int32_t(0), std::uint16_t(2), std::uint16_t(0), std::uint16_t(0)));
        // The server knew two cameras when asked their number, and one when asked the list.
        server.answer(std::int32_t(R::cam_getCamlistSize), le(std::int32_t(0), std::uint16_t(2)));
        // One list entry is two 16-bit numbers after the status, the camera's id first. This reply
        // has a single entry although the size reply above said two.
        server.answer(std::int32_t(R::cam_getCamlist), le(std::int32_t(0), std::int16_t(0), std::int16_t(1)));
        server.answer(std::int32_t(R::cam_getRdylistSize), le(std::int32_t(0), std::uint16_t(1)));
        server.answer(std::int32_t(R::cam_getRdylist), le(std::int32_t(0), std::int16_t(0), std::int16_t(1)));
        server.answer(std::int32_t(R::icu_getMonlistSize), le(std::int32_t(0), std::uint16_t(1)));
        // A monitor entry is only its id, so one 16-bit number follows the status.
        server.answer(std::int32_t(R::icu_getMonlist), le(std::int32_t(0), std::uint16_t(0)));
    }

    // The settings text lands at the end of the [imgdrv.img] table, so it must consist of keys of
    // that table. Its braces are taken as they are because it is an argument; those in the format
    // string have to be doubled.
    void start(const std::string& settings = "") {
        // The controller is served before the host starts, so that it is there when the driver
        // first looks for it.
        test::serveAt(wsc, "wsc.cam0");
        host.emplace(fmt::format(R"(
            modules = ["imgdrv_plugin"]
            [imgdrv.img]
            DevDrv = "{}"
            CamKey = [{{CamId = 0, Key = "cam0"}}]
            MonKey = [{{MonId = 0, Key = "mon0"}}]
            SvrCfg = [{{CfgEntry = "Pmon_0.Dim", CfgValue = "641:480"}}]
            mcpWscCtrl = [["cam0", "wsc.cam0"]]
            spIcu = "img.icu"
            {}
        )",
                                 channel, settings));
    }

    /// The requests since the last call.
    std::vector<std::string> requests() {
        // The server keeps its whole history and seen marks how far it was read. With seen at 9
        // and 23 requests recorded, the last 14 are returned and seen becomes 23. Each call
        // consumes what it returns, so tests also call it just to drop earlier traffic.
        std::vector<std::string> all;
        for (const test::IpcEvent& event : server.events())
            if (event.kind == test::IpcEvent::Request)
                all.push_back(event.bytes);
        std::vector<std::string> fresh(all.begin() + std::ptrdiff_t(std::min(seen, all.size())), all.end());
        seen = all.size();
        return fresh;
    }

    static std::vector<std::int32_t> codes(const std::vector<std::string>& requests) {
        std::vector<std::int32_t> result;
        for (const std::string& request : requests)
            result.push_back(codeOf(request));
        return result;
    }

    /// Waits for the configuration that holds the camera's pairs and its commit, and returns its requests from the
    /// connection's open on.
    std::vector<std::string> configuration() {
        // Lives outside the polled lambda because requests() hands out each request once; a
        // configuration that arrives over several polls is gathered here.
        std::vector<std::string> since;
        const bool done = test::runUntil([&] {
            for (std::string& request : requests()) {
                // A new open makes whatever came before it obsolete. Element 0 of the result is
                // then the open request whose pulses ready() and fire() need.
                if (codeOf(request) == std::int32_t(Request::open_app))
                    since.clear();
                since.push_back(std::move(request));
            }
            // The driver can commit a configuration before the controller has opened, and that one
            // lacks the camera's pairs. Looking for the MacAddr entry as well as the final commit
            // keeps the wait from ending on it.
            const bool camera = std::ranges::any_of(
                since, [](const std::string& request) { return request.find("Cam_0.MacAddr") != std::string::npos; });
            return camera && codeOf(since.back()) == std::int32_t(Request::cfg_set);
        });
        if (!done)
            throw std::runtime_error("no configuration with the camera");
        return since;
    }

    /// Tells of the monitors while the driver configures, then that the configuration is ready.
    void ready(const std::vector<std::string>& configured) {
        // Takes the open request from element 0, so the argument has to come from a
        // configuration() that saw an open. The monitor pulse goes first, to arrive while the
        // driver is still configuring. A failed assertion here returns only from this helper, and
        // the test itself runs on.
        fire(zurovo::AppPulse::monlist, configured[0]);
        fire(zurovo::AppPulse::cfgready, configured[0]);
        ASSERT_TRUE(host->reaches("img", "stIdle"));
    }

    /// The records of a layout, empty: its views, and the pictures that they show.
    static vorn::Mrcrd noViews() {
        return vorn::Mrcrd(vorn::Rcrddscr(
            "ViewName:string,SrcKey:string,PrevView:string,NextView:string,SrcRect:drect,DstRect:drect"));
    }
    static vorn::Mrcrd noPictures() { return vorn::Mrcrd(vorn::Rcrddscr("SrcKey:string,Pict:image")); }

    /// One view "V1" that leads to itself and shows the picture "pic", 10 x 10 in colour.
    static std::pair<vorn::Mrcrd, vorn::Mrcrd> onePicture() {
        // PrevView and NextView both name the view itself, which makes it the whole chain. The two
        // rectangles are left unset, since the tests that use this layout do not compare them.
        std::pair layout{noViews(), noPictures()};
        layout.first.append().set("ViewName", "V1").set("SrcKey", "pic").set("PrevView", "V1").set("NextView", "V1");
        layout.second.append().set("SrcKey", "pic").set("Pict", vorn::image(vorn::ImageKind::Bgr, 10, 10));
        return layout;
    }

    /// Fires one of the pulses that the connection's open request carried.
    void fire(zurovo::AppPulse pulse, const std::string& open) {
        // The open request is a 4-byte code followed by 8 bytes for each pulse, so the pulse with
        // number 2 would start at byte 4 + 8 * 2 = 20.
        ASSERT_EQ(server.fire(test::pulseAt(open, 4 + 8 * std::size_t(pulse))), 0);
    }
};

TEST_F(Protocol, ConfiguresTheServerAndSendsItsTablesOnceTheServerIsReady) {
    start(R"(DsplDir = -1
            MRT = [{CamId = 0, Mirror = "horz", Rotate = 180}, {CamId = 0, Mirror = "Horz", Rotate = 0},
                   {CamId = 1, Mirror = "vert", Rotate = 0}])");
    const std::vector<std::string> configured = configuration();
    using R = Request;
    // 1 opens the connection, the five 4s are pairs and 5 commits them. The first pair comes from
    // SvrCfg, the other four from what the controller reported on opening, so the pairs sit at
    // indices 3 to 7.
    EXPECT_THAT(codes(configured), ElementsAre(1, 3, 6, 4, 4, 4, 4, 4, 5));
    // The monitor's width is 641 and the camera's 640, so a mix-up of the two sizes would show.
    EXPECT_EQ(test::hex(configured[3]), test::hex(pair("Pmon_0.Dim", "641:480")));
    EXPECT_EQ(test::hex(configured[4]), test::hex(pair("Cam_0.MacAddr", "02:00:00:00:00:01")));
    EXPECT_EQ(test::hex(configured[5]), test::hex(pair("Cam_0.Type", "GigE")));
    EXPECT_EQ(test::hex(configured[6]), test::hex(pair("Cam_0.Offs", "4:2")));
    EXPECT_EQ(test::hex(configured[7]), test::hex(pair("Cam_0.Size", "640:480")));

    ready(configured);
    const std::vector<std::string> ready = requests();
    // The order is part of the check, because the elements below are picked by their position in
    // this list. Code 17 occurs twice, for the mirror and rotation settings; only the first of the
    // two is compared byte for byte.
    EXPECT_THAT(codes(ready), ElementsAre(19, 20, 50, 51, 3, 49, 16, 17, 32, 33, 46, 47, 8, 17));
    // The driver repeats the count that the server gave, 2, even though the reply will hold just
    // one camera.
    EXPECT_EQ(test::hex(ready[1]), test::hex(le(std::int32_t(R::cam_getCamlist), std::uint16_t(2))));
    // The count 7 was read and stored when the controller opened. No trigger has been reported
    // since.
    EXPECT_EQ(test::hex(ready[5]), test::hex(le(std::int32_t(R::cam_trgcnt), std::int16_t(0), std::int32_t(7))));
    // The first MRT row, "horz" with 180 degrees for camera 0, travels as mirror code 2 and the
    // angle.
    EXPECT_EQ(test::hex(ready[7]),
              test::hex(le(std::int32_t(R::cam_setMrt), std::uint16_t(0), std::uint16_t(2), std::uint16_t(180))));
    // No LUT is configured in this test, and the driver still sends tables, namely ones that leave
    // the colours alone.
    EXPECT_EQ(test::hex(ready[10]), test::hex(le(std::int32_t(R::mon_lut)) + identityTables()));
    // The display direction -1 from the settings reaches the server as a rotation of 180 degrees.
    EXPECT_EQ(test::hex(ready[11]), test::hex(le(std::int32_t(R::mon_rotation), std::uint16_t(180))));
    EXPECT_EQ(test::hex(ready[12]), test::hex(le(std::int32_t(R::testpicture), std::int16_t(0), std::uint16_t(0))));

    iicu::Client icu;
    test::connect(icu, "img.icu");
    // Clients see the keys from CamKey and MonKey, not the numeric ids that the server uses.
    EXPECT_THAT(icu.getCamlist().value(), ElementsAre("cam0"));
    EXPECT_THAT(icu.getMonlist().value(), ElementsAre("mon0"));
}

TEST_F(Protocol, SendsOnlyAValidColourTableAndWarnsOfMissingEntries) {
    start();
    const std::vector<std::string> configured = configuration();
    ready(configured);
    // Drops the requests and traces of the start, so that the checks below see only what the table
    // updates cause.
    requests();
    host->takeTraces();

    vorn::Mrcrd rows(vorn::Rcrddscr("Idx:int16,Red:int16,Green:int16,Blue:int16"));
    rows.append()
        .set("Idx", std::int16_t(0))
        .set("Red", std::int16_t(1))
        .set("Green", std::int16_t(2))
        .set("Blue", std::int16_t(3));
    // This row has an index and no colours, and the other 254 indices have no row at all. The
    // table is still sent, with zeros in those places, and a warning is traced.
    rows.append().set("Idx", std::int16_t(1));
    ASSERT_TRUE(host->update("img", {{"LUT", rows}}));
    std::string tables(768, '\0');
    // The red table starts at byte 0, the green one at 256 and the blue one at 512; these three
    // bytes are entry 0 of each.
    tables[0] = 1, tables[256] = 2, tables[512] = 3;
    std::vector<std::string> sent;
    // The result is kept inside the condition because requests() would not return the same request
    // a second time.
    ASSERT_TRUE(test::runUntil([&] { return !(sent = requests()).empty(); }));
    ASSERT_THAT(codes(sent), ElementsAre(46));
    EXPECT_EQ(test::hex(sent[0]), test::hex(le(std::int32_t(Request::mon_lut)) + tables));
    EXPECT_TRUE(host->traced(".imgdrv_mon_lut()  WARNING: Missing LUT entries."));

    // One fault at a time, set in row 1 of a fresh copy of the valid rows: 256 lies just past the
    // last index 255, and -1 just below the smallest colour value.
    for (const auto& [column, value] : {std::pair<const char*, std::int16_t>{"Idx", 256}, {"Red", -1}}) {
        vorn::Mrcrd bad = rows;
        bad.set(1, column, value);
        ASSERT_TRUE(host->update("img", {{"LUT", bad}}));
        EXPECT_TRUE(host->traced(".imgdrv_mon_lut()  LUT Configuration ERROR")) << column;
        // Without this, the error traced for the first fault would also satisfy the check for the
        // second.
        host->takeTraces();
    }
    // Gives a wrongly sent table time to arrive before the list of requests is expected to be
    // empty.
    test::settle();
    EXPECT_THAT(requests(), ElementsAre());
}

TEST_F(Protocol, AsksAServerThatIsNotReadyAgainEverySecond) {
    // A status other than 0 to the open request means not ready yet.
    server.answer(std::int32_t(Request::open_app), le(std::int32_t(1)));
    // Taken before the start, so the measured time can only be longer than the time between the
    // requests. Three opens span two waits of a second; the limit of 1900 ms leaves some tolerance
    // below 2 s.
    const auto started = std::chrono::steady_clock::now();
    start();
    std::vector<std::int32_t> sent;
    ASSERT_TRUE(test::runUntil([&] {
        for (std::int32_t code : codes(requests()))
            sent.push_back(code);
        return sent.size() >= 3;
    }));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1900ms);
    // Nothing but the open request goes out as long as the server refuses it.
    EXPECT_THAT(sent, ElementsAre(1, 1, 1));
    EXPECT_EQ(host->state("img"), "stOpenZurOvo");

    // The next retry meets the new answer and the configuration proceeds with no help from the
    // test.
    server.answer(std::int32_t(Request::open_app), le(std::int32_t(0)));
    const std::vector<std::string> configured = configuration();
    EXPECT_EQ(codeOf(configured.back()), std::int32_t(Request::cfg_set));
}

TEST_F(Protocol, NumbersTheViewsAlongTheirPreviousViewsAndSendsEachPictureOnce) {
    start();
    const std::vector<std::string> configured = configuration();
    ready(configured);
    iicu::Client icu;
    test::connect(icu, "img.icu");
    controller.take();
    requests();

    vorn::Mrcrd views = noViews();
    // Appends to views by reference, so after the clear() further down the same lambda fills the
    // emptied records again.
    const auto view = [&](const char* name, const char* source, const char* previous, const char* next) {
        views.append()
            .set("ViewName", name)
            .set("SrcKey", source)
            .set("PrevView", previous)
            .set("NextView", next)
            .set("SrcRect", vorn::Drect{0, 0, 1, 1})
            .set("DstRect", vorn::Drect{0, 0, 0.5, 0.5});
    };
    // The rows are deliberately out of chain order. Going back from V1 over PrevView gives V1, V2,
    // V3, and V3 ends the chain by naming itself. Two of the views share the picture "pic".
    view("V3", "pic", "V3", "V2");
    view("V1", "cam0", "V2", "V1");
    view("V2", "pic", "V3", "V1");
    vorn::Mrcrd images = noPictures();
    images.append().set("SrcKey", "pic").set("Pict", vorn::image(vorn::ImageKind::Grey, 11, 10));
    EXPECT_EQ(test::answer(icu, icu.set("mon0", views, images)), 0);

    const std::vector<std::string> sent = requests();
    ASSERT_THAT(codes(sent), ElementsAre(34));
    const std::string& layout = sent[0];
    // 8 bytes of head, three view entries of 76, a 2-byte picture count, one 28-byte picture
    // header and ten lines of 33 bytes make 596. A second copy of the shared picture would make
    // the request longer.
    ASSERT_EQ(layout.size(), 8 + 3 * 76 + 2 + 28 + 10 * 33u);
    const auto entry = [&](int index) { return layout.substr(8 + 76 * std::size_t(index), 12); };
    // Entries keep the order of the rows, while the first word is the view's number along the
    // chain: V1 is 0, V2 is 1 and V3 is 2. The third word is 1 for the two views with a picture
    // and 0 for the one with the camera.
    EXPECT_EQ(test::hex(entry(0)), test::hex(le(std::uint32_t(2), std::uint32_t(0), std::uint32_t(1)))) << "V3";
    EXPECT_EQ(test::hex(entry(1)), test::hex(le(std::uint32_t(0), std::uint32_t(0), std::uint32_t(0)))) << "V1";
    EXPECT_EQ(test::hex(entry(2)), test::hex(le(std::uint32_t(1), std::uint32_t(0), std::uint32_t(1)))) << "V2";
    // One picture of 11 x 10. The grey pixels are sent as three bytes each, so a line has 11 * 3 =
    // 33 bytes, with no padding to a multiple of four.
    EXPECT_EQ(test::hex(layout.substr(8 + 3 * 76, 2 + 28)),
              test::hex(le(std::uint16_t(1), zurovo::zurovo_imghdr{0, 11, 10, 33, {}})));
    // V1 shows cam0, which counts as use of the camera and turns its flash on.
    EXPECT_THAT(controller.take(), ElementsAre("setFlashState 1"));

    views.clear();
    // "nothing" is neither a camera key nor the key of a picture in images. The second call names
    // a monitor that does not exist. Both are refused by the driver itself, as the empty request
    // list confirms.
    view("V1", "nothing", "V1", "V1");
    EXPECT_EQ(test::answer(icu, icu.set("mon0", views, images)), -1);
    EXPECT_EQ(test::answer(icu, icu.set("mon9", vorn::Mrcrd(views.descriptor()), images)), -1);
    test::settle();
    EXPECT_THAT(requests(), ElementsAre());
}

TEST_F(Protocol, PutsACameraOrAPictureIntoAViewAndTellsTheFollowersOfTheMonitor) {
    using R = Request;
    // The fixture has no answers for these three requests, so they are added before the driver
    // starts.
    for (const R code : {R::icu_view_assign_live, R::icu_view_assign_img, R::icu_view_adjust})
        server.answer(std::int32_t(code), le(std::int32_t(0)));
    start();
    ready(configuration());
    int sources = 0, adjusts = 0, rects = 0;
    iicu::Client icu{
        {.cbSrclist = [&] { ++sources; }, .cbViewrect = [&] { ++rects; }, .cbViewadj = [&] { ++adjusts; }}};
    test::connect(icu, "img.icu");
    iicu::ViewState state;
    EXPECT_EQ(test::answer(icu, icu.register_(&state)), 0);
    // Attaching to the monitor makes this client one of its followers; the source list and the
    // adjustment state are then reported through state and the three callbacks.
    EXPECT_EQ(test::answer(icu, icu.attach({}, {"mon0"})), 0);
    const auto [views, images] = onePicture();
    EXPECT_EQ(test::answer(icu, icu.set("mon0", views, images)), 0);
    // The camera is ready but in no view, so the controller is told to keep the flash off.
    EXPECT_THAT(controller.take(), ElementsAre("setFlashState 0"));
    requests();

    // Setting the layout may already have reported sources; the count starts anew for the
    // assignment alone.
    sources = 0;
    EXPECT_EQ(test::answer(icu, icu.view_assign_live("mon0", "V1", "cam0")), 0);
    EXPECT_THAT(state.Srclist, ElementsAre(vorn::Strpair{"V1", "cam0"}));
    EXPECT_EQ(sources, 1);
    EXPECT_THAT(controller.take(), ElementsAre("setFlashState 1"));
    // An unknown camera is refused without a request: the list of codes below has a single 37.
    EXPECT_EQ(test::answer(icu, icu.view_assign_live("mon0", "V1", "cam9")), -1);

    // Three calls: the first starts an adjustment, the second changes it while it runs, and the
    // third ends it with empty rectangles. The state thus changes twice, while the rectangle is
    // reported each time.
    adjusts = rects = 0;
    EXPECT_EQ(test::answer(icu, icu.view_adjust("mon0", "V1", {1, 0, 0, 0}, {})), 0);
    EXPECT_TRUE(state.Adjust);
    EXPECT_EQ(test::answer(icu, icu.view_adjust("mon0", "V1", {1, 0, 0, 0}, {0, 0, 0, -1})), 0);
    EXPECT_EQ(test::answer(icu, icu.view_adjust("mon0", "V1", {}, {})), 0);
    EXPECT_FALSE(state.Adjust);
    EXPECT_EQ(adjusts, 2) << "when the adjustment starts and stops";
    EXPECT_EQ(rects, 3);

    // "pic2" is not in the layout; the picture comes with the call. It takes the place of the
    // camera, which is then in no view, so the flash goes off again.
    EXPECT_EQ(test::answer(icu, icu.view_assign_img("mon0", "V1", "pic2", vorn::image(vorn::ImageKind::Bgr, 10, 10))),
              0);
    EXPECT_THAT(state.Srclist, ElementsAre(vorn::Strpair{"V1", "pic2"}));
    EXPECT_THAT(controller.take(), ElementsAre("setFlashState 0"));
    const std::vector<std::string> sent = requests();
    ASSERT_THAT(codes(sent), ElementsAre(37, 39, 39, 39, 38));
    // After the code come monitor 0, view 0 and camera 0; names are turned into numbers before
    // they are sent.
    EXPECT_EQ(test::hex(sent[0]), test::hex(le(std::int32_t(R::icu_view_assign_live), std::uint16_t(0),
                                               std::uint32_t(0), std::uint32_t(0))));
    // The second adjustment: eight 32-bit numbers, the four of {1, 0, 0, 0} followed by the four
    // of {0, 0, 0, -1}.
    EXPECT_EQ(test::hex(sent[2]), test::hex(le(std::int32_t(R::icu_view_adjust), std::uint16_t(0), std::uint32_t(0),
                                               std::int32_t(1), 0, 0, 0, 0, 0, 0, std::int32_t(-1))));
    // Code, monitor and view take 4 + 2 + 4 = 10 bytes, then comes the 28-byte header with 10 * 3
    // = 30 bytes a line. The pixels behind it are not compared.
    EXPECT_EQ(test::hex(sent[4].substr(0, 10 + 28)),
              test::hex(le(std::int32_t(R::icu_view_assign_img), std::uint16_t(0), std::uint32_t(0),
                           zurovo::zurovo_imghdr{0, 10, 10, 30, {}})));
}

TEST_F(Protocol, ALayoutThatShowsNoCameraNeedsNoFlashAndLeavesTheDriverIdle) {
    using R = Request;
    // The server reports no ready camera. The same layout with cam0 ready makes the driver send
    // "setFlashState 0"; here there is no camera to send anything for.
    server.answer(std::int32_t(R::cam_getRdylistSize), le(std::int32_t(0), std::uint16_t(0)));
    server.answer(std::int32_t(R::cam_getRdylist), le(std::int32_t(0), std::int16_t(0)));
    start();
    ready(configuration());
    iicu::Client icu;
    test::connect(icu, "img.icu");
    EXPECT_THAT(icu.getCamlist().value(), ElementsAre());
    const auto [views, images] = onePicture();
    EXPECT_EQ(test::answer(icu, icu.set("mon0", views, images)), 0);
    EXPECT_TRUE(host->reaches("img", "stIdle"));
    // With no flash call to wait for, the driver must return to idle by itself. A second layout is
    // accepted only if the first did not leave it waiting for an answer.
    EXPECT_EQ(test::answer(icu, icu.set("mon0", views, images)), 0) << "not held";
    EXPECT_THAT(controller.take(), ElementsAre());
}

TEST_F(Protocol, AGrabEndedDuringTheFlashExchangeSwitchesTheFlashOffOnceTheDriverIsIdle) {
    using R = Request;
    for (const R code : {R::cam_grab, R::cam_grab_cancel})
        server.answer(std::int32_t(code), le(std::int32_t(0)));
    start(R"(spCamImg = "img.cams")");
    ready(configuration());
    controller.take();
    {
        // The inner scope ends the client's life, and with it its connection, at a chosen moment:
        // while the flash call is still unanswered.
        icamimg::Client cams;
        test::connect(cams, "img.cams");
        // The controller now keeps its answer back, which pins the driver in stFlashState until
        // release().
        controller.hold("setFlashState");
        vorn::image grabbed;
        EXPECT_EQ(test::answer(cams, cams.grab("cam0", &grabbed)), 0);
        ASSERT_TRUE(host->reaches("img", "stFlashState"));
    }
    // The client went while the controller had not answered: its grab is cancelled.
    std::vector<std::int32_t> asked;
    // The requests are collected over the polls, since each is returned once, and the cancel must
    // occur exactly one time.
    ASSERT_TRUE(test::runUntil([&] {
        std::ranges::copy(codes(requests()), std::back_inserter(asked));
        return std::ranges::count(asked, std::int32_t(R::cam_grab_cancel)) == 1;
    }));
    controller.release("setFlashState");
    EXPECT_TRUE(host->reaches("img", "stIdle"));
    // The grab ended while the first call was pending, so the off call can only follow after that
    // call was answered. Losing it would leave the flash on.
    EXPECT_THAT(controller.take(), ElementsAre("setFlashState 1", "setFlashState 0"));
}

// One row that replaces the whole SvrCfg table. The callers pass sizes that differ from the one in
// force: 641 at the start, then 640, then 642.
vorn::Mrcrd serverSettings(const char* monitorSize) {
    vorn::Mrcrd rows(vorn::Rcrddscr("CfgEntry:string,CfgValue:string"));
    rows.append().set("CfgEntry", "Pmon_0.Dim").set("CfgValue", monitorSize);
    return rows;
}

TEST_F(Protocol, AGrabOrAReadBackThatTheServerCanNoLongerFinishDoesNotBlockTheNextOne) {
    using R = Request;
    for (const R code : {R::cam_grab, R::icu_read})
        server.answer(std::int32_t(code), le(std::int32_t(0)));
    start(R"(spCamImg = "img.cams")");
    ready(configuration());
    icamimg::Client cams;
    test::connect(cams, "img.cams");
    vorn::image grabbed;

    // The refused flash closes the connection while the grab runs; a new configuration opens it again.
    controller.refuse("setFlashState");
    EXPECT_EQ(test::answer(cams, cams.grab("cam0", &grabbed)), 0);
    ASSERT_TRUE(host->reaches("img", "stFailure"));
    // The refusal is lifted before the new configuration, or the second grab would fail in the
    // same way as the first.
    controller.refuse("setFlashState", false);
    ASSERT_TRUE(host->update("img", {{"SvrCfg", serverSettings("640:480")}}));
    const std::vector<std::string> reopened = configuration();
    ASSERT_EQ(codeOf(reopened[0]), std::int32_t(R::open_app));
    ready(reopened);
    // The client's port was closed along with the connection; a call is possible only once it is
    // open again.
    ASSERT_TRUE(test::runUntil([&] { return cams.isopen(); }));
    EXPECT_EQ(test::answer(cams, cams.grab("cam0", &grabbed)), 0) << "not still grabbing";

    // A reconfiguration closes the ports under a running read-back.
    iicu::Client icu;
    test::connect(icu, "img.icu");
    iicu::ViewState state;
    EXPECT_EQ(test::answer(icu, icu.register_(&state)), 0);
    vorn::image read;
    // Only the acceptance of the read is checked, not its result. The test never lets the server
    // finish it, so it is still running when the settings change.
    ASSERT_EQ(icu.read("mon0", &read, 1, 1), 0);
    ASSERT_TRUE(host->reaches("img", "stIcuRead"));
    ASSERT_TRUE(host->update("img", {{"SvrCfg", serverSettings("642:480")}}));
    // Called just to wait for the commit. The pulses are taken from the earlier open request, and
    // reaching idle shows that they still arrive at the driver.
    configuration();
    ready(reopened);
    ASSERT_TRUE(test::runUntil([&] { return icu.isopen(); }));
    ASSERT_EQ(icu.read("mon0", &read, 1, 1), 0);
    EXPECT_TRUE(host->reaches("img", "stIcuRead")) << "not refused as a second read";
}
} // namespace

namespace {

// The changes are declared before the client because its callback appends to them; they outlive
// the client on destruction. Unlike in the other fixture, the host starts in the constructor, so a
// test finds the driver already running.
struct Parameters : testing::Test {
    test::Broker broker;
    const Str channel = test::uniqueName("zur-ovo");
    test::IpcServer server{channel};
    std::optional<test::Host> host;
    std::vector<icamparam::CamparamInfo> changes;
    icamparam::Client params{{.cbParam = [this](const icamparam::CamparamInfo& info) { changes.push_back(info); }}};

    Parameters() {
        using R = Request;
        for (const R code : {R::open_app_camparam, R::camparam_setInt32, R::camparam_setDouble, R::camparam_setEnum})
            server.answer(std::int32_t(code), le(std::int32_t(0)));
        server.answer(std::int32_t(R::cam_getRdylistSize), le(std::int32_t(0), std::uint16_t(1)));
        // Camera id 3 differs from its position 0 in the list, so a request that carried the
        // position instead of the id would be noticed.
        server.answer(std::int32_t(R::cam_getRdylist), le(std::int32_t(0), std::int16_t(3), std::int16_t(1)));
        server.answer(std::int32_t(R::camparam_getRsp), le(std::int32_t(0), std::int16_t(3), std::int16_t(1)));
        host.emplace(fmt::format(R"(
            modules = ["imgdrv_plugin"]
            [campar_drv.par]
            DevDrv = "{}"
            CamKey = [{{CamId = 3, Key = "cam3"}}]
            ParamDef = [["Gain", "IInteger"], ["Mode", "IEnumeration"], ["Zoom", "ifloat"]]
            spParamCtrl = "img.params"
        )",
                                 channel));
    }

    /// The requests with this code.
    std::vector<std::string> sent(Request code) {
        // Searches the whole history and consumes nothing, so the tests compare counts or look at
        // the last element.
        std::vector<std::string> found;
        for (const test::IpcEvent& event : server.events())
            if (event.kind == test::IpcEvent::Request && codeOf(event.bytes) == std::int32_t(code))
                found.push_back(event.bytes);
        return found;
    }

    /// The server's paramrsp pulse, with the handle of the open request.
    void paramrsp() {
        // After a reconnect there are several open requests, and the pulse must come from the
        // latest, which belongs to the connection now in use.
        const std::vector<std::string> opens = sent(Request::open_app_camparam);
        ASSERT_FALSE(opens.empty());
        ASSERT_EQ(server.fire(test::pulseAt(opens.back(), 4 + 8 * std::size_t(zurovo::CamparamPulse::paramrsp))), 0);
    }
};

TEST_F(Parameters, ReadsAnIntegerByItsPrefixAndAnswersTheChangeWithTheCamerasResult) {
    test::connect(params, "img.params");
    // A change names its camera by key, so the test first waits until the driver has learnt from
    // the server that camera 3 is there.
    ASSERT_TRUE(test::runUntil([&] { return params.getCamlist() == vorn::Mstr{"cam3"}; }));
    // The base follows from the prefix: 0x means hexadecimal, a leading 0 octal, so "010" is 8.
    // Reading stops at the first character that does not fit, which gives 12 for "12abc" and 0 for
    // an empty text.
    const std::pair<const char*, std::int32_t> texts[] = {{"0x10", 16}, {"010", 8}, {"12abc", 12}, {"", 0}};
    for (const auto& [text, value] : texts) {
        const std::size_t before = sent(Request::camparam_setInt32).size();
        // A return of 0 means only that the change was accepted. Its result comes after the
        // paramrsp pulse and is awaited further down.
        ASSERT_EQ(params.updateParam("cam3", {"Gain", text}), 0);
        ASSERT_TRUE(test::runUntil([&] { return sent(Request::camparam_setInt32).size() == before + 1; }));
        EXPECT_EQ(test::hex(sent(Request::camparam_setInt32).back()),
                  test::hex(le(std::int32_t(Request::camparam_setInt32), std::uint16_t(3), value, std::uint16_t(5)) +
                            "Gain" + '\0'))
            << text;
        paramrsp();
        EXPECT_EQ(test::answer(params), 0) << text;
        ASSERT_FALSE(changes.empty());
        // Followers are given the text as it was entered, "0x10" and not 16.
        EXPECT_EQ(changes.back().Changeval, (vorn::Strpair{"Gain", text}));
    }
}

TEST_F(Parameters, AChangeWhoseConnectionClosedDoesNotBlockTheNextOne) {
    test::connect(params, "img.params");
    ASSERT_TRUE(test::runUntil([&] { return params.getCamlist() == vorn::Mstr{"cam3"}; }));
    ASSERT_EQ(params.updateParam("cam3", {"Gain", "1"}), 0);
    ASSERT_TRUE(test::runUntil([&] { return sent(Request::camparam_setInt32).size() == 1; }));

    // A new camera table opens the connection anew; the result of the change sent on the old one never comes.
    vorn::Mrcrd cameras(vorn::Rcrddscr("CamId:int16,Key:string"));
    cameras.append().set("CamId", std::int16_t(3)).set("Key", "cam3");
    cameras.append().set("CamId", std::int16_t(4)).set("Key", "cam4");
    ASSERT_TRUE(host->update("par", {{"CamKey", cameras}}));
    // Two opens in the history mean that the old connection is gone, and with it the pulse that
    // would have ended the first change.
    ASSERT_TRUE(test::runUntil([&] { return sent(Request::open_app_camparam).size() == 2; }));
    icamparam::Client other;
    test::connect(other, "img.params");
    ASSERT_EQ(other.updateParam("cam3", {"Gain", "2"}), 0);
    // Changes are sent one after another. Were the lost one still counted as running, this request
    // would be held back and the wait would fail.
    ASSERT_TRUE(test::runUntil([&] { return sent(Request::camparam_setInt32).size() == 2; }));
    paramrsp();
    EXPECT_EQ(test::answer(other), 0);
}

TEST_F(Parameters, HoldsASecondChangeUntilTheCameraHasAnsweredTheFirst) {
    test::connect(params, "img.params");
    ASSERT_TRUE(test::runUntil([&] { return params.getCamlist() == vorn::Mstr{"cam3"}; }));
    icamparam::Client other;
    test::connect(other, "img.params");
    // Three reasons for a refusal: a camera that is not configured, a parameter defined with the
    // type "ifloat", and a name that ParamDef does not contain.
    for (const auto& [camera, name] : {std::pair<Str, Str>{"cam4", "Gain"}, {"cam3", "Zoom"}, {"cam3", "Other"}})
        EXPECT_EQ(test::answer(other, other.updateParam(camera, {name, "1"})), -1) << camera << " " << name;

    ASSERT_EQ(params.updateParam("cam3", {"Mode", "Continuous"}), 0);
    ASSERT_TRUE(test::runUntil([&] { return !sent(Request::camparam_setEnum).empty(); }));
    // The sizes again include the zero byte: 5 for "Mode" and 11 for "Continuous". An enumeration
    // value is sent as text, not as a number.
    EXPECT_EQ(
        test::hex(sent(Request::camparam_setEnum).back()),
        test::hex(le(std::int32_t(Request::camparam_setEnum), std::uint16_t(3), std::uint16_t(5), std::uint16_t(11)) +
                  "Mode" + '\0' + "Continuous" + '\0'));
    // Accepted although it cannot be sent yet; the client is not told that its change has to wait.
    ASSERT_EQ(other.updateParam("cam3", {"Gain", "1"}), 0);
    test::settle();
    EXPECT_EQ(sent(Request::camparam_setInt32).size(), 0u) << "held while the first waits";

    // The first pulse ends the Mode change and so releases the held Gain change; the second pulse
    // ends that one.
    paramrsp();
    EXPECT_EQ(test::answer(params), 0);
    ASSERT_TRUE(test::runUntil([&] { return sent(Request::camparam_setInt32).size() == 1; }));
    paramrsp();
    EXPECT_EQ(test::answer(other), 0);
    // This client hears of its own change and of the other client's, while the three refused ones
    // were not reported.
    EXPECT_EQ(changes.size(), 2u);
}

} // namespace

/*
 * Tests the barcode analysis through its ports, then the image display behind it, and at the end
 * the scaling, smoothing and digit grouping helpers by themselves. The `Analysis` fixture serves a
 * scripted camera, a web drive and a zoom motor under the names its configuration refers to. Its
 * `verify` plays a whole round: request, grab, delivery of a drawn picture, and the wait for Ready
 * or Fault. Results are then read from the client's record, the digit display or the image
 * listener. `Display` derives from the fixture and adds an image display that listens to the same
 * `bc.image`.
 */
#include "ifaces/barcode_ifc/ianalyse.hpp"
#include "ifaces/machine_ifc/iwebdrive.hpp"
#include "ifaces/vistral_ifc/iimagesvr.hpp"
#include "ifaces/vistral_ifc/iimgcpt.hpp"
#include "ifaces/vistral_ifc/ircrdlisten.hpp"
#include "platform/testing/files.hpp"
#include "platform/vorn/images/operator.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/testing/loop.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "platform/vorn/values/bmp.hpp"
#include "plugins/barcode_plugin/analysis/conv1d.hpp"
#include "plugins/barcode_plugin/analysis/hri.hpp"
#include "plugins/barcode_plugin/display/overlay.hpp"
#include "plugins/barcode_plugin/tables.hpp"
#include "plugins/barcode_plugin/testing/symbols.hpp"
#include "plugins/barcode_plugin/verify/verify_data.hpp"

#include <gmock/gmock.h>

namespace {

using barcode::Symbology;
using testing::ElementsAre;
using vorn::Mrcrd;
using vorn::Str;

vorn::image pictureOf(const barcode::GreyPicture& p, vorn::ImageKind kind = vorn::ImageKind::Grey) {
    // Grey pictures take over the pixels in one go. For a colour picture each grey value goes into
    // all three channels, so the smoothing, which computes the red bytes, works on the same
    // symbol.
    if (kind == vorn::ImageKind::Grey)
        return vorn::image(kind, p.width, p.height, p.pixels);
    vorn::image colour(kind, p.width, p.height);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const uint8_t g = p.pixels[size_t(y) * p.width + x];
            colour.setPixel(x, y, vorn::rgb(g, g, g));
        }
    return colour;
}

Mrcrd kernelRows(std::initializer_list<std::tuple<int16_t, int16_t, double>> rows) {
    Mrcrd k(tables::rdfBcKoefBuf());
    for (auto [nbr, v, value] : rows)
        k.append().set(tables::BcKoefBuf::Nbr, nbr).set(tables::BcKoefBuf::V, v).set(tables::BcKoefBuf::K, value);
    return k;
}

/// The analysis with a scripted camera, web drive and zoom motor, and a client that verifies as the sheet does.
struct Analysis : testing::Test {
    test::Script script;
    iimgcpt::Server camera{{.grab = script.handler("grab"), .grab_cancel = script.handler("grab_cancel")}};
    double webSpeed = 0; // mm/s
    iwebdrive::Server web{{.getSpeed = [this] { return webSpeed; }}};
    imotor::Server zoom{{.getPosition = [] { return 2.0; }}};
    // The port names here have to match those passed to `serveAt` and `connect` in the
    // constructor.
    test::Host host{R"(
        modules = ["barcode_plugin"]
        [bcanalyse.ana]
        Analyse = "bc.analyse"
        scpWebPort = "web"
        BCGrab = [["cam1", "cam1.grab"]]
        ZmotPort = [["cam1", "cam1.zoom"]]
        HRIIf = "bc.hri"
        spImage = "bc.image"
        Barcodeid = "ean13"
        BarcodeWhite = 255
        BarcodeBlack = 0
        SpeedLimit = 200.0
    )"};
    std::vector<Str> calls;
    ianalyse::Client client{
        {.cbReady = [this] { calls.push_back("Ready"); }, .cbFault = [this] { calls.push_back("Fault"); }}};
    // The analysis writes into this record after `verify` has been answered, so it lives in the
    // fixture and not in the helper.
    verify_data record{};
    test::Operator panel;

    Analysis() {
        test::serveAt(camera, "cam1.grab");
        test::serveAt(web, "web");
        test::serveAt(zoom, "cam1.zoom");
        test::connect(client, "bc.analyse");
        test::settle();
        // 0.1 mm per pixel at zoom 2: no aperture smoothing of the profiles.
        Mrcrd views(tables::rdfCamDef());
        views.append()
            .set(tables::CamDef::Id, "cam1")
            .set(tables::CamDef::ViewSize, vorn::Dpnt{512, 409.6})
            .set(tables::CamDef::CamChipSize, vorn::Dpnt{1280, 1024});
        EXPECT_TRUE(host.update("ana", {{"ViewSize", views}}));
        record.Orientation = -1;
    }

    // Returns the answer to the request. A negative one ends the round here, since no picture is
    // expected then. The calls are cleared first, so that a Ready from an earlier round cannot end
    // the wait below.
    int verify(const vorn::image& picture, const Str& key = "cam1") {
        calls.clear();
        const int answer = test::answer(client, client.verify(key, &record));
        if (answer < 0)
            return answer;
        // Taking the log also empties it, so each round sees its own grab.
        EXPECT_THAT(script.take(), ElementsAre("grab"));
        camera.grab_result(camera.clients().front(), picture);
        camera.cbDone();
        EXPECT_TRUE(test::runUntil([&] { return !calls.empty(); }));
        return answer;
    }

    std::vector<int16_t> digits() const { return {std::begin(record.Digits), std::end(record.Digits)}; }
    Str hri() { return panel.text("bc.hri").refresh().value(); }
};

TEST_F(Analysis, GradesTheSymbolInTheGrabbedPictureAndShowsItsDigits) {
    const auto picture = barcode::drawSymbol({.text = "4006381333931"});
    EXPECT_EQ(verify(pictureOf(picture)), 0);
    EXPECT_THAT(calls, ElementsAre("Ready"));
    EXPECT_EQ(digits(), (std::vector<int16_t>{4, 0, 0, 6, 3, 8, 1, 3, 3, 3, 9, 3, 1}));
    EXPECT_EQ(record.Overall, 40);
    EXPECT_EQ(record.ResultValid, 1);
    EXPECT_DOUBLE_EQ(record.ZoomFakX, 5.0); // 1280 pixels over 512 / 2 mm
    EXPECT_EQ(hri(), "4 006381 333931");

    EXPECT_EQ(verify(pictureOf(barcode::turned(picture))), 0);
    // The code starts with 4 and ends with 1, so a symbol read from the wrong end and not put
    // right would show 4 here.
    EXPECT_EQ(record.Digits[12], 1);
    EXPECT_EQ(verify(pictureOf(barcode::drawSymbol({.text = "4006381333931", .lying = true}))), 0);
    EXPECT_EQ(record.Orientation, 1);
    EXPECT_EQ(record.Overall, 40);
}

TEST_F(Analysis, InTestModeThePictureIsKeptOrTheStoredTestPictureIsGradedInstead) {
    const test::TempDir folder;
    // The analysis uses relative paths in test mode, so the test moves into a temporary folder.
    // The destructor returns to the old directory even when an ASSERT leaves the test early, and
    // as `workIn` is declared after `folder` this happens before the folder object is destroyed.
    struct WorkIn {
        std::filesystem::path before = std::filesystem::current_path();
        ~WorkIn() { std::filesystem::current_path(before); }
    } workIn;
    std::filesystem::current_path(folder.path());
    std::filesystem::create_directory("temp");
    ASSERT_TRUE(host.update("ana", {{"TestOn", int16_t(1)}}));
    EXPECT_EQ(verify(pictureOf(barcode::drawSymbol({.text = "4006381333931"}))), 0);
    const auto kept = vorn::readBmp("temp/bc_sample.bmp");
    EXPECT_TRUE(kept && kept->width() == 1280);

    // The stored picture carries another code than the one the camera delivers, so the digits tell
    // which of the two was graded.
    ASSERT_TRUE(vorn::writeBmp("saft.bmp", pictureOf(barcode::drawSymbol({.text = "5901234123457"}))));
    ASSERT_TRUE(host.update("ana", {{"TestOn", int16_t(2)}}));
    EXPECT_EQ(verify(pictureOf(barcode::drawSymbol({.text = "4006381333931"}))), 0);
    EXPECT_EQ(record.PosId, 2);
    EXPECT_EQ(hri(), "5 901234 123457");
}

TEST_F(Analysis, OneListenerReceivesThePictureAndItsScanLines) {
    int changes = 0;
    ircrdlisten::Client image{{.cbChg = [&] { ++changes; }}}, second;
    test::connect(image, "bc.image");
    test::connect(second, "bc.image");
    Mrcrd mirror, other;
    EXPECT_EQ(test::answer(image, image.register_(&mirror)), 0);
    EXPECT_EQ(test::answer(second, second.register_(&other)), -1);
    EXPECT_EQ(verify(pictureOf(barcode::drawSymbol({.text = "4006381333931"}))), 0);
    test::settle();
    EXPECT_EQ(changes, 1);
    // One row per scan line; the checks take the picture and `HriOk` from row 0.
    ASSERT_EQ(mirror.size(), 10u);
    namespace B = tables::BcImgData;
    EXPECT_EQ(mirror.get(0, B::HriOk), 1);
    EXPECT_EQ(mirror.get(0, B::Picture).width(), 1280);
    EXPECT_EQ(mirror.get(3, B::ScanlineStart), (vorn::Lpnt{record.StartX, record.ScanlinePos[3]}));
    EXPECT_EQ(mirror.get(9, B::Result), 4.0);
    EXPECT_EQ(mirror.get(5, B::LineDecodable), 1);
}

TEST_F(Analysis, APictureWithoutSymbolEndsReadyWithUnreadDigits) {
    // Uniform grey has no edges to find. That is a valid outcome and not a fault: the digits
    // become -1 and are shown as dashes.
    barcode::GreyPicture blank{1280, 1024, std::vector<uint8_t>(1280 * 1024, 200)};
    EXPECT_EQ(verify(pictureOf(blank)), 0);
    EXPECT_THAT(calls, ElementsAre("Ready"));
    EXPECT_EQ(digits(), std::vector<int16_t>(13, -1));
    EXPECT_EQ(hri(), "- ------ ------");
}

TEST_F(Analysis, AnUnknownCameraOrARefusedGrabIsAnsweredMinusOne) {
    EXPECT_EQ(test::answer(client, client.verify("cam9", &record)), -1);
    script.refuse("grab");
    EXPECT_EQ(test::answer(client, client.verify("cam1", &record)), -1);
    script.refuse("grab", false);
    // Of the two requests one reached the camera: the unknown cam9 was turned down before, while
    // the refused grab is still logged.
    EXPECT_THAT(script.take(), ElementsAre("grab"));
    EXPECT_TRUE(calls.empty());
}

TEST_F(Analysis, AboveTheSpeedLimitThePictureIsSmoothedWithTheRowsOfTheNearestLowerSpeed) {
    // Two kernels: one element for speed 150 and three for 200. At 210 the nearest lower speed is
    // 200, so three elements in the trace prove the choice.
    ASSERT_TRUE(
        host.update("ana", {{"BcKoef", kernelRows({{1, 150, 1.0}, {1, 200, 0.25}, {2, 200, 0.5}, {3, 200, 0.25}})}}));
    webSpeed = 3500; // 210 m/min
    host.takeTraces();
    EXPECT_EQ(verify(pictureOf(barcode::drawSymbol({.text = "4006381333931"}), vorn::ImageKind::Bgr)), 0);
    EXPECT_THAT(calls, ElementsAre("Ready"));
    EXPECT_TRUE(host.traced(".bcanalyse_calcKoefSpeed returns: 200"));
    EXPECT_TRUE(host.traced(".bcanalyse_getKoef returns Nbr of Elements: 3"));
    EXPECT_EQ(record.Digits[0], 4);

    // Without coefficients the request is still accepted; the fault comes later, when the picture
    // has arrived.
    ASSERT_TRUE(host.update("ana", {{"BcKoef", Mrcrd(tables::rdfBcKoefBuf())}}));
    EXPECT_EQ(verify(pictureOf(barcode::drawSymbol({.text = "4006381333931"}), vorn::ImageKind::Bgr)), 0);
    EXPECT_THAT(calls, ElementsAre("Fault"));
}

TEST_F(Analysis, TakingAwayEveryZoomMotorIsAResourceFaultUntilOneIsBack) {
    ASSERT_TRUE(host.update("ana", {{"ZmotPort", vorn::Mstrpair{}}}));
    EXPECT_EQ(host.state("ana"), "stRscFault");
    ASSERT_TRUE(host.update("ana", {{"ZmotPort", vorn::Mstrpair{{"cam1", "cam1.zoom"}}}}));
    EXPECT_TRUE(host.reaches("ana", "stIdle"));
    EXPECT_EQ(verify(pictureOf(barcode::drawSymbol({.text = "4006381333931"}))), 0);
    EXPECT_THAT(calls, ElementsAre("Ready"));
}

TEST_F(Analysis, ASpeedAtTheLimitIsNotSmoothedAndACancelStopsTheSmoothingWithTheCamerasAnswer) {
    // The limit equals the first web speed, and a speed above it switches the smoothing on. A
    // width of 1 cuts the 1280 columns into as many steps, which leaves time for a cancel to
    // arrive in between.
    ASSERT_TRUE(host.update("ana", {{"BcKoef", kernelRows({{1, 200, 0.25}, {2, 200, 0.5}, {3, 200, 0.25}})},
                                    {"SpeedLimit", 210.0},
                                    {"FiltWidth", int16_t(1)}}));
    webSpeed = 3500; // 210 m/min: at the limit
    host.takeTraces();
    EXPECT_EQ(verify(pictureOf(barcode::drawSymbol({.text = "4006381333931"}), vorn::ImageKind::Bgr)), 0);
    EXPECT_THAT(calls, ElementsAre("Ready"));
    EXPECT_FALSE(host.traced(".bcanalyse_startFilter Filter aktiv"));

    webSpeed = 3600; // 216 m/min: smoothed a column per step, and cancelled on the way
    calls.clear();
    // A mark that grading would overwrite; this symbol gives 40.
    record.Overall = 33;
    // Sent directly, because the helper `verify` would wait for a Ready that a cancelled round
    // doesn't bring.
    ASSERT_EQ(test::answer(client, client.verify("cam1", &record)), 0);
    EXPECT_THAT(script.take(), ElementsAre("grab"));
    host.takeTraces();
    camera.grab_result(camera.clients().front(),
                       pictureOf(barcode::drawSymbol({.text = "4006381333931"}), vorn::ImageKind::Bgr));
    camera.cbDone();
    const int sent = client.cancel(); // reaches the analysis behind the picture, while the smoothing runs
    test::settle();
    EXPECT_TRUE(host.traced(".bcanalyse_startFilter Filter aktiv"));
    EXPECT_EQ(test::answer(client, sent), 0);
    EXPECT_TRUE(calls.empty()) << "the canceller's own verification ends with the answer";
    EXPECT_FALSE(host.traced(".bcanalyse_enter_stAnalyse"));
    EXPECT_EQ(record.Overall, 33) << "nothing is written into a cancelled verification's record";
    EXPECT_TRUE(script.take().empty()) << "the grab had been answered: nothing to cancel at the camera";
    EXPECT_EQ(verify(pictureOf(barcode::drawSymbol({.text = "4006381333931"}), vorn::ImageKind::Bgr)), 0);
    EXPECT_THAT(calls, ElementsAre("Ready"));
}

TEST_F(Analysis, ACancelBeforeThePictureIsAnsweredWithTheCamerasAnswer) {
    EXPECT_EQ(test::answer(client, client.cancel()), 0) << "nothing to cancel";
    ASSERT_EQ(test::answer(client, client.verify("cam1", &record)), 0);
    // The camera's answer is held back so that the test can see the cancel reach the camera while
    // the client's own answer is still open.
    script.hold("grab_cancel");
    const int sent = client.cancel();
    test::settle();
    EXPECT_THAT(script.take(), ElementsAre("grab", "grab_cancel"));
    script.release("grab_cancel");
    EXPECT_EQ(test::answer(client, sent), 0);
    EXPECT_TRUE(calls.empty()) << "the canceller's own verification ends with the answer";
    // A picture that arrives now belongs to no verification.
    camera.grab_result(camera.clients().front(), pictureOf(barcode::drawSymbol({.text = "4006381333931"})));
    camera.cbDone();
    test::settle();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(verify(pictureOf(barcode::drawSymbol({.text = "4006381333931"}))), 0);
    EXPECT_THAT(calls, ElementsAre("Ready"));
}

/// The image display behind the analysis.
struct Display : Analysis {
    iimagesvr::Client overlay;

    Display() {
        // Loads a second object into the running host. Its `scpImgChg` names the port that the
        // analysis serves as `spImage`.
        host.configure(R"(
            [bcimage.view]
            scpImgChg = "bc.image"
            spOverlay = "bc.overlay"
            DisplayIf = "bc.view"
            ErrTol = 2.5
            Holding = 1
        )");
        test::connect(overlay, "bc.overlay");
        test::settle();
    }

    vorn::image shown() { return overlay.getImage().value_or(vorn::image{}); }
};

TEST_F(Display, DrawsTheSymbolsPlaceAndKeepsABadPictureAgainstGoodOnes) {
    ASSERT_EQ(host.state("view"), "stIdle");
    const auto good = pictureOf(barcode::drawSymbol({.text = "4006381333931"}));
    EXPECT_EQ(verify(good), 0);
    test::settle();
    vorn::image picture = shown();
    ASSERT_EQ(picture.width(), 100);
    ASSERT_EQ(picture.height(), 75);
    // The expected places are computed with `DisplayScale` too, so this checks place and colour;
    // the scaling has its own test below.
    const barcode::DisplayScale scale({1280, 1024}, {100, 75});
    const vorn::Lpnt corner = scale.point({record.StartX, record.StartY});
    EXPECT_EQ(picture.pixel(corner.x, corner.y), vorn::rgb(0, 0, 255)) << "the rectangle";
    const vorn::Lpnt line = scale.point({(record.StartX + record.EndX) / 2, record.ScanlinePos[4]});
    EXPECT_EQ(picture.pixel(line.x, line.y), vorn::rgb(0, 255, 0)) << "a good scan line";

    barcode::GreyPicture blank{1280, 1024, std::vector<uint8_t>(1280 * 1024, 200)};
    EXPECT_EQ(verify(pictureOf(blank)), 0);
    test::settle();
    const vorn::image bad = shown();
    EXPECT_NE(bad, picture);
    EXPECT_EQ(verify(good), 0);
    test::settle();
    EXPECT_EQ(shown(), bad) << "held";
    // Holding is set to 1 and the wait to 1100 ms, just over a second. The loop keeps running
    // meanwhile, with 3 s as the upper bound.
    const auto expiry = std::chrono::steady_clock::now() + std::chrono::milliseconds(1100);
    (void)test::runUntil([&] { return std::chrono::steady_clock::now() > expiry; }, std::chrono::seconds(3));
    EXPECT_EQ(verify(good), 0);
    test::settle();
    EXPECT_EQ(shown(), picture) << "after the holding time";
}

TEST(Overlay, ScalesPicturesOfAnySizeOntoTheDisplay) {
    // Each axis by its own factor, so that the drawing lies on the symbol: 12.8 across, 13.65 down.
    const barcode::DisplayScale frame({1280, 1024}, {100, 75});
    // 512 * 75 / 1024 = 37.5 is rounded up to 38. Across, 646 / 12.8 = 50.47 gives 50 and 647 /
    // 12.8 = 50.55 gives 51.
    EXPECT_EQ(frame.point({640, 512}), (vorn::Lpnt{50, 38}));
    EXPECT_EQ(frame.point({646, 512}), (vorn::Lpnt{50, 38}));
    EXPECT_EQ(frame.point({647, 1024}), (vorn::Lpnt{51, 75}));
    const barcode::DisplayScale small({640, 512}, {100, 75});
    EXPECT_EQ(small.point({320, 256}), (vorn::Lpnt{50, 38})) << "the coordinates follow the scaled picture";
    const vorn::Lrect r{10, 10, 90, 60};
    // Right and bottom edges do not belong to the rectangle, so 90 and 60 become 89 and 59.
    EXPECT_EQ(barcode::inside({90, 60}, r), (vorn::Lpnt{89, 59}));
    vorn::Lpnt a{15, 30}, b{85, 30};
    barcode::clipFromInside(a, b, r);
    EXPECT_EQ(a, (vorn::Lpnt{11, 30}));
    EXPECT_EQ(b, (vorn::Lpnt{89, 30}));
}

TEST(Conv1d, ScalesTheKernelIntoFixedPointAndSmoothsDownTheColumns) {
    bool ended = false;
    barcode::conv1d filter([&] { ended = true; });
    const float kernel[] = {0.25f, 0.5f, 0.25f};
    ASSERT_EQ(filter.config(10, kernel, 3), 0);
    // The factor is 2 to the power of 7 = 128: 0.25 becomes 32 and 0.5 becomes 64. A flat picture
    // keeps its value, as 100 * (32 + 64 + 32) >> 7 = 100.
    EXPECT_EQ(filter.shift(), 7);
    EXPECT_EQ(filter.intKernel()[0], 32);
    EXPECT_EQ(filter.intKernel()[1], 64);
    // With 10 columns per step, 25 columns take steps of 10, 10 and 5. Three elements on 10 rows
    // leave 8 rows with a complete sum, 0 to 7.
    vorn::image flat(vorn::ImageKind::Bgr, 25, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 25; ++x)
            flat.setPixel(x, y, vorn::rgb(100, 100, 100));
    vorn::image out(vorn::ImageKind::Bgr, 25, 10);
    ASSERT_EQ(vorn::image_filter(filter, flat, std::nullopt, out, std::nullopt), 0);
    EXPECT_EQ(vorn::image_filter(filter, flat, std::nullopt, out, std::nullopt), -1) << "one run at a time";
    test::settle();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(filter.getresult());
    EXPECT_EQ(out.pixel(24, 7).red, 100);
    EXPECT_EQ(out.pixel(24, 7).green, 0) << "only the red byte is computed";
    EXPECT_EQ(out.pixel(3, 8).red, 0) << "the last two rows are not written";

    const float edge[] = {1.0f, -1.0f};
    ASSERT_EQ(filter.config(10, edge, 2), 0);
    EXPECT_EQ(filter.shift(), 6);
    const float big[] = {200.0f}, tiny[] = {0.001f};
    EXPECT_EQ(filter.config(10, big, 1), -1);
    EXPECT_EQ(filter.config(10, tiny, 1), -1);
    EXPECT_EQ(filter.config(10, kernel, 0), -1);
}

TEST(Conv1d, GivesTheShiftedAndClampedIntegerSumsOfTheRedBytes) {
    vorn::image in(vorn::ImageKind::Bgr, 37, 29);
    uint32_t seed = 1;
    // A fixed seed makes the picture the same in each run. The bits from 16 up are used because
    // the low bits of such a generator repeat quickly.
    for (int y = 0; y < in.height(); ++y)
        for (uint8_t& b : in.writableRow(y))
            b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    // The first kernel adds up to 1. The second can give sums from -255 to about 382, so both ends
    // of the clamping can be reached.
    const float smooth[] = {0.05f, 0.08f, 0.12f, 0.15f, 0.2f, 0.15f, 0.12f, 0.08f, 0.05f}, edge[] = {1.5f, -1.0f};
    for (const auto& [kernel, n] : {std::pair{smooth, 9}, std::pair{edge, 2}}) {
        barcode::conv1d filter(nullptr);
        ASSERT_EQ(filter.config(4, kernel, n), 0); // the last step has one column
        // Starting from a copy of the input lets the last check show that the bottom row was left
        // untouched.
        vorn::image out = in;
        ASSERT_EQ(vorn::image_filter(filter, in, std::nullopt, out, std::nullopt), 0);
        test::settle();
        for (int y = 0; y + n <= in.height(); ++y)
            for (int x = 0; x < in.width(); ++x) {
                // The expectation uses the filter's own integer kernel, so it checks the sums and
                // not the conversion of the coefficients.
                int32_t sum = 0;
                for (int k = 0; k < n; ++k)
                    sum += filter.intKernel()[k] * in.pixel(x, y + k).red;
                ASSERT_EQ(out.pixel(x, y).red, std::clamp(sum >> filter.shift(), 0, 255)) << x << " " << y;
            }
        EXPECT_EQ(out.pixel(5, in.height() - 1), in.pixel(5, in.height() - 1));
    }
}

TEST(Conv1d, ACancelStopsBetweenStepsAndEndsOnce) {
    int ends = 0;
    barcode::conv1d filter([&] { ++ends; });
    const float kernel[] = {1.0f};
    ASSERT_EQ(filter.config(10, kernel, 1), 0);
    vorn::image in(vorn::ImageKind::Bgr, 25, 4), out(vorn::ImageKind::Bgr, 25, 4);
    for (int x = 0; x < 25; ++x)
        in.setPixel(x, 0, vorn::rgb(50, 0, 0));
    ASSERT_EQ(vorn::image_filter(filter, in, std::nullopt, out, std::nullopt), 0);
    // The cancel comes before the loop has run a step; `settle` then gives a second end call the
    // chance to show up.
    filter.cancel();
    test::settle();
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(filter.getresult());
    EXPECT_EQ(out.pixel(0, 0).red, 0) << "no step ran";
}

TEST(Hri, GroupsTheDigitsAsPrinted) {
    // Twelve digits stored behind a leading 0, which is not printed.
    const int16_t upca[13] = {0, 3, 6, 0, 0, 0, 2, 9, 1, 4, 5, 2, 7};
    EXPECT_EQ(barcode::hriText(1, upca), "3 60002 91452 7");
    // Eight digits from index 1 on; the zeros behind them are not printed.
    const int16_t ean8[13] = {0, 9, 6, 3, 8, 5, 0, 7, 4, 0, 0, 0, 0};
    EXPECT_EQ(barcode::hriText(2, ean8), "9638 5074");
    // One unread digit is enough to turn the whole text into dashes, grouped as the symbology
    // prints it.
    int16_t unread[13] = {4, 0, 0, 6, 3, 8, -1, 3, 3, 3, 9, 3, 1};
    EXPECT_EQ(barcode::hriText(0, unread), "- ------ ------");
    EXPECT_EQ(barcode::hriText(3, unread), "- ------ -");
    EXPECT_EQ(barcode::hriText(1, unread), "- ----- ----- -");
}

} // namespace

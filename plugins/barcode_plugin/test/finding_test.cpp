/*
 * Runs the plugin's find service in a test host and checks what a client gets back. A verify
 * request makes the service ask the camera for a grab; the test plays the camera, sends a picture
 * and reports done, and the service calls Ready or Fault. The results are then read from the
 * record whose address went in with the request.
 */
#include "ifaces/barcode_ifc/ifindbc.hpp"
#include "ifaces/vistral_ifc/iimgcpt.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/testing/loop.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "plugins/barcode_plugin/testing/symbols.hpp"
#include "plugins/barcode_plugin/verify/verify_data.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using vorn::Str;

/// The find service with a scripted camera and no zoom motor.
struct Finding : testing::Test {
    test::Script script;
    iimgcpt::Server camera{{.grab = script.handler("grab"), .grab_cancel = script.handler("grab_cancel")}};
    // BCGrab ties the name cam1 used in verify to the service cam1.grab, where the constructor
    // puts the camera.
    test::Host host{R"(
        modules = ["barcode_plugin"]
        [bcfindbc.find]
        FindBC = "bc.find"
        BCGrab = [["cam1", "cam1.grab"]]
        Barcodeid = "upca"
        BarcodeWhite = 255
    )"};
    std::vector<Str> calls;
    ifindbc::Client client{
        {.cbReady = [this] { calls.push_back("Ready"); }, .cbFault = [this] { calls.push_back("Fault"); }}};
    verify_data record{};

    Finding() {
        test::serveAt(camera, "cam1.grab");
        test::connect(client, "bc.find");
        test::settle();
    }

    // The reply 0 only accepts the request; the outcome is known once a callback arrives. A failed
    // ASSERT leaves find() but not the test that called it.
    void find(const barcode::GreyPicture& p) {
        calls.clear();
        ASSERT_EQ(test::answer(client, client.verify("cam1", &record)), 0);
        EXPECT_THAT(script.take(), ElementsAre("grab"));
        camera.grab_result(camera.clients().front(), vorn::image(vorn::ImageKind::Grey, p.width, p.height, p.pixels));
        camera.cbDone();
        ASSERT_TRUE(test::runUntil([&] { return !calls.empty(); }));
    }
};

TEST_F(Finding, FindsALyingUpcaSymbolAndLeavesItsArea) {
    record.Orientation = 0; // not read: both directions are searched
    find(barcode::drawSymbol({.type = barcode::Symbology::Upca, .text = "036000291452", .height = 200, .lying = true}));
    EXPECT_THAT(calls, ElementsAre("Ready"));
    EXPECT_EQ(record.Orientation, 1);
    // The bars cover 200 of the 1280 columns, from (1280 - 200) / 2 = 540 to 740.
    EXPECT_NEAR(record.StartX, 540, 2);
    EXPECT_NEAR(record.EndX, 740, 3);
    EXPECT_LT(record.StartY, record.EndY);
}

TEST_F(Finding, APictureWithoutSymbolEndsInAFaultAndKeepsTheOrientation) {
    record.Orientation = 1;
    find({1280, 1024, std::vector<uint8_t>(1280 * 1024, 200)});
    EXPECT_THAT(calls, ElementsAre("Fault"));
    EXPECT_EQ(record.Orientation, 1);
    EXPECT_EQ(record.Digits[0], -1);
}

TEST_F(Finding, ASecondSearchWhileOneRunsIsRefused) {
    // The grab is held before the first request, so that search is still running when the second
    // request comes in.
    script.hold("grab");
    EXPECT_EQ(client.verify("cam1", &record), 0);
    test::settle();
    ifindbc::Client other;
    test::connect(other, "bc.find");
    verify_data second{};
    const int sent = other.verify("cam1", &second); // waits while the grab is under way
    script.release("grab");
    EXPECT_EQ(test::answer(client), 0);
    EXPECT_EQ(test::answer(other, sent), -1);
}

} // namespace

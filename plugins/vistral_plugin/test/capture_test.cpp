/*
 * Checks how pictures are grabbed and how a camera's live mode is switched, with a plugin object
 * between a client port and a server played by the test. One object takes its pictures from files
 * at the clock of a web drive, one shows the live mode as a digital output, and one passes grabs
 * on to a camera image source and lets one client grab at a time. A grab is answered first and
 * ends later with a picture or a fault. The test pictures differ in width, so a logged width tells
 * which one arrived.
 */
#include "ifaces/machine_ifc/iwebdrive.hpp"
#include "ifaces/vistral_ifc/icamimg.hpp"
#include "ifaces/vistral_ifc/iimgcpt.hpp"
#include "platform/testing/files.hpp"
#include "platform/vorn/interfaces/idigout.hpp"
#include "platform/vorn/loop/loop.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "platform/vorn/values/bmp.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;

/// Three files of widths 1, 2 and 3, and one that is missing, grabbed at the web drive's clock.
struct Imgcptctrlsim : testing::Test {
    Imgcptctrlsim() {
        for (int width = 1; width <= 3; ++width)
            vorn::writeBmp(files / (std::to_string(width) + ".bmp"), vorn::image(vorn::ImageKind::Grey, width, 2));
        test::serveAt(drive, "drive");
    }

    // Names go into the list whether or not the file exists, which is how a missing one gets
    // there. The client can connect only after the host has been configured.
    void configure(const vorn::Mstr& names) {
        std::string list;
        for (const auto& name : names)
            list += "'" + (files / name).string() + "', ";
        host.configure("modules = ['vistral_plugin']\n[imgcptctrlsim.capture]\nDrive = 'drive'\nImgCpt = 'capture'\n"
                       "ImgFileList = [" +
                       list + "]");
        test::connect(capture, "capture");
    }

    /// A grab and the next clock: the width of the image, or "Fault".
    std::string grab() {
        if (test::answer(capture, capture.grab()) != 0)
            return "refused";
        // An accepted grab stays pending until the drive's next clock, so without this call there
        // would be no result.
        drive.cbClock();
        test::settle();
        // Resetting the result keeps a grab that brings no callback from being read as the
        // previous picture.
        return std::exchange(result, "none");
    }

    test::TempDir files;
    iwebdrive::Server drive{{.getClock = [] { return 1u; }}};
    test::Host host;
    std::string result = "none";
    iimgcpt::Client capture{{.cbDone = [this](const vorn::image& picture) { result = std::to_string(picture.width()); },
                             .cbFault = [this] { result = "Fault"; }}};
};

TEST_F(Imgcptctrlsim, GrabsTakeTheFilesRoundAndRound) {
    configure({"1.bmp", "2.bmp", "missing.bmp", "3.bmp"});
    std::vector<std::string> seen;
    for (int grab = 0; grab < 5; ++grab)
        seen.push_back(this->grab());
    // The missing file takes its turn as a fault and does not block the round; the fifth grab
    // starts again at the first file.
    EXPECT_THAT(seen, ElementsAre("1", "2", "Fault", "3", "1"));

    drive.cbClock(); // nothing pending: the index stays
    test::settle();
    // Had the idle clock moved the index, this grab would have met the missing file and returned
    // "Fault".
    EXPECT_EQ(grab(), "2");
}

TEST_F(Imgcptctrlsim, ASecondGrabIsRefusedAndACancelEndsTheFirst) {
    configure({"1.bmp"});
    ASSERT_EQ(test::answer(capture, capture.grab()), 0);
    EXPECT_EQ(capture.getBusy(), true);
    EXPECT_EQ(test::answer(capture, capture.grab()), -1);
    EXPECT_EQ(test::answer(capture, capture.grab_cancel()), 0);
    EXPECT_EQ(capture.getBusy(), false);
    drive.cbClock();
    test::settle();
    EXPECT_EQ(result, "none");
}

} // namespace

namespace {

/// The live mode of camera "cam1", continuous at the start, played by a script.
struct Imgcptmode : testing::Test {
    Imgcptmode() { test::serveAt(camera, "camimg"); }

    void configure(const char* continuousMeansTrue) {
        host.configure(std::string("modules = ['vistral_plugin']\n[imgcptmode.mode]\nspCtrl = 'mode'\n"
                                   "scpImgMode = 'camimg'\nCamName = 'cam1'\nContinuousMeansTrue = ") +
                       continuousMeansTrue);
        // Drops the calls made while the object started, so later checks see just what setState
        // causes.
        script.take();
        test::connect(output, "mode");
    }

    int set(bool state) { return test::answer(output, output.setState(state)); }

    test::Script script;
    icamimg::Server camera{
        {.livemode_select = script.handler("livemode_select"),
         .livemode_query = [](const vorn::cltpctxt& client, const vorn::Str&, const vorn::Out<std::int16_t>& mode) {
             *mode = 1;
             client.respond(0);
         }}};
    test::Host host;
    idigout::Client output;
};

TEST_F(Imgcptmode, TheContinuousModeReadsAsTheConfiguredState) {
    configure("true");
    EXPECT_EQ(output.getState(), true);
    // The camera reports mode 1 and the output already reads true, so no selection is sent.
    EXPECT_EQ(set(true), 0);
    EXPECT_THAT(script.take(), testing::IsEmpty());
    EXPECT_EQ(set(false), 0);
    EXPECT_THAT(script.take(), ElementsAre("livemode_select cam1 0"));
    EXPECT_EQ(output.getState(), false);

    // When the camera refuses, the refusal becomes the answer and the output keeps the old state.
    script.refuse("livemode_select");
    EXPECT_EQ(set(true), -1);
    EXPECT_EQ(output.getState(), false);
}

TEST_F(Imgcptmode, WithTheOppositeMeaningTrueSelectsTheOtherMode) {
    configure("false");
    EXPECT_EQ(output.getState(), false);
    // Mode 1 reads as false here, so true has to select mode 0, the call that false leads to in
    // the other configuration.
    EXPECT_EQ(set(true), 0);
    EXPECT_THAT(script.take(), ElementsAre("livemode_select cam1 0"));
    EXPECT_EQ(output.getState(), true);
}

} // namespace

namespace {

using testing::IsEmpty;

/// The capture of camera "cam1" of a scripted camera image source that also has "cam2", and two clients.
struct Imgcptctrl : testing::Test {
    Imgcptctrl() {
        test::serveAt(source, "camimg");
        host.configure("modules = ['vistral_plugin']\n[imgcptctrl.capture]\nCtrlPort = 'capture'\n"
                       "CamimgPort = 'camimg'\nCamName = 'cam1'");
        EXPECT_THAT(script.take(), ElementsAre("register", "attach  cam1"));
        test::connect(first.port, "capture");
        test::connect(second.port, "capture");
    }

    /// The source tells of a camera's busy flag, or of the end of its grab.
    void tell(const vorn::Str& camera, bool busy, bool failed, void (icamimg::Server::*callback)()) {
        *status.get() = {camera, busy, failed};
        (source.*callback)();
        // The source's callbacks carry no data, so the status is put into the shared buffer before
        // the call. Settling lets the object read it and inform its clients before the test goes
        // on.
        test::settle();
    }

    struct Client {
        vorn::Mstr log;
        // The busy callback ignores its argument and asks the port, so the log shows what a query
        // returns at that moment.
        iimgcpt::Client port{
            {.cbBusy = [this](bool) { log.push_back("Busy " + vorn::toText(*port.getBusy())); },
             .cbDone = [this](const vorn::image& picture) { log.push_back("Done " + std::to_string(picture.width())); },
             .cbFault = [this] { log.push_back("Fault"); }}};
        vorn::Mstr take() { return std::exchange(log, {}); }
    };

    test::Script script;
    // Receives the buffer that the object hands over when it registers; what a test writes here is
    // what the object reads. The image buffer below is replaced with each grab in the same way.
    vorn::Buffer<icamimg::Status> status;
    vorn::Buffer<vorn::image> target;
    icamimg::Server source{
        {.getCamlist =
             [] {
                 return vorn::Mstr{"cam1", "cam2"};
             },
         .register_ =
             [this](const vorn::cltpctxt& client, const vorn::Buffer<icamimg::Status>& buffer) {
                 status = buffer;
                 script.serve(client, "register", {});
             },
         .attach = script.handler("attach"),
         .grab =
             [this](const vorn::cltpctxt& client, const vorn::Str& camera, const vorn::Buffer<vorn::image>& image) {
                 target = image;
                 script.serve(client, "grab", {}, camera);
             },
         .grab_cancel = script.handler("grab_cancel")}};
    test::Host host;
    Client first, second;
};

TEST_F(Imgcptctrl, OneGrabAtATimeEndsWithTheSourcesImage) {
    EXPECT_EQ(test::answer(first.port, first.port.grab()), 0);
    EXPECT_EQ(test::answer(second.port, second.port.grab()), -1);
    // The second client may neither grab nor cancel while the first one's grab is pending, and
    // neither attempt reaches the source.
    EXPECT_EQ(test::answer(second.port, second.port.grab_cancel()), -1);
    EXPECT_THAT(script.take(), ElementsAre("grab cam1"));

    tell("cam1", true, false, &icamimg::Server::cbBusy);
    tell("cam1", true, false, &icamimg::Server::cbBusy); // unchanged: nothing
    // The status buffer serves all cameras of the source, so the object has to ignore reports
    // about cam2, even the end of a grab.
    tell("cam2", false, false, &icamimg::Server::cbBusy);
    tell("cam2", false, false, &icamimg::Server::cbGrabEnd);
    EXPECT_THAT(second.take(), ElementsAre("Busy 1"));
    *target.get() = vorn::image(vorn::ImageKind::Grey, 7, 2);
    // The status still says busy when the end is told. The end counts all the same: both clients
    // hear Busy 0, and the one that grabbed then gets the picture.
    tell("cam1", true, false, &icamimg::Server::cbGrabEnd);
    EXPECT_THAT(first.take(), ElementsAre("Busy 1", "Busy 0", "Done 7"));
    EXPECT_THAT(second.take(), ElementsAre("Busy 0"));

    // The next client may grab now; a failed grab ends with a fault.
    EXPECT_EQ(test::answer(second.port, second.port.grab()), 0);
    // This grab was never reported as busy, so the fault comes without a change of the busy flag.
    tell("cam1", false, true, &icamimg::Server::cbGrabEnd);
    EXPECT_THAT(second.take(), ElementsAre("Fault"));
    EXPECT_EQ(test::answer(first.port, first.port.grab_cancel()), 0); // nothing pending
}

TEST_F(Imgcptctrl, AGrabThatBringsNoPictureIsCancelledAtTheSourceAndEndsWithAFault) {
    using namespace std::chrono_literals;
    vorn::ManualClock clock;
    EXPECT_EQ(test::answer(first.port, first.port.grab()), 0);
    tell("cam1", true, false, &icamimg::Server::cbBusy);
    // The limit is 10 s after the grab: nothing happens at 9999 ms, and the next millisecond makes
    // the object cancel at the source and report a fault.
    clock.advance(9999ms);
    EXPECT_THAT(first.take(), ElementsAre("Busy 1"));
    clock.advance(1ms);
    test::settle();
    EXPECT_THAT(script.take(), ElementsAre("grab cam1", "grab_cancel cam1"));
    EXPECT_THAT(first.take(), ElementsAre("Busy 0", "Fault"));
    tell("cam1", false, false, &icamimg::Server::cbGrabEnd); // late: nothing
    EXPECT_THAT(first.take(), IsEmpty());

    EXPECT_THAT(second.take(), ElementsAre("Busy 1", "Busy 0"));

    // A grab that ends in time, and the client's own cancel, are answered as before and leave no timer behind.
    EXPECT_EQ(test::answer(second.port, second.port.grab()), 0);
    *target.get() = vorn::image(vorn::ImageKind::Grey, 3, 2);
    tell("cam1", false, false, &icamimg::Server::cbGrabEnd);
    EXPECT_EQ(test::answer(first.port, first.port.grab()), 0);
    EXPECT_EQ(test::answer(first.port, first.port.grab_cancel()), 0);
    // Twice the limit passes, so a timer left over from either grab would show as a Fault in one
    // of the logs.
    clock.advance(20s);
    test::settle();
    EXPECT_THAT(second.take(), ElementsAre("Done 3"));
    EXPECT_THAT(first.take(), IsEmpty());
    EXPECT_EQ(host.state("capture"), "stIdle");
}

TEST_F(Imgcptctrl, AnAbortBeforeTheSourceAnswersCancelsOnceTheAnswerHasCome) {
    script.hold("grab");
    first.port.grab();
    test::settle();
    first.port.abort();
    test::settle();
    // The abort cannot take effect yet, because the source has not said whether it took the grab.
    // The object waits in stGrab and sends the cancel after the answer.
    EXPECT_EQ(host.state("capture"), "stGrab");
    script.release("grab");
    EXPECT_THAT(script.take(), ElementsAre("grab cam1", "grab_cancel cam1"));
    tell("cam1", false, false, &icamimg::Server::cbGrabEnd);
    EXPECT_THAT(first.take(), IsEmpty());
    EXPECT_EQ(host.state("capture"), "stIdle");
    EXPECT_EQ(test::answer(second.port, second.port.grab()), 0);
}

TEST_F(Imgcptctrl, ARefusedGrabIsAnsweredWithoutDoneAndADetachCancels) {
    script.refuse("grab");
    EXPECT_EQ(test::answer(first.port, first.port.grab()), -1);
    // Lifts the refusal. The end told next belongs to no accepted grab and must not reach the
    // client.
    script.refuse("grab", false);
    tell("cam1", false, false, &icamimg::Server::cbGrabEnd);
    EXPECT_THAT(first.take(), IsEmpty());

    EXPECT_EQ(test::answer(first.port, first.port.grab()), 0);
    script.take();
    first.port.detach();
    test::settle();
    EXPECT_THAT(script.take(), ElementsAre("grab_cancel cam1"));

    // The source has not reported an end for the cancelled grab, yet the capture is free for the
    // next client.
    EXPECT_EQ(test::answer(second.port, second.port.grab()), 0);
    script.hold("grab_cancel");
    // Sent without waiting, because the source holds back its answer to the cancel and the
    // client's own answer depends on it.
    const int cancel = second.port.grab_cancel();
    test::settle();
    EXPECT_FALSE(second.port.isready()); // unanswered until the source has cancelled
    script.release("grab_cancel");
    EXPECT_EQ(test::answer(second.port, cancel), 0);
}

TEST(ImgcptctrlAlone, ACameraThatTheSourceDoesNotListIsAFailureUntilTheListChanges) {
    // Captured by reference, so the camera added later appears in the next list the source
    // returns. It is declared before the source because the source keeps using it.
    vorn::Mstr cameras{"cam2"};
    icamimg::Server source{
        {.getCamlist = [&] { return cameras; },
         .register_ = [](const vorn::cltpctxt& client, const auto&) { client.respond(0); },
         .attach = [](const vorn::cltpctxt& client, const auto&, const auto&) { client.respond(0); }}};
    test::serveAt(source, "camimg");
    test::Host host{"modules = ['vistral_plugin']\n[imgcptctrl.capture]\nCtrlPort = 'capture'\n"
                    "CamimgPort = 'camimg'\nCamName = 'cam1'"};
    EXPECT_EQ(host.state("capture"), "stFailure");
    cameras.push_back("cam1");
    // Adding the camera is not enough: the callback is what makes the object look at the list
    // again and leave stFailure.
    source.cbCamlist();
    test::settle();
    EXPECT_EQ(host.state("capture"), "stIdle");
}

} // namespace

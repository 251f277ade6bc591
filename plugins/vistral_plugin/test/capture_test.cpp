#include "ifaces/machine_ifc/iwebdrive.hpp"
#include "ifaces/vistral_ifc/icamimg.hpp"
#include "ifaces/vistral_ifc/iimgcpt.hpp"
#include "platform/testing/files.hpp"
#include "platform/vorn/interfaces/idigout.hpp"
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
        drive.cbClock();
        test::settle();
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
    EXPECT_THAT(seen, ElementsAre("1", "2", "Fault", "3", "1"));

    drive.cbClock(); // nothing pending: the index stays
    test::settle();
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
    EXPECT_EQ(set(true), 0);
    EXPECT_THAT(script.take(), testing::IsEmpty());
    EXPECT_EQ(set(false), 0);
    EXPECT_THAT(script.take(), ElementsAre("livemode_select cam1 0"));
    EXPECT_EQ(output.getState(), false);

    script.refuse("livemode_select");
    EXPECT_EQ(set(true), -1);
    EXPECT_EQ(output.getState(), false);
}

TEST_F(Imgcptmode, WithTheOppositeMeaningTrueSelectsTheOtherMode) {
    configure("false");
    EXPECT_EQ(output.getState(), false);
    EXPECT_EQ(set(true), 0);
    EXPECT_THAT(script.take(), ElementsAre("livemode_select cam1 0"));
    EXPECT_EQ(output.getState(), true);
}

} // namespace

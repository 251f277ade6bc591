/*
 * Checks a simulated image capture that delivers files from a list in place of camera pictures. A
 * grab is only accepted at first; the picture or the fault follows at the next clock of the web
 * drive, which the test serves and ticks itself. Each file has a width of its own, so the width of
 * a delivered picture tells which file it came from.
 */
#include "ifaces/machine_ifc/iwebdrive.hpp"
#include "ifaces/vistral_ifc/iimgcpt.hpp"
#include "platform/testing/files.hpp"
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

    // Names without a file are listed too, which lets a test provoke a fault.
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
        // The grab must be accepted before the clock ticks, as a clock without a pending grab
        // delivers nothing.
        if (test::answer(capture, capture.grab()) != 0)
            return "refused";
        drive.cbClock();
        test::settle();
        // Resets the result, so that a grab that brings nothing reads "none" and not the previous
        // width.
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
    // The missing file uses up its turn: the third grab faults, the fourth goes on with 3.bmp and
    // the fifth starts over.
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
    // After the cancel, the clock brings neither a picture nor a fault.
    EXPECT_EQ(result, "none");
}

} // namespace

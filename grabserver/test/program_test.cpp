// The program itself, on the camera library's in-process camera.
#include "acquisition/testing/raw_client.hpp"
#include "platform/testing/files.hpp"
#include "platform/testing/process.hpp"
#include "platform/testing/unique.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <pwd.h>
#include <unistd.h>

namespace {

using namespace acq::testing;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs the real program as a child process in a temporary folder that holds its configuration. The
// channel names are unique to each test, so that shared memory of other runs cannot be mistaken
// for its own.
class Grabserver : public ::testing::Test {
protected:
    Grabserver() { writeFiles(); }

    // Writes a complete working set of files. A test that spoils one of them calls this again
    // before the next case, so that each case has a single fault.
    void writeFiles() {
        folder.write("start.cfg", startKeys("false"));
        for (const char* name : {"grabserver0.cfg", "grabserver1.cfg"})
            folder.write(name, cameraKeys("false"));
        const std::string fake = "Transport = Fake\nCamera = Fake_1\nAcquisitionFrameRate = 200\n";
        // The two camera files differ only in the pixel format, which lets a test tell from the
        // program's behaviour which of them was opened.
        folder.write("dcf/triggered.dcf", fake + "PixelFormat = Mono8\n");
        folder.write("dcf/free.dcf", fake + "PixelFormat = RGB8\n");
    }
    // The mode is passed as text, so that a test can also write a value the program must refuse,
    // such as "yes".
    std::string startKeys(const char* dualMode) const {
        return fmt::format("IPM_ID_0 = {};\nIPM_ID_1 = {};\nDUAL_MODE = {};\nMIL_ERROR_PRINT = 0;\n", ids[0], ids[1],
                           dualMode);
    }
    static std::string cameraKeys(const std::string& delay) {
        return "FILE_PATH = dcf/;\nFILE_DCF = triggered.dcf;\nFILE_DCF_FR = free.dcf;\n"
               "EXPOSURE_TIMER2_PULSE = true;\nEXPOSURE_TIMER2_DELAY = " +
               delay + ";\n";
    }
    test::Process run(const std::vector<std::string>& arguments) {
        return test::Process("grabserver", arguments, {.folder = folder.path()});
    }

    const std::array<std::string, 2> ids{test::uniqueName(), test::uniqueName()};
    test::TempDir folder;
};

TEST_F(Grabserver, PrintsItsUsageForABadCommandLine) {
    test::Process bare = run({});
    EXPECT_EQ(bare.wait(), 1);
    // Without arguments the start-up lines still go to the error stream, before the usage appears
    // on the output.
    EXPECT_THAT(bare.errors(),
                ::testing::MatchesRegex("STARTUP:\tFREQUENCY=[0-9]+\nSTARTUP:\tTIME=[-0-9]{10} [:0-9]{8}\n"));
    EXPECT_THAT(bare.output(), ::testing::StartsWith("missing option -c=...\n\nUsage:\n"));

    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-x"}, {"-c=start.cfg", "-s0", "-p", "-f", "-d2"}}) {
        test::Process program = run(arguments);
        EXPECT_EQ(program.wait(), 1);
        EXPECT_THAT(program.output(), ::testing::StartsWith("Usage:\n"));
        // Unlike the run without arguments, these end before the first start-up line.
        EXPECT_EQ(program.errors(), "");
    }
}

TEST_F(Grabserver, StartUpFailuresHaveTheirStatusAndALineInTheLogFile) {
    struct Case {
        std::string file, content;
        int status;
        std::string message;
        bool dualMode = false;
    };
    // Each case replaces one file. The last one needs dual mode, because the file of the second
    // channel is not read otherwise.
    for (const Case& c : std::vector<Case>{
             {"start.cfg", "IPM_ID_0 = A;\nDUAL_MODE = 0;\nMIL_ERROR_PRINT = 0;", 2, "can't find Label <IPM_ID_1>!!"},
             {"start.cfg", startKeys("yes"), 1, "ConfigReader::get<...>(DUAL_MODE) value=yes  ERROR."},
             {"start.cfg", "IPM_ID_0 = a/b;\n" + startKeys("0"), 3, "main(): An exception occurred. ("},
             {"grabserver0.cfg", cameraKeys("TRUE"), 2, "zel-Exception: (SharedAcq::init()  failed)"},
             {"dcf/triggered.dcf", "Transport = Fake\nCamera = Fake_2", 2, "::init() MdigAlloc failed."},
             {"grabserver1.cfg", cameraKeys("TRUE"), 2, "MilDigitizer_Dev1::readConfig() : EXPOSURE_TIMER2", true}}) {
        writeFiles();
        if (c.dualMode)
            folder.write("start.cfg", startKeys("true"));
        folder.write(c.file, c.content);
        EXPECT_EQ(run({"-c=start.cfg", "-d0", "-o=log"}).wait(), c.status) << c.message;
        const std::string log = test::readFile(folder / "log");
        // The log must begin with the error itself: at -d0 no start-up line may come before it.
        EXPECT_THAT(
            log, ::testing::AllOf(::testing::StartsWith("ERROR:\t"), HasSubstr(c.message), Not(HasSubstr("STARTUP"))));
        // A start that fails halfway must also remove the shared memory it has already made, for
        // both channels.
        EXPECT_FALSE(anyObjectExists(ids[0]) || anyObjectExists(ids[1]));
    }
}

TEST_F(Grabserver, SharedMemoryOfAnotherAccountIsNamedWithItsOwnerAndWhatToDo) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can leave an object to another account";
    const std::string name = acq::ObjectNames(ids[0]).error;
    // On Linux a shared memory object is visible as a file in this folder, so the test can make
    // one and give it away without the program's help.
    const std::filesystem::path object = std::filesystem::path("/dev/shm") / name;
    test::writeFile(object, "");
    ASSERT_EQ(::chown(object.c_str(), 65534, 65534), 0);
    const struct passwd* owner = ::getpwuid(65534);
    // The expected message contains the account's name, so the test cannot go on without an entry
    // for it.
    ASSERT_NE(owner, nullptr);

    EXPECT_EQ(run({"-c=start.cfg", "-d0", "-o=log"}).wait(), 3);
    EXPECT_EQ(test::readFile(folder / "log"),
              fmt::format("ERROR:\tmain(): An exception occurred. (/dev/shm/{} belongs to {}, not to root: remove it "
                          "if no program of {} uses it, or run as {}: Permission denied).\n",
                          name, owner->pw_name, owner->pw_name, owner->pw_name));
    // The object lies outside the temporary folder and the program has refused to touch it, so the
    // test removes it.
    std::filesystem::remove(object);
}

TEST_F(Grabserver, SingleModeServesOneChannelFromTheTriggeredFile) {
    test::Process program = run({"-c=start.cfg", "-s0x1"});
    // The line of the channel's control thread shows that commands will be answered; a client that
    // came earlier could find no shared memory. The system number was given in hexadecimal and is
    // logged as 1.
    ASSERT_TRUE(program.waitForLine("ControlClt::start() ipmId=" + ids[0]));
    EXPECT_THAT(program.errors(), HasSubstr("systemNum=1\nSTARTUP:\tmain(): SINGLE Mode\n"));
    EXPECT_FALSE(anyObjectExists(ids[1]));
    // The refusal shows that the Mono8 file was opened: the same kind of request succeeds in
    // free-run mode, where the camera sends RGB8.
    EXPECT_EQ(RawClient(ids[0]).configure(0, {64, 8, 4, 1}), -1) << "that file selects one band";
    EXPECT_EQ(program.stop(), 0);
}

TEST_F(Grabserver, DualFreeRunModeDeliversFramesOnBothChannels) {
    folder.write("start.cfg", startKeys("TRUE"));
    test::Process program = run({"-c=start.cfg", "-f"});
    // The second channel is the one to wait for, since it starts after the first.
    ASSERT_TRUE(program.waitForLine("ControlClt::start() ipmId=" + ids[1]));
    EXPECT_EQ(program.output(), "FREE RUN MODE\n");
    for (const std::string& id : ids) {
        RawClient client(id);
        // Two 32-bit words: the last error code and the number of tokens.
        EXPECT_EQ(objectSize(acq::ObjectNames(id).error), 8u);
        ASSERT_EQ(client.configure(16, {.width = 64, .height = 8, .size = 64, .extension = 1}), 0);
        ASSERT_EQ(client.start(), 0);
        for (uint32_t frame = 0; frame < 20; ++frame) {
            const auto [entry, image] = client.nextFrame();
            // The camera file names no input signal, so the signal line stays -1. The line rate
            // depends on real time here and is only required to be above zero, for the first frame
            // too.
            EXPECT_THAT(entry, ::testing::FieldsAre(1, frame, -1, ::testing::Gt(0u)));
            EXPECT_NE(const_view(image)(0, 0), const_view(image)(63, 7)) << "the camera shows a ramp";
        }
    }
    EXPECT_EQ(program.stop(), 0);
    EXPECT_THAT(program.errors(), Not(HasSubstr("ERROR:\tMilDigitizer")));
    // The search runs from the end, to find the line written at shutdown even if the channel has
    // logged the same text before.
    const auto lastEnd = [&](const std::string& id) { return program.errors().rfind(id + "::destroyFrames()"); };
    EXPECT_LT(lastEnd(ids[1]), lastEnd(ids[0])) << "the channels end in the reverse order of their making";
    EXPECT_FALSE(anyObjectExists(ids[0]) || anyObjectExists(ids[1]));
}

} // namespace

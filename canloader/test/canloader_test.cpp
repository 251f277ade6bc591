// The program as a service engineer runs it, against simulated nodes on a virtual bus; a member of the bus watches
// every request it sends.
#include "canloader/link.hpp"
#include "canloader/signals.hpp"
#include "platform/can/testing/canopen_node.hpp"
#include "platform/can/virtual_bus.hpp"
#include "platform/testing/files.hpp"
#include "platform/testing/process.hpp"
#include "platform/testing/unique.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gmock/gmock.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using test::Bytes;
using test::CanopenNode;
using test::ObjectDictionary;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

/// A frame as "605 21 50 1F 01 0F 00 00 00", its identifier and as many bytes as it has.
std::string show(const can::Frame& frame) {
    // Prints only the first `frame.length` bytes, so the length of a frame is part of what a test
    // compares: a reset command of two bytes is "000 81 00", while an SDO request shows all of its
    // eight bytes, the unused ones as 00.
    return fmt::format("{:03X} {:02X}", frame.id,
                       fmt::join(frame.data.begin(), frame.data.begin() + frame.length, " "));
}

/// A node as the scan finds it, with its name and versions.
ObjectDictionary identified(std::string_view name) {
    // The scan asks for 0x1000 subindex 0, so that object is what makes a node count as found. The
    // three texts are what the listing prints afterwards. Tests chain further objects onto the
    // result.
    return ObjectDictionary()
        .setNumber({0x1000, 0}, 0x00020191, 4)
        .setText({0x1008, 0}, name)
        .setText({0x1009, 0}, "Hardware 1.2")
        .setText({0x100A, 0}, "1.0");
}

const std::string dashes = "\n" + std::string(75, '-');

// Runs the real executable as a child process in a temporary folder and records the requests it
// puts on a virtual bus of its own. The simulated nodes are created by the tests and join the same
// bus by its name.
class Canloader : public ::testing::Test {
protected:
    // The spy joins before a test starts the program, so that the first request is already seen.
    // It uses `bus` and so depends on that member being declared, and therefore initialised,
    // before it.
    Canloader() : spy(can::openVirtual({"USB2", can::Backend::Virtual, bus}, 0x011C)) {}

    struct Result {
        // An empty code compares unequal to every number, so a check against an expected exit code
        // fails instead of passing by chance.
        std::optional<int> code;
        std::string output;
        std::string errors;
        std::vector<std::string> requests; ///< SDO requests and NMT commands, as `show` writes them
    };
    using During = std::function<void(test::Process&, const std::vector<std::string>& requests)>;

    // Starts the program and polls it until it ends or `test::patience` has passed. `during` runs
    // on the test's own thread, once per pass, with all requests seen so far; it is called again
    // and again, so a callback that acts once has to remember that it has done so.
    Result run(const std::vector<std::string>& arguments, const During& during = {},
               std::optional<std::string> map = std::nullopt) {
        // Without a map of its own, a test gets the one channel PCI1 on the fixture's bus. The
        // program's working folder is the temporary one, which is why tests can pass bare file
        // names.
        test::Process program(
            "canloader", arguments,
            {.environment = {{"VORN_CAN", map ? map : "PCI1=virtual:" + bus}}, .folder = folder.path()});
        std::vector<std::string> requests;
        const auto giveUp = can::Clock::now() + test::patience;
        // Reading the bus comes before `during`, so the callback decides on the newest requests,
        // for example whether twenty have gone out and the signal is due.
        while (program.running() && can::Clock::now() < giveUp) {
            collect(requests);
            if (during)
                during(program, requests);
            // The deadline of 2 ms keeps the loop turning on a silent bus, so that `during` still
            // notices printed text and the loop still notices the end of the program. It also
            // limits how late a time stamp taken in `during` can be.
            spy->wait(can::Clock::now() + 2ms);
        }
        program.wait();
        // Collects once more after the end, since the last frames, such as an abort frame sent
        // just before exit, may have been written after the last pass of the loop.
        collect(requests);
        return {program.exitStatus(), program.output(), program.errors(), requests};
    }

    // Appends what has arrived since the last call and removes nothing, so an index into
    // `requests` keeps its meaning between calls. Reading stops at the first status other than 0.
    void collect(std::vector<std::string>& requests) {
        for (can::Frame frame; spy->read(frame) == 0;)
            if (frame.type == can::FrameType::Data && (frame.id == 0 || (frame.id > 0x600 && frame.id < 0x680)))
                requests.push_back(show(frame));
    }

    // Returns the bare name, not a path: the program resolves it against the temporary folder in
    // which `run` starts it.
    std::string file(const std::string& name, const Bytes& bytes) {
        folder.write(name, std::string(bytes.begin(), bytes.end()));
        return name;
    }

    // A name of its own for each fixture keeps tests that run at the same time off each other's
    // bus.
    const std::string bus = test::uniqueName("canloader");
    test::TempDir folder;
    std::unique_ptr<can::Channel> spy;
};

// Fifteen bytes make two full SDO segments of seven and a last one with a single byte, which
// exercises both the changing toggle bit and the count of unused bytes.
const Bytes fifteen{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

TEST_F(Canloader, ShowsItsUsageAndEndsOnABadCommandLineOrChannel) {
    // `-?` shows the usage when it stands alone; together with another option it is refused as
    // unknown, which the table below checks.
    for (const std::vector<std::string>& asked : {std::vector<std::string>{}, {"-?"}}) {
        const auto usage = run(asked);
        EXPECT_EQ(usage.code, 0);
        EXPECT_THAT(usage.output, ::testing::StartsWith("\nSyntax:\tcanloader [-s] [-u] [-e] [-d] [-c] [-r] [-f "
                                                        "filepath] [-n node-nr.]\n\t        [-p program-nr.]"));
        EXPECT_THAT(usage.output, EndsWith("\t-g: Type. \n\t     -> is only to be used with parameter a\n"
                                           "\t     -> 0 = STRING, 1 = UINT, 2 = INT\n"));
        // The number of lines guards the middle of the help text, of which the checks above
        // compare just the beginning and the end.
        EXPECT_EQ(std::ranges::count(usage.output, '\n'), 64);
        EXPECT_EQ(usage.errors, "");
    }

    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> map;
        std::string output;
        std::string errors;
    };
    const std::string noChannel = "\n\nConnection can not be initialised.\n";
    // The output is compared as a whole, but the error text as a part of what is printed, because
    // the wording around it belongs to the option parser or to the CAN layer. In the rows that
    // fail to open a channel the output is the same, and the cause appears in the errors.
    for (const Case& c : std::vector<Case>{
             {{"-n", "5"},
              {},
              "\nYou didn't choose any operation!\n"
              "Please type \"canloader\" without any Parameter to see the syntax and the options",
              ""},
             {{"-q", "-s"}, {}, "\nUnknown option", "invalid option -- 'q'"},
             {{"-?", "-s"}, {}, "\nUnknown option", "invalid option -- '?'"},
             {{"-s", "-f"}, {}, "\nUnknown option", "option requires an argument -- 'f'"},
             {{"-s", "-h", "usb1"}, {}, noChannel, ""},
             {{"-s", "-h", "PISO"}, {}, noChannel, ""},
             {{"-s"}, "PCI1=socketcan:can0", noChannel, "can0"},
             {{"-s"}, "", noChannel, ""},
             {{"-s"}, "PCI1=virtual", noChannel, "VORN_CAN"},
         }) {
        const auto result = run(c.arguments, {}, c.map);
        EXPECT_EQ(result.code, 1) << c.output;
        EXPECT_EQ(result.output, c.output);
        EXPECT_THAT(result.errors, HasSubstr(c.errors));
        EXPECT_THAT(result.requests, IsEmpty());
    }
}

TEST_F(Canloader, OpensTheFirstChannelThatOpensAtTheRateAskedFor) {
    can::VirtualBusControl control(bus);
    const std::string here = "=virtual:" + bus;
    struct Case {
        std::vector<std::string> arguments;
        std::string map;
        std::string channel;
        uint16_t bitTiming;
    };
    // The first row lists PCI2 last and still expects it, so the order of preference is the tool's
    // own and not that of the map. In the second row PCI1 cannot be opened and the search goes on
    // to USB2. The rows with `-b` show that 100 ends in the same bit timing as no rate at all,
    // while 1000 and 10 change it.
    for (const Case& c : std::vector<Case>{
             {{}, "USB2" + here + " USB1" + here + " PCI2" + here, "PCI2", 0x011C},
             {{}, "PCI1=socketcan:can0 USB2" + here, "USB2", 0x011C},
             {{"-h", "USB"}, "USB1" + here, "USB1", 0x011C},
             {{"-b", "100"}, "PCI1" + here, "PCI1", 0x011C},
             {{"-b", "1000"}, "PCI1" + here, "PCI1", 0x0014},
             {{"-b", "10"}, "PCI1" + here, "PCI1", 0x672F},
         }) {
        // A reset of all nodes is the shortest run that opens a channel and sends something: one
        // frame, and no node has to answer.
        std::vector<std::string> arguments{"-r", "-n0"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        std::optional<can::MemberInfo> opened;
        const auto result = run(
            arguments,
            [&](test::Process& program, const std::vector<std::string>&) {
                // The spy and the control share the bus, so the tool is told apart by its process
                // number. `opened` keeps the last sighting, since the tool has left the bus by the
                // time the checks run.
                for (const auto& member : control.members())
                    if (member.pid == program.pid())
                        opened = member;
            },
            c.map);
        EXPECT_EQ(result.code, 0) << c.map;
        ASSERT_TRUE(opened) << c.map;
        EXPECT_EQ(opened->channel, c.channel) << c.map;
        EXPECT_EQ(opened->bitTiming, c.bitTiming) << c.map;
        // Identifier 0 is the NMT command, 0x81 resets a node and the node number 00 addresses all
        // of them.
        EXPECT_THAT(result.requests, ElementsAre("000 81 00")) << c.map;
    }
}

TEST_F(Canloader, RefusesBadParametersAndDamagedFilesBeforeAnyFrame) {
    // A node that would answer is present, so that an empty list of requests shows the tool's own
    // restraint.
    CanopenNode node(bus, 5, identified("ABCD"));
    file("empty.bin", {});
    // A valid file with an extended address and an end record but no data record: it is read
    // without error and yields no image.
    folder.write("nodata.hex", ":020000040001F9\n:00000001FF\n");
    for (const char* name : {"d.hex", "d.srec", "d.bin"})
        std::filesystem::create_directory(folder / name);
    const std::vector<std::string> program{"-n", "5", "-p", "1"};
    // Adds a valid node and program number, so that such a row fails for the reason it is about.
    // The rows that test these numbers, or an operation that takes others, are written out in
    // full.
    const auto with = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), program.begin(), program.end());
        return arguments;
    };
    const std::string resetHelp = "\nInvalid Node-number!\n->to reset only one device:"
                                  "\ttype -n and the node-nr. of the device. \n\t\t\t\tCondition: 0 < node-nr < 128\n"
                                  "->to reset all: \t\ttype -n and 0\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string ending;
    };
    // The limits are tried at their first forbidden value: node 128, program 255, type 3, subindex
    // 255. Node 0 is refused for an upload, yet the message for reading an object includes it in
    // the interval. In `-f -d` the option takes `-d` as its file name, which is refused as
    // invalid. `EndsWith` leaves the earlier output open but is strict about the end, so the
    // exclamation mark that a binary download prints and a comparison does not is checked too.
    for (const Case& c : std::vector<Case>{
             {{"-u", "-n", "0", "-p", "1", "-f", "x"},
              "\nInvalid node-number! \nIt must be in this interval : 0<node-number<128"},
             {{"-e", "-n", "5"}, "\nInvalid program-number! \nIt must be in this interval : 0<program-number<255"},
             {{"-e", "-n", "5", "-p", "255"},
              "\nInvalid program-number! \nIt must be in this interval : 0<program-number<255"},
             {with({"-d", "-i", "bin", "-f", "-d"}), "\nInvalid path or file name!"},
             {with({"-c", "-i", "bin"}), "\nInvalid path or file name!"},
             {with({"-d", "-f", "x.elf", "-i", "elf"}),
              "\nInvalid file format! \"bin\", \"hex\" or \"srec\" expected!"},
             {with({"-c", "-f", "x.bin"}), "\nInvalid file format! \"bin\", \"hex\" or \"srec\" expected!"},
             {{"-a", "-n", "5", "-x", "0x1008"}, "\nPlease enter at least all of the following parameter: n, x, g "},
             {{"-a", "-n", "128", "-x", "0x1008", "-g", "0"},
              "\nInvalid node-number! \nIt must be in this interval : 0<=node-number<128"},
             {{"-a", "-n", "5", "-x", "0x1008", "-g", "3"},
              "\nInvalid Type! \nIt must be in this interval : 0<=Type<3"},
             {{"-a", "-n", "5", "-x", "0x1008,255", "-g", "0"},
              "\nInvalid subindex! \nIt must be in this interval : 0<subindex<255"},
             {{"-r"}, resetHelp},
             {{"-r", "-n", "128"}, resetHelp},
             {with({"-d", "-i", "bin", "-f", "empty.bin"}), "\nFile length is 0 or not valid!"},
             {with({"-d", "-i", "bin", "-f", "missing.bin"}), "\nFile open failure!"},
             {with({"-c", "-i", "bin", "-f", "missing.bin"}), "\nFile open failure"},
             {with({"-d", "-i", "hex", "-f", "nodata.hex"}), "%\nFailure in download function!"},
             {with({"-c", "-i", "srec", "-f", "missing.srec"}),
              "\nRecord file open failure!\nFailure in download function!"},
             // A folder opens as a stream, and fails only when it is read.
             {with({"-d", "-i", "hex", "-f", "d.hex"}), "\nRecord file open failure!\nFailure in download function!"},
             {with({"-c", "-i", "hex", "-f", "d.hex"}), "\nRecord file open failure!\nFailure in download function!"},
             {with({"-d", "-i", "srec", "-f", "d.srec"}), "\nRecord file open failure!\nFailure in download function!"},
             {with({"-c", "-i", "srec", "-f", "d.srec"}), "\nRecord file open failure!\nFailure in download function!"},
             {with({"-d", "-i", "bin", "-f", "d.bin"}), "\nFile open failure!"},
             {with({"-c", "-i", "bin", "-f", "d.bin"}), "\nFile open failure"},
         }) {
        const auto result = run(c.arguments);
        EXPECT_EQ(result.code, 1) << c.ending;
        EXPECT_THAT(result.output, EndsWith(c.ending));
        EXPECT_THAT(result.requests, IsEmpty()) << c.ending;
    }
}

// A file that opens and then fails to read, on a bus that only the tool uses: the tool says which file and why, and
// the bus goes with it.
TEST_F(Canloader, FailsOnAFileThatOpensButCannotBeReadAndLeavesNoBusBehind) {
    // The fixture's spy is a member of `bus` and would keep it alive, so this test needs a second
    // name to see whether the tool removes a bus that it alone uses.
    const std::string lonely = test::uniqueName("canloader");
    const std::filesystem::path memory = "/dev/shm/vorn_can." + lonely;
    const std::string record = "\nRecord file open failure!\nFailure in download function!";
    struct Case {
        std::string operation;
        std::string format;
        std::string ending;
    };
    for (const Case& c : std::vector<Case>{
             {"-d", "bin", "\nFile open failure!"},
             {"-d", "hex", record},
             {"-d", "srec", record},
             {"-c", "bin", "\nFile open failure"},
             {"-c", "hex", record},
             {"-c", "srec", record},
         }) {
        const std::string name = c.operation + " " + c.format;
        // `/proc/self/mem` can be opened, but reading it from offset 0 fails with an input/output
        // error, as nothing is mapped at that address. That separates a failed read from a failed
        // open without any special hardware.
        const auto result = run({c.operation, "-i", c.format, "-f", "/proc/self/mem", "-n", "5", "-p", "1"}, {},
                                "PCI1=virtual:" + lonely);
        EXPECT_EQ(result.code, 1) << name;
        EXPECT_THAT(result.output, EndsWith(c.ending)) << name;
        EXPECT_EQ(result.errors, "canloader: cannot read /proc/self/mem: Input/output error\n") << name;
        // The shared memory of the bus has to be gone although the run ended in an error, so the
        // error path must leave the bus as the normal one does.
        EXPECT_FALSE(std::filesystem::exists(memory)) << name;
    }
    // A binary file now names its cause as a record file does.
    for (const std::string operation : {"-d", "-c"}) {
        const auto missing = run({operation, "-i", "bin", "-f", "missing.bin", "-n", "5", "-p", "1"});
        EXPECT_EQ(missing.errors, "canloader: cannot read missing.bin: No such file or directory\n") << operation;
    }
}

TEST_F(Canloader, ScanFindsEveryNodeOnABusyBusAndListsItsNames) {
    CanopenNode five(bus, 5, identified("ABCD"));
    CanopenNode other(bus, 0x41, identified("Motor controller"));
    // A device that answers no SDO sends a frame every millisecond.
    std::atomic<bool> talking = true;
    // The traffic is there to show that foreign frames neither pass for an answer nor use up the
    // time a node has for one. Adding 1 ms to the planned time, not to the present one, keeps the
    // rate steady when a wake-up comes late.
    std::thread talker([&] {
        const auto channel = can::openVirtual({"PCI2", can::Backend::Virtual, bus}, 0x011C);
        for (auto tick = can::Clock::now(); talking; tick += 1ms) {
            std::this_thread::sleep_until(tick);
            channel->write({.id = 0x181, .length = 8});
        }
    });
    const auto result = run({"-s"});
    // The thread is stopped and joined before the first assertion: an `ASSERT` that returned with
    // the thread still joinable would end the whole test program.
    talking = false;
    talker.join();

    EXPECT_EQ(result.code, 0);
    // The node number appears in decimal with three digits and in hexadecimal, so 0x41 is listed
    // as "Node 065 (0x41)".
    const auto listed = [](int node, std::string_view name) {
        return fmt::format("\nNode {:03} (0x{:02X}) :\nDev-name:\t{}\nHw-ver:\t\tHardware 1.2\nSw-ver:\t\t1.0\n", node,
                           node, name);
    };
    EXPECT_EQ(result.output, "\n\nScanning...\nDevice(s) found in the net\nAvailable node-numbers:\n" +
                                 listed(5, "ABCD") + listed(0x41, "Motor controller") + "\n\n");
    // Node 5 costs five requests: one for "ABCD", three for "Hardware 1.2" (the start and segments
    // of 7 and 5 bytes) and one for "1.0". Node 0x41 costs eight, as "Motor controller" has 16
    // characters and needs the start and three segments. The assertion also guards the indices
    // below.
    ASSERT_EQ(result.requests.size(), 127u + 5 + 8) << "the scan, then one request for a short text and one more "
                                                       "for each segment of a long one";
    // The scan asks nodes 1 to 127 in ascending order, and the names are read only after the last
    // of them has been asked.
    EXPECT_EQ(result.requests[0], "601 40 00 10 00 00 00 00 00");
    EXPECT_EQ(result.requests[126], "67F 40 00 10 00 00 00 00 00");
    EXPECT_EQ(result.requests[127], "605 40 08 10 00 00 00 00 00");
}

TEST_F(Canloader, ScanOfAnEmptyBusWaitsForEachNodeAndRunsBeforeTheReset) {
    std::vector<can::Clock::time_point> seen;
    // The reset is given first on the command line and the scan last, so the expected order is the
    // tool's and not that of the options.
    const auto result = run({"-r", "-n0", "-s"}, [&](test::Process&, const std::vector<std::string>& requests) {
        // Gives every new request the time at which it was noticed. Requests that arrive within
        // one pass get nearly the same time.
        while (seen.size() < requests.size())
            seen.push_back(can::Clock::now());
    });
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.output, "\n\nScanning...\nNo devices found in the net.\nResetting!\n\n");
    ASSERT_EQ(result.requests.size(), 128u);
    EXPECT_EQ(result.requests.front(), "601 40 00 10 00 00 00 00 00");
    EXPECT_EQ(result.requests.back(), "000 81 00");
    // From the first to the last of the 127 requests there are 126 waits of 6 ms, which is 756 ms;
    // 20 ms are allowed for late sightings, so 736 ms must have passed.
    EXPECT_GE(seen[126] - seen[0], 126 * 6ms - 20ms) << "each node has 6 ms to answer";
}

TEST_F(Canloader, DownloadsUploadsComparesAndErasesAProgram) {
    CanopenNode node(bus, 5, identified("ABCD"));
    const std::vector<std::string> program{"-n", "5", "-p", "1"};
    const auto with = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), program.begin(), program.end());
        return arguments;
    };

    const auto download = run(with({"-d", "-i", "bin", "-f", file("f15.bin", fifteen)}));
    EXPECT_EQ(download.code, 0);
    // The bar has 50 places, so it shows half the percentage, rounded down. After 7 of 15 bytes
    // that is 46 % and 23 marks, after 14 bytes 93 % and 46 marks. Each state starts with a
    // carriage return and overwrites the one before.
    EXPECT_EQ(download.output,
              "\n" + dashes +
                  "\nDownloading...\n  0% completed:  0% .................................................. "
                  "100%\r 46% completed:  0% " +
                  std::string(23, '#') + "\r 93% completed:  0% " + std::string(46, '#') + "\r100% completed:  0% " +
                  std::string(50, '#') + "\nDownload completed!" + dashes + "\n\n");
    // 0x21 starts a segmented download and states its size, here 0x0F, for object 0x1F50 with the
    // program number as subindex. The segments alternate the toggle bit: 00, 10, then 0D, which
    // has the toggle clear again, six unused bytes and the mark of the last segment.
    EXPECT_THAT(download.requests, ElementsAre("605 21 50 1F 01 0F 00 00 00", "605 00 01 02 03 04 05 06 07",
                                               "605 10 08 09 0A 0B 0C 0D 0E", "605 0D 0F 00 00 00 00 00 00"));
    EXPECT_EQ(node.entry({0x1F50, 1}), fifteen);

    const auto upload = run(with({"-u", "-f", "back.bin"}));
    EXPECT_EQ(upload.code, 0);
    EXPECT_THAT(upload.output, HasSubstr("\r100% completed:  0% " + std::string(50, '#') + "\nUpload completed!"));
    EXPECT_EQ(test::readFile(folder / "back.bin"), std::string(fifteen.begin(), fifteen.end()));
    // `/dev/full` opens normally and refuses every write for lack of space, so this checks that an
    // upload is reported complete only once its data has really been written.
    const auto full = run(with({"-u", "-f", "/dev/full"}));
    EXPECT_EQ(full.code, 1);
    EXPECT_THAT(full.errors, HasSubstr("cannot write /dev/full: No space left on device"));
    EXPECT_THAT(full.output, ::testing::Not(HasSubstr("Upload completed!")));

    struct Comparison {
        Bytes file;
        int code;
        std::string verdict;
    };
    // `changed` differs in its tenth byte, inside the second segment, so the mismatch is found
    // while data is still to come. `longer` agrees with all that the node holds and then has one
    // byte more. `shorter` is a prefix of eight bytes, and a comparison that reaches the end of
    // the file counts as a match.
    Bytes changed = fifteen, longer = fifteen, shorter = fifteen;
    changed[9] = 0;
    longer.push_back(16);
    shorter.resize(8);
    for (const auto& [bytes, code, verdict] : std::vector<Comparison>{{fifteen, 0, "\nData match exactly!"},
                                                                      {changed, 1, "\nData don't match!"},
                                                                      {longer, 1, "\nData don't match!"},
                                                                      {shorter, 0, "\nData match exactly!"}}) {
        const auto compare = run(with({"-c", "-i", "bin", "-f", file("compared.bin", bytes)}));
        EXPECT_EQ(compare.code, code) << verdict << " for " << bytes.size() << " bytes";
        EXPECT_THAT(compare.output, HasSubstr(verdict + dashes + "\n"));
    }
    // The events cover the whole test so far. The longer file adds no abort, because the node has
    // sent all 15 bytes before the missing sixteenth is noticed.
    const auto aborts = std::ranges::count(node.events(), test::NodeEvent::Kind::Aborted, &test::NodeEvent::kind);
    EXPECT_EQ(aborts, 3) << "a full disk, the changed byte and the short file abort the upload; complete ones are "
                            "not aborted";

    const auto erase = run(with({"-e"}));
    EXPECT_EQ(erase.code, 0);
    EXPECT_EQ(erase.output, "\n\nProgram 1 is erased!\n\n\n");
    // 0x2F writes a single byte within the request itself: the value 4 to object 0x1F51, with the
    // program number as subindex.
    EXPECT_THAT(erase.requests, ElementsAre("605 2F 51 1F 01 04 00 00 00"));
    EXPECT_EQ(node.entry({0x1F51, 1}), Bytes{4});

    // Fourteen bytes fill two segments exactly. The second must carry the end mark itself (0x11:
    // toggle set, no unused byte, last segment), with no empty segment after it.
    const auto fourteen = run(with({"-d", "-i", "bin", "-f", file("f14.bin", Bytes(14, 0xAB))}));
    EXPECT_EQ(fourteen.code, 0);
    EXPECT_THAT(fourteen.requests, ElementsAre("605 21 50 1F 01 0E 00 00 00", "605 00 AB AB AB AB AB AB AB",
                                               "605 11 AB AB AB AB AB AB AB"));
}

TEST_F(Canloader, UploadsAndComparesAProgramThatComesInOneAnswer) {
    // Three bytes fit into the first answer, so no segments follow and the length comes from the
    // count of unused bytes in that answer.
    CanopenNode node(bus, 5, identified("ABCD").set({0x1F50, 2}, {0xC0, 0xFF, 0xEE}));
    const auto upload = run({"-u", "-n", "5", "-p", "2", "-f", "short.bin"});
    EXPECT_EQ(upload.code, 0);
    EXPECT_EQ(test::readFile(folder / "short.bin"), "\xC0\xFF\xEE");
    EXPECT_EQ(run({"-c", "-i", "bin", "-f", "short.bin", "-n", "5", "-p", "2"}).code, 0);
    // The extra byte is 0, which an unused byte of the answer may hold as well. A comparison that
    // ignored the answer's length could take the two for equal.
    const auto longer = run({"-c", "-i", "bin", "-f", file("long.bin", {0xC0, 0xFF, 0xEE, 0}), "-n", "5", "-p", "2"});
    EXPECT_EQ(longer.code, 1);
    EXPECT_THAT(longer.output, HasSubstr("\nData don't match!"));
}

TEST_F(Canloader, DownloadsRecordFilesAsOneImage) {
    CanopenNode node(bus, 5, identified("ABCD"));
    folder.write("p.hex", ":020000040001F9\n:04001000DEADBEEFB4\n:04001800CAFEBABEA4\n:00000001FF\n");
    folder.write("p.srec",
                 "S00600004844521B\r\nS30900010010DEADBEEFAD\r\nS30900010018CAFEBABE9D\r\nS70500000000FA\r\n");
    folder.write("cut.hex", ":020000040001F9\n:04001000DEADBEEFB4\n:04001800CAFEBABEA4");
    folder.write("damaged.hex", ":020000040001F9\n:04001000DEADBEEEB4\n:04001800CAFEBABEA4\n:00000001FF\n");
    // The data lies at 0x10010 and 0x10018. The image starts at the lower address, so nothing is
    // sent for the space before it, and the four bytes between the blocks are filled with 0xFF: 12
    // bytes in all.
    const Bytes image{0xDE, 0xAD, 0xBE, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xCA, 0xFE, 0xBA, 0xBE};
    // Both formats hold the same data, so they must produce the same frames. `p.srec` has CR LF
    // line ends; `cut.hex` lacks the end record and the last line break and is accepted
    // nonetheless.
    for (const auto& [name, format] :
         std::vector<std::pair<std::string, std::string>>{{"p.hex", "hex"}, {"p.srec", "srec"}, {"cut.hex", "hex"}}) {
        const auto result = run({"-d", "-i", format, "-f", name, "-n", "5", "-p", "1"});
        EXPECT_EQ(result.code, 0) << name;
        // The size is 0x0C. The last segment starts with 0x15: toggle set, two unused bytes and
        // the end mark, so the two closing zeros are padding and not data.
        EXPECT_THAT(result.requests, ElementsAre("605 21 50 1F 01 0C 00 00 00", "605 00 DE AD BE EF FF FF FF",
                                                 "605 15 FF CA FE BA BE 00 00"))
            << name;
        EXPECT_EQ(node.entry({0x1F50, 1}), image) << name;
        EXPECT_EQ(run({"-c", "-i", format, "-f", name, "-n", "5", "-p", "1"}).code, 0) << name;
    }
    // 3.75 GB apart: the comparison costs what the records hold, not their span.
    folder.write("far.srec", "S30900000000DEADBEEFBE\nS306F00000000108\n");
    // The node still holds the 12 bytes downloaded above. The first eight agree with the file,
    // since the gap reads as 0xFF, and byte 8 differs (0xCA against 0xFF).
    const auto far = run({"-c", "-i", "srec", "-f", "far.srec", "-n", "5", "-p", "1"});
    EXPECT_EQ(far.code, 1);
    EXPECT_THAT(far.output, HasSubstr("\nData don't match!"));
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    // Linux gives the peak in kB and, for children, that of the largest one waited for. The limit
    // is thus 512 MB for the programs this process has run, where filling the gap would take 3.75
    // GB.
    EXPECT_LT(children.ru_maxrss, 512 * 1024) << "kB at the most of any program run";

    const auto damaged = run({"-d", "-i", "hex", "-f", "damaged.hex", "-n", "5", "-p", "1"});
    EXPECT_EQ(damaged.code, 1);
    EXPECT_THAT(damaged.output, EndsWith("%\nFailure in download function!"));
    EXPECT_THAT(damaged.errors, HasSubstr("damaged.hex line 2: checksum error"));
    // The whole file is read and checked before the first request, so a damaged line cannot leave
    // a half-written program in the node.
    EXPECT_THAT(damaged.requests, IsEmpty());
}

TEST_F(Canloader, ReadsAndWritesObjectsByType) {
    // Objects of one, two and four bytes with all bits set show that the sign is taken from the
    // width the node answers with: as INT each is -1, as UINT it is the largest value of that
    // width.
    CanopenNode motor(bus, 0x41,
                      identified("M")
                          .setNumber({0x2512, 0}, 0, 2)
                          .set({0x2513, 0}, {0xFF})
                          .set({0x2514, 0}, {0xFF, 0xFF})
                          .set({0x2515, 0}, {0xFF, 0xFF, 0xFF, 0xFF})
                          .set({0x2516, 0}, {'A', 'B', 'C', 'D'}));
    CanopenNode eight(bus, 8, identified("E").setText({0x2510, 7}, "the seventh entry"));
    struct Case {
        std::vector<std::string> arguments;
        std::string printed;
        std::string request;
        int code = 0;
    };
    // The order of the rows matters: the first writes 0x1234, which the next two read back from
    // the node. With `-w` and `-a` together the tool reads, and so it does for a write of 8 bytes.
    // `010` is octal and means node 8. `-p 7` takes the place of the subindex 3 given with `-x`. A
    // text requested as a number prints nothing and is still a success.
    for (const Case& c : std::vector<Case>{
             {{"-w0x1234,2", "-n0x41", "-x0x2512,0", "-g1"}, "", "641 2B 12 25 00 34 12 00 00"},
             {{"-a", "-n0x41", "-x0x2512,0", "-g1"}, "4660 (0x1234)\n", "641 40 12 25 00 00 00 00 00"},
             {{"-w0x1234,2", "-a", "-n0x41", "-x0x2512", "-g2"}, "4660 (0x1234)\n", "641 40 12 25 00 00 00 00 00"},
             {{"-w5,8", "-n0x41", "-x0x2513", "-g1"}, "255 (0xFF)\n", "641 40 13 25 00 00 00 00 00"},
             {{"-a", "-n0x41", "-x0x2513", "-g2"}, "-1 (0xFF)\n", "641 40 13 25 00 00 00 00 00"},
             {{"-a", "-n0x41", "-x0x2514", "-g2"}, "-1 (0xFFFF)\n", "641 40 14 25 00 00 00 00 00"},
             {{"-a", "-n0x41", "-x0x2515", "-g2"}, "-1 (0xFFFFFFFF)\n", "641 40 15 25 00 00 00 00 00"},
             {{"-a", "-n0x41", "-x0x2515", "-g1"}, "4294967295 (0xFFFFFFFF)\n", "641 40 15 25 00 00 00 00 00"},
             {{"-a", "-n0x41", "-x0x2516", "-g0"}, "ABCD\n", "641 40 16 25 00 00 00 00 00"},
             {{"-a", "-n", "010", "-x0x2510,3", "-p", "7", "-g0"},
              "the seventh entry\n",
              "608 40 10 25 07 00 00 00 00"},
             {{"-a", "-n", "010", "-x0x2510,7", "-g1"}, "", "608 40 10 25 07 00 00 00 00"},
             {{"-a", "-n0x41", "-x0x3000", "-g0"},
              "\nAn error message with the beginning of 0x80 received!",
              "641 40 00 30 00 00 00 00 00",
              1},
         }) {
        const auto result = run(c.arguments);
        EXPECT_EQ(result.code, c.code) << c.request;
        // A failed run prints its message without the closing line break that a successful one
        // adds.
        EXPECT_EQ(result.output, "\n" + c.printed + (c.code == 0 ? "\n" : ""));
        ASSERT_THAT(result.requests, ::testing::Not(IsEmpty()));
        // Just the first request is compared, since a long text is followed by one request for
        // each segment. The assertion before it keeps `front` from being called on an empty list.
        EXPECT_EQ(result.requests.front(), c.request);
    }
    // The value is sent and stored with its low byte first, so 0x1234 appears as 34 12.
    EXPECT_EQ(motor.entry({0x2512, 0}), (Bytes{0x34, 0x12}));
}

TEST_F(Canloader, ResetsByNmtAndFailsWhenTheFrameIsRefused) {
    CanopenNode node(bus, 5, identified("ABCD"));
    const auto all = run({"-r", "-n0"});
    EXPECT_EQ(all.code, 0);
    EXPECT_EQ(all.output, "\n\nResetting!\n\n");
    EXPECT_THAT(all.requests, ElementsAre("000 81 00"));
    EXPECT_EQ(node.events().back().code, 0x81u);

    can::VirtualBusControl control(bus);
    // The status applies to the whole bus and makes it refuse frames, so the reset fails at the
    // write and not at a missing answer.
    control.setBusStatus(can::status::TransmitFull);
    const auto refused = run({"-r", "-n5"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.output, "\nError: CAN-Write function failure");
}

TEST_F(Canloader, ASilentNodeTimesOut) {
    std::vector<can::Clock::time_point> seen;
    const auto result =
        run({"-a", "-n9", "-x0x1008", "-g0"}, [&](test::Process&, const std::vector<std::string>& requests) {
            while (seen.size() < requests.size())
                seen.push_back(can::Clock::now());
        });
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.output, "\n\nTimeout!");
    // No node 9 exists on this bus. The abort frame repeats the index and subindex of the request
    // it gives up, unlike the one a signal sends, which leaves them at zero.
    ASSERT_THAT(result.requests, ElementsAre("609 40 08 10 00 00 00 00 00", "609 80 08 10 00 00 00 00 00"))
        << "the unanswered request is aborted";
    // The limit is 10 ms below the half second because both times are those at which the polling
    // loop noticed the requests.
    EXPECT_GE(seen[1] - seen[0], 490ms) << "the node has half a second to answer";
}

TEST_F(Canloader, ASignalAbortsTheTransferUnderWayAndEndsWithItsNumber) {
    CanopenNode node(bus, 5, identified("ABCD"));
    // 256 kB need more than 37,000 segments, so the transfer is still under way when the signal
    // arrives after 20 requests.
    const std::string big = file("big.bin", Bytes(256 * 1024, 0x5A));
    struct Case {
        int signal;
        std::vector<std::string> arguments;
        std::string name;
        std::size_t after; ///< requests seen before the signal
        bool aborts;
    };
    // The SIGSEGV here comes from another process, so `onFault` merely notes it and the main path
    // ends the program, as for SIGINT; a fault of the tool itself has its own test below. The last
    // row interrupts the run after the reset frame, when no SDO transfer is open and no abort may
    // be sent.
    for (const Case& c : std::vector<Case>{
             {SIGINT, {"-d", "-i", "bin", "-f", big, "-n5", "-p1"}, "\nINT", 20, true},
             {SIGTERM, {"-d", "-i", "bin", "-f", big, "-n5", "-p1"}, "\nTERM", 20, true},
             {SIGSEGV, {"-d", "-i", "bin", "-f", big, "-n5", "-p1"}, "\nSEGV", 20, true},
             {SIGINT, {"-r", "-n5"}, "\nINT", 1, false},
         }) {
        bool sent = false;
        const auto result = run(c.arguments, [&](test::Process& program, const std::vector<std::string>& requests) {
            // The callback runs on each pass, so `sent` makes sure that the program gets one
            // signal and not a series of them.
            if (!sent && requests.size() >= c.after) {
                program.signal(c.signal);
                sent = true;
            }
        });
        // The tool exits by itself with the signal's number as its code; it is not killed by the
        // signal.
        EXPECT_EQ(result.code, c.signal) << c.name;
        EXPECT_THAT(result.output, EndsWith("\nsignal handling..." + c.name)) << c.name;
        const auto aborts = std::ranges::count_if(
            result.requests, [](const std::string& request) { return request.starts_with("605 80"); });
        // Exactly one abort: the main path sends it, and the courier must not add a second.
        EXPECT_EQ(aborts, c.aborts ? 1 : 0) << c.name;
        if (!c.aborts) {
            EXPECT_THAT(result.requests, ElementsAre("000 81 05")) << c.name;
        }
    }
}

TEST_F(Canloader, ASignalBeforeTheChannelIsOpenSendsNothing) {
    // The channel does not respond while the tool opens it, and responds again while the tool waits to give up.
    can::VirtualBusControl control(bus);
    // Set before the program starts, so that its attempt to open the channel meets a bus that does
    // not respond.
    control.setBusStatus(can::status::NotResponding);
    bool sent = false;
    const auto result = run({"-d", "-i", "bin", "-f", file("f15.bin", fifteen), "-n5", "-p1", "-h", "PCI1"},
                            [&](test::Process& program, const std::vector<std::string>&) {
                                // The printed text shows that the tool is past the failed attempt,
                                // so the signal arrives in the wait that follows and not before
                                // the handlers are in place.
                                if (sent || !program.printed("does not respond"))
                                    return;
                                // The bus works again before the signal is sent, so a frame sent
                                // by mistake would get through to the spy and the check for no
                                // requests means something.
                                control.setBusStatus(0);
                                program.signal(SIGINT);
                                sent = true;
                            });
    ASSERT_TRUE(sent) << result.errors;
    EXPECT_EQ(result.code, SIGINT);
    EXPECT_EQ(result.output, "\n\nsignal handling...\nINT");
    EXPECT_THAT(result.requests, IsEmpty());
}

TEST_F(Canloader, ASignalWhileAChannelFailsToOpenLeavesNoBusBehind) {
    const std::string lonely = test::uniqueName("canloader");
    // Held by a pointer so that the callback can leave the bus early. While the control is a
    // member, the shared memory would remain whatever the tool does.
    auto control = std::make_unique<can::VirtualBusControl>(lonely);
    control->setBusStatus(can::status::NotResponding);
    const auto result = run(
        {"-r", "-n0", "-h", "PCI1"},
        [&](test::Process& program, const std::vector<std::string>&) {
            // Once the control has been released, the empty pointer also serves as the mark that
            // the signal has been sent.
            if (!control || !program.printed("does not respond"))
                return;
            control.reset(); // the tool is alone on the bus now
            program.signal(SIGINT);
        },
        "PCI1=virtual:" + lonely);
    // A control that still exists means that the expected text did not appear and no signal was
    // sent, so the later checks would prove nothing.
    ASSERT_FALSE(control) << result.errors;
    EXPECT_EQ(result.code, SIGINT);
    EXPECT_FALSE(std::filesystem::exists("/dev/shm/vorn_can." + lonely));
}

TEST_F(Canloader, AFaultOfTheToolAbortsTheTransferFromItsHandler) {
    // The tool's code runs in a forked child, as the handler ends its process. The child leaves
    // through `_exit` on every path, so it neither returns into the test framework nor runs the
    // destructors of the fixture it shares with the parent.
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(::open((folder / "output").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
        ::setenv("VORN_CAN", ("PCI1=virtual:" + bus).c_str(), 1);
        // The handlers must be in place before the link opens and the signal is raised. `onFault`
        // leaves the abort frame to the courier, so the frame expected below also shows that
        // opening the link has attached one.
        canloader::signals::install();
        const auto link = canloader::Link::open(std::nullopt, 250);
        if (!link)
            ::_exit(100);
        // Plays the part of a transfer to node 5. It has to live until the signal is raised,
        // because its destructor clears the identifier and the handler would then send nothing.
        const canloader::signals::TransferUnderWay underWay(0x605);
        // A signal raised by the process itself carries neither `SI_USER` nor `SI_QUEUE`, so
        // `onFault` takes its fatal path instead of noting a request. The codes 100 and 101 tell a
        // link that did not open and a handler that returned from the expected end.
        std::raise(SIGSEGV); // as the processor raises it: the handler cannot return
        ::_exit(101);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The handler ends the process with `_exit`, so the child must have exited normally. A second
    // fault inside the handler would show up here as a death by signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), SIGSEGV);
    EXPECT_EQ(test::readFile(folder / "output"), "\nsignal handling...\nSEGV");
    std::vector<std::string> requests;
    // The spy belongs to the parent and joined before the fork, so the frame that the child's
    // courier wrote is waiting to be read.
    collect(requests);
    EXPECT_THAT(requests, ElementsAre("605 80 00 00 00 00 00 00 00"));
}

} // namespace

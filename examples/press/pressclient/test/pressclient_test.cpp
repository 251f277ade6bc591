// pressclient against the sample press's hosts, each a vornhost on its file of examples/press and a copy of the
// sample store, as the demo runs them.
#include "platform/pixkit/png.hpp"
#include "platform/testing/files.hpp"
#include "platform/testing/process.hpp"
#include "platform/testing/wait.hpp"
#include "platform/vorn/testing/broker.hpp"
#include "platform/vorn/values/bmp.hpp"
#include "plugins/common/testing/press_host.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::MatchesRegex;

// What one run of pressclient left behind. The status is -1 if it did not end in time.
struct Outcome {
    int status;
    std::vector<std::string> lines; ///< of standard output
    std::string errors;
};

// Gives each test its own store, folder and broker. The derived fixtures call start() from their
// constructors with the file they need; the tests then run the real pressclient program through
// pressclient() or lines() and check what it prints.
class SamplePress : public testing::Test {
protected:
    // Additions to the store's catalogue have to come in here, because the store is const and is
    // built before a derived constructor's body can run.
    explicit SamplePress(std::string_view catalogueAdditions = {}) : store(catalogueAdditions) {}

    /// A vornhost on the sample file, on this test's store, with the objects of `joined` after its own.
    void start(const std::string& file, const std::string& joined = {}) {
        std::string configuration = test::readFile(test::sourceDir() / "examples/press" / file);
        if (!joined.empty()) {
            const std::string other = test::readFile(test::sourceDir() / "examples/press" / joined);
            // Its one plug-in joins the modules, and its objects the file's.
            const std::size_t name = other.find("modules = [\"") + 12;
            const std::size_t modulesEnd = configuration.find(']', configuration.find("modules = ["));
            // Puts the name before the closing bracket: ["a"] joined with "b" becomes ["a", "b"].
            // The 12 used to find the name is the length of the text modules = [" that stands
            // before it.
            configuration.insert(modulesEnd, ", \"" + other.substr(name, other.find('"', name) - name) + '"');
            // Copies from the first line that opens with '['. What stands above it is left out,
            // since its settings would otherwise land in the last table of the first file.
            configuration += other.substr(other.find("\n[") + 1);
        }
        // The sample file must contain this very text; without it find gives npos and replace
        // throws. The path goes into single quotes, a literal string in TOML, so backslashes in it
        // need no escaping.
        const std::string storeLine = "DataStore = \"store\"";
        configuration.replace(configuration.find(storeLine), storeLine.size(),
                              "DataStore = '" + store.path().string() + "'");
        folder.write("press.toml", configuration);
        // The host runs in the temporary folder, so press.toml and any file that a fixture wrote
        // there beforehand lie in its working folder.
        host.emplace("vornhost", std::vector<std::string>{"-a", "press", "-m", test::libDir(), "-s", broker.address()},
                     test::ProcessOptions{.folder = folder.path()});
        // Waiting for this line keeps a client from asking a host that is still starting.
        // ASSERT_TRUE needs a function that returns void, which is why the check is here and not
        // in the fixtures' constructors; a failure during construction keeps the test body from
        // running.
        ASSERT_TRUE(host->waitForLine("press: started")) << host->errors();
    }

    // Runs the program to its end and only then collects its output. The options let a test set
    // the environment, as the patience test does.
    Outcome pressclient(std::vector<std::string> arguments, test::ProcessOptions options = {}) {
        test::Process client("pressclient", arguments, std::move(options));
        // Longer than pressclient's own waits, which a sanitizer's build lengthens as it lengthens ours.
        const int status = client.wait(std::chrono::seconds(60) * test::slowness).value_or(-1);
        std::vector<std::string> lines;
        // Splitting at line ends alone keeps the tabs, also a trailing one, so tests can match
        // empty last fields.
        std::istringstream output(client.output());
        for (std::string line; std::getline(output, line);)
            lines.push_back(line);
        return {status, lines, client.errors()};
    }

    /// Standard output, or the failure with its errors.
    std::vector<std::string> lines(std::vector<std::string> arguments) {
        const Outcome run = pressclient(arguments);
        // EXPECT and not ASSERT, as the function returns a value: the lines go back to the caller
        // even after a failure. The host's errors are added because the cause may lie on its side.
        EXPECT_EQ(run.status, 0) << testing::PrintToString(arguments) << ": " << run.errors << host->errors();
        return run.lines;
    }

    const test::SampleStore store;
    const test::TempDir folder;
    const test::Broker broker;
    // Declared last and so destroyed first, while the broker, the folder and the store still
    // exist. Optional, because it can start only once a derived fixture has named its file.
    std::optional<test::Process> host;
};

// Adds the archives job1 and job2 with the same name, customer and format, so that any difference
// a test later sees between them comes from its own edits.
class JobManager : public SamplePress {
protected:
    /// With the objects of the file `joined` in the host of the job manager.
    explicit JobManager(const std::string& joined = {})
        : SamplePress(R"(
        [Jobman.LocalJobs]
        set = {State = "JobPrep", JobName = "Labels"}
        [job1.JobDscr]
        rows = [{JobName = "Labels", Customer = "ACME"}]
        [job1.ProductDscr]
        rows = [{FormatLength = 450, FormatWidth = 300}]
        [job1.PrintProcess]
        rows = [{Konter = "front", Cam1Side = "front", Cam2Side = "reverse"}]
        [job2.JobDscr]
        rows = [{JobName = "Labels", Customer = "ACME"}]
        [job2.ProductDscr]
        rows = [{FormatLength = 450, FormatWidth = 300}]
        [job2.PrintProcess]
        rows = [{Konter = "front", Cam1Side = "front", Cam2Side = "reverse"}]
    )") {
        start("jobman.toml", joined);
    }
};

// Follows the customer through three places: the job's archive, the machine's SysGlobal table and
// the edit. Each step depends on the job that the step before left in the machine.
TEST_F(JobManager, ListsTheJobsAndTakesOneToTheMachineWithTheSettingOfItsLastEdit) {
    EXPECT_THAT(lines({"jobs"}), ElementsAre("job\tjob1\tLabels\tJobPrep", "job\tjob2\tLabels\tJobPrep",
                                             "job\tjob3\tLabels\tJobPrep", "job\tjob4\tLabels\tJobPrep"));
    EXPECT_THAT(lines({"transfer", "job1"}), ElementsAre("machine\tjob1\tLabels"));
    EXPECT_THAT(lines({"table", "System", "SysGlobal", "Customer:string"}), ElementsAre("row\tACME"));

    // An edit of another job reaches the machine when that job is transferred.
    EXPECT_THAT(lines({"jobedit", "job2", "press.etadmin.CustomerIf=Beta", "press.jobman.JobNameIf=Tags"}),
                ElementsAre("edited\tjob2\tpress.etadmin.CustomerIf\tBeta",
                            "edited\tjob2\tpress.jobman.JobNameIf\tTags", "job\tjob2\tTags\tJobPrep"));
    // The archive has the new customer while the machine still holds job1's ACME: an edit alone
    // must not touch the machine.
    EXPECT_THAT(lines({"table", "job2", "JobDscr", "Customer:string"}), ElementsAre("row\tBeta"));
    EXPECT_THAT(lines({"table", "System", "SysGlobal", "Customer:string"}), ElementsAre("row\tACME"));
    EXPECT_THAT(lines({"transfer", "job2"}), ElementsAre("machine\tjob2\tTags"));
    EXPECT_THAT(lines({"table", "System", "SysGlobal", "Customer:string"}), ElementsAre("row\tBeta"));

    // The job in the machine is edited in its archive once it has left the machine.
    const Outcome refused = pressclient({"jobedit", "job2", "press.etadmin.CustomerIf=Gamma"});
    // Status 1 is a command that ran and was refused; 2 would mean that the call itself was wrong.
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.errors, HasSubstr("job2 is in the machine"));
    // After the release DefJob is in the machine. It has no name, hence the trailing tab, and job2
    // can be edited again.
    EXPECT_THAT(lines({"release"}), ElementsAre("machine\tDefJob\t"));
    EXPECT_THAT(lines({"jobedit", "job2", "press.etadmin.CustomerIf=Gamma"}),
                ElementsAre("edited\tjob2\tpress.etadmin.CustomerIf\tGamma", "job\tjob2\tTags\tJobPrep"));
}

// Joins the objects of dtfman.toml to the job manager's host, so one process serves both and the
// jobs of JobManager are there to transfer.
class DataTransfer : public JobManager {
protected:
    DataTransfer() : JobManager("dtfman.toml") {}
};

TEST_F(DataTransfer, TransfersAJobOverTheConvertersAndCancelsItLeavingTheMachineAsItWas) {
    // Puts a known job into the machine first, so that the check of JobArchiv below can tell
    // whether the transfer of job2 changed it.
    EXPECT_THAT(lines({"transfer", "job1"}), ElementsAre("machine\tjob1\tLabels"));
    const auto transferred = lines({"dtftransfer", "job2"});
    // Stops the test here if the count is wrong, since the next line indexes the first element.
    // The third field is a number that the test does not fix, so it is matched by pattern.
    ASSERT_EQ(transferred.size(), 1U);
    EXPECT_THAT(transferred[0], MatchesRegex("dtftransfer\tjob2\t[0-9]+\t0\t0"));
    EXPECT_THAT(lines({"table", "System", "SysGlobal", "JobArchiv:string"}), ElementsAre("row\tjob1"));

    const Outcome refused = pressclient({"dtftransfer", "job9"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.errors, HasSubstr("transfer of job9 answered -1"));
    EXPECT_THAT(lines({"dtftransfer", "job2"}), testing::SizeIs(1)) << "the failed transaction has ended";
}

// Each pair holds a call and a part of the message it must give. All of these get past main's
// count of arguments and fail within the command, hence status 1. The lone "JobArchiv" fails for
// want of a type, and "inf" does parse as a number but is then refused as not finite.
TEST_F(JobManager, RefusesWhatThePressCannotDoWithTheReason) {
    // The list's type is spelled out because nested braces alone give the loop nothing to deduce
    // it from.
    for (const auto& [arguments, reason] : std::initializer_list<std::pair<std::vector<std::string>, const char*>>{
             {{"transfer", "job9"}, "the job manager lists no job job9"},
             {{"table", "System", "Nothing", "A:string"}, "the store has no table System.Nothing"},
             {{"table", "System", "SysGlobal", "JobArchiv:string,Nothing:string"},
              "System.SysGlobal has no column Nothing"},
             {{"table", "System", "SysGlobal", "JobArchiv:int32"}, "column JobArchiv is string, not int32"},
             {{"table", "System", "SysGlobal", "JobArchiv"},
              "the columns of System.SysGlobal are NAME:TYPE,..., not JobArchiv"},
             {{"jobedit", "job1", "press.etadmin.NoSuchIf=1"}, "press.etadmin.NoSuchIf"},
             {{"barcodes", "120"}, "a barcode's place is ACROSS:ALONG in mm, not 120"},
             {{"sheetauto", "sideways"}, "switched on or off, not sideways"},
             {{"sheetresults", "2", "-5"}, "the time must be a finite number of seconds above 0, not -5"},
             {{"sheetresults", "2", "inf"}, "the time must be a finite number of seconds above 0, not inf"},
             {{"sheetpositions", "wide", "0", "10"}, "the zoom must be a number, not \"wide\""}}) {
        const Outcome run = pressclient(arguments);
        EXPECT_EQ(run.status, 1) << reason;
        EXPECT_THAT(run.errors, HasSubstr(reason));
    }
    // Found out by main before any command runs, so the status is 2, as it is for transfer without
    // its argument below.
    const Outcome unknown = pressclient({"fly"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_THAT(unknown.errors, HasSubstr("no command fly"));
    EXPECT_EQ(pressclient({"transfer"}).status, 2) << "without its job";
}

class Service : public SamplePress {
protected:
    Service() { start("service_plugin.toml"); }
};

// Sets an edit ended with its OK against one left without it. Both are judged by the table
// command, which reads the store and not the panel's fields.
TEST_F(Service, APageChangesAMachineParameterInTheStore) {
    // Two fields in one edit, kept in two different tables, so the single OK has to store both.
    EXPECT_THAT(lines({"service", "press.service.OprSpeedIf=2.5", "press.service.NofLanesIf=6"}),
                ElementsAre("service\tpress.service.OprSpeedIf\t2.5", "service\tpress.service.NofLanesIf\t6"));
    EXPECT_THAT(lines({"table", "System", "MachDscr", "OprSpeed:double"}), ElementsAre("row\t2.5"));
    EXPECT_THAT(lines({"table", "System", "ZelMarkerGlobal", "NofLanes:int16"}), ElementsAre("row\t6"));

    // An edit made by hand and left without its OK is dropped with the panel that made it.
    EXPECT_THAT(lines({"panel", "press.service.EditMachIf", "press.service.OprSpeedIf=3"}),
                ElementsAre("set\tpress.service.EditMachIf\tpressed", "set\tpress.service.OprSpeedIf\t3.0"));
    // This is a new run with its own panel, after the one that opened the edit has ended;
    // UNMODIFIED shows that no edit stayed open behind it.
    EXPECT_THAT(lines({"show", "press.service.EditStateIf"}),
                ElementsAre("shown\tpress.service.EditStateIf\tUNMODIFIED"));
    // Still the 2.5 of the first edit: the 3 that was typed in never reached the store.
    EXPECT_THAT(lines({"table", "System", "MachDscr", "OprSpeed:double"}), ElementsAre("row\t2.5"));
}

// The picture has to be in the folder before the host starts there, hence the order in the
// constructor.
class WebVideo : public SamplePress {
protected:
    // The simulated monitor shows this picture, from which a store takes its thumbnail.
    WebVideo() {
        EXPECT_TRUE(vorn::writeBmp(folder / "monitor.bmp", vorn::image(vorn::ImageKind::Grey, 64, 48)));
        start("positions.toml");
    }
};

// Stored positions get numbers that the test does not fix, so they are matched by pattern, while
// the place across the web must come back exactly: -100, then 20, then 80 from the quick slot.
TEST_F(WebVideo, TheCameraGoesBackToAStoredViewAndAQuickSlot) {
    EXPECT_THAT(lines({"goto", "-100", "50"}),
                ElementsAre(MatchesRegex("stored\t[0-9]+\t-100"), MatchesRegex("at\t[0-9]+\t-100")));
    // A store loads the browser anew twice, under new names, while a position is already listed.
    EXPECT_THAT(lines({"goto", "20", "-60"}),
                ElementsAre(MatchesRegex("stored\t[0-9]+\t20"), MatchesRegex("at\t[0-9]+\t20")));
    EXPECT_THAT(lines({"quickstore", "q2", "80", "0"}), ElementsAre("quick\tq2\tACTIVE\t80", "at\tq2\t80"));
    // The slot's name is valid here, so it is the place that gets refused, by number() and with
    // its reason.
    const Outcome refused = pressclient({"quickstore", "q2", "wide", "0"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.errors, HasSubstr("the position must be a number, not \"wide\""));
}

TEST_F(WebVideo, LengthensEveryWaitByItsPatience) {
    // No image driver serves cam1's captures here: a twentieth of the 20 s that pressclient waits for them.
    const auto withPatience = [](const char* factor) {
        return test::ProcessOptions{.environment = {{"PRESSCLIENT_PATIENCE", factor}}};
    };
    // A real picture file, so that look gets as far as waiting for the captures and fails there,
    // not on its input.
    pixkit::bgr8_image_t print(40, 30);
    pixkit::write_png(folder / "print.png", boost::gil::const_view(print));
    const std::string printed = (folder / "print.png").string(), picture = (folder / "picture.png").string();
    const Outcome shortened = pressclient({"look", printed, "1", "40:30", picture}, withPatience("0.05"));
    EXPECT_EQ(shortened.status, 1);
    // 20 s * 0.05 = 1 s: the message gives the shortened time, which shows that the factor reached
    // the wait.
    EXPECT_THAT(shortened.errors, HasSubstr("waited in vain for the captures of cam1 at press.cam1.grab (1 s)"));
    // 0 and -1 are not above 0, "slow" is no number, and "inf" parses but is not finite. The two
    // messages differ, so only their common start is compared. The status is 2 because main checks
    // the factor before it runs look.
    for (const char* refused : {"0", "-1", "slow", "inf"}) {
        const Outcome run = pressclient({"look", printed, "1", "40:30", picture}, withPatience(refused));
        EXPECT_EQ(run.status, 2) << refused;
        EXPECT_THAT(run.errors, HasSubstr("PRESSCLIENT_PATIENCE must")) << refused;
    }
}

TEST_F(WebVideo, AUserPositionIsRepeatedOverTheSheet) {
    const auto printed = lines({"steprepeat", "-150"});
    // Ends the test on empty output, for which back() below would be undefined.
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed.back(), "grid\t4") << "two columns and two rows";
    // Counts the cells themselves, so the 4 in the grid line (2 columns * 2 rows) is checked
    // against what was really listed.
    EXPECT_EQ(std::ranges::count_if(printed, [](auto& line) { return line.starts_with("cell\t"); }), 4);
}

} // namespace

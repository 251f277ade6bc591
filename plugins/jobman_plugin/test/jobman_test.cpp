// The job manager as operators use it: two panels, the real data manager, coordination and configuration manager,
// and scripted converters.
#include "ifaces/jobman_ifc/iarchacc.hpp"
#include "ifaces/jobman_ifc/ieditctrl.hpp"
#include "platform/vorn/interfaces/iconfig.hpp"
#include "platform/vorn/interfaces/istrin.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/testing/loop.hpp"
#include "platform/vorn/values/calendar.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"
#include "plugins/common/testing/scripted_converter.hpp"

#include <filesystem>
#include <functional>

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using vorn::Mstr;
using vorn::Str;

// The second word of each pair in ConvertTools and EditTools is the address at which the fixture's
// converters and tools serve, and "seljob" is where the fixture's client connects; a change here
// needs the same change there. One test replaces the first quoted "EditMach" in this text, so that
// word must not appear in quotes before EditMachProc.
constexpr auto configuration = R"(
    modules = ["jobman_plugin"]
    [jobman.jobman]
    JobmanArch = "Jobman"
    SysArch = "System"
    DefJobName = "DefJob"
    DataBase = "database"
    Config = "cfgctrl"
    CopCtrl = "copctrl"
    ConvertTools = [["c1", "conv1"], ["c2", "conv2"]]
    EditTools = [["t1", "tool1"], ["t2", "tool2"]]
    EditOkIf = "jm.ok"
    EditCancelIf = "jm.cancel"
    JobNameIf = "jm.name"
    LastPrintIf = "jm.lastprint"
    spSelJobId = "seljob"
    SysCfgProc = "SysCfg"
    EditMachProc = "EditMach"
    EraseJobProc = "EraseJob"
    JobToMachProc = "JobToMach"
    MachToJobProc = "MachToJob"
    JobSelectIf = "jm.jobs"
    EditJobIf = "jm.edit"
    EditMachIf = "jm.editmach"
    EraseJobIf = "jm.erase"
    CurJobIf = "jm.current"
    JobInOutActIf = "jm.inout"
    JobInOutDspIf = "jm.inoutdsp"
    FilterTypeIf = "jm.filtertype"
    FilterValueIf = "jm.filter"
    FilterOnDspIf = "jm.filteron"
    SortDirActIf = "jm.sortdir"
    SortDirDspIf = "jm.sortdirdsp"
    SortColIf = "jm.sortcol"
    LockDisableActIf = "jm.lock"
    LockDisableDspIf = "jm.lockdsp"
)";

using Converter = test::ScriptedConverter;

/// An edit tool whose answers the test gives, and which reports what the test says.
struct Tool {
    // The members are initialised before this body runs, so the port is served only when its
    // script and callbacks are in place.
    explicit Tool(const Str& address) { test::serveAt(port, address); }

    // Sends both notices to the client of the latest start, so a start must have come first. The
    // last value of the notice is a fixed 1, which fits the tests that report, since in them it is
    // `panel`, number 1, that edits.
    void report(std::int16_t state, bool modified) {
        const ieditctrl::Notice notice{state, modified, 1};
        port.cbState(holder, notice);
        port.cbModified(holder, notice);
        test::settle();
    }

    test::Script script;
    vorn::cltpctxt holder;
    // A start is recorded as session, whether there is a transaction, mode and archive: "start 1 1
    // 0 job4" is session 1 with a transaction in mode 0. The transaction number is reduced to 0 or
    // 1 because its value is of no use to an expected text. The tests expect mode 0 for an empty
    // slot, 1 for a named one, 2 for the machine's job and 3 for the machine's job read-only.
    ieditctrl::Server port{{.start =
                                [this](const vorn::cltpctxt& client, std::uint32_t session, std::int32_t tan,
                                       std::int16_t mode, const Str& archive) {
                                    // Kept before the script answers, and kept even when the
                                    // script refuses, so report() has a client in either case.
                                    holder = client;
                                    script.serve(client, "start", {}, session, tan != 0, mode, archive);
                                },
                            .ctrl = script.handler("ctrl")}};
};

/// A second node of the machine's configuration, whose answers the test gives.
struct Node {
    // Serves all five calls from one script, which therefore records them in the order of their
    // arrival across the calls; the test of a refused commit depends on that order.
    explicit Node(const Str& address) { test::serveAt(port, address); }
    test::Script script;
    iconfig::Server port{{.begin = script.handler("begin"),
                          .prepare = script.handler("prepare"),
                          .commit = script.handler("commit"),
                          .cancel = script.handler("cancel"),
                          .update = script.handler("update")}};
};

/// The object whose attribute follows the machine's job, and which refuses a job when it is told to.
struct labeller : vorn::applobjct {
    enum State { stIdle };

    Attr<Str> Label{this, "Label"};
    // Empty means that each value is accepted. A test sets it to "job1" to make the transfer of
    // that job fail at the object, after which it must be emptied again.
    Str refused;

    // Judges the value about to be set, not the present one: with `refused` at "job1", a change
    // from "DefJob" to "job1" is turned down while one to "DefJob" passes.
    bool attr_check() override { return refused.empty() || Label.next() != refused; }
    vorn::Tables tables() override {
        using namespace vorn::rows;
        static constexpr StateRow<labeller, State> states[] = {{stIdle}};
        // An internal transition, so a change of the attribute is handled without leaving the only
        // state.
        static constexpr Transition<labeller, State> transitions[] = {{stIdle, evRscChange, internal}};
        return tablesOf<states, transitions>(this);
    }
};

// Plays two panels, two converters and two edit tools around one manager. The constructor only
// prepares the labeller; start() fills the slots and brings up the manager, so a test can still
// change the surroundings between the two. Actions on a panel are mostly followed by settle(),
// because a press that returns 0 has only been accepted: the outcome shows in the database, the
// scripts, the traces and the texts.
class Jobman : public testing::Test {
protected:
    // The class has to be known to the host before an object of it can be created. The object's
    // name, "labeller", is the one that the CfgAssign row for the node "test" refers to.
    Jobman() {
        host.add({"labeller_plugin", {vorn::applclass<labeller>("labeller")}});
        host.create("labeller", "labeller");
    }

    /// `LocalJobs` gets these rows {ArchName, JobName, State} before the manager starts.
    void start(std::initializer_list<std::tuple<Str, Str, Str>> slots) {
        // Old rows go first, so that the table holds exactly the given slots. All this happens
        // before configure(), since the manager reads its index from the table when it starts.
        EXPECT_EQ(db.erase({"Jobman", "LocalJobs"}), 0);
        Str text = "{ArchName:string,JobName:string,State:string}";
        for (const auto& [archive, name, state] : slots)
            text += "{" + archive + "," + name + "," + state + "}";
        EXPECT_EQ(db.insert({"Jobman", "LocalJobs"}, test::rows(text)), 0);
        // The managers that the configuration names have to be on the host when the job manager is
        // configured.
        host.addTransferManagers();
        host.configure(configuration);
        test::connect(selected, "seljob");
        test::settle();
    }

    Mstr items(test::Operator& at) { return at.listBrowser("jm.jobs").items(); }
    // "none" stands for a slot without a row in the list, so a missing slot fails a comparison
    // with a readable text instead of an access to an absent row.
    Str state(test::Operator& at, const Str& archive) {
        const auto rows = at.listBrowser("jm.jobs").values({archive}, "", "ItemName:string,JobState:string");
        return rows && !rows->empty() ? rows->get(0, vorn::Field<Str>{"JobState"}) : "none";
    }
    // Tells a server that gives no answer ("closed") from one that answers with an empty id
    // because there is no single job to name.
    Str selectedJob() { return selected.getValue().value_or("closed"); }

    // The CopDepend row ties "rival" to EditMach, which is how a test makes the machine's job
    // read-only. Both CfgAssign rows set a Label from the same query, one on the node "test" and
    // one on "far"; only one test adds the second node.
    test::PressHost host{R"(
        [System.CopDepend]
        rows = [{Proc = ["rival", ""], RelProc = ["EditMach", ""], RelState = 1}]
        [System.CfgAssign]
        rows = [
            {ObjClass = "labeller", ObjName = "labeller", AttrType = "string", AttrName = "Label", Node = "test", QryId = 1},
            {ObjClass = "labeller", ObjName = "far", AttrType = "string", AttrName = "Label", Node = "far", QryId = 1},
        ]
    )"};
    // The cast is unchecked and relies on the constructor having created "labeller" from the class
    // of that name.
    Str label() { return *static_cast<labeller&>(host.object("labeller")).Label; }
    test::Database db;
    Converter first{"conv1"}, second{"conv2"};
    Tool tool1{"tool1"}, tool2{"tool2"};
    istrin::Client selected;
    test::Operator panel{1}, other{2};
};

TEST_F(Jobman, EachPanelSortsFiltersAndSelectsItsOwnList) {
    start({{"job3", "cab", "JobPrep"}, {"job9", "abx", "JobPrep"}, {"job10", "ABC job", "JobPrep"}, {"job12", "", ""}});
    EXPECT_EQ(host.state("jobman"), "stIdle");
    EXPECT_EQ(panel.fillin("jm.sortcol").value(), "SORT_JOBNAME");
    EXPECT_EQ(panel.text("jm.sortdirdsp").value(), "SORT_DOWN");
    EXPECT_EQ(panel.text("jm.filteron").value(), "INACTIVE");
    EXPECT_THAT(items(panel), ElementsAre("job3", "job9", "job10", "job12"));
    EXPECT_FALSE(panel.activator("jm.edit").enabled());
    EXPECT_FALSE(panel.activator("jm.erase").enabled());
    EXPECT_EQ(selectedJob(), "");
    EXPECT_THAT(items(other), ElementsAre("job3", "job9", "job10", "job12"));

    // The column changes while the direction stays down, hence 12, 10, 9, 3; the press after it
    // turns the direction only.
    EXPECT_EQ(panel.fillin("jm.sortcol").type("SORT_JOBID"), 0);
    EXPECT_THAT(items(panel), ElementsAre("job12", "job10", "job9", "job3"));
    EXPECT_EQ(panel.activator("jm.sortdir").press(), 0);
    EXPECT_EQ(panel.text("jm.sortdirdsp").value(), "SORT_UP");
    EXPECT_THAT(items(panel), ElementsAre("job3", "job9", "job10", "job12"));

    EXPECT_EQ(panel.listBrowser("jm.filtertype").select("FILTER_JOBNAME_START"), 0);
    EXPECT_EQ(panel.text("jm.filteron").value(), "ACTIVE");
    EXPECT_EQ(panel.fillin("jm.filter").type("ab"), 0);
    EXPECT_THAT(items(panel), ElementsAre("job9", "job10"));
    EXPECT_EQ(panel.listBrowser("jm.filtertype").select("FILTER_JOBNAME_TEXT"), 0);
    EXPECT_THAT(items(panel), ElementsAre("job3", "job9", "job10"));
    // An unknown filter type is refused and the text filter stays in force, which is why the empty
    // text typed next lists only the unnamed job12.
    EXPECT_EQ(panel.listBrowser("jm.filtertype").select("FILTER_NONE"), -1);
    EXPECT_EQ(panel.fillin("jm.filter").type(""), 0);
    EXPECT_THAT(items(panel), ElementsAre("job12"));
    EXPECT_EQ(panel.listBrowser("jm.filtertype").select("FILTER_OFF"), 0);

    auto& jobs = panel.listBrowser("jm.jobs");
    // Drops the changes noted so far, so that the next call covers the two clicks alone. job9 was
    // taken and released again, yet it is reported once.
    jobs.takeStateDiff();
    EXPECT_EQ(jobs.select("job9"), 0);
    EXPECT_EQ(jobs.select("job3"), 0);
    EXPECT_THAT(jobs.takeStateDiff(), testing::UnorderedElementsAre("job9", "job3"));
    EXPECT_EQ(jobs.states({"job3", "job9"}), (std::map<Str, int>{{"job3", 1}, {"job9", 0}}));
    EXPECT_EQ(selectedJob(), "job3");
    EXPECT_TRUE(panel.activator("jm.edit").enabled());
    // With several slots selected, erasing is possible but editing is not, and the selected job is
    // empty because no single one can be named.
    EXPECT_EQ(jobs.selectAll(), 0);
    EXPECT_TRUE(panel.activator("jm.erase").enabled());
    EXPECT_FALSE(panel.activator("jm.edit").enabled());
    EXPECT_EQ(selectedJob(), "");

    // The first panel's sorting, filter and selection have left the second panel as it was:
    // default order, nothing selected, nothing to erase.
    EXPECT_THAT(items(other), ElementsAre("job3", "job9", "job10", "job12"));
    EXPECT_EQ(other.listBrowser("jm.jobs").states({"job3"}).at("job3"), 0);
    EXPECT_FALSE(other.activator("jm.erase").enabled());
}

TEST_F(Jobman, ErasesTheSelectedSlotsAndKeepsTheirRows) {
    start({{"job1", "one", "JobPrep"},
           {"job2", "two", "JobPrep"},
           {"job3", "three", "JobPrep"},
           {"job4", "four", "JobUnprep"}});
    ASSERT_EQ(db.insert({"job3", "JobDscr"}, test::rows("{JobName:string}{three}")), 0);
    // job2 has no row in JobDscr, so its file serves as the pattern of an empty table. After the
    // erasure the file of job3, which was given a row above, must be equal to it.
    const Str emptyTable = host.store().file("job2/JobDscr");
    EXPECT_EQ(panel.activator("jm.erase").press(), -1); // disabled: nothing selected

    auto& jobs = panel.listBrowser("jm.jobs");
    // A click on a selected job releases that job alone, so the two clicks leave job3 and job4
    // selected.
    EXPECT_EQ(jobs.selectAll(), 0);
    jobs.select("job1");
    jobs.select("job2");
    EXPECT_EQ(panel.activator("jm.erase").press(), 0);
    test::settle();
    // The erased slots keep their rows with name and state emptied. job4 was unprepared, so the
    // state of a job does not protect it.
    EXPECT_EQ(db.text({"Jobman", "LocalJobs"}, "ArchName:string,JobName:string,State:string,Modified:bool"),
              "{job1,one,JobPrep,0}{job2,two,JobPrep,0}{job3,,,0}{job4,,,0}");
    EXPECT_EQ(host.store().file("job3/JobDscr"), emptyTable);
    EXPECT_EQ(state(panel, "job3"), "JobEmpty");
    EXPECT_EQ(state(other, "job4"), "JobEmpty");
    EXPECT_EQ(state(other, "job1"), "JobPrep");
    EXPECT_FALSE(panel.activator("jm.erase").enabled());
    EXPECT_EQ(host.state("jobman"), "stIdle");
}

TEST_F(Jobman, TakesAJobToTheMachineAndOutAgain) {
    start({{"job1", "Labels", "JobPrep"}, {"job2", "Boxes", "JobUnprep"}});
    EXPECT_FALSE(panel.activator("jm.inout").enabled());
    panel.listBrowser("jm.jobs").select("job2");
    EXPECT_FALSE(panel.activator("jm.inout").enabled()); // not prepared
    panel.listBrowser("jm.jobs").select("job1");
    EXPECT_TRUE(panel.activator("jm.inout").enabled());
    EXPECT_EQ(panel.text("jm.inoutdsp").value(), "JOB_TO_MACH");
    // Whole files are compared, so that even a rewritten row with the same visible values would be
    // noticed if it changed the file.
    const Str files[] = {"Jobman/ProdJob", "System/SysGlobal", "job1/JobDscr"};
    std::vector<Str> before;
    for (const Str& file : files)
        before.push_back(host.store().file(file));

    EXPECT_EQ(label(), "DefJob");
    // A converter that fails, or an object that refuses the job, leaves the machine as it was.
    const std::function<void(bool)> refusals[] = {
        [&](bool on) { second.script.refuse("exec", on); },
        [&](bool on) { static_cast<labeller&>(host.object("labeller")).refused = on ? "job1" : ""; },
        [&](bool on) { on ? second.port.close() : second.port.open(); },
    };
    // Each round switches one obstacle on, tries the transfer and switches it off again. job1 is
    // not selected anew, which also shows that a failed transfer keeps the selection.
    for (const auto& refuse : refusals) {
        refuse(true);
        // The press itself succeeds; the refusal comes later, during the transfer, and shows only
        // in what is left unchanged.
        EXPECT_EQ(panel.activator("jm.inout").press(), 0);
        test::settle();
        // Empties the record of the first converter, which may have run before the second failed.
        // Otherwise the check after the successful transfer would find more than its one call.
        first.script.take();
        for (std::size_t file = 0; file < std::size(files); ++file)
            EXPECT_EQ(host.store().file(files[file]), before[file]) << files[file];
        EXPECT_EQ(label(), "DefJob");
        EXPECT_EQ(host.state("jobman"), "stIdle");
        EXPECT_EQ(panel.text("jm.current").value(), "");
        refuse(false);
    }

    EXPECT_EQ(panel.activator("jm.inout").press(), 0);
    test::settle();
    const Str prod = db.text({"Jobman", "ProdJob"}, "ArchName:string,UUID:string");
    // The identifier is new with each transfer, so only its form is checked: 36 characters of hex
    // digits and dashes.
    EXPECT_THAT(prod, testing::MatchesRegex("\\{job1,[0-9a-f-]{36}\\}"));
    EXPECT_EQ(db.text({"System", "SysGlobal"}, "JobArchiv:string"), "{job1}");
    EXPECT_EQ(label(), "job1");
    EXPECT_EQ(db.text({"job1", "JobDscr"}, "JobName:string,LastPrint:ymddate"),
              "{Labels," + vorn::toText(vorn::localNow().date) + "}");
    for (test::Operator* at : {&panel, &other}) {
        EXPECT_EQ(at->text("jm.current").value(), "Labels");
        EXPECT_EQ(at->text("jm.inoutdsp").value(), "MACH_TO_JOB");
        EXPECT_TRUE(at->activator("jm.editmach").enabled());
    }
    // The transfer has released the selection, yet the selected job is still job1: with nothing
    // selected, the job in the machine is named.
    EXPECT_EQ(panel.listBrowser("jm.jobs").states({"job1"}).at("job1"), 0);
    EXPECT_EQ(state(panel, "job1"), "JobProd");
    EXPECT_EQ(selectedJob(), "job1");
    EXPECT_THAT(first.script.take(), ElementsAre(testing::EndsWith(" job1")));
    EXPECT_THAT(test::processState({"JobToMach", ""}), testing::StartsWith("Idle")); // halted again

    // Taking the job out runs the converter for "DefJob" and writes {DefJob,} with an empty
    // identifier, so the production table keeps one row in either case.
    EXPECT_EQ(other.activator("jm.inout").press(), 0); // out again, from the other panel
    test::settle();
    EXPECT_THAT(first.script.take(), ElementsAre(testing::EndsWith(" DefJob")));
    EXPECT_EQ(db.text({"Jobman", "ProdJob"}, "ArchName:string,UUID:string"), "{DefJob,}");
    EXPECT_EQ(panel.text("jm.current").value(), "");
    EXPECT_EQ(panel.text("jm.inoutdsp").value(), "JOB_TO_MACH");
    EXPECT_EQ(label(), "DefJob");
}

TEST_F(Jobman, ATransferWhoseConfigurationCommitANodeRefusesIsShownButAnswersFailure) {
    Node far{"far"};
    start({{"job1", "Labels", "JobPrep"}});
    // Adds the node "far" beside the local one, after the manager has started. The calls this
    // causes on the node are dropped below, so that the expected list begins with the transfer.
    ASSERT_TRUE(host.update("cfgman", {{"Config", vorn::Mstrpair{{"test", "config"}, {"far", "far"}}}}));
    test::settle();
    far.script.take();
    // The node still agrees to "prepare" and refuses only the last step, when the other
    // participants can no longer be held back.
    far.script.refuse("commit");
    panel.listBrowser("jm.jobs").select("job1");
    host.takeTraces();
    EXPECT_EQ(panel.activator("jm.inout").press(), 0);
    test::settle();
    first.script.take();
    EXPECT_THAT(far.script.take(), ElementsAre("begin", testing::StartsWith("update "), "prepare", "commit"));
    EXPECT_TRUE(host.traced(".jobman_ssn_rsp -1"));
    // Both traces are checked, because an answer of 0 beside the -1 would tell the panel of a
    // success as well.
    EXPECT_FALSE(host.traced(".jobman_ssn_rsp 0"));
    // The data were committed before the configuration, and the other node kept its values: the panels show the job
    // in the machine.
    EXPECT_EQ(db.text({"Jobman", "ProdJob"}, "ArchName:string"), "{job1}");
    EXPECT_EQ(label(), "job1");
    EXPECT_EQ(other.text("jm.current").value(), "Labels");
    EXPECT_EQ(other.text("jm.inoutdsp").value(), "MACH_TO_JOB");
    EXPECT_EQ(state(other, "job1"), "JobProd");
    EXPECT_EQ(host.state("jobman"), "stIdle");
    EXPECT_THAT(test::processState({"JobToMach", ""}), testing::StartsWith("Idle"));

    // The refusal leaves nothing behind that blocks the manager: the job can be taken out at once,
    // and this time the answer is 0.
    far.script.refuse("commit", false);
    host.takeTraces();
    EXPECT_EQ(panel.activator("jm.inout").press(), 0);
    test::settle();
    EXPECT_TRUE(host.traced(".jobman_ssn_rsp 0"));
    EXPECT_EQ(panel.text("jm.current").value(), "");
}

TEST_F(Jobman, EditsANewJobWithTheToolsAndSavesItsNameAndState) {
    start({{"job1", "Labels", "JobPrep"}, {"job4", "", ""}});
    panel.listBrowser("jm.jobs").select("job4");
    EXPECT_EQ(panel.activator("jm.edit").press(), 0);
    test::settle();
    // A slot without a name gets its tools only after the operator has typed one. The empty name
    // is refused, and "Box" then starts both tools in mode 0.
    EXPECT_TRUE(tool1.script.take().empty()); // it waits for the name
    EXPECT_TRUE(panel.fillin("jm.name").enabled());
    EXPECT_EQ(panel.text("jm.lastprint").value(), "0000:00:00"); // a new job has not been printed
    EXPECT_EQ(panel.fillin("jm.name").type(""), -1);
    EXPECT_EQ(panel.fillin("jm.name").type("Box"), 0);
    test::settle();
    EXPECT_THAT(tool1.script.take(), ElementsAre("start 1 1 0 job4"));
    EXPECT_THAT(tool2.script.take(), ElementsAre("start 1 1 0 job4"));

    EXPECT_EQ(state(other, "job4"), "JobEmptyBusy");
    // The click is accepted but has no effect: the slot is being edited by the other panel, so its
    // selection stays 0.
    EXPECT_EQ(other.listBrowser("jm.jobs").select("job4"), 0);
    EXPECT_EQ(other.listBrowser("jm.jobs").states({"job4"}).at("job4"), 0);

    // One tool's change is enough to save the job as modified, and one tool still in state 1 is
    // enough to save it as unprepared, although the first has reached 3. Hence the row
    // {Box,JobUnprep,1} below.
    tool1.report(3, true);
    tool2.report(1, false);
    EXPECT_EQ(panel.activator("jm.ok").press(), 0);
    test::settle();
    // The tools are stopped with the same call after a confirmed edit as after a cancelled one;
    // the difference lies in whether the data are written.
    EXPECT_THAT(tool1.script.take(), ElementsAre("ctrl 1 0"));
    EXPECT_EQ(db.text({"job4", "JobDscr"}, "JobName:string,LastPrint:ymddate"), "{Box,0000:00:00}");
    EXPECT_EQ(db.text({"Jobman", "LocalJobs"}, "JobName:string,State:string,Modified:bool", "[]\nArchName\njob4"),
              "{Box,JobUnprep,1}");
    EXPECT_EQ(state(other, "job4"), "JobUnprep");
    EXPECT_EQ(host.state("jobman"), "stIdle");
}

TEST_F(Jobman, ACancelledEditLeavesTheStoreAndARefusedStartStopsTheOtherTool) {
    start({{"job1", "Labels", "JobPrep"}});
    const Str before = host.store().file("Jobman/LocalJobs");
    panel.listBrowser("jm.jobs").select("job1");
    EXPECT_EQ(panel.activator("jm.edit").press(), 0);
    test::settle();
    EXPECT_THAT(tool1.script.take(), ElementsAre("start 1 1 1 job1"));
    tool1.script.take();
    EXPECT_EQ(panel.activator("jm.cancel").press(), 0);
    test::settle();
    // The file is the same as before the edit, and JobDscr has no row: what the edit did went with
    // its transaction.
    EXPECT_EQ(host.store().file("Jobman/LocalJobs"), before);
    EXPECT_EQ(db.text({"job1", "JobDscr"}, "JobName:string"), "");
    EXPECT_THAT(tool1.script.take(), ElementsAre("ctrl 1 0"));
    tool2.script.take();

    // Only the second tool refuses. The first has been started by then, so it must get a stop, or
    // it would stay open for an edit that does not exist.
    tool2.script.refuse("start");
    EXPECT_EQ(panel.activator("jm.edit").press(), 0);
    test::settle();
    EXPECT_THAT(tool1.script.take(), ElementsAre("start 1 1 1 job1", "ctrl 1 0"));
    EXPECT_EQ(host.state("jobman"), "stIdle");
    EXPECT_EQ(state(other, "job1"), "JobPrep"); // no longer edited
    tool2.script.refuse("start", false);

    // A started tool that goes away cancels the edit; the next one starts again.
    EXPECT_EQ(panel.activator("jm.edit").press(), 0);
    test::settle();
    tool1.script.take();
    // Closing the port while the edit runs is taken as the loss of the tool: the editing mark on
    // job1 disappears without a press on the panel.
    tool2.port.close();
    test::settle();
    EXPECT_EQ(state(other, "job1"), "JobPrep");
    tool2.port.open();
    test::settle();
    EXPECT_EQ(panel.activator("jm.edit").press(), 0);
    test::settle();
    EXPECT_THAT(tool2.script.take(), testing::Contains("start 1 1 1 job1"));
}

TEST_F(Jobman, ASaveWhoseCommitFailsLeavesTheListAndAnswersFailure) {
    start({{"job1", "Labels", "JobUnprep"}});
    panel.listBrowser("jm.jobs").select("job1");
    EXPECT_EQ(panel.activator("jm.edit").press(), 0);
    test::settle();
    // Both tools report a prepared state, so a save that worked would turn JobUnprep into JobPrep.
    // The list would show that at once if it were updated before the commit.
    tool1.report(3, true);
    tool2.report(2, false);
    const Str before = host.store().file("Jobman/LocalJobs");
    // A directory that is not empty now occupies the name under which the new table would be
    // written, so that file cannot be created and the commit fails.
    create_directories(host.store() / "Jobman/.LocalJobs.new/in_the_way");
    host.takeTraces();
    EXPECT_EQ(panel.activator("jm.ok").press(), 0);
    test::settle();
    EXPECT_TRUE(host.traced(".jobman_ssn_rsp -1"));
    EXPECT_EQ(host.store().file("Jobman/LocalJobs"), before);
    EXPECT_EQ(state(other, "job1"), "JobUnprep");
    EXPECT_EQ(host.state("jobman"), "stIdle");
}

TEST_F(Jobman, EditsTheMachinesJobReadOnlyWhileARivalRunsAndElseTransfersItsChanges) {
    start({{"job1", "Labels", "JobPrep"}});
    panel.listBrowser("jm.jobs").select("job1");
    EXPECT_EQ(panel.activator("jm.inout").press(), 0);
    test::settle();
    first.script.take();
    ASSERT_EQ(panel.text("jm.current").value(), "Labels");

    test::ProcessOwner rival;
    // While this process runs, EditMach may not, and the machine's job can only be looked at: mode
    // 3, no transaction, and a name field that is disabled.
    rival.begin({"rival", ""}, true);
    EXPECT_EQ(panel.activator("jm.editmach").press(), 0);
    test::settle();
    EXPECT_THAT(tool1.script.take(), ElementsAre("start 1 0 3 job1")); // without a transaction
    EXPECT_FALSE(panel.fillin("jm.name").enabled());
    EXPECT_EQ(panel.activator("jm.cancel").press(), 0);
    test::settle();
    EXPECT_THAT(tool1.script.take(), ElementsAre("ctrl 1 0"));
    rival.end();

    // The same press after the rival has ended gives a real edit: mode 2 with a transaction.
    EXPECT_EQ(panel.activator("jm.editmach").press(), 0);
    test::settle();
    EXPECT_THAT(tool1.script.take(), ElementsAre("start 1 1 2 job1"));
    EXPECT_TRUE(panel.fillin("jm.name").enabled());
    // The print date is today's because the transfer at the start of this test has set it.
    EXPECT_EQ(panel.text("jm.lastprint").value(), vorn::toText(vorn::localNow().date));
    // Neither tool reports a change, yet confirming sends the job through the converter again.
    // Unlike the edit of a stored job, this one cannot be confirmed while a tool is in state 1, as
    // an unprepared job may not be in the machine.
    tool1.report(3, false);
    tool2.report(1, false);
    EXPECT_FALSE(panel.activator("jm.ok").enabled()); // until every tool is prepared
    tool2.report(2, false);
    EXPECT_TRUE(panel.activator("jm.ok").enabled());
    EXPECT_EQ(panel.activator("jm.ok").press(), 0);
    test::settle();
    EXPECT_THAT(first.script.take(), ElementsAre(testing::EndsWith(" job1")));
    EXPECT_EQ(db.text({"Jobman", "ProdJob"}, "ArchName:string"), "{job1}");
    EXPECT_EQ(panel.text("jm.current").value(), "Labels");
    EXPECT_EQ(host.state("jobman"), "stIdle");
}

TEST_F(Jobman, AToolThatOpensDuringAnOperationCanBeStartedByEverySession) {
    start({{"job1", "Labels", "JobPrep"}, {"job2", "Boxes", "JobPrep"}});
    tool2.port.close();
    test::settle();
    panel.listBrowser("jm.jobs").select("job1");
    // Holding the converter's answer keeps the transfer running, so that the tool opens in the
    // middle of an operation and not between two.
    first.script.hold("exec");
    EXPECT_EQ(panel.activator("jm.inout").press(), 0);
    test::settle();
    tool2.port.open(); // while the transfer waits for its converter
    test::settle();
    first.script.release("exec");
    first.script.take();
    ASSERT_EQ(panel.text("jm.current").value(), "Labels");

    // The second panel took no part in the transfer. Its edit must still reach tool2, and the
    // starts carry its number, 2.
    other.listBrowser("jm.jobs").select("job2");
    EXPECT_EQ(other.activator("jm.edit").press(), 0);
    test::settle();
    EXPECT_THAT(tool1.script.take(), ElementsAre("start 2 1 1 job2"));
    EXPECT_THAT(tool2.script.take(), ElementsAre("start 2 1 1 job2"));
}

// With no tool to start there is no answer that could end the wait, so the operation has to fail
// by itself with -1 and must not leave the manager busy.
TEST_F(Jobman, AReadOnlyEditWithEveryToolClosedFailsAtOnce) {
    start({{"job1", "Labels", "JobPrep"}});
    panel.listBrowser("jm.jobs").select("job1");
    EXPECT_EQ(panel.activator("jm.inout").press(), 0);
    test::settle();
    first.script.take();
    test::ProcessOwner rival;
    rival.begin({"rival", ""}, true);
    tool1.port.close();
    tool2.port.close();
    test::settle();
    // Drops the answer of the transfer, so that the -1 found below belongs to the edit.
    host.takeTraces();
    EXPECT_EQ(panel.activator("jm.editmach").press(), 0);
    test::settle();
    EXPECT_TRUE(host.traced(".jobman_ssn_rsp -1"));
    EXPECT_EQ(host.state("jobman"), "stIdle");
    EXPECT_FALSE(panel.activator("jm.ok").enabled());
    EXPECT_EQ(state(other, "job1"), "JobProd"); // no editing marker is left
}

/// Puts job1 in the machine, lets a rival run so that the machine's job is edited read-only, and leaves the manager's
/// ready state while a read-only start that tool2 refused waits for tool1's stop; the manager is ready again after.
class JobmanAbort : public Jobman {
protected:
    // The order matters: the refusal and the held stop are set before the press, so that tool1 is
    // started, told to stop and then does not answer. A check that fails with ASSERT leaves only
    // this function, and the calling test goes on.
    void abortAFailedReadOnlyStart() {
        start({{"job1", "Labels", "JobPrep"}});
        panel.listBrowser("jm.jobs").select("job1");
        EXPECT_EQ(panel.activator("jm.inout").press(), 0);
        test::settle();
        first.script.take();
        rival.begin({"rival", ""}, true);
        tool2.script.refuse("start");
        tool1.script.hold("ctrl");
        EXPECT_EQ(panel.activator("jm.editmach").press(), 0);
        test::settle();
        EXPECT_THAT(tool1.script.take(), ElementsAre("start 1 0 3 job1", "ctrl 1 0"));
        // An address that nobody serves takes the manager out of its ready state while the stop is
        // pending; the old address brings it back.
        ASSERT_TRUE(host.update("jobman", {{"Config", "nowhere"}}));
        test::settle();
        EXPECT_EQ(host.state("jobman"), "stFault");
        ASSERT_TRUE(host.update("jobman", {{"Config", "cfgctrl"}}));
        test::settle();
        ASSERT_EQ(host.state("jobman"), "stIdle");
        tool1.script.release("ctrl"); // too late: the stop was given up
        tool2.script.refuse("start", false);
        // Empties both records, so that the next edit can be checked for exactly one start of each
        // tool.
        tool1.script.take();
        tool2.script.take();
    }

    /// The next read-only edit of job1 starts both tools, and its stop stops them and answers 0.
    void editReadOnlyAgain() {
        panel.listBrowser("jm.jobs").select("job1");
        host.takeTraces();
        EXPECT_EQ(panel.activator("jm.editmach").press(), 0);
        test::settle();
        EXPECT_THAT(tool1.script.take(), ElementsAre("start 1 0 3 job1"));
        EXPECT_THAT(tool2.script.take(), ElementsAre("start 1 0 3 job1"));
        EXPECT_TRUE(host.traced(".jobman_ssn_rsp 0"));
        EXPECT_EQ(host.state("jobman"), "stIdle");
        // The start has answered 0 too. Its trace is dropped here, or it would be taken for the
        // answer to the stop.
        host.takeTraces();
        EXPECT_EQ(panel.activator("jm.cancel").press(), 0);
        test::settle();
        EXPECT_THAT(tool1.script.take(), ElementsAre("ctrl 1 0"));
        EXPECT_THAT(tool2.script.take(), ElementsAre("ctrl 1 0"));
        EXPECT_TRUE(host.traced(".jobman_ssn_rsp 0"));
        EXPECT_FALSE(host.traced(".jobman_ssn_rsp -1"));
        EXPECT_EQ(host.state("jobman"), "stIdle");
    }

    // Never ended by these tests, so that the edit after the abort is read-only as well. As a
    // member of the derived class it goes before the host does.
    test::ProcessOwner rival;
};

// The tool is not closed in between, so the session itself must have given up tool1's unanswered
// stop; otherwise tool1 would be missing among the tools started.
TEST_F(JobmanAbort, AReadOnlyEditAfterAnAbortedFailedStartStartsTheToolWhoseStopWasGivenUp) {
    abortAFailedReadOnlyStart();
    editReadOnlyAgain();
}

TEST_F(JobmanAbort, AReadOnlyEditAfterAnAbortedFailedStartAnswersItsStopWithSuccess) {
    abortAFailedReadOnlyStart();
    // Closing and opening comes after the abort, so this case differs from the one before only in
    // what the session still knows of tool1.
    tool1.port.close(); // the session forgets that it waited for the tool
    test::settle();
    tool1.port.open();
    test::settle();
    editReadOnlyAgain();
}

TEST_F(Jobman, APanelThatLeavesWhileEditingHasItsEditCancelled) {
    start({{"job1", "Labels", "JobPrep"}});
    panel.listBrowser("jm.jobs").select("job1");
    EXPECT_EQ(panel.activator("jm.edit").press(), 0);
    test::settle();
    tool1.script.take();
    EXPECT_EQ(state(other, "job1"), "JobPrepBusy");
    // No cancel is pressed: the departure alone has to stop the tools, remove the mark that the
    // other panel sees and end the transaction.
    panel.leave();
    test::settle();
    EXPECT_THAT(tool1.script.take(), ElementsAre("ctrl 1 0"));
    EXPECT_EQ(state(other, "job1"), "JobPrep");
    EXPECT_EQ(db.text({"job1", "JobDscr"}, "JobName:string"), ""); // the transaction is gone
}

TEST_F(Jobman, AJobOfTheLockListIsEditedWithoutConfirmationUntilTheLockIsSwitchedOff) {
    start({{"job1", "Labels", "JobPrep"}});
    // job1 is put on the list while the manager runs, and the very next edit follows it: the tools
    // may be opened, but the edit can only be cancelled.
    ASSERT_TRUE(host.update("jobman", {{"LockList", Mstr{"job1"}}}));
    panel.listBrowser("jm.jobs").select("job1");
    EXPECT_EQ(panel.activator("jm.edit").press(), 0);
    test::settle();
    EXPECT_FALSE(panel.activator("jm.ok").enabled());
    EXPECT_EQ(panel.activator("jm.cancel").press(), 0);
    test::settle();

    // The switch is shared, since the other panel shows it too. With the lock off the edit can be
    // confirmed, although no tool has reported a state; a stored job does not need prepared tools.
    EXPECT_EQ(panel.activator("jm.lock").press(), 0);
    EXPECT_EQ(other.text("jm.lockdsp").value(), "ACTIVE");
    EXPECT_EQ(panel.activator("jm.edit").press(), 0);
    test::settle();
    EXPECT_TRUE(panel.activator("jm.ok").enabled());
}

// Uses a host of its own instead of the fixture, because the dependency has to be among the rows
// the host begins with. SysCfg depends here on a process "nobody", which the test does not start.
TEST(JobmanStart, FaultsWhenTheSystemConfigurationMayNotRun) {
    test::PressHost host{R"(
        [System.CopDepend]
        rows = [{Proc = ["SysCfg", ""], RelProc = ["nobody", ""], RelState = 0}]
    )"};
    host.addTransferManagers();
    host.configure(configuration);
    EXPECT_EQ(host.state("jobman"), "stFault");
}

TEST_F(Jobman, DeclaresItsProcessesBeforeItReadsTheIndex) {
    start({{"job1", "Labels", "JobPrep"}});
    Mstr steps;
    constexpr std::string_view declared = ".jobman_init_proc proc=";
    for (const Str& line : host.takeTraces()) {
        // Keeps what follows the marker, which is the name of the process, and puts "read" into
        // the same list, so that one comparison covers the order of both kinds of step. A second
        // read of the index would fail it as well.
        if (const auto at = line.find(declared); at != Str::npos)
            steps.push_back(line.substr(at + declared.size()));
        if (line.find(".jobindex_table_read") != Str::npos)
            steps.push_back("read");
    }
    EXPECT_THAT(steps, ElementsAre("SysCfg", "EditMach", "EraseJob", "MachToJob", "JobToMach", "read"));
    EXPECT_EQ(test::processState({"SysCfg", ""}), "Ready 2");
}

TEST_F(Jobman, StaysInItsFaultStateWhenTwoProcessesShareAName) {
    host.addTransferManagers();
    Str twice = configuration;
    // The 10 characters are the word with its two quotes. EditMachProc then has the name that
    // SysCfgProc already uses, and the manager must not become ready with it.
    twice.replace(twice.find("\"EditMach\""), 10, "\"SysCfg\"");
    host.configure(twice);
    EXPECT_EQ(host.state("jobman"), "stFault");
}

} // namespace

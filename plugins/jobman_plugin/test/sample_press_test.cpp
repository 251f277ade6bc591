// The sample press's job manager, as examples/press/jobman.toml configures it, on the sample store: every converter
// finds its tables, and a job goes to the machine and out again through all of them.
#include "platform/testing/files.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/testing/loop.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"

#include <array>
#include <filesystem>
#include <map>
#include <memory>

#include <gmock/gmock.h>

namespace {

using testing::AnyOf;
using testing::EndsWith;
using testing::MatchesRegex;
using vorn::Mstr;
using vorn::Str;

constexpr std::array tools{"etadmin",     "etimpress", "etcolmeas", "etbc",  "etjob",   "etillum",  "etvalchg",
                           "etzelmarker", "etinsp",    "etzel",     "etdov", "etcolor", "etassign", "etci"};

/// The sample press's job manager, as examples/press/jobman.toml configures it, on `store`.
std::string pressConfiguration(const test::SampleStore& store) {
    return store.hostConfiguration("jobman.toml");
}

TEST(SamplePress, TakesAJobToTheMachineThroughEveryConverter) {
    const test::SampleStore store(R"(
        [Jobman.LocalJobs]
        set = {State = "JobPrep", JobName = "Labels"}
        [job1.JobDscr]
        rows = [{JobName = "old name", Customer = "ACME", Comment = "blue"}]
        [job1.ProductDscr]
        rows = [{FormatLength = 450, FormatWidth = 300}]
        [job1.ValueTransf]
        rows = [{Unit = "format", Value = "A4"}]
        [job1.PrintProcess]
        rows = [{Konter = "front", Cam1Side = "front", Cam2Side = "reverse"}]
    )");
    const std::string configuration = pressConfiguration(store);
    auto host = std::make_unique<test::Host>(configuration);
    EXPECT_EQ(host->state("jobman"), "stIdle");
    for (const char* converter :
         {"convadmin", "convai", "convaiass", "convassign", "convbc", "convcolmeas", "convcolor", "convdov",
          "convillum", "convimpress", "convinsp", "convjob", "convsc", "convvalchg", "convzel", "convzelmarker"})
        EXPECT_EQ(host->state(converter), "stIdle") << converter;

    auto panel = std::make_unique<test::Operator>();
    EXPECT_EQ(panel->listBrowser("press.jobman.JobSelectIf").select("job1"), 0);
    EXPECT_EQ(panel->text("press.preview.CustomerIf").value(), "ACME");
    EXPECT_EQ(panel->activator("press.jobman.JobInOutActIf").press(), 0);
    test::settle();
    {
        test::Database db("press.database");
        EXPECT_THAT(db.text({"Jobman", "ProdJob"}, "ArchName:string"), "{job1}");
        EXPECT_EQ(db.text({"System", "SysGlobal"}, "MachId:string,JobArchiv:string,JobName:string,Customer:string"),
                  "{press,job1,Labels,ACME}");
        EXPECT_EQ(db.text({"System", "ProductDscr"}, "FormatLength:double"), "{450}");
        EXPECT_EQ(db.text({"System", "TriggerUnit"}, "TrigId:string,Activ:bool"), "{tcu1,1}");
    }
    EXPECT_EQ(panel->text("press.jobman.CurJobIf").value(), "Labels");

    // A restarted host finds the job in the machine.
    panel.reset();
    host.reset();
    host = std::make_unique<test::Host>(configuration);
    panel = std::make_unique<test::Operator>();
    EXPECT_EQ(panel->text("press.jobman.CurJobIf").value(), "Labels");
    EXPECT_EQ(panel->text("press.jobman.JobInOutDspIf").value(), "MACH_TO_JOB");
    EXPECT_TRUE(panel->activator("press.jobman.EditMachIf").enabled());

    EXPECT_EQ(panel->activator("press.jobman.JobInOutActIf").press(), 0);
    test::settle();
    test::Database db("press.database");
    EXPECT_EQ(db.text({"Jobman", "ProdJob"}, "ArchName:string,UUID:string"), "{DefJob,}");
    // The default job takes the session's empty name: no job is in the machine.
    EXPECT_EQ(db.text({"System", "SysGlobal"}, "JobArchiv:string,JobName:string"), "{DefJob,}");
    EXPECT_EQ(panel->text("press.jobman.CurJobIf").value(), "");
}

/// The arguments of the tools' starts in these trace lines, by tool: "sess=0x1 tan=2 mode=0 dbname=job2".
std::map<Str, Str> starts(const Mstr& traces) {
    std::map<Str, Str> found;
    for (const Str& line : traces) {
        const std::size_t at = line.find(".spCtrl_start(");
        if (at != Str::npos)
            found[line.substr(0, at)] = line.substr(at + 14, line.rfind(')') - at - 14);
    }
    return found;
}

/// What every file of the store holds.
std::map<std::filesystem::path, std::string> contents(const test::SampleStore& store) {
    std::map<std::filesystem::path, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(store.path()))
        if (entry.is_regular_file())
            files[entry.path()] = test::readFile(entry.path());
    return files;
}

TEST(SamplePress, PreparesANewJobWithEveryToolAndTakesItToTheMachine) {
    const test::SampleStore store(R"(
        [System.CopDepend]
        rows = [{Proc = ["rival", ""], RelProc = ["EditMach", ""], RelState = 1}]
    )");
    test::Host host(pressConfiguration(store));
    test::Operator panel;
    const auto shown = [&](const char* tool) {
        return panel.text(Str("press.") + tool + ".StateIf").refresh().value();
    };
    const auto saved = [&] {
        EXPECT_EQ(panel.activator("press.jobman.EditOkIf").press(), 0);
        test::settle();
        return test::Database("press.database")
            .text({"Jobman", "LocalJobs"}, "JobName:string,State:string", "[]\nArchName\njob2");
    };

    EXPECT_EQ(panel.listBrowser("press.jobman.JobSelectIf").select("job2"), 0);
    EXPECT_EQ(panel.activator("press.jobman.EditJobIf").press(), 0);
    host.takeTraces();
    EXPECT_EQ(panel.fillin("press.jobman.JobNameIf").type("Labels"), 0);
    test::settle();
    // Every tool starts for this panel (test::Operator's session 1), in the edit's transaction, as a new job.
    const auto started = starts(host.takeTraces());
    ASSERT_EQ(started.size(), tools.size());
    const Str& first = started.begin()->second;
    EXPECT_THAT(first, MatchesRegex("sess=0x1 tan=[1-9][0-9]* mode=0 dbname=job2"));
    for (const char* tool : tools)
        EXPECT_EQ(started.contains(tool) ? started.at(tool) : "", first) << tool;
    for (const char* tool : tools) {
        if (Str(tool) != "etjob") {
            EXPECT_THAT(shown(tool), AnyOf("stateSufficient", "stateComplete")) << tool;
        }
    }
    // The job data lack the format: the job is saved unprepared.
    EXPECT_EQ(shown("etjob"), "stateInsufficient");
    EXPECT_EQ(panel.fillin("press.etadmin.CustomerIf").type("Customer A"), 0);
    EXPECT_EQ(panel.fillin("press.etadmin.CommentIf").type("x"), 0);
    EXPECT_EQ(saved(), "{Labels,JobUnprep}");

    // Its format and side make it prepared.
    EXPECT_EQ(panel.listBrowser("press.jobman.JobSelectIf").select("job2"), 0);
    EXPECT_EQ(panel.activator("press.jobman.EditJobIf").press(), 0);
    test::settle();
    EXPECT_EQ(panel.fillin("press.etadmin.CustomerIf").refresh().value(), "Customer A");
    EXPECT_EQ(panel.fillin("press.etjob.FormatLengthIf").type("450"), 0);
    EXPECT_EQ(shown("etjob"), "stateInsufficient");
    EXPECT_EQ(panel.fillin("press.etjob.FormatWidthIf").type("300"), 0);
    EXPECT_EQ(panel.activator("press.etjob.FrontSideIf").press(), 0);
    EXPECT_EQ(shown("etjob"), "stateComplete");
    EXPECT_EQ(saved(), "{Labels,JobPrep}");
    test::Database db("press.database");
    EXPECT_EQ(db.text({"job2", "JobDscr"}, "JobName:string,Customer:string,Comment:string"), "{Labels,Customer A,x}");

    host.takeTraces();
    EXPECT_EQ(panel.activator("press.jobman.JobInOutActIf").press(), 0);
    test::settle();
    EXPECT_EQ(db.text({"Jobman", "ProdJob"}, "ArchName:string"), "{job2}");
    // The array converter knows the register tool's mark sensor and keeps the machine's row of it.
    EXPECT_FALSE(host.traced("failure - SensorId"));
    EXPECT_EQ(db.text({"System", "PmSensor"}, "SensId:string,Side:string,CamId:string"), "{pmsensor1,top,camTop}");
    EXPECT_EQ(db.text({"System", "SysGlobal"}, "JobArchiv:string,JobName:string,Customer:string,Comment:string"),
              "{job2,Labels,Customer A,x}");
    for (const auto& [table, columns] : std::initializer_list<std::pair<const char*, const char*>>{
             {"InspResol", "ResolId:string,ResolVal:double"},
             {"ZelSensiSets", "Id:string,Index:int32"},
             {"DovGlobal", "SettingId:string,ErrLevId:string,WarnLevId:string"},
             {"PmArrayInst", "PiId:string,PaId:string,Position:dpnt"},
             {"PrintImpress", "AutoTyp:string,NumX:int32,NumY:int32"},
             {"BcGlobal", "SettingId:string,ErrLevId:string,WarnLevId:string"}}) {
        const Str job = db.text({"job2", table}, columns);
        EXPECT_NE(job, "") << table;
        EXPECT_EQ(db.text({"System", table}, columns), job) << table;
    }
    // The colour measurement takes the job's active colour difference, by default CMC.
    EXPECT_EQ(db.text({"System", "CMMethod"}, "Method:string,Tolerance:double"), "{cmc,1.5}");

    // While a rival runs, the machine's job is only shown.
    test::ProcessOwner rival("press.copctrl");
    ASSERT_EQ(rival.begin({"rival", ""}, true), 0);
    const auto before = contents(store);
    host.takeTraces();
    EXPECT_EQ(panel.activator("press.jobman.EditMachIf").press(), 0);
    test::settle();
    const auto shownOnly = starts(host.takeTraces());
    EXPECT_EQ(shownOnly.size(), tools.size());
    for (const auto& [tool, arguments] : shownOnly)
        EXPECT_THAT(arguments, EndsWith(" tan=0 mode=3 dbname=job2")) << tool;
    EXPECT_EQ(panel.fillin("press.etadmin.CustomerIf").refresh().value(), "Customer A");
    EXPECT_FALSE(panel.fillin("press.etadmin.CustomerIf").enabled());
    EXPECT_FALSE(panel.activator("press.jobman.EditOkIf").enabled());
    EXPECT_EQ(panel.activator("press.jobman.EditCancelIf").press(), 0);
    test::settle();
    EXPECT_EQ(host.state("jobman"), "stIdle");
    EXPECT_EQ(contents(store), before);
}

} // namespace

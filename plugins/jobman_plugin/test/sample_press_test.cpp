// The sample press's job manager, as examples/press/jobman.toml configures it, on the sample store: every converter
// finds its tables, and a job goes to the machine and out again through all of them.
#include "platform/testing/files.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/testing/loop.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"

#include <memory>

#include <gmock/gmock.h>

namespace {

using vorn::Str;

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
    std::string configuration = test::readFile(test::sourceDir() / "examples/press/jobman.toml");
    const std::string storeLine = "DataStore = \"store\"";
    configuration.replace(configuration.find(storeLine), storeLine.size(),
                          "DataStore = '" + store.path().string() + "'");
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

TEST(SamplePress, EditsANewJobWithEveryTool) {
    const test::SampleStore store;
    std::string configuration = test::readFile(test::sourceDir() / "examples/press/jobman.toml");
    const std::string storeLine = "DataStore = \"store\"";
    configuration.replace(configuration.find(storeLine), storeLine.size(),
                          "DataStore = '" + store.path().string() + "'");
    test::Host host(configuration);
    test::Operator panel;
    EXPECT_EQ(panel.listBrowser("press.jobman.JobSelectIf").select("job2"), 0);
    EXPECT_EQ(panel.activator("press.jobman.EditJobIf").press(), 0);
    EXPECT_EQ(panel.fillin("press.jobman.JobNameIf").type("Labels"), 0);
    test::settle();
    // Every tool has started: those that write at once have written the new job.
    for (const char* tool : {"etadmin", "etimpress", "etcolmeas", "etbc", "etjob", "etillum", "etvalchg", "etzelmarker",
                             "etinsp", "etzel", "etdov", "etcolor", "etassign", "etci"})
        EXPECT_NE(panel.text(Str("press.") + tool + ".StateIf").refresh().value(), "stateInvalid") << tool;
    EXPECT_EQ(panel.activator("press.jobman.EditOkIf").press(), 0);
    test::settle();
    test::Database db("press.database");
    EXPECT_EQ(db.text({"job2", "ZelSensiSets"}, "Id:string"), "{noinsp}{standard}");
    EXPECT_EQ(db.text({"job2", "DovParam"}, "SetId:string"), "{std}");
    EXPECT_EQ(db.text({"job2", "PmArray"}, "PaId:string"), "{ra}");
    EXPECT_EQ(db.text({"job2", "InspResol"}, "ResolId:string"), "{normal}");
    // The job data tool lacks its format and side.
    EXPECT_EQ(db.text({"Jobman", "LocalJobs"}, "JobName:string,State:string", "[]\nArchName\njob2"),
              "{Labels,JobUnprep}");
}

} // namespace

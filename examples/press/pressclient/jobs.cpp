// The job manager as an operator works it at the panel: the job list, a job's transfer to the machine, and a change
// of a job setting in the job's edit tools.

#include "examples/press/pressclient/commands.hpp"
#include "examples/press/pressclient/panel.hpp"
#include "ifaces/dtfman_ifc/idtfctrl.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "plugins/common/testing/database.hpp"

#include <fmt/core.h>

namespace pressclient {
namespace {

constexpr const char* jobList = "press.jobman.JobSelectIf";
constexpr const char* inProduction = "JobProd";     // the job list's state of the job in the machine
constexpr const char* machineToJob = "MACH_TO_JOB"; // what the transfer key does while a job is in production

/// The job in production and its name, as the machine's configuration holds them.
void printMachineJob() {
    test::Database db("press.database");
    const auto rows = db.query({"System", "SysGlobal"}, "JobArchiv:string,JobName:string");
    if (!rows || rows->empty())
        throw Refused("the machine's configuration System.SysGlobal cannot be read");
    line({"machine", rows->get<vorn::Str>(0, "JobArchiv"), rows->get<vorn::Str>(0, "JobName")});
}

/// The job's state as the job list shows it.
vorn::Str stateOf(test::Operator& panel, const vorn::Str& job) {
    const auto rows = panel.listBrowser(jobList).values({job}, "", "ItemName:string,JobState:string");
    return rows && !rows->empty() ? rows->get<vorn::Str>(0, "JobState") : vorn::Str();
}

void select(test::Operator& panel, const vorn::Str& job) {
    auto& list = panel.listBrowser(jobList);
    const vorn::Mstr jobs = list.refresh().items();
    if (std::ranges::find(jobs, job) == jobs.end())
        throw Refused("the job manager lists no job " + job);
    expect("the selection of " + job, list.select(job));
}

/// Takes the job in production, if there is one, out of the machine into its archive.
void fromMachine(test::Operator& panel) {
    auto& shown = panel.text("press.jobman.JobInOutDspIf");
    if (shown.refresh().value() != machineToJob)
        return;
    expect("the transfer of the machine's job back to its archive",
           panel.activator("press.jobman.JobInOutActIf").press());
    await("the machine without a job", [&] { return shown.refresh().value() != machineToJob; });
}

void toMachine(test::Operator& panel, const vorn::Str& job) {
    fromMachine(panel);
    select(panel, job);
    press(panel, "press.jobman.JobInOutActIf");
    await("the job in the machine",
          [&] { return panel.text("press.jobman.JobInOutDspIf").refresh().value() == machineToJob; });
}

} // namespace

void jobs(Arguments) {
    test::Operator panel;
    auto& list = panel.listBrowser(jobList);
    const vorn::Mstr items = list.items();
    const auto rows = list.values(items, "", "ItemName:string,JobName:string,JobState:string");
    if (!rows)
        throw Refused("the job list answers no values");
    for (auto row : *rows)
        line({"job", row.get<vorn::Str>("ItemName"), row.get<vorn::Str>("JobName"), row.get<vorn::Str>("JobState")});
}

void transfer(Arguments arguments) {
    test::Operator panel;
    toMachine(panel, arguments[0]);
    printMachineJob();
}

void release(Arguments) {
    test::Operator panel;
    fromMachine(panel);
    printMachineJob();
}

void jobedit(Arguments arguments) {
    const vorn::Str& job = arguments[0];
    test::Operator panel;
    select(panel, job);
    if (stateOf(panel, job).starts_with(inProduction))
        throw Refused(job + " is in the machine: release it first, or change the machine's settings");
    press(panel, "press.jobman.EditJobIf");
    for (const auto& [field, value] : edits(panel, arguments.subspan(1)))
        line({"edited", job, field, value});
    // The save ends with the job's entry in the job manager's list of jobs.
    test::Database db("press.database");
    expect("the watch of the job list", db.watch({{"Jobman", "LocalJobs"}}));
    press(panel, "press.jobman.EditOkIf");
    await("the save of " + job, [&] {
        return std::ranges::any_of(db.takeNotices(), [](const vorn::Str& notice) {
            return notice.find("Jobman:LocalJobs") != vorn::Str::npos;
        });
    });
    const auto rows =
        panel.listBrowser(jobList).refresh().values({job}, "", "ItemName:string,JobName:string,JobState:string");
    if (rows && !rows->empty())
        line({"job", job, rows->get<vorn::Str>(0, "JobName"), rows->get<vorn::Str>(0, "JobState")});
}

void dtftransfer(Arguments arguments) {
    const vorn::Str& job = arguments[0];
    idtfctrl::Client port;
    test::connect(port, "press.dtfctrl");
    if (test::answer(port, port.begin()) != 0)
        throw Refused("the data-transfer manager at press.dtfctrl opens no transaction");
    const int32_t tan = port.begin_readres();
    const int transferred = test::answer(port, port.transfer(tan, job));
    const int cancelled = test::answer(port, port.cancel(tan));
    line({"dtftransfer", job, std::to_string(tan), std::to_string(transferred), std::to_string(cancelled)});
    if (transferred != 0)
        throw Refused(fmt::format("the data-transfer manager's transfer of {} answered {}", job, transferred));
    if (cancelled != 0)
        throw Refused(fmt::format("the data-transfer manager's cancel answered {}", cancelled));
}

} // namespace pressclient

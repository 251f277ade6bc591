#include "ifaces/dataman_ifc/watched_tables.hpp"
#include "platform/vorn/interfaces/istrin.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/jobman_plugin/classes.hpp"
#include "plugins/jobman_plugin/tables/machine_tables.hpp"

namespace {

using vorn::Mrcrd;
using vorn::Str;
namespace Job = tables::SysGlobal; // the job's own columns of `JobDscr` are those of the machine's row
namespace Product = tables::ProductDscr;

/// Shows on the panel the main data of one job: its name, customer, comment, last print and format. The job is the one
/// that `scpJobId` names, which a configuration connects to the job manager's selected job; the preview watches the
/// job's two tables and reads them again after every change.
class job_preview : public vorn::applobjct {
    enum State { stIni, stFault, stReady, stRegister, stOperational, stCheck, stIdle, stAttachWatch, stReadData };
    enum Event { evJobChg, evReadData, evDatRsp };

    Port<idatabase::Client> scpData{
        this,
        "scpData",
        required,
        {.cbRespond = on(&job_preview::scpData_cbRespond), .cbTblModify = on(&job_preview::scpData_cbTblModify)}};
    Port<istrin::Client> scpJobId{this, "scpJobId", required, {.cbValue = on(&job_preview::scpJobId_cbValue)}};
    vorn::StrDisplay CustomerIf{this, "CustomerIf", {.onGetValue = [this] { return shown.Customer; }}};
    vorn::StrDisplay CommentIf{this, "CommentIf", {.onGetValue = [this] { return shown.Comment; }}};
    vorn::StrDisplay LastPrintIf{this, "LastPrintIf", {.onGetValue = [this] { return shown.LastPrint; }}};
    vorn::StrDisplay JobnameIf{this, "JobnameIf", {.onGetValue = [this] { return shown.JobName; }}};
    vorn::StrDisplay FormatLIf{this, "FormatLIf", {.onGetValue = [this] { return shown.FormatLength; }}};
    vorn::StrDisplay FormatWIf{this, "FormatWIf", {.onGetValue = [this] { return shown.FormatWidth; }}};

    struct Shown {
        Str Customer, Comment, LastPrint, JobName, FormatLength, FormatWidth;
    };

    Shown shown;
    Str jobId;
    WatchedTables watched; ///< the tables whose changes the data manager tells
    bool jobChanged = false;
    bool dataChanged = false;
    dbacccont access;

    void scpJobId_cbValue() {
        diagn(".scpJobId_cbValue()\n");
        const Str old = jobId;
        jobId = scpJobId.getValue().value_or("");
        diagn(".scpJobId_cbValue() old=%s new=%s\n", old, jobId);
        if (jobId == old)
            return;
        jobChanged = true;
        fsm_event(evJobChg);
    }

    void scpData_cbTblModify() {
        diagn(".scpData_cbTblModify() \n");
        dataChanged = true;
        fsm_event(evReadData);
    }

    void scpData_cbRespond(std::int16_t status) {
        diagn(".scpData_cbRespond(): %d\n", status);
        fsm_event(evDatRsp);
    }

    void enter_stReady() {
        diagn(".job_preview_enter_stReady()\n");
        jobId = scpJobId.getValue().value_or("");
        clear_data();
    }

    void enter_stRegister() { scpData.register_(); }

    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        svrp_open();
        jobChanged = true;
        dataChanged = true;
    }

    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        svrp_close();
        watched.abort(scpData);
    }

    void attach() {
        diagn(".job_preview_attach()\n");
        watched.attach(scpData, {{jobId, "JobDscr"}, {jobId, Product::name}});
        jobChanged = false;
    }

    void read_data() {
        diagn(".job_preview_read_data()\n");
        dataChanged = false;
        diagn(".job_preview_dm_read_data() tan=%ld arch=%s \n", 0, jobId);
        access.clear();
        access.query({jobId, "JobDscr"}, idatabase::AllRows, Job::job())
            .query({jobId, Product::name}, idatabase::AllRows, Product::format());
        scpData.access(0, &access);
    }

    void get_data() {
        const Mrcrd& job = access.result(0);
        const Mrcrd& product = access.result(1);
        if (job.empty()) {
            diagn(".job_preview_dm_copy_data() jobcontainer empty\n");
            shown.JobName = shown.Customer = shown.Comment = shown.LastPrint = "";
        } else {
            shown.JobName = job.get(0, Job::JobName);
            shown.Customer = job.get(0, Job::Customer);
            shown.Comment = job.get(0, Job::Comment);
            shown.LastPrint = vorn::toText(job.get(0, Job::LastPrint));
            diagn(".job_preview_dm_copy_data(Customer=%s Comment=%s)\n", shown.Customer, shown.Comment);
        }
        if (product.empty()) {
            diagn(".job_preview_dm_copy_data() prodcontainer empty\n");
            shown.FormatLength = shown.FormatWidth = "";
        } else {
            shown.FormatLength = vorn::toText(product.get(0, Product::FormatLength));
            shown.FormatWidth = vorn::toText(product.get(0, Product::FormatWidth));
        }
        refresh();
    }

    void clear_data() {
        shown = {};
        refresh();
    }

    void refresh() {
        for (vorn::StrDisplay* display : {&CustomerIf, &CommentIf, &LastPrintIf, &JobnameIf, &FormatLIf, &FormatWIf})
            display->update();
    }

    bool jobChangedNow() const { return jobChanged; }
    bool dataChangedNow() const { return dataChanged; }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = job_preview;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        constexpr auto dataFailed = failed<&T::scpData>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.names = {.fault = stFault, .ready = stReady},
                                                                          .first = stRegister,
                                                                          .entry = &T::enter_stReady}), rowsOf<S>({
            {stRegister,    stReady,       leaf,                &T::enter_stRegister},
            {stOperational, stReady,       initial(stCheck),    &T::enter_stOperational, &T::leave_stOperational},
            {stCheck,       stOperational},
            {stIdle,        stOperational, leaf,                runIdle,                 haltIdle},
            {stAttachWatch, stOperational, leaf,                &T::attach},
            {stReadData,    stOperational, leaf,                &T::read_data},
        }));
        static constexpr auto transitions = join(resourceRows<T, State>({.fault = stFault, .ready = stReady}), rowsOf<R>({
            {stReady,       evRscChange, stReady},
            {stRegister,    evDatRsp,    stFault,       when(dataFailed)},
            {stRegister,    evDatRsp,    stOperational},
            {stCheck,       evTrans,     stAttachWatch, when(&T::jobChangedNow)},
            {stCheck,       evTrans,     stReadData,    when(&T::dataChangedNow)},
            {stCheck,       evTrans,     stIdle},
            {stIdle,        evReadData,  stReadData},
            {stIdle,        evJobChg,    stAttachWatch},
            {stAttachWatch, evDatRsp,    stReadData},
            {stReadData,    evDatRsp,    stCheck,       when(dataFailed), then(&T::clear_data)},
            {stReadData,    evDatRsp,    stCheck,                         then(&T::get_data)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_job_preview = vorn::applclass<job_preview>("job_preview");

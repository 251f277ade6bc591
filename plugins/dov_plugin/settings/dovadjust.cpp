/*
 * Reads the stored choice and the job's steps, shows the steps in a list browser and writes a
 * changed choice back to both archives. After registering and attaching, the state machine reads,
 * announces the value on spSensitivity and rests in stIdle. From there a table notice leads to
 * another read, and operator input leads to a write if `current` differs from `written`. Each
 * database request goes through ask(), and its outcome comes back as evDatRsp, which datrsp_fail()
 * judges.
 */
#include "ifaces/dataman_ifc/idatabase.hpp"
#include "platform/vorn/interfaces/ianain.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/dov_plugin/classes.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace {

using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Str;

// The chosen step, in the machine's configuration and in the job.
namespace Setting {
inline constexpr vorn::Field<Str> SettingId{"SettingId"};
inline constexpr vorn::Field<double> ResolVal{"ResolVal"}; // carried unchanged
inline constexpr vorn::Field<int16_t> SensVal{"SensVal"};  // percent
inline constexpr vorn::Field<Str> ResolId{"ResolId"};
inline constexpr vorn::Field<Str> SensId{"SensId"};
} // namespace Setting

// The steps that the selected job offers, linked into a chain; the first names itself as `Prev`, the last as `Next`.
namespace Sensity {
inline constexpr vorn::Field<Str> Id{"Id"};
inline constexpr vorn::Field<Str> Name{"Name"};
inline constexpr vorn::Field<int16_t> Value{"Value"}; // percent
inline constexpr vorn::Field<Str> Prev{"Prev"};
inline constexpr vorn::Field<Str> Next{"Next"};
inline constexpr vorn::Field<bool> Default{"Default"};
} // namespace Sensity

const Str settingsTable = "DovSettings", sensityTable = "DovSensitivity";

// Reads and writes share this one description, so the columns queried and the columns of the row
// written cannot drift apart.
const vorn::Rcrddscr& settingColumns() {
    static const vorn::Rcrddscr columns{Setting::SettingId, Setting::ResolVal, Setting::SensVal, Setting::ResolId,
                                        Setting::SensId};
    return columns;
}

struct SettingValues {
    // The order of these members matters: get_systemdata() fills the struct by position, and the
    // ids are all strings, so swapping two of them would still compile.
    Str settingId, sensId, resolId;
    double resolVal = 0;
    int16_t sensVal = 0; ///< percent

    // Compares all the members; prep_job_write() relies on it to notice a change, so a member
    // added here takes part in the decision to write.
    bool operator==(const SettingValues&) const = default;
};

/// One step of the chain as the panel lists it.
struct SensityStep {
    Str id;
    int16_t value = 0; ///< percent
    bool selected = false;
};

/// Lets the operator choose the inspection's sensitivity from the named steps of the selected job, keeps the choice in
/// the machine's configuration and in the job, and offers it to the inspection server as an analogue value (1.0 is
/// 100 percent).
class dovadjust : public vorn::applobjct {
    enum State {
        stIni,
        stFault,
        stReady,
        stRegister,
        stOperational,
        stAttachWatch,
        stReadSystemData,
        stSetSensitivity,
        stIdle,
        stWriteSystemData
    };
    enum Event { evUser, evDatRsp, evRead };

    Attr<Str> JobArch{this, "JobArch", required | restarts};
    Attr<Str> SelArch{this, "SelArch", required | restarts};
    Attr<Str> SysArch{this, "SysArch", required | restarts};
    Port<idatabase::Client> DataPort{this,
                                     "DataPort",
                                     required,
                                     {.cbRespond =
                                          [this](int16_t status) {
                                              diagn(".DataBase_cbRespond(): %d\n", status);
                                              // An answer proves that the request went out, so
                                              // from here on only the port's return value decides
                                              // about failure.
                                              datUnsent = false;
                                              fsm_event(evDatRsp);
                                          },
                                      .cbTblModify =
                                          [this](const idatabase::Notice& notice) {
                                              diagn(".DataPort_cbTblModify(): %d\n", notice.Tan);
                                              fsm_event(evRead);
                                          }}};
    Port<ianain::Server> spSensitivity{this, "spSensitivity", {.getValue = [this] {
                                           // The panel and the tables count in percent, the port
                                           // in fractions: a sensVal of 85 is handed out as 0.85.
                                           const double value = current.sensVal / 100.0;
                                           diagn(".spSensitivity_getValue() %d, %f\n", current.sensVal, value);
                                           return value;
                                       }}};
    vorn::ListBrowser SensityIf{this,
                                "SensityIf",
                                {.onQryState = on(&dovadjust::SensityIf_onQryState),
                                 .onSelect = on(&dovadjust::SensityIf_onSelect),
                                 .onGetItemList = on(&dovadjust::SensityIf_onGetItemList),
                                 .onGetListDiff = [] { return vorn::ListDiff{}; },
                                 .onGetStateDiff = [this] { return selectedId.empty() ? Mstr{} : Mstr{selectedId}; }}};

    // `current` is what the operator chose and what spSensitivity hands out. The two differ only
    // while a choice has not been stored.
    SettingValues current, written; ///< `written`: as last read or written
    // Whether the settings row still has to be created in the machine's or the job's archive. They
    // are kept apart because one row can exist without the other; each read sets them anew, and a
    // successful write clears both.
    bool insertSys = true, insertJob = true;
    bool sensityEmpty = false;
    std::vector<SensityStep> steps; ///< in chain order
    Str selectedId;
    bool datUnsent = false;
    dbacccont access;

    // Takes the return value of a port call. A negative one means that no answer will come, so
    // evDatRsp is raised here and the waiting state is left through the same rows as after a
    // failed answer.
    void ask(int sent) {
        datUnsent = sent < 0;
        if (datUnsent)
            fsm_event(evDatRsp);
    }
    // `datUnsent` is tested first because after an unsent request the port's return value does not
    // belong to that request.
    bool datrsp_fail() const { return datUnsent || DataPort.retval() < 0; }

    std::optional<Mstr> SensityIf_onGetItemList() const {
        Mstr ids;
        for (const SensityStep& step : steps)
            ids.push_back(step.id);
        diagn(".SensityIf_onGetItemList Itemlist=%s\n", fmt::format("{}", fmt::join(ids, ",")));
        return ids;
    }

    /// A step that the chain does not hold is refused, and the one selected stays so.
    int SensityIf_onSelect(const Str& id) {
        if (std::ranges::none_of(steps, [&](const SensityStep& step) { return step.id == id; }))
            return -1;
        // All marks are removed before the new one is set, so at most one step is selected even if
        // an id occurs twice in the chain; the first such step wins.
        selectedId.clear();
        for (SensityStep& step : steps)
            step.selected = false;
        for (SensityStep& step : steps)
            if (step.id == id) {
                current.sensId = id;
                current.sensVal = step.value;
                step.selected = true;
                selectedId = id;
                diagn(".dovadjust_sensity_select Item:%s \n", id);
                break;
            }
        // By now `current`, the marks and `selectedId` agree, which the browser's callbacks and
        // the guard on evUser depend on. Choosing the step that is already stored leaves `current`
        // equal to `written`, and nothing is written.
        SensityIf.state();
        fsm_event(evUser);
        return 0;
    }

    // Items that the chain does not hold get no row in the answer.
    void SensityIf_onQryState(const Mstr& items, Mrcrd& rows) {
        for (const Str& item : items)
            for (const SensityStep& step : steps)
                if (step.id == item)
                    rows.append().set(vorn::ItemName, item).set(vorn::ItemState, int16_t(step.selected));
        // In stIdle this starts a write only if a choice is still unsaved, so a state query also
        // gives a write that failed earlier another try.
        fsm_event(evUser);
    }

    void enter_stOperational() { svrp_open(); }
    // The server ports are closed before the outstanding database request is aborted.
    void leave_stOperational() {
        svrp_close();
        DataPort.abort();
    }

    // Watches only the machine's settings table; its change notices raise evRead, which makes
    // stIdle read everything again.
    void attach_edata() { ask(DataPort.attach({}, {{*SysArch, settingsTable}})); }

    void read_systemdata() {
        static const vorn::Rcrddscr sensityColumns{Sensity::Id,   Sensity::Name, Sensity::Value,
                                                   Sensity::Prev, Sensity::Next, Sensity::Default};
        access.clear();
        // The order of the three queries is a contract with get_systemdata(), which takes the
        // machine's settings as result 0, the steps as 1 and the job's settings as 2.
        access.query({*SysArch, settingsTable}, idatabase::AllRows, settingColumns())
            .query({*SelArch, sensityTable}, idatabase::AllRows, sensityColumns)
            .query({*JobArch, settingsTable}, idatabase::AllRows, settingColumns());
        for (const dbacc& query : access)
            diagn(".dovadjust_read_systemdata() %s %s %s\n", query.archive, query.table, query.selection);
        ask(DataPort.access(0, &access));
    }

    // Runs on the transition out of stReadSystemData, before stSetSensitivity announces the value,
    // so listeners are told about the data just read.
    void get_systemdata() {
        diagn(".dovadjust_get_systemdata : SettingDaten \n");
        const Mrcrd& machine = access.result(0);
        // Without a machine row `current` keeps what it held; at the first read that is an empty
        // sensId, which take_steps() replaces by the default step.
        if (machine.size()) {
            current = {machine.get(0, Setting::SettingId), machine.get(0, Setting::SensId),
                       machine.get(0, Setting::ResolId), machine.get(0, Setting::ResolVal),
                       machine.get(0, Setting::SensVal)};
            insertSys = false;
        } else {
            insertSys = true;
        }
        // The job's row is written by the same access as the machine's, but may be missing where the machine's is not.
        insertJob = access.result(2).size() == 0;
        diagn(".dovadjust_get_systemdata : SensitivityDaten \n");
        take_steps(access.result(1));
        // Must follow take_steps(): a default step filled in there then counts as already known
        // and does not by itself cause a write.
        written = current;
    }

    // Rebuilds `steps` by following the links from the head, since the rows may come in any order.
    // An empty result returns early and leaves the previous list and selection standing.
    void take_steps(const Mrcrd& rows) {
        sensityEmpty = rows.size() == 0;
        if (sensityEmpty)
            return;
        steps.clear();
        selectedId.clear();
        Str defaultId, head;
        int16_t defaultValue = 0;
        for (size_t row = 0; row < rows.size(); ++row) {
            // If several rows carry the default mark, the last one counts.
            if (rows.get(row, Sensity::Default)) {
                defaultId = rows.get(row, Sensity::Id);
                defaultValue = rows.get(row, Sensity::Value);
            }
            if (rows.get(row, Sensity::Prev) == rows.get(row, Sensity::Id))
                head = rows.get(row, Sensity::Id);
        }
        // The default applies only where no choice is stored. A stored id that is missing from the
        // chain is kept, and then no step is shown as selected.
        if (current.sensId.empty()) {
            current.sensVal = defaultValue;
            current.sensId = defaultId;
        }
        // A chain that loops without a self-linked end is cut after as many steps as there are rows.
        Str id = head;
        // Rows C (Prev B, Next C), A (Prev A, Next B) and B (Prev A, Next C) have the head A and
        // give A, B, C; the walk ends at C because C names itself as next.
        for (size_t walked = 0; walked < rows.size(); ++walked) {
            const size_t row = rows.find(Sensity::Id, id);
            // A broken link ends the walk, but the steps gathered up to there stay usable.
            if (row >= rows.size()) {
                diagn(".dovadjust_get_systemdata() failure - Sensity %s not found\n", id);
                break;
            }
            const bool selected = id == current.sensId;
            diagn(".dovadjust_create_SensityItem sel= %i\n", int(selected));
            steps.push_back({id, rows.get(row, Sensity::Value), selected});
            if (selected)
                selectedId = id;
            const Str next = rows.get(row, Sensity::Next);
            if (next == id)
                break;
            id = next;
        }
        // Called only when `steps` is complete, because SensityIf_onGetItemList() builds its
        // answer from it.
        SensityIf.list();
    }

    // Guards the way from stIdle to the write for both archives, not only for the job.
    bool prep_job_write() const { return current != written; }

    void write_systemdata() {
        // One row serves both archives, so the machine and the job end up with the same choice,
        // including the resolution values carried along.
        Mrcrd row(settingColumns());
        row.append()
            .set(Setting::SettingId, current.settingId)
            .set(Setting::SensVal, current.sensVal)
            .set(Setting::SensId, current.sensId)
            .set(Setting::ResolId, current.resolId)
            .set(Setting::ResolVal, current.resolVal);
        diagn(".dovadjust_write_systemdata() %s %s %s\n", *SysArch, settingsTable, idatabase::AllRows);
        access.clear();
        // Each archive gets its own insert or update, but both go out in one access. With a
        // machine row present and no job row, this is an update for SysArch and an insert for
        // JobArch. The update selects all rows, as the table is treated as holding a single one.
        for (const auto& [archive, insert] : {std::pair{*SysArch, insertSys}, std::pair{*JobArch, insertJob}}) {
            if (insert)
                access.insert({archive, settingsTable}, row);
            else
                access.update({archive, settingsTable}, idatabase::AllRows, row);
        }
        ask(DataPort.access(0, &access));
    }

    // Leaves `written` and the insert flags alone, so the choice still counts as unsaved and the
    // next evUser in stIdle tries again.
    void edata_wfail() { diagn(".cb_error()\n"); }

    void edata_wok() {
        // Both rows exist after a successful write, so the next one has to update them; inserting
        // again would add second rows.
        insertSys = insertJob = false;
        written = current;
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = dovadjust;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stFault,           top,           leaf,                   traceEntry},
            {stReady,           top,           initial(stRegister),    traceEntry},
            {stRegister,        stReady,       leaf,                   [](T& self) { self.ask(self.DataPort.register_()); }},
            {stOperational,     stReady,       initial(stAttachWatch), &T::enter_stOperational, &T::leave_stOperational},
            {stAttachWatch,     stOperational, leaf,                   &T::attach_edata},
            {stReadSystemData,  stOperational, leaf,                   &T::read_systemdata},
            {stSetSensitivity,  stOperational, leaf,                   [](T& self) { self.spSensitivity.cbValue(); }},
            {stIdle,            stOperational, leaf,                   &T::run,                 &T::halt},
            {stWriteSystemData, stOperational, leaf,                   &T::write_systemdata},
        };
        // For the same state and event the guarded row stands ahead of the unguarded one, which is
        // the fallback for success. A failed registration or attach ends in stFault, while a
        // failed read or write only returns to stIdle, where the last values stay in use. A
        // successful write passes through stSetSensitivity, so the new value is announced only
        // once it is stored.
        static constexpr auto transitions = join(resourceRows<T, State>({.fault = stFault, .ready = stReady}), rowsOf<R>({
            {stReady,           evRscChange, stReady},
            {stRegister,        evDatRsp,    stFault,           when(&T::datrsp_fail)},
            {stRegister,        evDatRsp,    stOperational},
            {stAttachWatch,     evDatRsp,    stFault,           when(&T::datrsp_fail)},
            {stAttachWatch,     evDatRsp,    stReadSystemData},
            {stReadSystemData,  evDatRsp,    stIdle,            when(&T::datrsp_fail)},
            {stReadSystemData,  evDatRsp,    stSetSensitivity,  then(&T::get_systemdata)},
            {stSetSensitivity,  evTrans,     stIdle},
            {stIdle,            evUser,      stWriteSystemData, when(&T::prep_job_write)},
            {stIdle,            evRead,      stReadSystemData},
            {stWriteSystemData, evDatRsp,    stIdle,            when(&T::datrsp_fail), then(&T::edata_wfail)},
            {stWriteSystemData, evDatRsp,    stSetSensitivity,  then(&T::edata_wok)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_dovadjust = vorn::applclass<dovadjust>("dovadjust");

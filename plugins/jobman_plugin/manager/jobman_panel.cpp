// The job manager's tools on the operator panel: every panel has its own list order, filter, sort and selection, kept
// in its session.
#include "plugins/jobman_plugin/manager/jobman.hpp"

#include "platform/vorn/values/text.hpp"

namespace jobs {

using vorn::Mstr;
using vorn::PanelKey;
using vorn::Str;

namespace {

constexpr const char* MACH_TO_JOB = "MACH_TO_JOB";
constexpr const char* JOB_TO_MACH = "JOB_TO_MACH";
constexpr const char* ACTIVE = "ACTIVE";
constexpr const char* INACTIVE = "INACTIVE";
const Mstr filterTypes{FILTER_OFF, FILTER_JOBNAME_START, FILTER_JOBNAME_TEXT};

} // namespace

jobman::jobman()
    : JobSelectIf(this, "JobSelectIf",
                  {.onQryState = [this](PanelKey key, const Mstr& items,
                                        vorn::Mrcrd& rows) { index_.state_query(key, items, rows); },
                   .onQryValue = [this](PanelKey key, const Mstr& items, const Str&,
                                        vorn::Mrcrd& rows) { index_.value_query(key, items, rows); },
                   .onSelect = on(&jobman::JobSelectIf_onSelect),
                   .onSelectAll = on(&jobman::JobSelectIf_onSelectAll),
                   .onGetItemList = ofSession(&jobman::itemsOf),
                   .onGetStateDiff = ofSession(&jobman::stateChangesOf),
                   .onGetValueDiff = ofSession(&jobman::valueChangesOf)}),
      EditOkIf(this, "EditOkIf", {.onActivate = [this](PanelKey key) { command(key, evEditOk); }}),
      EditCancelIf(this, "EditCancelIf", {.onActivate = [this](PanelKey key) { command(key, evEditCancel); }}),
      EditFinishedIf(this, "EditFinishedIf", {}),
      EditJobIf(this, "EditJobIf", {.onActivate = [this](PanelKey key) { command(key, evEditJob); }},
                vorn::startsDisabled),
      EditMachIf(this, "EditMachIf", {.onActivate = [this](PanelKey key) { command(key, evEditMach); }},
                 vorn::startsDisabled),
      EraseJobIf(this, "EraseJobIf", {.onActivate = [this](PanelKey key) { command(key, evEraseJob); }},
                 vorn::startsDisabled),
      LastPrintIf(this, "LastPrintIf", {.onGetValue = ofSession(&jobman::lastPrintOf)}),
      JobNameIf(this, "JobNameIf",
                {.onGetValue = ofSession(&jobman::jobNameOf), .onSetValue = on(&jobman::JobNameIf_onSetValue)},
                vorn::startsDisabled),
      CurJobIf(this, "CurJobIf", {.onGetValue = [this] { return curJobName(); }}),
      JobInOutActIf(this, "JobInOutActIf", {.onActivate = on(&jobman::JobInOutActIf_onActivate)}, vorn::startsDisabled),
      JobInOutDspIf(this, "JobInOutDspIf",
                    {.onGetValue = [this] { return Str(production_ ? MACH_TO_JOB : JOB_TO_MACH); }},
                    vorn::startsDisabled),
      LockDisableActIf(this, "LockDisableActIf", {.onActivate = on(&jobman::LockDisableActIf_onActivate)},
                       vorn::startsDisabled),
      LockDisableDspIf(this, "LockDisableDspIf",
                       {.onGetValue = [this] { return Str(lockDisabled_ ? ACTIVE : INACTIVE); }}),
      FilterTypeIf(this, "FilterTypeIf",
                   {.onQryState =
                        [this](PanelKey key, const Mstr& items, vorn::Mrcrd& rows) {
                            const jobsession* session = sessionOf(key);
                            vorn::fillItemStates(
                                items, rows, [&](const Str& item) { return session && item == session->filterType; });
                        },
                    .onSelect = on(&jobman::FilterTypeIf_onSelect),
                    .onGetItemList = [] { return filterTypes; },
                    .onGetStateDiff = ofSession(&jobman::filterChangesOf)},
                   vorn::startsDisabled),
      FilterValueIf(
          this, "FilterValueIf",
          {.onGetValue = ofSession(&jobman::filterTextOf), .onSetValue = on(&jobman::FilterValueIf_onSetValue)},
          vorn::startsDisabled),
      FilterOnDspIf(this, "FilterOnDspIf", {.onGetValue = ofSession(&jobman::filterOnOf)}),
      SortDirActIf(this, "SortDirActIf", {.onActivate = on(&jobman::SortDirActIf_onActivate)}, vorn::startsDisabled),
      SortDirDspIf(this, "SortDirDspIf", {.onGetValue = ofSession(&jobman::sortDirOf)}),
      SortColIf(this, "SortColIf",
                {.onGetValue = ofSession(&jobman::sortColOf), .onSetValue = on(&jobman::SortColIf_onSetValue)},
                vorn::startsDisabled) {}

jobman::~jobman() = default;

Str jobman::filterOnOf(const jobsession& session) const {
    return session.filterType == FILTER_OFF ? INACTIVE : ACTIVE;
}

Str jobman::lastPrintOf(const jobsession& session) const {
    return vorn::toText(session.lastPrint());
}

/// An empty name is refused. A session that waits for the name goes on as soon as the manager is idle.
int jobman::JobNameIf_onSetValue(PanelKey key, const Str& text) {
    jobsession* session = sessionOf(key);
    if (!session || text.empty())
        return -1;
    diagn(".jobsession_jobname() = %s\n", text);
    session->jobname(text);
    JobNameIf.update(key);
    if (session->waitsForName())
        command(key, evJobname);
    return 0;
}

Str jobman::curJobName() const {
    const jobdscr* job = index_.find(index_.production());
    return job ? job->JobName : Str();
}

void jobman::init_iacts(jobsession& session) {
    production_ = index_.inProduction();
    EditMachIf.enable(production_, session.key());
    set_inout_info(session.key());
    selection_evaluate(session);
}

void jobman::selection_evaluate(jobsession& session) {
    const std::vector<jobdscr*> selected = session.selection();
    if (!session.stateChanges.empty())
        JobSelectIf.state(session.key());
    EraseJobIf.enable(!selected.empty(), session.key());
    EditJobIf.enable(selected.size() == 1, session.key());
    transferReady_ = selected.size() == 1 && selected.front()->State == JobPrep && !production_;
    set_inout_info(session.key());
    selectedJob_ = selected.size() == 1 ? selected.front()->ArchName : production_ ? index_.production() : Str();
    spSelJobId.cbValue();
}

/// For one panel the session's own transfer test decides; for all, whether a job is in the machine.
void jobman::set_inout_info(PanelKey key) {
    bool ready = production_;
    if (jobsession* session = key == vorn::allPanels ? nullptr : sessionOf(key)) {
        const std::vector<jobdscr*> selected = session->selection();
        ready = production_ || (selected.size() == 1 && selected.front()->State == JobPrep);
    }
    JobInOutActIf.enable(ready, key);
    JobInOutDspIf.enable(ready, key);
    JobInOutDspIf.update(key);
}

void jobman::resort(jobsession& session, bool deselect) {
    if (!session.sort())
        return;
    JobSelectIf.list(session.key());
    if (!deselect)
        return;
    session.select_all(false);
    selection_evaluate(session);
}

void jobman::JobSelectIf_onSelect(PanelKey key, const Str& item) {
    if (jobsession* session = sessionOf(key)) {
        session->select(item);
        selection_evaluate(*session);
    }
}

void jobman::JobSelectIf_onSelectAll(PanelKey key, bool on) {
    if (jobsession* session = sessionOf(key)) {
        session->select_all(on);
        selection_evaluate(*session);
    }
}

/// -1 for a name that is not a filter type.
int jobman::FilterTypeIf_onSelect(PanelKey key, const Str& item) {
    jobsession* session = sessionOf(key);
    if (!session)
        return -1;
    if (item == session->filterType) {
        session->filterTypeChanges.clear();
    } else if (std::ranges::find(filterTypes, item) != filterTypes.end()) {
        session->filterTypeChanges = {session->filterType, item};
        session->filterType = item;
    } else {
        return -1;
    }
    if (!session->filterTypeChanges.empty()) {
        FilterTypeIf.state(key);
        FilterOnDspIf.update(key);
    }
    resort(*session, true);
    return 0;
}

void jobman::FilterValueIf_onSetValue(PanelKey key, const Str& text) {
    if (jobsession* session = sessionOf(key)) {
        session->filterText = text;
        FilterValueIf.update(key);
        resort(*session, true);
    }
}

void jobman::SortColIf_onSetValue(PanelKey key, const Str& text) {
    if (jobsession* session = sessionOf(key)) {
        session->sortCol = text;
        SortColIf.update(key);
        resort(*session, false);
    }
}

void jobman::SortDirActIf_onActivate(PanelKey key) {
    if (jobsession* session = sessionOf(key)) {
        session->sortDir = session->sortDir == SORT_UP ? SORT_DOWN : SORT_UP;
        SortDirDspIf.update(key);
        resort(*session, true);
    }
}

void jobman::LockDisableActIf_onActivate() {
    lockDisabled_ = !lockDisabled_;
    LockDisableDspIf.update();
}

void jobman::JobInOutActIf_onActivate(PanelKey key) {
    jobsession* session = sessionOf(key);
    if (!session)
        return;
    const std::vector<jobdscr*> selected = session->selection();
    if (!production_ && selected.size() == 1 && selected.front()->State == JobPrep)
        command(key, evJobToMach);
    else if (production_)
        command(key, evMachToJob);
}

void jobman::refresh_idx(jobsession& session) {
    if (session.sort()) {
        session.select_all(false);
        JobSelectIf.list(session.key());
    }
    if (!session.editedJob()) {
        index_.refresh(session.job());
        production_ = index_.inProduction();
        EditMachIf.enable(production_);
        if (production_ && index_.find(index_.production()))
            session.select(index_.production());
        set_inout_info(vorn::allPanels);
        for (auto& [key, other] : sessions_)
            set_inout_info(key);
    }
    selection_evaluate(session);
    JobSelectIf.value();
    CurJobIf.update();
}

void jobman::refresh_erase(jobsession& session, const Mstr& archives) {
    index_.refresh_erase(archives);
    if (session.sort())
        JobSelectIf.list(session.key());
    JobSelectIf.value();
    session.select_all(false);
    selection_evaluate(session);
}

} // namespace jobs

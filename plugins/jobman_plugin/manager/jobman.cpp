#include "plugins/jobman_plugin/manager/jobman.hpp"

#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/common/editing/sessions.hpp"
#include "plugins/jobman_plugin/classes.hpp"

namespace jobs {

using vorn::Str;

// Start-up.

void jobman::enter_stReady() {
    diagn(".enter_stReady\n");
    const Str* names[] = {&*SysCfgProc, &*EditMachProc, &*EraseJobProc, &*JobToMachProc, &*MachToJobProc};
    for (std::size_t proc = 0; proc < procs_.size(); ++proc)
        procs_[proc].define(
            *names[proc], [this] { diagn(".jobman_halt_proc\n"); }, [this] { diagn(".jobman_run_proc\n"); });
    index_.set_arch(*JobmanArch, *DefJobName, *SysArch);
    declaring_.reset();
}

void jobman::leave_stReady() {
    diagn(".leave_stReady\n");
    Config.abort();
    CopCtrl.abort();
    DataBase.abort();
    for (auto& [key, session] : sessions_)
        session->abort();
    EditTools.abort();
    ConvertTools.abort();
    released_.clear();
    for (jobproc& proc : procs_)
        proc.reset();
    current_.reset();
    currentSession_ = nullptr;
}

/// Machine to job is declared before job to machine.
constexpr std::size_t declarationOrder[] = {0, 1, 2, 4, 3};

void jobman::init_proc() {
    jobproc& proc = procs_[declarationOrder[*declaring_]];
    diagn(".jobman_init_proc proc=%s\n", proc.name().first);
    CopCtrl.begin(proc.process, proc.name());
}

bool jobman::next_init_proc() {
    const std::size_t next = declaring_ ? *declaring_ + 1 : 0;
    if (next == procs_.size())
        return false;
    declaring_ = next;
    return true;
}

void jobman::jobindex_read() {
    access_ = index_.table_read();
    diagn(".jobindex_table_read idx first=%s second=%s select=%s\n", *JobmanArch, "LocalJobs", idatabase::AllRows);
    DataBase.access(0, &access_);
}

bool jobman::create_index_fail() {
    return !index_.create_jobs(access_);
}

void jobman::enter_stOperational() {
    diagn(".enter_stOperational\n");
    const Collator::Opened opened = index_.set_locale(*Locale);
    if (opened == Collator::Opened::Failed)
        diagn(".Collator creation failed.: %d\n", -1);
    else if (opened == Collator::Opened::Default)
        diagn(".Warning, U_USING_DEFAULT_WARNING for %s\n", *Locale);
    else if (opened == Collator::Opened::Fallback)
        diagn(".Warning, U_USING_FALLBACK_ERROR for %s\n", *Locale);
    production_ = index_.inProduction();
    EditMachIf.enable(production_);
    set_inout_info(vorn::allPanels);
    for (vorn::PanelElement* element : std::initializer_list<vorn::PanelElement*>{
             &LockDisableActIf, &FilterTypeIf, &FilterValueIf, &SortDirActIf, &SortColIf})
        element->enable(true);
    CurJobIf.update();
    svrp_open();
}

void jobman::leave_stOperational() {
    diagn(".leave_stOperational\n");
    svrp_close();
}

// Operations.

bool jobman::check_kill_session() {
    if (released_.empty())
        return false;
    killed_ = std::move(released_.front());
    released_.pop_front();
    currentSession_ = killed_.get();
    return true;
}

/// Stops the released session's edit with cancel; one that does not edit answers at once.
void jobman::kill_ssn() {
    killed_->edit_stop(true);
}

void jobman::kill_ssn_done() {
    index_.forget(killed_->key());
    killed_.reset();
    currentSession_ = nullptr;
}

bool jobman::jtm_prep() {
    current_ = JobToMach;
    return true;
}

bool jobman::mtj_prep() {
    current_ = MachToJob;
    return true;
}

bool jobman::erase_prep() {
    current_ = EraseJob;
    return true;
}

bool jobman::editjob_prep() {
    const std::vector<jobdscr*> selected = currentSession_->selection();
    if (selected.size() != 1)
        return false;
    workJob_ = selected.front();
    const bool edited = workJob_->editor.has_value();
    JobNameIf.enable(!edited, currentSession_->key());
    mode_ = edited                      ? ieditctrl::Mode::ReadOnly
            : workJob_->JobName.empty() ? ieditctrl::Mode::NewJob
                                        : ieditctrl::Mode::EditJob;
    machine_ = false;
    return true;
}

bool jobman::editmach_prep() {
    workJob_ = index_.productionJob();
    if (!workJob_)
        return false;
    const bool writable = !workJob_->editor && procs_[EditMach].can_run();
    JobNameIf.enable(writable, currentSession_->key());
    mode_ = writable ? ieditctrl::Mode::EditMachine : ieditctrl::Mode::ReadOnly;
    machine_ = true;
    return true;
}

/// Confirming a job without a name cancels it.
bool jobman::editok_prep() {
    if (!currentSession_->isEditing())
        return false;
    cancel_ = currentSession_->jobName().empty();
    return true;
}

bool jobman::editcancel_prep() {
    if (!currentSession_->isEditing())
        return false;
    cancel_ = true;
    return true;
}

/// A session whose started tool's channel closed stops its edit with cancel.
bool jobman::check_stop_session() {
    for (auto& [key, session] : sessions_)
        if (std::exchange(session->stopPending, false) && session->isEditing()) {
            currentSession_ = session.get();
            cancel_ = true;
            return true;
        }
    return false;
}

void jobman::start_edit_ssn() {
    const bool locked = !lockDisabled_ && std::ranges::find(*LockList, workJob_->ArchName) != LockList->end();
    currentSession_->edit_start(*workJob_, mode_, machine_, mode_ == ieditctrl::Mode::ReadOnly, locked);
}

void jobman::edit_started() {
    LastPrintIf.update(currentSession_->key());
    JobNameIf.update(currentSession_->key());
}

void jobman::EditTools_cbRespond(const Tools::Channel& channel, std::int16_t status) {
    diagn(".EditTools_cbRespond chn=%p key=%s val=%d\n", static_cast<const void*>(&channel), channel.name, status);
    etChannel_ = channel.name;
    etAnswer_ = status;
    fsm_event(evEtRsp);
}

/// Every active session hears of it at once; a close may leave a session to be stopped at the next check.
void jobman::EditTools_cbOpen(const Tools::Channel& channel, bool open) {
    for (auto& [key, session] : sessions_)
        session->et_open(channel.name, open);
    if (!open)
        fsm_event(evKillSsn);
}

void jobman::EditTools_notice(const ieditctrl::Notice& notice, const Tools::Channel& channel,
                              void (jobsession::*deliver)(const Str&, const ieditctrl::Notice&)) {
    if (jobsession* session = sessionOf(static_cast<vorn::PanelKey>(notice.Session)))
        (session->*deliver)(channel.name, notice);
}

int jobman::start_et(const Str& channel, Session key, std::int32_t tan, std::int16_t mode, const Str& archive) {
    Tools::Channel* tool = EditTools.find(channel);
    return tool ? tool->start(static_cast<std::uint32_t>(key), tan, mode, archive) : -1;
}

int jobman::stop_et(const Str& channel, Session key) {
    Tools::Channel* tool = EditTools.find(channel);
    return tool ? tool->ctrl(static_cast<std::uint32_t>(key), ieditctrl::Command::Stop) : -1;
}

void jobman::enable_ok(jobsession& session, bool on) {
    EditOkIf.enable(on, session.key());
}

void jobman::jtm_ssn() {
    const std::vector<jobdscr*> selected = currentSession_->selection();
    if (selected.size() != 1)
        return ssn_rsp(*currentSession_, -1);
    currentSession_->jtm(*selected.front());
}

void jobman::mtj_ssn() {
    currentSession_->mtj(index_.production(), *DefJobName);
}

void jobman::DataBase_cbRespond(std::int16_t status) {
    diagn(".DataBase_cbRespond %d\n", status);
    fsm_event(evDatRsp);
}

void jobman::Config_cbRespond(std::int16_t status) {
    diagn(".Config_cbRespond %d\n", status);
    fsm_event(evCfgRsp);
}

void jobman::CopCtrl_cbRespond(std::int16_t status) {
    diagn(".CopCtrl_cbRespond %d\n", status);
    fsm_event(evCopRsp);
}

void jobman::CopCtrl_cbProcLevel() {
    diagn(".CopCtrl_cbProcLevel hndl=%p level=%d\n", CopCtrl.notice().Handle, CopCtrl.notice().Level);
    for (std::size_t proc : declarationOrder)
        if (CopCtrl.concerns(procs_[proc].process)) {
            diagn(".CopCtrl_cbProcLevel proc=%s\n", procs_[proc].name().first);
            procs_[proc].level_chg();
            return;
        }
}

void jobman::ConvertTools_cbRespond(const Converters::Channel& channel, std::int16_t status) {
    diagn(".ConvertTools_cbRespond chn=%p key=%s val=%d\n", static_cast<const void*>(&channel), channel.name, status);
    convChannel_ = channel.name;
    convAnswer_ = status;
    fsm_event(evConvRsp);
}

/// Every active session hears of it at once.
void jobman::ConvertTools_cbOpen(const Converters::Channel& channel, bool open) {
    for (auto& [key, session] : sessions_)
        session->conv_open(channel.name, open);
}

// Sessions.

jobsession* jobman::sessionOf(vorn::PanelKey key) {
    const auto found = sessions_.find(key);
    return found == sessions_.end() ? nullptr : found->second.get();
}

bool jobman::session_request(vorn::PanelKey key) {
    auto& session = sessions_[key];
    if (!session) {
        session = std::make_unique<jobsession>(*this, key, index_);
        session->sort();
        for (const auto& tool : EditTools)
            session->add_et(tool.name, tool.isopen(), 0);
        for (const auto& converter : ConvertTools)
            session->add_conv(converter.name, converter.isopen());
        init_iacts(*session);
    }
    ++session->refcount;
    return true;
}

void jobman::session_release(vorn::PanelKey key) {
    if (editing::release(sessions_, released_, key))
        fsm_event(evKillSsn);
}

void jobman::command(vorn::PanelKey key, Event event) {
    jobsession* session = sessionOf(key);
    if (!session || !fsm_in(stIdle))
        return;
    currentSession_ = session;
    fsm_event(event);
}

// What the sessions ask.

void jobman::ssn_rsp(jobsession& session, std::int16_t code) {
    if (&session != currentSession_)
        return;
    diagn(".jobman_ssn_rsp %d\n", code);
    ssnAnswer_ = code;
    fsm_event(evSsnRsp);
}

int jobman::data_query(std::int32_t tan, const vorn::Strpair& table, const Str& selection, vorn::Mrcrd* rows) {
    return DataBase.query(tan, table, selection, rows);
}

int jobman::data_insert(std::int32_t tan, const vorn::Strpair& table, const vorn::Mrcrd& rows) {
    return DataBase.insert(tan, table, rows);
}

int jobman::data_update(std::int32_t tan, const vorn::Strpair& table, const Str& selection, const vorn::Mrcrd& rows) {
    return DataBase.update(tan, table, selection, rows);
}

int jobman::data_acc(std::int32_t tan, dbacccont accesses) {
    access_ = std::move(accesses);
    return DataBase.access(tan, &access_);
}

int jobman::start_trans(std::int32_t* tan) {
    return DataBase.tact_begin(tan);
}

int jobman::control_trans(std::int32_t tan, std::int16_t control) {
    return DataBase.tact_control(tan, control);
}

int jobman::unload(const vorn::Mstr& archives) {
    return DataBase.unload(archives);
}

int jobman::start_cfg(std::int32_t tan) {
    diagn(".jobman_start_cfg\n");
    return Config.begin(tan);
}

int jobman::prep_cfg() {
    diagn(".jobman_prep_cfg\n");
    return Config.prepare();
}

int jobman::commit_cfg() {
    diagn(".jobman_commit_cfg\n");
    return Config.commit();
}

int jobman::cancel_cfg() {
    diagn(".jobman_cancel_cfg\n");
    return Config.cancel();
}

int jobman::convert(const Str& channel, std::int32_t tan, const Str& archive) {
    Converters::Channel* converter = ConvertTools.find(channel);
    return converter ? converter->exec(tan, archive) : -1;
}

vorn::Tables jobman::tables() {
    using namespace vorn::rows;
    using T = jobman;
    using S = StateRow<T, State>;
    using R = Transition<T, State>;
    // clang-format off
    static constexpr auto states = join(resourceStates<T, State>({.names = {.fault = stFault, .ready = stReady},
                                                                  .first = stInitCopReg,
                                                                  .entry = &T::enter_stReady,
                                                                  .exit = &T::leave_stReady}), rowsOf<S>({
        {stInitCopReg,     stReady,       leaf,                  &T::copctrl_register},
        {stInitProcs,      stReady,       leaf,                  &T::init_proc},
        {stInitIdxQuery,   stReady,       leaf,                  &T::jobindex_read},
        {stInitCopSysproc, stReady,       leaf,                  &T::sysproc_run},
        {stOperational,    stReady,       initial(stCheck),      &T::enter_stOperational, &T::leave_stOperational},
        {stCheck,          stOperational},
        {stIdle,           stOperational, leaf,                  &T::enter_stIdle,        &T::leave_stIdle},
        {stKillSsn,        stOperational, leaf,                  &T::kill_ssn},
        {stStartEditSsn,   stOperational, leaf,                  &T::start_edit_ssn},
        {stStopEditSsn,    stOperational, leaf,                  &T::stop_edit_ssn},
        {stNameSsn,        stOperational, leaf,                  &T::name_ssn},
        {stJTMBeg,         stOperational, leaf,                  &T::proc_run},
        {stMTJBeg,         stOperational, leaf,                  &T::proc_run},
        {stEraseBeg,       stOperational, leaf,                  &T::proc_run},
        {stJTMSsn,         stOperational, leaf,                  &T::jtm_ssn},
        {stMTJSsn,         stOperational, leaf,                  &T::mtj_ssn},
        {stEraseSsn,       stOperational, leaf,                  &T::erase_ssn},
        {stJTMEnd,         stOperational, leaf,                  &T::proc_halt},
        {stMTJEnd,         stOperational, leaf,                  &T::proc_halt},
        {stEraseEnd,       stOperational, leaf,                  &T::proc_halt},
    }));
    static constexpr auto transitions = join(resourceRows<T, State>({.fault = stFault, .ready = stReady}), rowsOf<R>({
        {stInitCopReg,     evCopRsp,    stFault,          when(&T::coprsp_fail)},
        {stInitCopReg,     evCopRsp,    stInitProcs,      when(&T::next_init_proc)},
        {stInitProcs,      evCopRsp,    stFault,          when(&T::coprsp_fail)},
        {stInitProcs,      evCopRsp,    stInitProcs,      when(&T::next_init_proc)},
        {stInitProcs,      evCopRsp,    stInitIdxQuery},
        {stInitIdxQuery,   evDatRsp,    stFault,          when(&T::datrsp_fail)},
        {stInitIdxQuery,   evDatRsp,    stFault,          when(&T::create_index_fail)},
        {stInitIdxQuery,   evDatRsp,    stFault,          when(&T::sysproc_check_run)},
        {stInitIdxQuery,   evDatRsp,    stInitCopSysproc},
        {stInitCopSysproc, evCopRsp,    stFault,          when(&T::sysproc_fail)},
        {stInitCopSysproc, evCopRsp,    stOperational},

        {stCheck,          evTrans,     stKillSsn,        when(&T::check_kill_session)},
        {stCheck,          evTrans,     stStopEditSsn,    when(&T::check_stop_session)},
        {stCheck,          evTrans,     stIdle},
        {stIdle,           evEditJob,   stStartEditSsn,   when(&T::editjob_prep)},
        {stIdle,           evEditMach,  stStartEditSsn,   when(&T::editmach_prep)},
        {stIdle,           evEditOk,    stStopEditSsn,    when(&T::editok_prep)},
        {stIdle,           evEditCancel, stStopEditSsn,   when(&T::editcancel_prep)},
        {stIdle,           evJobname,   stNameSsn},
        {stStartEditSsn,   evSsnRsp,    stCheck,          when(&T::session_fail)},
        {stStartEditSsn,   evSsnRsp,    stCheck,          then(&T::edit_started)},
        {stNameSsn,        evSsnRsp,    stCheck,          when(&T::session_fail)},
        {stNameSsn,        evSsnRsp,    stCheck,          then(&T::edit_started)},
        {stStopEditSsn,    evSsnRsp,    stCheck},
        {stStartEditSsn,   evDatRsp,    internal,         then(&T::ssn_dat_rsp)},
        {stStartEditSsn,   evEtRsp,     internal,         then(&T::ssn_et_rsp)},
        {stNameSsn,        evDatRsp,    internal,         then(&T::ssn_dat_rsp)},
        {stNameSsn,        evEtRsp,     internal,         then(&T::ssn_et_rsp)},
        {stStopEditSsn,    evDatRsp,    internal,         then(&T::ssn_dat_rsp)},
        {stStopEditSsn,    evEtRsp,     internal,         then(&T::ssn_et_rsp)},
        {stStopEditSsn,    evConvRsp,   internal,         then(&T::ssn_conv_rsp)},
        {stStopEditSsn,    evCfgRsp,    internal,         then(&T::ssn_cfg_rsp)},
        {stIdle,           evKillSsn,   stCheck},
        {stIdle,           evJobToMach, stJTMBeg,         when(&T::jtm_prep)},
        {stIdle,           evMachToJob, stMTJBeg,         when(&T::mtj_prep)},
        {stIdle,           evEraseJob,  stEraseBeg,       when(&T::erase_prep)},
        {stKillSsn,        evSsnRsp,    stCheck,          then(&T::kill_ssn_done)},
        {stKillSsn,        evDatRsp,    internal,         then(&T::ssn_dat_rsp)},
        {stKillSsn,        evEtRsp,     internal,         then(&T::ssn_et_rsp)},
        {stKillSsn,        evConvRsp,   internal,         then(&T::ssn_conv_rsp)},
        {stKillSsn,        evCfgRsp,    internal,         then(&T::ssn_cfg_rsp)},

        {stJTMBeg,         evCopRsp,    stCheck,          when(&T::coprsp_fail)},
        {stJTMBeg,         evCopRsp,    stJTMSsn},
        {stMTJBeg,         evCopRsp,    stCheck,          when(&T::coprsp_fail)},
        {stMTJBeg,         evCopRsp,    stMTJSsn},
        {stEraseBeg,       evCopRsp,    stCheck,          when(&T::coprsp_fail)},
        {stEraseBeg,       evCopRsp,    stEraseSsn},
        {stJTMSsn,         evSsnRsp,    stJTMEnd},
        {stMTJSsn,         evSsnRsp,    stMTJEnd},
        {stEraseSsn,       evSsnRsp,    stEraseEnd},
        {stJTMEnd,         evCopRsp,    stCheck},
        {stMTJEnd,         evCopRsp,    stCheck},
        {stEraseEnd,       evCopRsp,    stCheck},

        {stEraseSsn,       evDatRsp,    internal,         then(&T::ssn_dat_rsp)},
        {stJTMSsn,         evDatRsp,    internal,         then(&T::ssn_dat_rsp)},
        {stJTMSsn,         evCfgRsp,    internal,         then(&T::ssn_cfg_rsp)},
        {stJTMSsn,         evConvRsp,   internal,         then(&T::ssn_conv_rsp)},
        {stJTMSsn,         evEtRsp,     internal,         then(&T::ssn_et_rsp)},
        {stMTJSsn,         evDatRsp,    internal,         then(&T::ssn_dat_rsp)},
        {stMTJSsn,         evCfgRsp,    internal,         then(&T::ssn_cfg_rsp)},
        {stMTJSsn,         evConvRsp,   internal,         then(&T::ssn_conv_rsp)},
        {stMTJSsn,         evEtRsp,     internal,         then(&T::ssn_et_rsp)},
    }));
    // clang-format on
    return tablesOf<states, transitions>(this);
}

} // namespace jobs

const vorn::ApplClass class_jobman = vorn::applclass<jobs::jobman>("jobman");

#include "plugins/service_plugin/manager/serviceman.hpp"

#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/common/editing/sessions.hpp"
#include "plugins/service_plugin/classes.hpp"

namespace service {

using vorn::PanelKey;
using vorn::Str;

serviceman::serviceman()
    : EditApplyIf(this, "EditApplyIf", {.onActivate = [this](PanelKey key) { command(key, evEditApply); }}),
      EditOkIf(this, "EditOkIf", {.onActivate = [this](PanelKey key) { command(key, evEditOk); }}),
      EditCancelIf(this, "EditCancelIf", {.onActivate = [this](PanelKey key) { command(key, evEditCancel); }}),
      EditStateIf(this, "EditStateIf",
                  {.onGetInfo = [] { return Str(); },
                   .onGetValue = [this] { return Str(editActive_ ? "MODIFIED" : "UNMODIFIED"); }}),
      EditMachIf(this, "EditMachIf", {.onActivate = [this](PanelKey key) { command(key, evEditMach); }},
                 vorn::startsDisabled) {}

serviceman::~serviceman() = default;

// Start-up.

void serviceman::enter_stReady() {
    diagn(".enter_stReady\n");
    const Str* names[] = {&*SysCfgProc, &*EditMachProc};
    for (std::size_t proc = 0; proc < procs_.size(); ++proc)
        procs_[proc].define(
            *names[proc], [this] { diagn(".serviceman_halt_proc\n"); }, [this] { diagn(".serviceman_susp_proc\n"); },
            [this] { diagn(".serviceman_run_proc\n"); });
    beginning_.reset();
}

void serviceman::leave_stReady() {
    diagn(".leave_stReady\n");
    Config.abort();
    CopCtrl.abort();
    DataBase.abort();
    EditTools.abort();
    ConvertTools.abort();
    for (auto& [key, session] : sessions_)
        session->abort();
    released_.clear();
    killed_.reset();
    for (serviceproc& proc : procs_)
        proc.reset();
    currentSession_ = nullptr;
}

/// Each process not yet begun, the system configuration first.
bool serviceman::next_init_proc() {
    for (std::size_t next = beginning_ ? *beginning_ + 1 : 0; next < procs_.size(); ++next)
        if (!procs_[next].process.begun()) {
            beginning_ = next;
            return true;
        }
    return false;
}

void serviceman::init_proc() {
    CopCtrl.begin(procs_[*beginning_].process, procs_[*beginning_].fullName());
}

void serviceman::enter_stOperational() {
    diagn(".enter_stOperational\n");
    autoApplyPending_ = false;
    editActive_ = false;
    EditMachIf.enable(true);
    EditStateIf.update();
    svrp_open();
}

void serviceman::leave_stOperational() {
    diagn(".leave_stOperational\n");
    svrp_close();
}

void serviceman::enter_stIdle() {
    diagn(".enter_stIdle\n");
    run();
}

void serviceman::leave_stIdle() {
    diagn(".leave_stIdle\n");
    halt();
}

// Operations.

bool serviceman::check_kill_session() {
    if (released_.empty())
        return false;
    killed_ = std::move(released_.front());
    released_.pop_front();
    currentSession_ = killed_.get();
    killedEdited_ = killed_->isEditing();
    return true;
}

void serviceman::kill_ssn() {
    killed_->edit_stop(true, false);
}

/// A killed edit ends like a stopped one.
bool serviceman::kill_ended_edit() {
    const bool edited = killedEdited_;
    kill_ssn_done();
    if (!edited || anotherEdits())
        return false;
    edit_end();
    return true;
}

void serviceman::kill_ssn_done() {
    killed_.reset();
    killedEdited_ = false;
    currentSession_ = nullptr;
}

/// A session whose started tool's channel closed is stopped with cancel.
bool serviceman::check_stop_session() {
    for (auto& [key, session] : sessions_)
        if (std::exchange(session->stopPending, false) && session->isEditing()) {
            diagn(".serviceman_check_stop_session key=%d\n", key);
            currentSession_ = session.get();
            cancel_ = true;
            return true;
        }
    return false;
}

bool serviceman::check_auto_apply() {
    if (!std::exchange(autoApplyPending_, false) || !currentSession_ || !currentSession_->isEditing())
        return false;
    diagn("***serviceman_editapply_prep***\n");
    cancel_ = false;
    apply_ = true;
    return true;
}

/// Read-only when the machine edit may not run.
bool serviceman::editmach_prep() {
    mode_ = procs_[EditMach].can_run() ? ieditctrl::Mode::EditMachine : ieditctrl::Mode::ReadOnly;
    machine_ = true;
    apply_ = false;
    EditMachIf.enable(false);
    return true;
}

bool serviceman::editok_prep() {
    if (!currentSession_->isEditing())
        return false;
    diagn("***serviceman_editok_prep***\n");
    cancel_ = false;
    apply_ = false;
    return true;
}

bool serviceman::editapply_prep() {
    if (!currentSession_->isEditing())
        return false;
    diagn("***serviceman_editapply_prep***\n");
    cancel_ = false;
    apply_ = true;
    autoApplyPending_ = false;
    return true;
}

/// The apply flag stays as the edit left it.
bool serviceman::editcancel_prep() {
    if (!currentSession_->isEditing())
        return false;
    diagn("---serviceman_editcancel_prep---\n");
    cancel_ = true;
    return true;
}

void serviceman::editmachproc_run() {
    diagn(".serviceman_editmachproc_run\n");
    CopCtrl.run(procs_[EditMach].process);
}

void serviceman::editmachproc_halt() {
    diagn(".serviceman_editmachproc_halt\n");
    CopCtrl.halt(procs_[EditMach].process);
}

void serviceman::start_edit_ssn() {
    editActive_ = true;
    EditStateIf.update();
    currentSession_->edit_start(*JobDataBase, mode_, machine_, mode_ == ieditctrl::Mode::ReadOnly, false);
}

bool serviceman::failed_edit_ends() {
    if (!session_fail() || anotherEdits())
        return false;
    edit_end();
    return true;
}

void serviceman::edit_end() {
    EditMachIf.enable(true);
    editActive_ = false;
    EditStateIf.update();
}

void serviceman::edit_end_alone() {
    if (!anotherEdits())
        edit_end();
}

bool serviceman::anotherEdits() const {
    return std::ranges::any_of(sessions_, [this](const auto& entry) {
        return entry.second.get() != currentSession_ && entry.second->isEditing();
    });
}

void serviceman::refresh_open() {
    for (auto& [key, session] : sessions_)
        for (const auto& tool : EditTools)
            session->et_open(tool.name, tool.isopen());
}

void serviceman::ssn_dat_rsp() {
    if (currentSession_)
        currentSession_->dat_rsp(DataBase.retval());
}

void serviceman::ssn_cfg_rsp() {
    if (currentSession_)
        currentSession_->cfg_rsp(Config.retval());
}

void serviceman::ssn_et_rsp() {
    if (currentSession_)
        currentSession_->et_rsp(etChannel_, etAnswer_);
}

void serviceman::ssn_conv_rsp() {
    if (currentSession_)
        currentSession_->conv_rsp(convChannel_, convAnswer_);
}

// Ports.

void serviceman::DataBase_cbRespond(std::int16_t status) {
    diagn(".DataBase_cbRespond %d\n", status);
    fsm_event(evDatRsp);
}

void serviceman::Config_cbRespond(std::int16_t status) {
    diagn(".Config_cbRespond %d\n", status);
    fsm_event(evCfgRsp);
}

void serviceman::CopCtrl_cbRespond(std::int16_t status) {
    diagn(".CopCtrl_cbRespond %d\n", status);
    fsm_event(evCopRsp);
}

void serviceman::CopCtrl_cbProcLevel() {
    diagn(".CopCtrl_cbProcLevel hndl=%p level=%d\n", CopCtrl.notice().Handle, CopCtrl.notice().Level);
    for (serviceproc& proc : procs_)
        if (CopCtrl.concerns(proc.process)) {
            diagn(".CopCtrl_cbProcLevel proc=%s\n", proc.name());
            proc.level_chg();
            return;
        }
}

/// Every active session hears of it at once; a close may leave a session to be stopped at the next check.
void serviceman::EditTools_cbOpen(const Tools::Channel& channel, bool open) {
    diagn(open ? ".EditTools_cbOpen chn=%p key=%s\n" : ".EditTools_cbClose chn=%p key=%s\n",
          static_cast<const void*>(&channel), channel.name);
    for (auto& [key, session] : sessions_)
        session->et_open(channel.name, open);
    fsm_event(open ? evOpenEt : evKillSsn);
}

void serviceman::EditTools_cbRespond(const Tools::Channel& channel, std::int16_t status) {
    diagn(".EditTools_cbRespond chn=%p key=%s val=%d\n", static_cast<const void*>(&channel), channel.name, status);
    etChannel_ = channel.name;
    etAnswer_ = status;
    fsm_event(evEtRsp);
}

void serviceman::EditTools_cbModified(const ieditctrl::Notice& notice, const Tools::Channel& channel) {
    servicesession* session = sessionOf(static_cast<PanelKey>(notice.Session));
    if (!session)
        return;
    session->et_modified(channel.name, notice.Modified);
    if (!*AutoApply || session != currentSession_ || !notice.Modified)
        return;
    autoApplyPending_ = true;
    diagn(". *** AUTO_APPLY ***\n");
    fsm_event(evEditApply);
}

void serviceman::ConvertTools_cbOpen(const Converters::Channel& channel, bool open) {
    for (auto& [key, session] : sessions_)
        session->conv_open(channel.name, open);
}

void serviceman::ConvertTools_cbRespond(const Converters::Channel& channel, std::int16_t status) {
    diagn(".ConvertTools_cbRespond chn=%p val=%d\n", static_cast<const void*>(&channel), status);
    convChannel_ = channel.name;
    convAnswer_ = status;
    fsm_event(evConvRsp);
}

servicesession* serviceman::sessionOf(PanelKey key) {
    const auto found = sessions_.find(key);
    return found == sessions_.end() ? nullptr : found->second.get();
}

void serviceman::command(PanelKey key, Event event) {
    servicesession* session = sessionOf(key);
    if (!session || !fsm_in(stIdle))
        return;
    currentSession_ = session;
    fsm_event(event);
}

// Sessions.

bool serviceman::session_request(PanelKey key) {
    auto& session = sessions_[key];
    if (!session) {
        session = std::make_unique<servicesession>(*this, key);
        for (const auto& tool : EditTools)
            session->add_et(tool.name, tool.isopen());
        for (const auto& converter : ConvertTools)
            session->add_conv(converter.name, converter.isopen());
        diagn("+++serviceman_init_iacts+++\n");
        EditMachIf.enable(true, key);
        refresh_open();
    }
    ++session->refcount;
    return true;
}

void serviceman::session_release(PanelKey key) {
    if (editing::release(sessions_, released_, key))
        fsm_event(evKillSsn);
}

// What the sessions ask.

void serviceman::ssn_rsp(servicesession& session, std::int16_t code) {
    if (&session != currentSession_)
        return;
    diagn(".serviceman_ssn_rsp %d\n", code);
    ssnAnswer_ = code;
    fsm_event(evSsnRsp);
}

int serviceman::start_trans(std::int32_t* tan) {
    return DataBase.tact_begin(tan);
}

int serviceman::control_trans(std::int32_t tan, std::int16_t control) {
    return DataBase.tact_control(tan, control);
}

int serviceman::start_cfg(std::int32_t tan) {
    diagn(".serviceman_start_cfg\n");
    return Config.begin(tan);
}

int serviceman::prep_cfg() {
    diagn(".serviceman_prep_cfg\n");
    return Config.prepare();
}

int serviceman::commit_cfg() {
    diagn(".serviceman_commit_cfg\n");
    return Config.commit();
}

int serviceman::cancel_cfg() {
    diagn(".serviceman_cancel_cfg\n");
    return Config.cancel();
}

int serviceman::convert(const Str& channel, std::int32_t tan, const Str& archive) {
    Converters::Channel* converter = ConvertTools.find(channel);
    return converter ? converter->exec(tan, archive) : -1;
}

int serviceman::start_et(const Str& channel, std::int32_t key, std::int32_t tan, std::int16_t mode,
                         const Str& archive) {
    Tools::Channel* tool = EditTools.find(channel);
    return tool ? tool->start(static_cast<std::uint32_t>(key), tan, mode, archive) : -1;
}

int serviceman::ctrl_et(const Str& channel, std::int32_t key, std::int16_t command) {
    Tools::Channel* tool = EditTools.find(channel);
    return tool ? tool->ctrl(static_cast<std::uint32_t>(key), command) : -1;
}

void serviceman::enable_ok(servicesession& session, bool on) {
    EditOkIf.enable(on, session.key());
    EditApplyIf.enable(on, session.key());
}

vorn::Tables serviceman::tables() {
    using namespace vorn::rows;
    using T = serviceman;
    using S = StateRow<T, State>;
    using R = Transition<T, State>;
    // clang-format off
    static constexpr auto states = join(resourceStates<T, State>({.names = {.fault = stFault, .ready = stReady},
                                                                  .first = stInitCopReg,
                                                                  .entry = &T::enter_stReady,
                                                                  .exit = &T::leave_stReady}), rowsOf<S>({
        {stInitCopReg,       stReady,       leaf,                  &T::copctrl_register},
        {stInitProcs,        stReady,       leaf,                  &T::init_proc},
        {stInitCopSysproc,   stReady,       leaf,                  &T::sysproc_run},
        {stOperational,      stReady,       initial(stCheck),      &T::enter_stOperational, &T::leave_stOperational},
        {stCheck,            stOperational},
        {stIdle,             stOperational, leaf,                  &T::enter_stIdle,        &T::leave_stIdle},
        {stRunEditmachproc,  stOperational, leaf,                  &T::editmachproc_run},
        {stStartEditSsn,     stOperational, leaf,                  &T::start_edit_ssn},
        {stApplyEditSsn,     stOperational, leaf,                  &T::stop_edit_ssn},
        {stStopEditSsn,      stOperational, leaf,                  &T::stop_edit_ssn},
        {stHaltEditmachproc, stOperational, leaf,                  &T::editmachproc_halt},
        {stKillSsn,          stOperational, leaf,                  &T::kill_ssn},
    }));
    static constexpr auto transitions = join(resourceRows<T, State>({.fault = stFault, .ready = stReady}), rowsOf<R>({
        {stInitCopReg,       evCopRsp,     stFault,            when(&T::coprsp_fail)},
        {stInitCopReg,       evCopRsp,     stInitProcs,        when(&T::next_init_proc)},
        {stInitCopReg,       evCopRsp,     stInitCopSysproc},
        {stInitProcs,        evCopRsp,     stFault,            when(&T::coprsp_fail)},
        {stInitProcs,        evCopRsp,     stInitProcs,        when(&T::next_init_proc)},
        {stInitProcs,        evCopRsp,     stInitCopSysproc},
        {stInitCopSysproc,   evCopRsp,     stFault,            when(&T::sysproc_fail)},
        {stInitCopSysproc,   evCopRsp,     stOperational},

        {stCheck,            evTrans,      stKillSsn,          when(&T::check_kill_session)},
        {stCheck,            evTrans,      stStopEditSsn,      when(&T::check_stop_session)},
        {stCheck,            evTrans,      stApplyEditSsn,     when(&T::check_auto_apply)},
        {stCheck,            evTrans,      stIdle},
        {stIdle,             evOpenEt,     stCheck,            then(&T::refresh_open)},
        {stIdle,             evKillSsn,    stCheck},
        {stIdle,             evEditMach,   stRunEditmachproc,  when(&T::editmach_prep)},
        {stIdle,             evEditOk,     stStopEditSsn,      when(&T::editok_prep)},
        {stIdle,             evEditApply,  stApplyEditSsn,     when(&T::editapply_prep)},
        {stIdle,             evEditCancel, stStopEditSsn,      when(&T::editcancel_prep)},
        {stIdle,             evEtRsp,      internal,           then(&T::ssn_et_rsp)},
        {stIdle,             evConvRsp,    internal,           then(&T::ssn_conv_rsp)},

        // A machine edit that cannot run ends at once, so that another can be started.
        {stRunEditmachproc,  evCopRsp,     stCheck,            when(&T::editmachproc_fail), then(&T::edit_end_alone)},
        {stRunEditmachproc,  evCopRsp,     stStartEditSsn},
        {stStartEditSsn,     evSsnRsp,     stHaltEditmachproc, when(&T::failed_edit_ends)},
        {stStartEditSsn,     evSsnRsp,     stCheck},
        {stApplyEditSsn,     evSsnRsp,     stHaltEditmachproc, when(&T::failed_edit_ends)},
        {stApplyEditSsn,     evSsnRsp,     stCheck},
        {stStopEditSsn,      evSsnRsp,     stHaltEditmachproc, then(&T::edit_end)},
        {stHaltEditmachproc, evCopRsp,     stCheck},
        {stKillSsn,          evSsnRsp,     stHaltEditmachproc, when(&T::kill_ended_edit)},
        {stKillSsn,          evSsnRsp,     stCheck},

        {stStartEditSsn,     evDatRsp,     internal,           then(&T::ssn_dat_rsp)},
        {stStartEditSsn,     evEtRsp,      internal,           then(&T::ssn_et_rsp)},
        {stApplyEditSsn,     evDatRsp,     internal,           then(&T::ssn_dat_rsp)},
        {stApplyEditSsn,     evEtRsp,      internal,           then(&T::ssn_et_rsp)},
        {stApplyEditSsn,     evConvRsp,    internal,           then(&T::ssn_conv_rsp)},
        {stApplyEditSsn,     evCfgRsp,     internal,           then(&T::ssn_cfg_rsp)},
        {stStopEditSsn,      evDatRsp,     internal,           then(&T::ssn_dat_rsp)},
        {stStopEditSsn,      evEtRsp,      internal,           then(&T::ssn_et_rsp)},
        {stStopEditSsn,      evConvRsp,    internal,           then(&T::ssn_conv_rsp)},
        {stStopEditSsn,      evCfgRsp,     internal,           then(&T::ssn_cfg_rsp)},
        {stKillSsn,          evDatRsp,     internal,           then(&T::ssn_dat_rsp)},
        {stKillSsn,          evEtRsp,      internal,           then(&T::ssn_et_rsp)},
        {stKillSsn,          evConvRsp,    internal,           then(&T::ssn_conv_rsp)},
        {stKillSsn,          evCfgRsp,     internal,           then(&T::ssn_cfg_rsp)},
    }));
    // clang-format on
    return tablesOf<states, transitions>(this);
}

} // namespace service

const vorn::ApplClass class_serviceman = vorn::applclass<service::serviceman>("serviceman");

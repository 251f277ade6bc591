// The job manager: the job index, one session per operator panel, and the operations that the panels start, one at a
// time. At start-up it registers with the process coordinator, declares its five processes, reads the index and runs
// the system-configuration process; then each panel lists, sorts, filters and selects jobs, takes a job to the machine
// or out of it and erases jobs. Requests to the data manager, the configuration manager, the coordinator and the
// converters go out through the manager's ports, only within an operation, and their answers go to the session that
// runs it. The file is split by subject: jobman.cpp has the machine and the ports, jobman_panel.cpp the panel's tools.
#pragma once

#include "ifaces/cfgman_ifc/icfgctrl.hpp"
#include "ifaces/dataman_ifc/idatabase.hpp"
#include "ifaces/jobman_ifc/iarchacc.hpp"
#include "ifaces/jobman_ifc/ieditctrl.hpp"
#include "platform/vorn/interfaces/istrin.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/common/coordination/cop_port.hpp"
#include "plugins/common/editing/sessions.hpp"
#include "plugins/jobman_plugin/session/jobsession.hpp"

#include <list>

namespace jobs {

class jobman : public vorn::applobjct, public ssnhost {
public:
    jobman();
    ~jobman() override;

private:
    // clang-format off
    enum State {
        stIni, stFault, stReady, stInitCopReg, stInitProcs, stInitIdxQuery, stInitCopSysproc, stOperational, stCheck,
        stIdle, stKillSsn, stStartEditSsn, stStopEditSsn, stNameSsn, stJTMBeg, stMTJBeg, stEraseBeg, stJTMSsn, stMTJSsn, stEraseSsn, stJTMEnd, stMTJEnd,
        stEraseEnd
    };
    enum Event {
        evCopRsp = vorn::firstClassEvent, evDatRsp, evCfgRsp, evEtRsp, evSsnRsp, evEraseJob, evEditJob, evEditMach,
        evEditOk, evEditCancel, evJobToMach, evMachToJob, evConvRsp, evOpenEt, evKillSsn, evJobname
    };
    // clang-format on
    enum Proc { SysCfg, EditMach, EraseJob, JobToMach, MachToJob };

    using Tools = MultiPort<ieditctrl::Client>;
    using Converters = MultiPort<iarchacc::Client>;

    // Start-up and the machine (jobman.cpp).
    void enter_stReady();
    void leave_stReady();
    void copctrl_register() { CopCtrl.register_(); }
    void init_proc();
    bool coprsp_fail() const { return CopCtrl.retval() < 0; }
    bool next_init_proc();
    void jobindex_read();
    bool datrsp_fail() const { return DataBase.retval() < 0; }
    bool create_index_fail();
    bool sysproc_check_run() const { return !procs_[SysCfg].can_run(); }
    void sysproc_run() { CopCtrl.run(procs_[SysCfg].process); }
    bool sysproc_fail() const { return coprsp_fail() || !procs_[SysCfg].process.mayRun(); }
    void enter_stOperational();
    void leave_stOperational();
    void enter_stIdle() { run(); }
    void leave_stIdle() { halt(); }
    bool check_kill_session();
    void kill_ssn();
    void kill_ssn_done();
    bool jtm_prep();
    bool mtj_prep();
    bool erase_prep();
    bool editjob_prep();
    bool editmach_prep();
    bool editok_prep();
    bool editcancel_prep();
    bool check_stop_session();
    void start_edit_ssn();
    void stop_edit_ssn() { currentSession_->edit_stop(cancel_); }
    void name_ssn() { currentSession_->name_entry(); }
    bool session_fail() const { return ssnAnswer_ < 0; }
    void edit_started();
    void ssn_et_rsp() { currentSession_->et_rsp(etChannel_, etAnswer_); }
    void EditTools_cbRespond(const Tools::Channel& channel, std::int16_t status);
    void EditTools_cbOpen(const Tools::Channel& channel, bool open);
    /// The session of the panel that a tool's notice names, and the channel's name.
    void EditTools_notice(const ieditctrl::Notice& notice, const Tools::Channel& channel,
                          void (jobsession::*deliver)(const vorn::Str&, const ieditctrl::Notice&));
    void proc_run() { CopCtrl.run(procs_[*current_].process); }
    void proc_halt() { CopCtrl.halt(procs_[*current_].process); }
    void jtm_ssn();
    void mtj_ssn();
    void erase_ssn() { currentSession_->erase(); }
    void ssn_dat_rsp() { currentSession_->dat_rsp(DataBase.retval()); }
    void ssn_cfg_rsp() { currentSession_->cfg_rsp(Config.retval()); }
    void ssn_conv_rsp() { currentSession_->conv_rsp(convChannel_, convAnswer_); }
    void CopCtrl_cbProcLevel();
    void ConvertTools_cbRespond(const Converters::Channel& channel, std::int16_t status);
    void ConvertTools_cbOpen(const Converters::Channel& channel, bool open);
    vorn::Tables tables() override;

    // Sessions.
    bool session_request(vorn::PanelKey key) override;
    void session_release(vorn::PanelKey key) override;
    jobsession* sessionOf(vorn::PanelKey key);
    /// Makes the panel's session the current one and raises `event`.
    void command(vorn::PanelKey key, Event event);

    // ssnhost.
    void ssn_rsp(jobsession& session, std::int16_t code) override;
    int data_query(std::int32_t tan, const vorn::Strpair& table, const vorn::Str& selection,
                   vorn::Mrcrd* rows) override;
    int data_insert(std::int32_t tan, const vorn::Strpair& table, const vorn::Mrcrd& rows) override;
    int data_update(std::int32_t tan, const vorn::Strpair& table, const vorn::Str& selection,
                    const vorn::Mrcrd& rows) override;
    int data_acc(std::int32_t tan, dbacccont accesses) override;
    int start_trans(std::int32_t* tan) override;
    int control_trans(std::int32_t tan, std::int16_t control) override;
    int unload(const vorn::Mstr& archives) override;
    int start_cfg(std::int32_t tan) override;
    int prep_cfg() override;
    int commit_cfg() override;
    int cancel_cfg() override;
    int convert(const vorn::Str& channel, std::int32_t tan, const vorn::Str& archive) override;
    int start_et(const vorn::Str& channel, Session key, std::int32_t tan, std::int16_t mode,
                 const vorn::Str& archive) override;
    int stop_et(const vorn::Str& channel, Session key) override;
    void enable_ok(jobsession& session, bool on) override;
    void refresh_idx(jobsession& session) override;
    void refresh_erase(jobsession& session, const vorn::Mstr& archives) override;

    // The panel (jobman_panel.cpp).
    void init_iacts(jobsession& session);
    void selection_evaluate(jobsession& session);
    void set_inout_info(vorn::PanelKey key);
    /// Sorts the session's list anew; on a change shows it and, with `deselect`, clears the selection.
    void resort(jobsession& session, bool deselect);
    void JobSelectIf_onSelect(vorn::PanelKey key, const vorn::Str& item);
    void JobSelectIf_onSelectAll(vorn::PanelKey key, bool on);
    int FilterTypeIf_onSelect(vorn::PanelKey key, const vorn::Str& item);
    void FilterValueIf_onSetValue(vorn::PanelKey key, const vorn::Str& text);
    void SortColIf_onSetValue(vorn::PanelKey key, const vorn::Str& text);
    void SortDirActIf_onActivate(vorn::PanelKey key);
    void LockDisableActIf_onActivate();
    void JobInOutActIf_onActivate(vorn::PanelKey key);
    int JobNameIf_onSetValue(vorn::PanelKey key, const vorn::Str& text);
    vorn::Str jobNameOf(const jobsession& session) const { return session.jobName(); }
    vorn::Str lastPrintOf(const jobsession& session) const;
    vorn::Str curJobName() const;
    template <class Value>
    auto ofSession(Value (jobman::*read)(const jobsession&) const) {
        return [this, read](vorn::PanelKey key) {
            const jobsession* session = sessionOf(key);
            return session ? (this->*read)(*session) : Value{};
        };
    }
    vorn::Str sortDirOf(const jobsession& session) const { return session.sortDir; }
    vorn::Str sortColOf(const jobsession& session) const { return session.sortCol; }
    vorn::Str filterTextOf(const jobsession& session) const { return session.filterText; }
    vorn::Str filterOnOf(const jobsession& session) const;
    vorn::Mstr itemsOf(const jobsession& session) const { return session.items(); }
    vorn::Mstr stateChangesOf(const jobsession& session) const { return session.stateChanges; }
    vorn::Mstr valueChangesOf(const jobsession& session) const { return session.valueChanges; }
    vorn::Mstr filterChangesOf(const jobsession& session) const { return session.filterTypeChanges; }

    Attr<vorn::Mstr> LockList{this, "LockList"};
    Attr<vorn::Str> Locale{this, "Locale", {.init = "de_DE"}};
    Attr<vorn::Str> JobmanArch{this, "JobmanArch"};
    Attr<vorn::Str> SysArch{this, "SysArch"};
    Attr<vorn::Str> TmplPathName{this, "TmplPathName"};
    Attr<vorn::Str> DefTmplName{this, "DefTmplName"};
    Attr<vorn::Str> DefSavePath{this, "DefSavePath"};
    Attr<vorn::Str> DefJobName{this, "DefJobName"};
    Port<idatabase::Client> DataBase{this, "DataBase", required, {.cbRespond = on(&jobman::DataBase_cbRespond)}};
    Port<icfgctrl::Client> Config{this, "Config", required, {.cbRespond = on(&jobman::Config_cbRespond)}};
    CopPort CopCtrl{this,
                    "CopCtrl",
                    required,
                    {.cbRespond = on(&jobman::CopCtrl_cbRespond), .cbProcLevel = on(&jobman::CopCtrl_cbProcLevel)}};
    Tools EditTools{this, "EditTools", plain, [this](Tools::Channel& channel) {
                        auto handlers = editing::channelHandlers<ieditctrl::Client::Handlers>(
                            this, channel, &jobman::EditTools_cbOpen, &jobman::EditTools_cbRespond);
                        handlers.cbState = [this, &channel](const ieditctrl::Notice& notice) {
                            EditTools_notice(notice, channel, &jobsession::notice_state);
                        };
                        handlers.cbModified = [this, &channel](const ieditctrl::Notice& notice) {
                            EditTools_notice(notice, channel, &jobsession::notice_modified);
                        };
                        handlers.cbError = [this, &channel](const ieditctrl::Notice& notice) {
                            EditTools_notice(notice, channel, &jobsession::notice_error);
                        };
                        return handlers;
                    }};
    Converters ConvertTools{this, "ConvertTools", plain, [this](Converters::Channel& channel) {
                                return editing::channelHandlers<iarchacc::Client::Handlers>(
                                    this, channel, &jobman::ConvertTools_cbOpen, &jobman::ConvertTools_cbRespond);
                            }};
    Port<istrin::Server> spSelJobId{this, "spSelJobId", {.getValue = [this] { return selectedJob_; }}};
    Attr<vorn::Str> SysCfgProc{this, "SysCfgProc"};
    Attr<vorn::Str> EditMachProc{this, "EditMachProc"};
    Attr<vorn::Str> EraseJobProc{this, "EraseJobProc"};
    Attr<vorn::Str> JobToMachProc{this, "JobToMachProc"};
    Attr<vorn::Str> MachToJobProc{this, "MachToJobProc"};

    void DataBase_cbRespond(std::int16_t status);
    void Config_cbRespond(std::int16_t status);
    void CopCtrl_cbRespond(std::int16_t status);

    // The state of the object; declared before the tools, whose handlers read it.
    jobindex index_;
    std::map<vorn::PanelKey, std::unique_ptr<jobsession>> sessions_; ///< the active ones
    std::list<std::unique_ptr<jobsession>> released_;
    jobsession* currentSession_ = nullptr;
    std::unique_ptr<jobsession> killed_; ///< the released session being removed
    std::array<jobproc, 5> procs_;
    std::optional<Proc> current_; ///< the process of the operation under way
    std::optional<std::size_t> declaring_;
    dbacccont access_; ///< of the request under way
    vorn::Str convChannel_;
    std::int16_t convAnswer_ = 0;
    vorn::Str etChannel_;
    std::int16_t etAnswer_ = 0;
    std::int16_t ssnAnswer_ = 0;
    jobdscr* workJob_ = nullptr; ///< chosen by the last edit command
    std::int16_t mode_ = 0;
    bool machine_ = false;
    bool cancel_ = false;
    bool production_ = false;    ///< a job is in the machine
    bool transferReady_ = false; ///< the one selected job may go to the machine
    bool lockDisabled_ = false;
    vorn::Str selectedJob_;

    vorn::ListBrowser JobSelectIf;
    vorn::Activator EditOkIf;
    vorn::Activator EditCancelIf;
    vorn::StrDisplay EditFinishedIf;
    vorn::Activator EditJobIf;
    vorn::Activator EditMachIf;
    vorn::Activator EraseJobIf;
    vorn::StrDisplay LastPrintIf;
    vorn::StrFillin JobNameIf;
    vorn::StrDisplay CurJobIf;
    vorn::Activator JobInOutActIf;
    vorn::StrDisplay JobInOutDspIf;
    vorn::Activator LockDisableActIf;
    vorn::StrDisplay LockDisableDspIf;
    vorn::ListBrowser FilterTypeIf;
    vorn::StrFillin FilterValueIf;
    vorn::StrDisplay FilterOnDspIf;
    vorn::Activator SortDirActIf;
    vorn::StrDisplay SortDirDspIf;
    vorn::StrFillin SortColIf;
};

} // namespace jobs

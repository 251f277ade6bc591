// The edit-session manager: one edit session per operator panel, and the machine edit that a panel starts, applies,
// confirms or cancels, one operation at a time. At start-up it registers with the process coordination, begins its
// system-configuration and machine-edit processes and runs the first; a machine edit runs the second for its length.
// Every request of a session goes out through the manager's ports in its own name, and every answer goes to the
// current session. A panel that leaves, or a started tool whose channel closes, ends that panel's edit as a cancel.
#pragma once

#include "ifaces/cfgman_ifc/icfgctrl.hpp"
#include "ifaces/dataman_ifc/idatabase.hpp"
#include "ifaces/jobman_ifc/iarchacc.hpp"
#include "ifaces/jobman_ifc/ieditctrl.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/common/coordination/cop_port.hpp"
#include "plugins/common/editing/sessions.hpp"
#include "plugins/service_plugin/manager/serviceproc.hpp"
#include "plugins/service_plugin/session/servicesession.hpp"

#include <list>

namespace service {

class serviceman : public vorn::applobjct, public ssnhost {
public:
    serviceman();
    ~serviceman() override;

private:
    // clang-format off
    enum State {
        stIni, stFault, stReady, stInitCopReg, stInitProcs, stInitCopSysproc, stOperational, stCheck, stIdle,
        stRunEditmachproc, stStartEditSsn, stApplyEditSsn, stStopEditSsn, stHaltEditmachproc, stKillSsn
    };
    enum Event {
        evCopRsp = vorn::firstClassEvent, evDatRsp, evCfgRsp, evEtRsp, evSsnRsp, evEditMach, evEditOk, evEditApply,
        evEditCancel, evConvRsp, evOpenEt, evKillSsn
    };
    // clang-format on
    enum Proc { SysCfg, EditMach };

    using Tools = MultiPort<ieditctrl::Client>;
    using Converters = MultiPort<iarchacc::Client>;

    // Start-up.
    void enter_stReady();
    void leave_stReady();
    void copctrl_register() { CopCtrl.register_(); }
    bool coprsp_fail() const { return CopCtrl.retval() < 0; }
    bool next_init_proc();
    void init_proc();
    void sysproc_run() { CopCtrl.run(procs_[SysCfg].process); }
    bool proc_fail(Proc proc) const { return coprsp_fail() || !procs_[proc].process.mayRun(); }
    bool sysproc_fail() const { return proc_fail(SysCfg); }
    void enter_stOperational();
    void leave_stOperational();
    void enter_stIdle();
    void leave_stIdle();

    // Operations.
    bool check_kill_session();
    bool check_stop_session();
    bool check_auto_apply();
    void kill_ssn();
    bool kill_ended_edit();
    void kill_ssn_done();
    bool editmach_prep();
    bool editok_prep();
    bool editapply_prep();
    bool editcancel_prep();
    bool editmachproc_fail() const { return proc_fail(EditMach); }
    void editmachproc_run();
    void editmachproc_halt();
    void start_edit_ssn();
    void stop_edit_ssn() { currentSession_->edit_stop(cancel_, apply_); }
    bool session_fail() const { return ssnAnswer_ < 0; }
    /// A failed start or apply ends the edit, unless another panel's edit holds the machine.
    bool failed_edit_ends();
    void edit_end();
    void edit_end_alone();
    void refresh_open();
    bool anotherEdits() const;

    // Answers for the current session.
    // Answers for the current session; dropped when there is none.
    void ssn_dat_rsp();
    void ssn_cfg_rsp();
    void ssn_et_rsp();
    void ssn_conv_rsp();

    // Ports.
    void DataBase_cbRespond(std::int16_t status);
    void Config_cbRespond(std::int16_t status);
    void CopCtrl_cbRespond(std::int16_t status);
    void CopCtrl_cbProcLevel();
    void EditTools_cbOpen(const Tools::Channel& channel, bool open);
    void EditTools_cbRespond(const Tools::Channel& channel, std::int16_t status);
    void EditTools_cbModified(const ieditctrl::Notice& notice, const Tools::Channel& channel);
    void ConvertTools_cbOpen(const Converters::Channel& channel, bool open);
    void ConvertTools_cbRespond(const Converters::Channel& channel, std::int16_t status);
    servicesession* sessionOf(vorn::PanelKey key);
    /// Makes the panel's session the current one and raises `event`; only while idle.
    void command(vorn::PanelKey key, Event event);
    vorn::Tables tables() override;

    // Sessions.
    bool session_request(vorn::PanelKey key) override;
    void session_release(vorn::PanelKey key) override;

    // ssnhost.
    void ssn_rsp(servicesession& session, std::int16_t code) override;
    void ssn_trace(const vorn::Str& line) override { diagn("%s", line); }
    int start_trans(std::int32_t* tan) override;
    int control_trans(std::int32_t tan, std::int16_t control) override;
    int start_cfg(std::int32_t tan) override;
    int prep_cfg() override;
    int commit_cfg() override;
    int cancel_cfg() override;
    int convert(const vorn::Str& channel, std::int32_t tan, const vorn::Str& archive) override;
    int start_et(const vorn::Str& channel, std::int32_t key, std::int32_t tan, std::int16_t mode,
                 const vorn::Str& archive) override;
    int ctrl_et(const vorn::Str& channel, std::int32_t key, std::int16_t command) override;
    void enable_ok(servicesession& session, bool on) override;

    Attr<bool> AutoApply{this, "AutoApply"};
    Attr<vorn::Str> JobmanArch{this, "JobmanArch"};
    Attr<vorn::Str> SysArch{this, "SysArch"};
    Attr<vorn::Str> JobDataBase{this, "JobDataBase", required};
    Port<idatabase::Client> DataBase{this, "DataBase", required, {.cbRespond = on(&serviceman::DataBase_cbRespond)}};
    Port<icfgctrl::Client> Config{this, "Config", required, {.cbRespond = on(&serviceman::Config_cbRespond)}};
    CopPort CopCtrl{
        this,
        "CopCtrl",
        required,
        {.cbRespond = on(&serviceman::CopCtrl_cbRespond), .cbProcLevel = on(&serviceman::CopCtrl_cbProcLevel)}};
    Tools EditTools{this, "EditTools", plain, [this](Tools::Channel& channel) {
                        auto handlers = editing::channelHandlers<ieditctrl::Client::Handlers>(
                            this, channel, &serviceman::EditTools_cbOpen, &serviceman::EditTools_cbRespond);
                        handlers.cbState = [this, &channel](const ieditctrl::Notice& notice) {
                            if (servicesession* session = sessionOf(static_cast<vorn::PanelKey>(notice.Session)))
                                session->et_state(channel.name, notice.State);
                        };
                        handlers.cbModified = [this, &channel](const ieditctrl::Notice& notice) {
                            EditTools_cbModified(notice, channel);
                        };
                        handlers.cbError = [this, &channel](const ieditctrl::Notice& notice) {
                            if (servicesession* session = sessionOf(static_cast<vorn::PanelKey>(notice.Session)))
                                session->et_error(channel.name);
                        };
                        return handlers;
                    }};
    Converters ConvertTools{this, "ConvertTools", plain, [this](Converters::Channel& channel) {
                                return editing::channelHandlers<iarchacc::Client::Handlers>(
                                    this, channel, &serviceman::ConvertTools_cbOpen,
                                    &serviceman::ConvertTools_cbRespond);
                            }};
    Attr<vorn::Str> SysCfgProc{this, "SysCfgProc", required};
    Attr<vorn::Str> EditMachProc{this, "EditMachProc", required};

    // The state of the object; declared before the elements, whose handlers read it.
    std::map<vorn::PanelKey, std::unique_ptr<servicesession>> sessions_; ///< the active ones
    std::list<std::unique_ptr<servicesession>> released_;                ///< to be killed
    std::unique_ptr<servicesession> killed_;                             ///< the one being killed
    bool killedEdited_ = false;
    servicesession* currentSession_ = nullptr;
    std::array<serviceproc, 2> procs_;
    std::optional<std::size_t> beginning_;
    vorn::Str etChannel_;
    std::int16_t etAnswer_ = 0;
    vorn::Str convChannel_;
    std::int16_t convAnswer_ = 0;
    std::int16_t ssnAnswer_ = 0;
    std::int16_t mode_ = ieditctrl::Mode::EditMachine;
    bool machine_ = false;
    bool cancel_ = false;
    bool apply_ = false;
    bool autoApplyPending_ = false;
    bool editActive_ = false;

    vorn::Activator EditApplyIf;
    vorn::Activator EditOkIf;
    vorn::Activator EditCancelIf;
    vorn::StrDisplay EditStateIf;
    vorn::Activator EditMachIf;
};

} // namespace service

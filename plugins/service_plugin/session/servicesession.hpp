// One operator panel's edit of the machine configuration. A start begins a database transaction and starts every edit
// tool in it; OK stops the tools, runs the converters, begins and prepares a configuration transaction, prepares and
// commits the database transaction, commits the configuration and commits the tools; apply makes the same transfer
// without the database commit while the tools go on editing; cancel stops the tools, cancels the database transaction
// and, when an apply of this edit reached the configuration, restores it from the committed data. An edit of a job
// rather than of the machine only stops its tools at the end and commits or cancels the database transaction.
//
// A failure on the way cancels what is open (configuration, then database transaction, then the tools, restoring after
// an earlier apply) and answers -1; the tools that the session started always get their commit or cancel, so none stays
// held. Every request goes out through the manager (`ssnhost`), which hands back each answer while the session is its
// current one; the session answers each operation once with `ssn_rsp`.
#pragma once

#include "platform/vorn/fsm/fsm.hpp"
#include "plugins/common/editing/sessions.hpp"
#include "plugins/service_plugin/session/representatives.hpp"

#include <map>
#include <memory>

namespace service {

class servicesession;

/// What a session asks of its manager. Each request returns -1 when it could not be sent.
class ssnhost {
public:
    virtual ~ssnhost() = default;

    virtual void ssn_rsp(servicesession& session, std::int16_t code) = 0;
    /// One line of the session's trace, in the manager's.
    virtual void ssn_trace(const vorn::Str& line) = 0;
    virtual int start_trans(std::int32_t* tan) = 0;
    virtual int control_trans(std::int32_t tan, std::int16_t control) = 0;
    virtual int start_cfg(std::int32_t tan) = 0;
    virtual int prep_cfg() = 0;
    virtual int commit_cfg() = 0;
    virtual int cancel_cfg() = 0;
    virtual int convert(const vorn::Str& channel, std::int32_t tan, const vorn::Str& archive) = 0;
    virtual int start_et(const vorn::Str& channel, std::int32_t key, std::int32_t tan, std::int16_t mode,
                         const vorn::Str& archive) = 0;
    /// `command` as `ieditctrl::Command`.
    virtual int ctrl_et(const vorn::Str& channel, std::int32_t key, std::int16_t command) = 0;
    /// `EditOkIf` and `EditApplyIf` for the session's panel.
    virtual void enable_ok(servicesession& session, bool on) = 0;
};

class servicesession {
public:
    servicesession(ssnhost& host, std::int32_t key);
    servicesession(const servicesession&) = delete;
    servicesession& operator=(const servicesession&) = delete;

    std::int32_t key() const { return key_; }
    /// The panel's elements that use the session.
    int refcount = 0;

    void add_et(const vorn::Str& channel, bool open);
    void add_conv(const vorn::Str& channel, bool open);

    /// Answered -1 at once unless idle. `mode` as `ieditctrl::Mode`.
    void edit_start(const vorn::Str& dbname, std::int16_t mode, bool machine, bool readOnly, bool locked);
    /// Answers 0 at once when the session does not edit.
    void edit_stop(bool cancel, bool apply);
    bool isEditing() const;
    bool isIdle() const;
    /// Back to idle without an answer; every representative returns to idle.
    void abort();
    /// A started tool's channel closed during the edit: the manager is to stop it with cancel.
    bool stopPending = false;

    // Answers and notices, handed on by the manager.
    void dat_rsp(std::int16_t code);
    void cfg_rsp(std::int16_t code);
    void et_rsp(const vorn::Str& channel, std::int16_t code);
    void conv_rsp(const vorn::Str& channel, std::int16_t code);
    void et_open(const vorn::Str& channel, bool open);
    void conv_open(const vorn::Str& channel, bool open);
    void et_state(const vorn::Str& channel, std::int16_t state);
    void et_modified(const vorn::Str& channel, bool modified);
    void et_error(const vorn::Str& channel);

private:
    // clang-format off
    enum State {
        stOperational, stIdle,
        stEditRoEtStart, stEditRoEtCheckStart, stEditRoEtStop, stEditRoEtCheckStop, stEditingRo,
        stEditTransStart, stEditEtStart, stEditEtCheckStart, stEditEtStop, stEditEtCheckStop, stEditTransCancel,
        stEditingTest, stEditingMach, stEditMachEtStop, stEditMachEtCheckStop, stEditMachResult,
        stJTMCopy, stJTMConvert, stJTMCheckConvert, stJTMCfgStart, stJTMCfgPrep, stJTMTransPrep, stJTMTransCommit,
        stJTMCfgCommit, stJTMCfgCommitCancel, stEtApply, stEtCheckApply, stEtCommit, stEtCheckCommit, stJTMCfgCancel,
        stJTMTransCancel, stRestCfgStart, stRestCfgPrep, stRestCfgCommit, stRestCfgCancel, stEtCancel, stEtCancelStop,
        stEtCancelCheckStop, stEtCancelWork, stEtCheckCancel,
        stEditingJob, stEditJobEtStop, stEditJobEtCheckStop, stEditJobResult, stEditJobTransPrep, stEditJobTransCommit,
        stEditJobTransCancel
    };
    // clang-format on
    /// `evJobToMach` and `evRestore` are not raised: nothing offers a transfer or a restore without an edit.
    enum Event {
        evStop,
        evStart,
        evStartReadonly,
        evEtStateChg,
        evConvStateChg,
        evDatRsp,
        evCfgRsp,
        evJobToMach,
        evAbort,
        evRestore
    };

    void rsp_ok() { host_.ssn_rsp(*this, 0); }
    void rsp_fail();
    /// -1 when a step of the operation failed.
    void rsp();
    void set_fail() { failed_ = true; }

    void start_trans();
    void set_trans_pend() { transPending_ = true; }
    void prep_trans();
    void commit_trans();
    void cancel_trans();
    void start_cfg();
    void prep_cfg();
    void commit_cfg();
    void cancel_cfg();
    void restore_cfg();
    void convert();
    void start_et();
    void stop_et();
    void apply_et();
    /// Sends `command` to a tool's channel, for `ToolReps::request`.
    auto control(std::int16_t command) {
        return [this, command](const vorn::Str& channel) { return host_.ctrl_et(channel, key_, command); };
    }
    void commit_et();
    void cancel_et();
    /// With nothing to wait for, the check that follows takes its decision at once.
    void settle_et();
    void settle_conv();
    void set_applied() { applied_ = true; }
    void enter_stIdle();

    bool datrsp_fail() const { return datAnswer_ < 0; }
    bool cfgrsp_fail() const { return cfgAnswer_ < 0; }
    bool trans_pend() const { return transPending_; }
    bool applying() const { return apply_ && !cancel_; }
    bool check_cancel() const { return cancel_; }
    bool job_edit() const { return !machine_; }
    bool restore_due() const { return applied_; }
    bool conv_defined() const { return !convs_.empty(); }
    bool conv_waiting() const;
    bool conv_fail() const;
    bool et_defined() const { return !tools_.empty(); }
    bool no_et_defined() const { return tools_.empty(); }
    bool et_not_open() const { return tools_.anyClosed(); }
    bool et_waiting() const { return tools_.anyWaiting(); }
    bool no_et_started() const { return tools_.noneStarted(); }
    bool all_et_started() const { return tools_.allStarted(); }
    bool prepared() const;
    void enable_ok();

    vorn::Tables tables();

    ssnhost& host_;
    std::int32_t key_;
    editing::ToolReps<serviceetrep> tools_;
    std::map<vorn::Str, std::unique_ptr<serviceconvrep>> convs_;
    std::int32_t tan_ = 0;
    std::int16_t datAnswer_ = 0;
    std::int16_t cfgAnswer_ = 0;
    std::int16_t mode_ = 0;
    vorn::Str dbname_;
    bool transPending_ = false;
    bool cancel_ = false;
    bool apply_ = false;
    bool applied_ = false; ///< an apply of this edit reached the configuration
    bool machine_ = false;
    bool readOnly_ = true;
    bool locked_ = false;
    bool failed_ = false;
    vorn::fsm fsm_{tables()};
};

} // namespace service

// The job manager's session of one operator panel: that panel's view of the job list (order, filter, sort and
// selection) and the operations that the panel starts, each a road through the session's machine. Job to machine and
// machine to job begin a data transaction, write the job's description, run every converter at once, record the
// production job, and then begin and prepare the configuration, prepare and commit the data and commit the
// configuration; a failure cancels the configuration first and then the data if they are still open. Erasing empties
// the selected slots and unloads their archives.
//
// Every request goes out through the manager (`ssnhost`), and only while the manager runs an operation for this
// session; the manager hands back each answer. The session answers each operation once with `ssn_rsp`.
#pragma once

#include "ifaces/dataman_ifc/idatabase.hpp"
#include "ifaces/jobman_ifc/ieditctrl.hpp"
#include "platform/vorn/fsm/fsm.hpp"
#include "plugins/common/editing/sessions.hpp"
#include "plugins/jobman_plugin/index/jobindex.hpp"
#include "plugins/jobman_plugin/session/representatives.hpp"

#include <map>
#include <memory>

namespace jobs {

class jobsession;

/// What a session asks of its job manager. Each request returns -1 when it could not be sent.
class ssnhost {
public:
    virtual ~ssnhost() = default;

    virtual void ssn_rsp(jobsession& session, std::int16_t code) = 0;
    virtual int data_query(std::int32_t tan, const vorn::Strpair& table, const vorn::Str& selection,
                           vorn::Mrcrd* rows) = 0;
    virtual int data_insert(std::int32_t tan, const vorn::Strpair& table, const vorn::Mrcrd& rows) = 0;
    virtual int data_update(std::int32_t tan, const vorn::Strpair& table, const vorn::Str& selection,
                            const vorn::Mrcrd& rows) = 0;
    /// The manager keeps the accesses until the answer.
    virtual int data_acc(std::int32_t tan, dbacccont accesses) = 0;
    virtual int start_trans(std::int32_t* tan) = 0;
    virtual int control_trans(std::int32_t tan, std::int16_t control) = 0;
    virtual int unload(const vorn::Mstr& archives) = 0;
    virtual int start_cfg(std::int32_t tan) = 0;
    virtual int prep_cfg() = 0;
    virtual int commit_cfg() = 0;
    virtual int cancel_cfg() = 0;
    virtual int convert(const vorn::Str& channel, std::int32_t tan, const vorn::Str& archive) = 0;
    virtual int start_et(const vorn::Str& channel, Session key, std::int32_t tan, std::int16_t mode,
                         const vorn::Str& archive) = 0;
    virtual int stop_et(const vorn::Str& channel, Session key) = 0;
    /// `EditOkIf` for the session's panel.
    virtual void enable_ok(jobsession& session, bool on) = 0;
    /// After a transfer or an edit has been committed.
    virtual void refresh_idx(jobsession& session) = 0;
    /// After the erasure of these slots has been stored.
    virtual void refresh_erase(jobsession& session, const vorn::Mstr& archives) = 0;
};

inline constexpr const char* SORT_UP = "SORT_UP";
inline constexpr const char* SORT_DOWN = "SORT_DOWN";
inline constexpr const char* SORT_JOBID = "SORT_JOBID";
inline constexpr const char* SORT_JOBNAME = "SORT_JOBNAME";
inline constexpr const char* FILTER_OFF = "FILTER_OFF";
inline constexpr const char* FILTER_JOBNAME_START = "FILTER_JOBNAME_START";
inline constexpr const char* FILTER_JOBNAME_TEXT = "FILTER_JOBNAME_TEXT";

class jobsession {
public:
    jobsession(ssnhost& host, Session key, jobindex& index);
    jobsession(const jobsession&) = delete;
    jobsession& operator=(const jobsession&) = delete;

    Session key() const { return key_; }

    // Operations, each answered once through `ssn_rsp`; a busy session answers -1 at once.
    void jtm(const jobdscr& job);
    void mtj(const vorn::Str& production, const vorn::Str& defaultJob);
    void erase();
    /// `mode` as `ieditctrl::Mode`; read-only with mode 3.
    void edit_start(jobdscr& job, std::int16_t mode, bool machine, bool readOnly, bool locked);
    /// Answers 0 at once when the session does not edit.
    void edit_stop(bool cancel);
    /// The name of a new job; `name_entry` goes on with the edit once the manager has made the session current.
    void jobname(const vorn::Str& name) { job_.JobName = name; }
    bool waitsForName() const;
    void name_entry();
    bool isEditing() const;
    /// A started tool's channel closed: the edit is to be cancelled at the manager's next check.
    bool stopPending = false;
    const vorn::ymddate& lastPrint() const { return lastPrint_; }
    const vorn::Str& jobName() const { return job_.JobName; }
    /// Back to idle without any request, when the manager leaves its ready state.
    void abort();
    bool isIdle() const;

    // Answers, handed on by the manager while this session is its current one.
    void dat_rsp(std::int16_t code);
    void cfg_rsp(std::int16_t code);
    void conv_rsp(const vorn::Str& channel, std::int16_t code);
    void conv_open(const vorn::Str& channel, bool open);
    void add_conv(const vorn::Str& channel, bool open);
    void add_et(const vorn::Str& channel, bool open, std::int16_t state);
    void et_rsp(const vorn::Str& channel, std::int16_t code);
    void et_open(const vorn::Str& channel, bool open);
    void et_state(const vorn::Str& channel, std::int16_t state);
    void et_modified(const vorn::Str& channel, bool modified);
    void et_error(const vorn::Str& channel);
    void notice_state(const vorn::Str& channel, const ieditctrl::Notice& notice) { et_state(channel, notice.State); }
    void notice_modified(const vorn::Str& channel, const ieditctrl::Notice& notice) {
        et_modified(channel, notice.Modified);
    }
    void notice_error(const vorn::Str& channel, const ieditctrl::Notice&) { et_error(channel); }

    // The panel's view.
    /// Sorts and filters anew; true when the list changed.
    bool sort();
    const vorn::Mstr& items() const { return items_; }
    const vorn::Mstr& previousItems() const { return previousItems_; }
    vorn::Mstr stateChanges;
    vorn::Mstr valueChanges;
    vorn::Str filterType = FILTER_OFF;
    vorn::Mstr filterTypeChanges;
    vorn::Str filterText;
    vorn::Str sortDir = SORT_DOWN;
    vorn::Str sortCol = SORT_JOBNAME;

    void select(const vorn::Str& archive) { stateChanges = index_.select(key_, archive); }
    void select_all(bool on) { stateChanges = index_.select_all(key_, on); }
    std::vector<jobdscr*> selection() { return index_.selected(key_); }
    /// The first selected job, if it is prepared.
    bool selectedPrepared();

    /// The panel's tools that are attached.
    int refcount = 0;
    /// The job that the last operation worked on.
    const jobrecord& job() const { return job_; }
    /// The last operation edited a job of the index, rather than transferring one.
    bool editedJob() const { return workJob_ != nullptr; }

private:
    // clang-format off
    enum State {
        stOperational, stIdle, stEraseIdxUpdate, stEraseUnload,
        stJTMTransStart, stJTMReadDscr, stJTMWriteDscr, stJTMCopy, stJTMConvert, stJTMCheckConvert, stJTMIdxUpdate,
        stJTMCfgStart, stJTMCfgPrep, stJTMTransPrep, stJTMTransCommit, stJTMCfgCommit, stJTMCfgCancel,
        stJTMTransCancel,
        stEditRoReadDscr, stEditRoEtStart, stEditRoEtCheckStart, stEditRoEtStop, stEditRoEtCheckStop, stEditingRo,
        stEditTransStart, stEditReadDscr, stEditWaitJobname, stEditEtStart, stEditEtCheckStart, stEditEtStop,
        stEditEtCheckStop, stEditingTest, stEditingJob, stEditJobEtStop, stEditJobEtCheckStop, stEditJobResult,
        stEditJobReadDscr, stEditJobWriteDscr, stEditJobIdxUpdate, stEditJobTransPrep, stEditJobTransCommit,
        stEditJobTransCancel, stEditTransCancel, stEditingMach, stEditMachEtStop, stEditMachEtCheckStop,
        stEditMachResult
    };
    // clang-format on
    enum Event {
        evConvStateChg,
        evDatRsp,
        evCfgRsp,
        evJobToMach,
        evErase,
        evAbort,
        evStop,
        evStart,
        evStartReadonly,
        evEtStateChg,
        evJobname
    };

    bool busy(const char* operation);
    void rsp_ok() { host_.ssn_rsp(*this, 0); }
    void rsp_fail();

    void start_trans();
    void set_trans_pend() { transPending_ = true; }
    void read_dscr();
    void read_dscr_flag() { noDscrRow_ = dscrRead_.empty(); }
    void write_dscr();
    void convert();
    void start_cfg() { host_.start_cfg(tan_); }
    void prep_cfg() { host_.prep_cfg(); }
    void commit_cfg() { host_.commit_cfg(); }
    void cancel_cfg() { host_.cancel_cfg(); }
    void prep_trans() { host_.control_trans(tan_, idatabase::Control::Prepare); }
    void commit_trans();
    void cancel_trans();
    void unload() { host_.unload(eraseList_); }
    void refresh();
    void refresh_job();
    void refresh_transfer();

    bool datrsp_fail() const { return datAnswer_ < 0; }
    bool cfgrsp_fail() const { return cfgAnswer_ < 0; }
    bool trans_pend() const { return transPending_; }
    bool conv_defined() const { return !convs_.empty(); }
    bool conv_closed() const;
    bool conv_waiting() const;
    bool conv_fail() const;
    bool upd_idx_fail();
    bool erase_upd_fail();
    void erase_upd();

    void enter_stIdle();
    /// Every operation begins without the error of an earlier one, also of one that an abort ended.
    void leave_stIdle() { error_ = false; }
    /// Starts every idle tool; a tool whose request cannot be sent counts as refused.
    void start_et();
    void stop_et();
    /// With nothing to wait for, the check that follows takes its decision at once.
    void settle_et();
    void read_dscr_ok();
    void rsp_dscr_ok();
    void rsp_save();
    void set_err() { error_ = true; }
    void rsp();
    bool et_defined() const { return !tools_.empty(); }
    bool no_et_defined() const { return tools_.empty(); }
    bool et_not_open() const { return tools_.anyClosed(); }
    bool new_job() const { return job_.JobName.empty(); }
    bool et_waiting() const { return tools_.anyWaiting(); }
    bool no_et_started() const { return tools_.noneStarted(); }
    bool all_et_started() const { return tools_.allStarted(); }
    bool check_job() const { return !machine_; }
    bool check_cancel() const { return cancel_; }
    bool nothing_waits() const { return !et_waiting(); }
    bool commit_fail() const { return datAnswer_ < 0; }
    void save_failed() { saveFailed_ = true; }
    bool prepared() const;

    vorn::Tables tables();

    ssnhost& host_;
    Session key_;
    jobindex& index_;
    vorn::Mstr items_;
    vorn::Mstr previousItems_;
    editing::ToolReps<jobetrep> tools_;
    std::vector<std::unique_ptr<jobconvrep>> convs_;
    jobrecord job_;
    vorn::ymddate lastPrint_{};
    vorn::Mrcrd dscrRead_;
    vorn::Mstr eraseList_;
    std::int32_t tan_ = 0;
    std::int16_t datAnswer_ = 0;
    std::int16_t cfgAnswer_ = 0;
    bool transPending_ = false;
    bool noDscrRow_ = false;
    jobdscr* workJob_ = nullptr;
    std::int16_t mode_ = 0;
    bool machine_ = false;
    bool readOnly_ = false;
    bool locked_ = false;
    bool cancel_ = false;
    bool error_ = false;
    bool saveFailed_ = false;
    vorn::fsm fsm_{tables()};
};

} // namespace jobs

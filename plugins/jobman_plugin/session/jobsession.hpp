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
#include "platform/vorn/fsm/fsm.hpp"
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
    /// After a transfer has been committed.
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

private:
    // clang-format off
    enum State {
        stOperational, stIdle, stEraseIdxUpdate, stEraseUnload,
        stJTMTransStart, stJTMReadDscr, stJTMWriteDscr, stJTMCopy, stJTMConvert, stJTMCheckConvert, stJTMIdxUpdate,
        stJTMCfgStart, stJTMCfgPrep, stJTMTransPrep, stJTMTransCommit, stJTMCfgCommit, stJTMCfgCancel,
        stJTMTransCancel
    };
    // clang-format on
    enum Event { evConvStateChg, evDatRsp, evCfgRsp, evJobToMach, evErase, evAbort };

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
    void refresh_job();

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

    vorn::Tables tables();

    ssnhost& host_;
    Session key_;
    jobindex& index_;
    vorn::Mstr items_;
    vorn::Mstr previousItems_;
    std::map<vorn::Str, std::unique_ptr<jobetrep>> tools_;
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
    vorn::fsm fsm_{tables()};
};

} // namespace jobs

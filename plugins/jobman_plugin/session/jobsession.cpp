/*
 * Turns a panel's operations into a chain of requests and answers. A public method checks that the
 * session is idle, stores its inputs in members and raises an event; entering a state then sends a
 * request through `host_`, and the answer comes back through `dat_rsp`, `cfg_rsp`, `conv_rsp` or
 * `et_rsp`, which store it before they raise the next event. The guards in `tables()` read those
 * stored answers to choose between going on and undoing. `job_` is the working copy throughout,
 * `workJob_` points to the edited job of the index or is null for a transfer, and `tan_` ties the
 * data requests to one transaction.
 */
#include "plugins/jobman_plugin/session/jobsession.hpp"

#include "platform/vorn/app/uuid.hpp"
#include "platform/vorn/fsm/tables.hpp"
#include "platform/vorn/values/calendar.hpp"
#include "plugins/jobman_plugin/tables/machine_tables.hpp"

namespace jobs {

namespace {

namespace Dscr = tables::SysGlobal; // `JobDscr` has the machine row's columns of the job

// `read_dscr` and `write_dscr` both build their records from this list, so a column added here has
// to be set in `write_dscr` too.
vorn::Rcrddscr dscrColumns() {
    return {Dscr::JobName, Dscr::LastPrint};
}

} // namespace

// The list begins in the order that `archives()` gives; filter and sort settings take effect with
// the first `sort()`.
jobsession::jobsession(ssnhost& host, Session key, jobindex& index)
    : host_(host), key_(key), index_(index), items_(index.archives()) {
    // Starting enters `stIdle`, whose entry action already looks at `workJob_`. `fsm_` is declared
    // as the last member, so everything the actions use has been initialised by then.
    fsm_.start();
}

bool jobsession::isIdle() const {
    return fsm_.in(stIdle);
}

// True means that the refusal has already been answered with -1, so the caller must return without
// answering again or touching the members of the running operation.
bool jobsession::busy(const char* operation) {
    (void)operation;
    if (isIdle())
        return false;
    valueChanges.clear();
    host_.ssn_rsp(*this, -1);
    return true;
}

// The date and the new UUID go into the session's own members, so the caller's job is left
// unchanged. All members must be set before the event, because the event starts the first request.
void jobsession::jtm(const jobdscr& job) {
    if (busy("jtm"))
        return;
    const vorn::LocalTime now = vorn::localNow();
    lastPrint_ = now.date;
    // The null pointer marks a transfer: `upd_idx_fail` then writes the production record instead
    // of an index job, and `refresh` has no job to copy back to.
    workJob_ = nullptr;
    job_ = job;
    valueChanges = {job.ArchName};
    job_.UUID = vorn::platform_uuid();
    fsm_.event(evJobToMach);
}

// Takes the same road through the machine as `jtm`, but with an empty record that carries only the
// default job's archive. The change list names the production job, while the descriptor is read
// and written in the archive `defaultJob`.
void jobsession::mtj(const vorn::Str& production, const vorn::Str& defaultJob) {
    if (busy("mtj"))
        return;
    job_ = {};
    workJob_ = nullptr;
    valueChanges = {production};
    job_.ArchName = defaultJob;
    fsm_.event(evJobToMach);
}

void jobsession::erase() {
    if (busy("erase"))
        return;
    // An empty selection counts as done: it is answered with 0 and the machine stays idle.
    if (selection().empty())
        return rsp_ok();
    tan_ = 0;
    // The guard `erase_upd_fail` runs inside this event and sends the request, so the failure
    // answer may be given before this call returns.
    fsm_.event(evErase);
}

/// The manager gives up its requests as well, so no tool's answer is awaited any longer.
void jobsession::abort() {
    // Every state lies below `stOperational`, whose row for `evAbort` leads to `stIdle`, so this
    // works from anywhere. That row has no action, so the interrupted operation gets no `ssn_rsp`
    // from here.
    fsm_.event(evAbort);
    tools_.each(&jobetrep::abort);
}

void jobsession::dat_rsp(std::int16_t code) {
    // The code has to be stored before the event, since the guards `datrsp_fail` and `commit_fail`
    // read it while the event is handled.
    datAnswer_ = code;
    fsm_.event(evDatRsp);
}

void jobsession::cfg_rsp(std::int16_t code) {
    cfgAnswer_ = code;
    fsm_.event(evCfgRsp);
}

// The answer is kept in the converter's own representative, and the event makes the machine look
// at all converters again. A channel that is not in the list changes nothing and raises no event.
void jobsession::conv_rsp(const vorn::Str& channel, std::int16_t code) {
    for (const auto& conv : convs_)
        if (conv->channel() == channel) {
            conv->rsp(code);
            return fsm_.event(evConvStateChg);
        }
}

// The event has an effect only in `stJTMCheckConvert`. There a converter that closes ends the
// transfer through `conv_fail`, once no other converter is waiting.
void jobsession::conv_open(const vorn::Str& channel, bool open) {
    for (const auto& conv : convs_)
        if (conv->channel() == channel) {
            open ? conv->open() : conv->close();
            return fsm_.event(evConvStateChg);
        }
}

void jobsession::add_conv(const vorn::Str& channel, bool open) {
    convs_.push_back(std::make_unique<jobconvrep>(channel, open));
}

void jobsession::add_et(const vorn::Str& channel, bool open, std::int16_t state) {
    tools_.add(channel, open, state);
}

// Values that are not recognised fall back: another filter type means no filter, and anything but
// `SORT_UP` or `SORT_JOBID` sets the matching flag to true. The defaults `FILTER_OFF`, `SORT_DOWN`
// and `SORT_JOBNAME` thus give `Filter::Off`, true, true.
bool jobsession::sort() {
    // The old list is replaced on every call, so `previousItems()` always refers to the latest
    // sort, even when that sort changed nothing.
    previousItems_ = items_;
    const Filter filter = filterType == FILTER_JOBNAME_TEXT    ? Filter::Text
                          : filterType == FILTER_JOBNAME_START ? Filter::Start
                                                               : Filter::Off;
    items_ = index_.sortlist(filter, sortDir != SORT_UP, sortCol != SORT_JOBID, filterText);
    return items_ != previousItems_;
}

bool jobsession::selectedPrepared() {
    const std::vector<jobdscr*> held = selection();
    return !held.empty() && held.front()->State == JobPrep;
}

void jobsession::rsp_fail() {
    valueChanges.clear();
    host_.ssn_rsp(*this, -1);
}

// The host receives the address of `tan_` to deliver the transaction's number, and the requests
// that follow read the number from there. The session therefore has to stay at its place in
// memory, which the deleted copy operations support.
void jobsession::start_trans() {
    tan_ = 0;
    host_.start_trans(&tan_);
}

// The rows arrive with a later answer, so the record they are read into is a member and not a
// local. A read-only edit reads with number 0, as it opens no transaction.
void jobsession::read_dscr() {
    dscrRead_ = vorn::Mrcrd(dscrColumns());
    host_.data_query(tan_, {job_.ArchName, "JobDscr"}, idatabase::AllRows, &dscrRead_);
}

// Relies on `read_dscr_flag` having looked at the row just read: an archive without a row gets an
// insert, one with a row an update. `lastPrint_` is today's date after `jtm`, but in an edit it is
// the date read at the start, which is written back unchanged.
void jobsession::write_dscr() {
    vorn::Mrcrd row(dscrColumns(), 1);
    row[0].set(Dscr::JobName, job_.JobName).set(Dscr::LastPrint, lastPrint_);
    if (noDscrRow_)
        host_.data_insert(tan_, {job_.ArchName, "JobDscr"}, row);
    else
        host_.data_update(tan_, {job_.ArchName, "JobDscr"}, idatabase::AllRows, row);
}

void jobsession::convert() {
    // Nothing is sent when a converter is closed; the first row for `stJTMConvert` tests the same
    // condition and cancels the transaction.
    if (conv_closed())
        return;
    for (const auto& conv : convs_)
        if (conv->isIdle()) {
            conv->convert();
            // A request that could not be sent gets no answer from outside, so -1 is entered at
            // once. `conv_waiting` then does not wait for this converter, and `conv_fail` sees the
            // failure.
            if (host_.convert(conv->channel(), tan_, job_.ArchName) < 0)
                conv->rsp(-1);
        }
}

bool jobsession::conv_closed() const {
    return std::ranges::any_of(convs_, &jobconvrep::isClosed);
}

bool jobsession::conv_waiting() const {
    return std::ranges::any_of(convs_, &jobconvrep::isWaiting);
}

// Meaningful only after `conv_waiting` has turned false, which is why its row stands second in the
// table. One closed converter or one negative answer is enough to fail the transfer.
bool jobsession::conv_fail() const {
    return conv_closed() || std::ranges::any_of(convs_, [](const auto& conv) { return conv->answer() < 0; });
}

// The mark is dropped before the answer is known, because a transaction whose commit was requested
// is not to be cancelled. If the commit fails, `stJTMCfgCancel` finds `trans_pend` false and goes
// straight to idle; if `prep_cfg` fails earlier, it is still true and `stJTMTransCancel` follows.
void jobsession::commit_trans() {
    transPending_ = false;
    host_.control_trans(tan_, idatabase::Control::Commit);
}

void jobsession::cancel_trans() {
    transPending_ = false;
    host_.control_trans(tan_, idatabase::Control::Cancel);
}

/// Only the job record changes here; the descriptor follows once the transaction has been committed.
bool jobsession::upd_idx_fail() {
    // This is a guard that also sends the request, and it returns true only if sending failed. In
    // the table it must stay behind the guards that test earlier answers, or the index would be
    // written after a failed step.
    if (!workJob_)
        return host_.data_acc(tan_, index_.write_prod(job_)) < 0;
    // The tools' flags are gathered at this moment, after they have been stopped, and go into the
    // working copy. The job in the index gets them in `refresh`, once the commit has succeeded.
    job_.Modified = tools_.any(&jobetrep::modified);
    job_.State = prepared() ? JobPrep : JobUnprep;
    return host_.data_acc(tan_, index_.write(job_)) < 0;
}

// One tool below 2 makes the whole job unprepared: tool states 2 and 3 give true, 1 and 3 give
// false.
bool jobsession::prepared() const {
    return tools_.all([](const jobetrep& tool) { return tool.toolState >= 2; });
}

// Also a guard that sends its request. The archive names are copied first because `unload` and
// `erase_upd` need the same list in later steps, when the panel's selection may have changed.
bool jobsession::erase_upd_fail() {
    eraseList_.clear();
    for (const jobdscr* job : selection())
        eraseList_.push_back(job->ArchName);
    return host_.data_acc(0, index_.erase(eraseList_)) < 0;
}

// Runs after both the index update and the unloading were answered without failure. The change
// list is set before the host is told, so that it can be read during the calls.
void jobsession::erase_upd() {
    valueChanges = eraseList_;
    host_.refresh_erase(*this, eraseList_);
    rsp_ok();
}

void jobsession::refresh() {
    // Only the `jobrecord` part is assigned, so whatever `jobdscr` adds to it keeps its value in
    // the index.
    if (workJob_)
        static_cast<jobrecord&>(*workJob_) = job_;
    host_.refresh_idx(*this);
}

void jobsession::refresh_job() {
    refresh();
    rsp_ok();
}

/// The data are committed before the configuration, so the index and the panels follow them in any case; a node that
/// refused its commit makes the transfer's answer -1 all the same, with the changed rows kept for the lists.
void jobsession::refresh_transfer() {
    refresh();
    host_.ssn_rsp(*this, cfgrsp_fail() ? -1 : 0);
}

// The edit works on a copy, so a cancelled or failed one leaves the job's record in the index as
// it was. The address of `job` is kept, so the job must stay in place until the session is idle
// again.
void jobsession::edit_start(jobdscr& job, std::int16_t mode, bool machine, bool readOnly, bool locked) {
    if (busy("edit_start"))
        return;
    readOnly_ = readOnly;
    locked_ = locked;
    workJob_ = &job;
    job_ = job;
    if (!readOnly) {
        // The marker and the change list belong to a writing edit. A read-only session sets
        // neither, and `enter_stIdle` therefore leaves the marker of another session alone.
        job.editor = key_;
        valueChanges = {job.ArchName};
    } else {
        tan_ = 0;
    }
    mode_ = mode;
    cancel_ = false;
    saveFailed_ = false;
    machine_ = machine;
    host_.enable_ok(*this, !readOnly && !locked);
    fsm_.event(readOnly ? evStartReadonly : evStart);
}

// True only while the machine rests and waits for the operator. While tools are starting or
// stopping, or a save is running, it is false, and `edit_stop` then answers 0 without stopping
// anything.
bool jobsession::isEditing() const {
    return fsm_.in(stEditingMach) || fsm_.in(stEditingJob) || fsm_.in(stEditWaitJobname) || fsm_.in(stEditingRo);
}

bool jobsession::waitsForName() const {
    return fsm_.in(stEditWaitJobname);
}

void jobsession::edit_stop(bool cancel) {
    stopPending = false;
    if (!isEditing())
        return rsp_ok();
    // Must be set before the event: with tools already stopped, the machine runs on to
    // `check_cancel` without another answer. While a name is awaited the flag plays no part, as a
    // stop there always cancels the transaction.
    cancel_ = cancel;
    fsm_.event(evStop);
}

// The edit's start was answered when the wait for the name began, so this is an operation of its
// own. It is answered once the tools have started or failed to.
void jobsession::name_entry() {
    if (!waitsForName())
        return host_.ssn_rsp(*this, -1);
    fsm_.event(evJobname);
}

/// A session clears only its own marker.
void jobsession::enter_stIdle() {
    // `workJob_` is not cleared here, since `editedJob()` still has to tell what kind of operation
    // came last. The next operation that uses it sets it anew.
    if (workJob_ && workJob_->editor == key_)
        workJob_->editor.reset();
}

void jobsession::et_rsp(const vorn::Str& channel, std::int16_t code) {
    if (tools_.respond(channel, code))
        fsm_.event(evEtStateChg);
}

void jobsession::et_open(const vorn::Str& channel, bool open) {
    const std::optional<bool> started = tools_.follow(channel, open);
    if (!started)
        return;
    fsm_.event(evEtStateChg);
    // Evaluated after the event, so a tool lost while the session is already stopping asks for no
    // second stop. The `|=` keeps a request that an earlier tool has left.
    stopPending |= *started && isEditing();
}

void jobsession::et_state(const vorn::Str& channel, std::int16_t state) {
    // Preparation matters only for an edit on the machine. With tool states 1 and 2, such an edit
    // switches OK off, while a plain job edit keeps it on; read-only or locked switches it off in
    // both cases.
    if (tools_.setState(channel, state))
        host_.enable_ok(*this, (prepared() || !machine_) && !readOnly_ && !locked_);
}

void jobsession::et_modified(const vorn::Str& channel, bool modified) {
    tools_.setModified(channel, modified);
}

void jobsession::et_error(const vorn::Str& channel) {
    tools_.setError(channel);
}

void jobsession::start_et() {
    tools_.request(&jobetrep::isIdle, &jobetrep::start, [this](const vorn::Str& channel) {
        return host_.start_et(channel, key_, tan_, mode_, job_.ArchName);
    });
}

void jobsession::stop_et() {
    tools_.request(&jobetrep::isStarted, &jobetrep::stop,
                   [this](const vorn::Str& channel) { return host_.stop_et(channel, key_); });
}

// If every request was refused at once, or no tool had to be asked, no answer would come and the
// machine would stay in the check state. The event raised here takes the place of that answer.
void jobsession::settle_et() {
    if (!et_waiting())
        fsm_.event(evEtStateChg);
}

// Unlike `read_dscr_flag`, this also takes over the stored date, with an empty date when there is
// no row. A transfer must use the other one, or the date set by `jtm` would be lost before it is
// written.
void jobsession::read_dscr_ok() {
    noDscrRow_ = dscrRead_.empty();
    lastPrint_ = noDscrRow_ ? vorn::ymddate{} : dscrRead_.get(0, Dscr::LastPrint);
}

void jobsession::rsp_dscr_ok() {
    read_dscr_ok();
    rsp_ok();
}

/// An operator's cancel answers 0, a save that failed -1.
void jobsession::rsp_save() {
    if (saveFailed_)
        return rsp_fail();
    rsp_ok();
}

// The read-only stop states serve both a normal stop and the clean-up after only some tools had
// started. `error_`, set by `set_err` in the second case, tells them apart and is used up here.
void jobsession::rsp() {
    if (!error_)
        return rsp_ok();
    error_ = false;
    rsp_fail();
}

vorn::Tables jobsession::tables() {
    using namespace vorn::rows;
    using T = jobsession;
    using vorn::evTrans;
    // The short names are only for the table's columns; both guards test the last stored answer
    // for a negative code.
    constexpr auto datFail = &T::datrsp_fail;
    constexpr auto cfgFail = &T::cfgrsp_fail;
    // clang-format off
    static constexpr StateRow<T, State> states[] = {
        {stOperational,         top,           initial(stIdle)},
        {stIdle,                stOperational, leaf, &T::enter_stIdle, &T::leave_stIdle},
        {stEraseIdxUpdate,      stOperational},
        {stEraseUnload,         stOperational, leaf, &T::unload},
        {stJTMTransStart,       stOperational, leaf, &T::start_trans},
        {stJTMReadDscr,         stOperational, leaf, &T::read_dscr},
        {stJTMWriteDscr,        stOperational, leaf, &T::write_dscr},
        {stJTMCopy,             stOperational},
        {stJTMConvert,          stOperational, leaf, &T::convert},
        {stJTMCheckConvert,     stOperational},
        {stJTMIdxUpdate,        stOperational},
        {stJTMCfgStart,         stOperational, leaf, &T::start_cfg},
        {stJTMCfgPrep,          stOperational, leaf, &T::prep_cfg},
        {stJTMTransPrep,        stOperational, leaf, &T::prep_trans},
        {stJTMTransCommit,      stOperational, leaf, &T::commit_trans},
        {stJTMCfgCommit,        stOperational, leaf, &T::commit_cfg},
        {stJTMCfgCancel,        stOperational, leaf, &T::cancel_cfg},
        {stJTMTransCancel,      stOperational, leaf, &T::cancel_trans},
        {stEditRoReadDscr,      stOperational, leaf, &T::read_dscr},
        {stEditRoEtStart,       stOperational, leaf, &T::start_et},
        {stEditRoEtCheckStart,  stOperational, leaf, &T::settle_et},
        {stEditRoEtStop,        stOperational, leaf, &T::stop_et},
        {stEditRoEtCheckStop,   stOperational, leaf, &T::settle_et},
        {stEditingRo,           stOperational},
        {stEditTransStart,      stOperational, leaf, &T::start_trans},
        {stEditReadDscr,        stOperational, leaf, &T::read_dscr},
        {stEditWaitJobname,     stOperational},
        {stEditEtStart,         stOperational, leaf, &T::start_et},
        {stEditEtCheckStart,    stOperational, leaf, &T::settle_et},
        {stEditEtStop,          stOperational, leaf, &T::stop_et},
        {stEditEtCheckStop,     stOperational, leaf, &T::settle_et},
        {stEditingTest,         stOperational},
        {stEditingJob,          stOperational},
        {stEditJobEtStop,       stOperational, leaf, &T::stop_et},
        {stEditJobEtCheckStop,  stOperational, leaf, &T::settle_et},
        {stEditJobResult,       stOperational},
        {stEditJobReadDscr,     stOperational, leaf, &T::read_dscr},
        {stEditJobWriteDscr,    stOperational, leaf, &T::write_dscr},
        {stEditJobIdxUpdate,    stOperational},
        {stEditJobTransPrep,    stOperational, leaf, &T::prep_trans},
        {stEditJobTransCommit,  stOperational, leaf, &T::commit_trans},
        {stEditJobTransCancel,  stOperational, leaf, &T::cancel_trans},
        {stEditTransCancel,     stOperational, leaf, &T::cancel_trans},
        {stEditingMach,         stOperational},
        {stEditMachEtStop,      stOperational, leaf, &T::stop_et},
        {stEditMachEtCheckStop, stOperational, leaf, &T::settle_et},
        {stEditMachResult,      stOperational},
    };
    // Rows for the same state and event are tried from the top, so the guarded ones come first and
    // the one without a guard is the remaining case. With three tools of which one refused,
    // `no_et_started` and `all_et_started` are both false, and the last row stops the other two.
    // `evTrans` rows need no outside event and follow once the state is entered. A machine edit
    // that is kept joins the transfer at `stJTMReadDscr`, with its transaction already open.
    static constexpr Transition<T, State> transitions[] = {
        {stOperational,     evAbort,        stIdle},
        {stIdle,            evJobToMach,    stJTMTransStart},
        {stIdle,            evErase,        stIdle,            when(&T::erase_upd_fail), then(&T::rsp_fail)},
        {stIdle,            evErase,        stEraseIdxUpdate},
        {stEraseIdxUpdate,  evDatRsp,       stIdle,            when(datFail),            then(&T::rsp_fail)},
        {stEraseIdxUpdate,  evDatRsp,       stEraseUnload},
        {stEraseUnload,     evDatRsp,       stIdle,            when(datFail),            then(&T::rsp_fail)},
        {stEraseUnload,     evDatRsp,       stIdle,                                      then(&T::erase_upd)},

        {stJTMTransStart,   evDatRsp,       stIdle,            when(datFail),            then(&T::rsp_fail)},
        {stJTMTransStart,   evDatRsp,       stJTMReadDscr,                               then(&T::set_trans_pend)},
        {stJTMReadDscr,     evDatRsp,       stJTMTransCancel,  when(datFail)},
        {stJTMReadDscr,     evDatRsp,       stJTMWriteDscr,                              then(&T::read_dscr_flag)},
        {stJTMWriteDscr,    evDatRsp,       stJTMTransCancel,  when(datFail)},
        {stJTMWriteDscr,    evDatRsp,       stJTMCopy},
        {stJTMCopy,         evTrans,        stJTMConvert,      when(&T::conv_defined)},
        {stJTMCopy,         evTrans,        stJTMTransCancel,  when(&T::upd_idx_fail)},
        {stJTMCopy,         evTrans,        stJTMIdxUpdate},
        // A closed converter fails the transfer at once.
        {stJTMConvert,      evTrans,        stJTMTransCancel,  when(&T::conv_closed)},
        {stJTMConvert,      evTrans,        stJTMCheckConvert},
        {stJTMCheckConvert, evConvStateChg, internal,          when(&T::conv_waiting)},
        {stJTMCheckConvert, evConvStateChg, stJTMTransCancel,  when(&T::conv_fail)},
        {stJTMCheckConvert, evConvStateChg, stJTMTransCancel,  when(&T::upd_idx_fail)},
        {stJTMCheckConvert, evConvStateChg, stJTMIdxUpdate},
        {stJTMIdxUpdate,    evDatRsp,       stJTMTransCancel,  when(datFail)},
        {stJTMIdxUpdate,    evDatRsp,       stJTMCfgStart},
        {stJTMCfgStart,     evCfgRsp,       stJTMTransCancel,  when(cfgFail)},
        {stJTMCfgStart,     evCfgRsp,       stJTMCfgPrep},
        {stJTMCfgPrep,      evCfgRsp,       stJTMCfgCancel,    when(cfgFail)},
        {stJTMCfgPrep,      evCfgRsp,       stJTMTransPrep},
        {stJTMTransPrep,    evDatRsp,       stJTMCfgCancel,    when(datFail)},
        {stJTMTransPrep,    evDatRsp,       stJTMTransCommit},
        {stJTMTransCommit,  evDatRsp,       stJTMCfgCancel,    when(datFail)},
        {stJTMTransCommit,  evDatRsp,       stJTMCfgCommit},
        {stJTMCfgCommit,    evCfgRsp,       stIdle,                                      then(&T::refresh_transfer)},
        {stJTMCfgCancel,    evCfgRsp,       stJTMTransCancel,  when(&T::trans_pend)},
        {stJTMCfgCancel,    evCfgRsp,       stIdle,                                      then(&T::rsp_fail)},
        {stJTMTransCancel,  evDatRsp,       stIdle,                                      then(&T::rsp_fail)},

        {stIdle,                evStart,         stEditTransStart},
        {stIdle,                evStartReadonly, stEditRoReadDscr},
        {stEditRoReadDscr,      evDatRsp,        stIdle,               when(datFail),              then(&T::rsp_fail)},
        {stEditRoReadDscr,      evDatRsp,        stEditingRo,          when(&T::no_et_defined),    then(&T::rsp_dscr_ok)},
        {stEditRoReadDscr,      evDatRsp,        stEditRoEtStart,                                  then(&T::read_dscr_ok)},
        {stEditRoEtStart,       evTrans,         stEditRoEtCheckStart},
        {stEditRoEtCheckStart,  evEtStateChg,    internal,             when(&T::et_waiting)},
        {stEditRoEtCheckStart,  evEtStateChg,    stIdle,               when(&T::no_et_started),    then(&T::rsp_fail)},
        {stEditRoEtCheckStart,  evEtStateChg,    stEditingRo,          when(&T::all_et_started),   then(&T::rsp_ok)},
        {stEditRoEtCheckStart,  evEtStateChg,    stEditRoEtStop,                                   then(&T::set_err)},
        {stEditRoEtStop,        evTrans,         stEditRoEtCheckStop},
        {stEditRoEtCheckStop,   evEtStateChg,    internal,             when(&T::et_waiting)},
        {stEditRoEtCheckStop,   evEtStateChg,    stIdle,                                           then(&T::rsp)},
        {stEditingRo,           evStop,          stIdle,               when(&T::no_et_started),    then(&T::rsp_ok)},
        {stEditingRo,           evStop,          stEditRoEtStop},

        {stEditTransStart,      evDatRsp,        stIdle,               when(datFail),              then(&T::rsp_fail)},
        {stEditTransStart,      evDatRsp,        stEditReadDscr,                                   then(&T::set_trans_pend)},
        {stEditReadDscr,        evDatRsp,        stEditTransCancel,    when(datFail)},
        {stEditReadDscr,        evDatRsp,        stEditingTest,        when(&T::no_et_defined),    then(&T::read_dscr_ok)},
        {stEditReadDscr,        evDatRsp,        stEditTransCancel,    when(&T::et_not_open),      then(&T::read_dscr_ok)},
        {stEditReadDscr,        evDatRsp,        stEditWaitJobname,    when(&T::new_job),          then(&T::rsp_dscr_ok)},
        {stEditReadDscr,        evDatRsp,        stEditEtStart,                                    then(&T::read_dscr_ok)},
        {stEditWaitJobname,     evJobname,       stEditEtStart},
        {stEditWaitJobname,     evStop,          stEditTransCancel},
        {stEditEtStart,         evTrans,         stEditEtCheckStart},
        {stEditEtCheckStart,    evEtStateChg,    internal,             when(&T::et_waiting)},
        {stEditEtCheckStart,    evEtStateChg,    stEditTransCancel,    when(&T::no_et_started)},
        {stEditEtCheckStart,    evEtStateChg,    stEditingTest,        when(&T::all_et_started)},
        {stEditEtCheckStart,    evEtStateChg,    stEditEtStop},
        {stEditEtStop,          evTrans,         stEditEtCheckStop},
        {stEditEtCheckStop,     evEtStateChg,    internal,             when(&T::et_waiting)},
        {stEditEtCheckStop,     evEtStateChg,    stEditTransCancel},
        {stEditingTest,         evTrans,         stEditingJob,         when(&T::check_job),        then(&T::rsp_ok)},
        {stEditingTest,         evTrans,         stEditingMach,                                    then(&T::rsp_ok)},

        {stEditingJob,          evStop,          stEditJobResult,      when(&T::no_et_started)},
        {stEditingJob,          evStop,          stEditJobEtStop},
        {stEditJobEtStop,       evTrans,         stEditJobEtCheckStop},
        {stEditJobEtCheckStop,  evEtStateChg,    internal,             when(&T::et_waiting)},
        {stEditJobEtCheckStop,  evEtStateChg,    stEditJobResult},
        {stEditJobResult,       evTrans,         stEditJobTransCancel, when(&T::check_cancel)},
        {stEditJobResult,       evTrans,         stEditJobReadDscr},
        {stEditJobReadDscr,     evDatRsp,        stEditJobTransCancel, when(datFail),              then(&T::save_failed)},
        {stEditJobReadDscr,     evDatRsp,        stEditJobWriteDscr,                               then(&T::read_dscr_flag)},
        {stEditJobWriteDscr,    evDatRsp,        stEditJobTransCancel, when(datFail),              then(&T::save_failed)},
        {stEditJobWriteDscr,    evDatRsp,        stEditJobTransCancel, when(&T::upd_idx_fail),     then(&T::save_failed)},
        {stEditJobWriteDscr,    evDatRsp,        stEditJobIdxUpdate},
        {stEditJobIdxUpdate,    evDatRsp,        stEditJobTransCancel, when(datFail),              then(&T::save_failed)},
        {stEditJobIdxUpdate,    evDatRsp,        stEditJobTransPrep},
        {stEditJobTransPrep,    evDatRsp,        stEditJobTransCancel, when(datFail),              then(&T::save_failed)},
        {stEditJobTransPrep,    evDatRsp,        stEditJobTransCommit},
        // A commit that failed leaves the descriptor and the list as they were.
        {stEditJobTransCommit,  evDatRsp,        stIdle,               when(&T::commit_fail),      then(&T::rsp_fail)},
        {stEditJobTransCommit,  evDatRsp,        stIdle,                                           then(&T::refresh_job)},
        {stEditJobTransCancel,  evDatRsp,        stIdle,                                           then(&T::rsp_save)},
        {stEditTransCancel,     evDatRsp,        stIdle,                                           then(&T::rsp_fail)},

        {stEditingMach,         evStop,          stEditMachResult,     when(&T::no_et_started)},
        {stEditingMach,         evStop,          stEditMachEtStop},
        {stEditMachEtStop,      evTrans,         stEditMachEtCheckStop},
        {stEditMachEtCheckStop, evEtStateChg,    internal,             when(&T::et_waiting)},
        {stEditMachEtCheckStop, evEtStateChg,    stEditMachResult},
        {stEditMachResult,      evTrans,         stJTMTransCancel,     when(&T::check_cancel)},
        {stEditMachResult,      evTrans,         stJTMReadDscr},
    };
    // clang-format on
    return tablesOf<states, transitions>(this);
}

} // namespace jobs

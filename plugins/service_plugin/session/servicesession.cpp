/*
 * Takes one edit from start to end: a database transaction is opened, the edit tools are started,
 * and a later stop saves the data, applies them without a commit or gives them up. The host is
 * asked when a state is entered; its answer returns through `dat_rsp`, `cfg_rsp`, `et_rsp` or
 * `conv_rsp`, which pass on the code before raising the event that the transitions wait for. A
 * refusal within the call becomes the answer -1, so both kinds of failure take the same path. The
 * final step reports through `ssn_rsp`; an abort reports nothing.
 */
#include "plugins/service_plugin/session/servicesession.hpp"

#include "ifaces/dataman_ifc/idatabase.hpp"
#include "ifaces/jobman_ifc/ieditctrl.hpp"
#include "platform/vorn/fsm/tables.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace service {

namespace {

/// Idle again after this session's start, and not yet committed or cancelled.
bool held(const serviceetrep& tool) {
    // Both parts are needed: a tool takes commit and cancel only when idle, and an idle tool
    // without the hold was not started by this session.
    return tool.isIdle() && tool.isHeld();
}

} // namespace

servicesession::servicesession(ssnhost& host, std::int32_t key) : host_(host), key_(key) {
    fsm_.start();
}

void servicesession::add_et(const vorn::Str& channel, bool open) {
    tools_.add(channel, open);
}

void servicesession::add_conv(const vorn::Str& channel, bool open) {
    convs_.emplace(channel, std::make_unique<serviceconvrep>(channel, open));
}

bool servicesession::isIdle() const {
    return fsm_.in(stIdle);
}

// The three states in which the session rests and `edit_stop` takes effect. `stEditingTest` is not
// among them, because it is left at once for the job or machine state.
bool servicesession::isEditing() const {
    return fsm_.in(stEditingMach) || fsm_.in(stEditingJob) || fsm_.in(stEditingRo);
}

void servicesession::edit_start(const vorn::Str& dbname, std::int16_t mode, bool machine, bool readOnly, bool locked) {
    host_.ssn_trace(fmt::format(".servicesession_edit_mach() readonly={:d} locked={:d}\n", readOnly, locked));
    // The refusal comes before any member is set, so an edit under way keeps its mode, database
    // name and flags.
    if (!isIdle())
        return rsp_fail();
    readOnly_ = readOnly;
    locked_ = locked;
    dbname_ = dbname;
    // A read-only edit opens no transaction, so its tools are started with number 0. Otherwise
    // `start_trans` sets the number before the tools are started.
    if (readOnly)
        tan_ = 0;
    mode_ = mode;
    // Results of an earlier edit are cleared, so that its cancel or apply cannot steer this one.
    cancel_ = false;
    applied_ = false;
    machine_ = machine;
    stopPending = false;
    // The first setting looks only at the two flags; the preparation of the tools comes in with
    // `enable_ok` when a tool reports its state.
    host_.enable_ok(*this, !readOnly && !locked);
    fsm_.event(readOnly ? evStartReadonly : evStart);
}

void servicesession::edit_stop(bool cancel, bool apply) {
    host_.ssn_trace(".servicesession_edit_stop()\n");
    stopPending = false;
    apply_ = apply;
    // With no edit to stop, the request is answered as done and the machine is not moved.
    if (!isEditing())
        return rsp_ok();
    cancel_ = cancel;
    fsm_.event(evStop);
}

void servicesession::abort() {
    host_.ssn_trace(".servicesession_abort()\n");
    // Tools and converters are aborted before the session's own machine, so that those with an
    // open channel are ready for a new start once the session is idle.
    tools_.each(&serviceetrep::abort);
    for (auto& [channel, conv] : convs_)
        conv->abort();
    stopPending = false;
    fsm_.event(evAbort);
}

void servicesession::enter_stIdle() {
    // An abort can lead here from any step, past the places that normally take these flags down,
    // and the next edit must not inherit them.
    failed_ = false;
    transPending_ = false;
}

void servicesession::rsp_fail() {
    host_.ssn_rsp(*this, -1);
}

void servicesession::rsp() {
    // A failure noted in an early step, such as a conversion, is kept while the data are given up
    // and the tools freed, and goes out as -1 only here. Taking the flag down at the same time
    // limits it to this one answer.
    const bool failed = std::exchange(failed_, false);
    host_.ssn_rsp(*this, failed ? -1 : 0);
}

// Answers and notices.

void servicesession::dat_rsp(std::int16_t code) {
    datAnswer_ = code;
    fsm_.event(evDatRsp);
}

void servicesession::cfg_rsp(std::int16_t code) {
    cfgAnswer_ = code;
    fsm_.event(evCfgRsp);
}

void servicesession::et_rsp(const vorn::Str& channel, std::int16_t code) {
    // The tool takes its answer before the event, because the check states then look at all the
    // tools: with two of three answered, `et_waiting` still holds and the session stays where it
    // is.
    if (tools_.respond(channel, code))
        fsm_.event(evEtStateChg);
}

void servicesession::conv_rsp(const vorn::Str& channel, std::int16_t code) {
    const auto found = convs_.find(channel);
    if (found == convs_.end())
        return;
    found->second->rsp(code);
    fsm_.event(evConvStateChg);
}

void servicesession::et_open(const vorn::Str& channel, bool open) {
    // Three outcomes: without a value the notice is dropped; false leads to the event alone; true
    // also asks the manager for a stop through `stopPending`.
    const std::optional<bool> started = tools_.follow(channel, open);
    if (!started)
        return;
    // A closed tool no longer counts as waiting, so a check state that waited for its answer may
    // be able to go on now.
    fsm_.event(evEtStateChg);
    // The manager stops the session with cancel as soon as it edits again: at once, or after the apply under way,
    // which must go on as an apply.
    if (*started)
        stopPending = true;
}

void servicesession::conv_open(const vorn::Str& channel, bool open) {
    const auto found = convs_.find(channel);
    if (found == convs_.end())
        return;
    open ? found->second->open() : found->second->close();
    // While conversions are awaited, `conv_fail` counts a closed converter as failed, so a channel
    // that closes must wake the check.
    fsm_.event(evConvStateChg);
}

void servicesession::et_state(const vorn::Str& channel, std::int16_t state) {
    if (tools_.setState(channel, state))
        enable_ok();
}

void servicesession::et_modified(const vorn::Str& channel, bool modified) {
    tools_.setModified(channel, modified);
}

void servicesession::et_error(const vorn::Str& channel) {
    tools_.setError(channel);
}

/// States 0 and 1 are unprepared; compared without sign, so a negative state counts as prepared.
bool servicesession::prepared() const {
    // As an unsigned number -1 becomes 65535 and lies above 1. Without tools nothing is
    // unprepared, so the result is true.
    return !tools_.any([](const serviceetrep& tool) { return static_cast<std::uint16_t>(tool.toolState) <= 1; });
}

// Unprepared tools hold back OK only in a machine edit; a job edit can be confirmed regardless of
// them. Read-only and locked edits cannot be confirmed in either case.
void servicesession::enable_ok() {
    host_.enable_ok(*this, (prepared() || !machine_) && !readOnly_ && !locked_);
}

// Steps.

void servicesession::start_trans() {
    // The number of an earlier transaction must not remain if the host refuses to open a new one.
    tan_ = 0;
    // The state that called this leaves only on a database answer. A refused request brings none,
    // so it is supplied here; without it the session would stay in that state. The other database
    // and configuration steps do the same.
    if (host_.start_trans(&tan_) < 0)
        dat_rsp(-1);
}

// Until the commit follows, a prepared transaction can still be cancelled, which is the way taken
// when the prepare itself is answered with a failure.
void servicesession::prep_trans() {
    if (host_.control_trans(tan_, idatabase::Control::Prepare) < 0)
        dat_rsp(-1);
}

void servicesession::commit_trans() {
    // The flag goes down before the request and stays down if the commit fails. `stJTMCfgCancel`
    // then does not try to cancel a transaction that has already ended.
    transPending_ = false;
    if (host_.control_trans(tan_, idatabase::Control::Commit) < 0)
        dat_rsp(-1);
}

void servicesession::cancel_trans() {
    transPending_ = false;
    if (host_.control_trans(tan_, idatabase::Control::Cancel) < 0)
        dat_rsp(-1);
}

void servicesession::start_cfg() {
    // With the number of the open transaction the configuration is built from the edited data,
    // although they are not committed yet.
    if (host_.start_cfg(tan_) < 0)
        cfg_rsp(-1);
}

/// The configuration of the committed data.
void servicesession::restore_cfg() {
    // Once the restore is requested there is no apply left to take back, even if the host refuses
    // it.
    applied_ = false;
    if (host_.start_cfg(0) < 0)
        cfg_rsp(-1);
}

// On an OK the configuration is prepared before the database and committed after it, so either
// side can still refuse before the data become final. An apply commits the configuration alone and
// leaves the transaction open.
void servicesession::prep_cfg() {
    if (host_.prep_cfg() < 0)
        cfg_rsp(-1);
}

void servicesession::commit_cfg() {
    if (host_.commit_cfg() < 0)
        cfg_rsp(-1);
}

void servicesession::cancel_cfg() {
    if (host_.cancel_cfg() < 0)
        cfg_rsp(-1);
}

// Converters that are not idle are passed over; a closed one is found afterwards by `conv_fail`.
// Each is marked as converting before the host is asked, so that a refusal finds it waiting for an
// answer.
void servicesession::convert() {
    for (auto& [channel, conv] : convs_)
        if (conv->isIdle()) {
            conv->convert();
            if (host_.convert(channel, tan_, dbname_) < 0)
                conv->rsp(-1);
        }
}

// If the host refuses all converters at once, their answers arrive while the session is still in
// `stJTMConvert`, which has no row for that event. No further answer would come, so the event is
// raised again on entering the check state.
void servicesession::settle_conv() {
    if (!conv_waiting())
        fsm_.event(evConvStateChg);
}

// `request` is given which tools to pick, the step for the representative and the call to the
// host. Picking idle ones leaves out closed tools and tools still busy with something else.
void servicesession::start_et() {
    tools_.request(&serviceetrep::isIdle, &serviceetrep::start,
                   [this](const vorn::Str& channel) { return host_.start_et(channel, key_, tan_, mode_, dbname_); });
}

// Tools that never started are not asked to stop. A stopped tool is idle but still held, which is
// what a later commit or cancel looks for.
void servicesession::stop_et() {
    tools_.request(&serviceetrep::isStarted, &serviceetrep::stop, control(ieditctrl::Command::Stop));
}

// The tools need not be stopped for an apply: each returns to started with its answer, and the
// edit continues.
void servicesession::apply_et() {
    tools_.request(&serviceetrep::isStarted, &serviceetrep::apply, control(ieditctrl::Command::Apply));
}

/// Only the tools that this session started and holds: another session's are not touched.
void servicesession::commit_et() {
    tools_.request(held, &serviceetrep::commit, control(ieditctrl::Command::Commit));
}

// A tool still started would not be picked, so the transitions go through a stop before they reach
// this step.
void servicesession::cancel_et() {
    tools_.request(held, &serviceetrep::cancel, control(ieditctrl::Command::Cancel));
}

// The same safeguard as in `settle_conv`: when no answer is outstanding on entering a check state,
// the event is raised here, since nothing else would move the session on.
void servicesession::settle_et() {
    if (!et_waiting())
        fsm_.event(evEtStateChg);
}

bool servicesession::conv_waiting() const {
    return std::ranges::any_of(convs_, [](const auto& conv) { return conv.second->isWaiting(); });
}

// A closed converter is a failure whatever its last answer was. The result is final only when no
// converter is waiting, so the row that uses it stands below the one for `conv_waiting`. With no
// converters it is false.
bool servicesession::conv_fail() const {
    return std::ranges::any_of(convs_,
                               [](const auto& conv) { return conv.second->isClosed() || conv.second->answer() < 0; });
}

// For one state and event the rows are ordered from the special case to the general one, and the
// row without a guard means otherwise; a new guarded row has to go above it. Rows on `evTrans`
// need no answer from outside and follow once the state is entered. The states that wait for a
// database or configuration answer have no such row.
vorn::Tables servicesession::tables() {
    using namespace vorn::rows;
    using T = servicesession;
    using vorn::evTrans;
    // Guards on the last stored answer. Where one of them heads a pair of rows for the same event,
    // the second row is the successful case.
    constexpr auto datFail = &T::datrsp_fail;
    constexpr auto cfgFail = &T::cfgrsp_fail;
    // This only notes the failure, for cases where data must still be given up or tools freed; the
    // answer follows with `rsp`. Rows with `rsp_fail` answer at once, because they lead straight
    // back to idle.
    constexpr auto fail = &T::set_fail;
    // Keeps a check state in place until the last tool has answered. The rows below it can
    // therefore judge all the tools together.
    constexpr auto waits = &T::et_waiting;
    // clang-format off
    static constexpr StateRow<T, State> states[] = {
        {stOperational,         top,           initial(stIdle)},
        {stIdle,                stOperational, leaf, &T::enter_stIdle},
        {stEditRoEtStart,       stOperational, leaf, &T::start_et},
        {stEditRoEtCheckStart,  stOperational, leaf, &T::settle_et},
        {stEditRoEtStop,        stOperational, leaf, &T::stop_et},
        {stEditRoEtCheckStop,   stOperational, leaf, &T::settle_et},
        {stEditingRo,           stOperational},
        {stEditTransStart,      stOperational, leaf, &T::start_trans},
        {stEditEtStart,         stOperational, leaf, &T::start_et},
        {stEditEtCheckStart,    stOperational, leaf, &T::settle_et},
        {stEditEtStop,          stOperational, leaf, &T::stop_et},
        {stEditEtCheckStop,     stOperational, leaf, &T::settle_et},
        {stEditTransCancel,     stOperational, leaf, &T::cancel_trans},
        {stEditingTest,         stOperational},
        {stEditingMach,         stOperational},
        {stEditMachEtStop,      stOperational, leaf, &T::stop_et},
        {stEditMachEtCheckStop, stOperational, leaf, &T::settle_et},
        {stEditMachResult,      stOperational},
        {stJTMCopy,             stOperational},
        {stJTMConvert,          stOperational, leaf, &T::convert},
        {stJTMCheckConvert,     stOperational, leaf, &T::settle_conv},
        {stJTMCfgStart,         stOperational, leaf, &T::start_cfg},
        {stJTMCfgPrep,          stOperational, leaf, &T::prep_cfg},
        {stJTMTransPrep,        stOperational, leaf, &T::prep_trans},
        {stJTMTransCommit,      stOperational, leaf, &T::commit_trans},
        {stJTMCfgCommit,        stOperational, leaf, &T::commit_cfg},
        {stJTMCfgCommitCancel,  stOperational, leaf, &T::cancel_cfg},
        {stEtApply,             stOperational, leaf, &T::apply_et},
        {stEtCheckApply,        stOperational},
        {stEtCommit,            stOperational, leaf, &T::commit_et},
        {stEtCheckCommit,       stOperational},
        {stJTMCfgCancel,        stOperational, leaf, &T::cancel_cfg},
        {stJTMTransCancel,      stOperational, leaf, &T::cancel_trans},
        {stRestCfgStart,        stOperational, leaf, &T::restore_cfg},
        {stRestCfgPrep,         stOperational, leaf, &T::prep_cfg},
        {stRestCfgCommit,       stOperational, leaf, &T::commit_cfg},
        {stRestCfgCancel,       stOperational, leaf, &T::cancel_cfg},
        {stEtCancel,            stOperational},
        {stEtCancelStop,        stOperational, leaf, &T::stop_et},
        {stEtCancelCheckStop,   stOperational, leaf, &T::settle_et},
        {stEtCancelWork,        stOperational, leaf, &T::cancel_et},
        {stEtCheckCancel,       stOperational},
        {stEditingJob,          stOperational},
        {stEditJobEtStop,       stOperational, leaf, &T::stop_et},
        {stEditJobEtCheckStop,  stOperational, leaf, &T::settle_et},
        {stEditJobResult,       stOperational},
        {stEditJobTransPrep,    stOperational, leaf, &T::prep_trans},
        {stEditJobTransCommit,  stOperational, leaf, &T::commit_trans},
        {stEditJobTransCancel,  stOperational, leaf, &T::cancel_trans},
    };
    // An OK on a machine edit stops the tools, converts if converters are defined, starts and
    // prepares the configuration, prepares and commits the transaction, commits the configuration
    // and then the tools, and ends in `stIdle`. An apply skips the stop and the transaction steps
    // and returns to `stEditingMach`. If the database commit fails, the configuration is
    // cancelled, the ended transaction is left alone, and the committed configuration is restored
    // if an earlier apply requires it; then the tools are stopped where necessary and cancelled,
    // and the answer is -1.
    static constexpr Transition<T, State> transitions[] = {
        {stOperational,         evAbort,         stIdle},
        {stIdle,                evStart,         stEditTransStart},
        {stIdle,                evStartReadonly, stEditingRo,          when(&T::no_et_defined), then(&T::rsp_ok)},
        {stIdle,                evStartReadonly, stEditRoEtStart},

        // A read-only edit opens no transaction; its tools are cancelled, and so freed, after the stop.
        {stEditRoEtStart,       evTrans,         stEditRoEtCheckStart},
        {stEditRoEtCheckStart,  evEtStateChg,    internal,             when(waits)},
        {stEditRoEtCheckStart,  evEtStateChg,    stIdle,               when(&T::no_et_started), then(&T::rsp_fail)},
        {stEditRoEtCheckStart,  evEtStateChg,    stEditingRo,          when(&T::all_et_started), then(&T::rsp_ok)},
        {stEditRoEtCheckStart,  evEtStateChg,    stEditRoEtStop,                                then(fail)},
        {stEditRoEtStop,        evTrans,         stEditRoEtCheckStop},
        {stEditRoEtCheckStop,   evEtStateChg,    internal,             when(waits)},
        {stEditRoEtCheckStop,   evEtStateChg,    stEtCancelWork},
        {stEditingRo,           evStop,          stEtCancelWork,       when(&T::no_et_started)},
        {stEditingRo,           evStop,          stEditRoEtStop},

        {stEditTransStart,      evDatRsp,        stIdle,               when(datFail),           then(&T::rsp_fail)},
        {stEditTransStart,      evDatRsp,        stEditingTest,        when(&T::no_et_defined), then(&T::set_trans_pend)},
        {stEditTransStart,      evDatRsp,        stEditTransCancel,    when(&T::et_not_open),   then(&T::set_trans_pend)},
        {stEditTransStart,      evDatRsp,        stEditEtStart,                                 then(&T::set_trans_pend)},
        {stEditEtStart,         evTrans,         stEditEtCheckStart},
        {stEditEtCheckStart,    evEtStateChg,    internal,             when(waits)},
        {stEditEtCheckStart,    evEtStateChg,    stEditTransCancel,    when(&T::no_et_started)},
        {stEditEtCheckStart,    evEtStateChg,    stEditingTest,        when(&T::all_et_started)},
        {stEditEtCheckStart,    evEtStateChg,    stEditEtStop},
        {stEditEtStop,          evTrans,         stEditEtCheckStop},
        {stEditEtCheckStop,     evEtStateChg,    internal,             when(waits)},
        {stEditEtCheckStop,     evEtStateChg,    stEditTransCancel},
        // A refused start: the tools that did start are cancelled, which frees them.
        {stEditTransCancel,     evDatRsp,        stEtCancelWork,                                then(fail)},
        {stEditingTest,         evTrans,         stEditingJob,         when(&T::job_edit),      then(&T::rsp_ok)},
        {stEditingTest,         evTrans,         stEditingMach,                                 then(&T::rsp_ok)},

        {stEditingMach,         evStop,          stEditMachResult,     when(&T::no_et_started)},
        {stEditingMach,         evStop,          stJTMCopy,            when(&T::applying)},
        {stEditingMach,         evStop,          stEditMachEtStop},
        {stEditMachEtStop,      evTrans,         stEditMachEtCheckStop},
        {stEditMachEtCheckStop, evEtStateChg,    internal,             when(waits)},
        {stEditMachEtCheckStop, evEtStateChg,    stEditMachResult},
        {stEditMachResult,      evTrans,         stJTMTransCancel,     when(&T::check_cancel)},
        {stEditMachResult,      evTrans,         stJTMCopy},

        {stJTMCopy,             evTrans,         stJTMConvert,         when(&T::conv_defined)},
        {stJTMCopy,             evTrans,         stJTMCfgStart},
        {stJTMConvert,          evTrans,         stJTMCheckConvert},
        {stJTMCheckConvert,     evConvStateChg,  internal,             when(&T::conv_waiting)},
        {stJTMCheckConvert,     evConvStateChg,  stJTMTransCancel,     when(&T::conv_fail),     then(fail)},
        {stJTMCheckConvert,     evConvStateChg,  stJTMCfgStart},
        {stJTMCfgStart,         evCfgRsp,        stJTMTransCancel,     when(cfgFail),           then(fail)},
        {stJTMCfgStart,         evCfgRsp,        stJTMCfgPrep},
        {stJTMCfgPrep,          evCfgRsp,        stJTMCfgCancel,       when(cfgFail),           then(fail)},
        {stJTMCfgPrep,          evCfgRsp,        stJTMCfgCommit,       when(&T::applying)},
        {stJTMCfgPrep,          evCfgRsp,        stJTMTransPrep},
        {stJTMTransPrep,        evDatRsp,        stJTMCfgCancel,       when(datFail),           then(fail)},
        {stJTMTransPrep,        evDatRsp,        stJTMTransCommit},
        {stJTMTransCommit,      evDatRsp,        stJTMCfgCancel,       when(datFail),           then(fail)},
        {stJTMTransCommit,      evDatRsp,        stJTMCfgCommit},
        {stJTMCfgCommit,        evCfgRsp,        stJTMCfgCommitCancel, when(cfgFail),           then(fail)},
        {stJTMCfgCommit,        evCfgRsp,        stEtApply,            when(&T::applying),      then(&T::set_applied)},
        {stJTMCfgCommit,        evCfgRsp,        stEtCommit},
        // An apply's data are given up; an OK's are committed, so its tools are committed too.
        {stJTMCfgCommitCancel,  evCfgRsp,        stJTMTransCancel,     when(&T::applying)},
        {stJTMCfgCommitCancel,  evCfgRsp,        stEtCommit},
        {stEtApply,             evTrans,         stEtCheckApply,       when(waits)},
        {stEtApply,             evTrans,         stEditingMach,                                 then(&T::rsp)},
        {stEtCheckApply,        evEtStateChg,    internal,             when(waits)},
        {stEtCheckApply,        evEtStateChg,    stEditingMach,                                 then(&T::rsp)},
        {stEtCommit,            evTrans,         stEtCheckCommit,      when(waits)},
        {stEtCommit,            evTrans,         stIdle,                                        then(&T::rsp)},
        {stEtCheckCommit,       evEtStateChg,    internal,             when(waits)},
        {stEtCheckCommit,       evEtStateChg,    stIdle,                                        then(&T::rsp)},

        // A database commit that fails has ended the transaction as a cancel.
        {stJTMCfgCancel,        evCfgRsp,        stJTMTransCancel,     when(&T::trans_pend)},
        {stJTMCfgCancel,        evCfgRsp,        stRestCfgStart,       when(&T::restore_due)},
        {stJTMCfgCancel,        evCfgRsp,        stEtCancel},
        // Whenever the data are given up after an apply reached the machine, the machine gets the committed data.
        {stJTMTransCancel,      evDatRsp,        stRestCfgStart,       when(&T::restore_due)},
        {stJTMTransCancel,      evDatRsp,        stEtCancel},
        {stRestCfgStart,        evCfgRsp,        stEtCancel,           when(cfgFail),           then(fail)},
        {stRestCfgStart,        evCfgRsp,        stRestCfgPrep},
        {stRestCfgPrep,         evCfgRsp,        stRestCfgCancel,      when(cfgFail),           then(fail)},
        {stRestCfgPrep,         evCfgRsp,        stRestCfgCommit},
        {stRestCfgCommit,       evCfgRsp,        stEtCancel,           when(cfgFail),           then(fail)},
        {stRestCfgCommit,       evCfgRsp,        stEtCancel},
        {stRestCfgCancel,       evCfgRsp,        stEtCancel},
        {stEtCancel,            evTrans,         stEtCancelWork,       when(&T::no_et_started)},
        {stEtCancel,            evTrans,         stEtCancelStop},
        {stEtCancelStop,        evTrans,         stEtCancelCheckStop},
        {stEtCancelCheckStop,   evEtStateChg,    internal,             when(waits)},
        {stEtCancelCheckStop,   evEtStateChg,    stEtCancelWork},
        {stEtCancelWork,        evTrans,         stEtCheckCancel,      when(waits)},
        {stEtCancelWork,        evTrans,         stIdle,                                        then(&T::rsp)},
        {stEtCheckCancel,       evEtStateChg,    internal,             when(waits)},
        {stEtCheckCancel,       evEtStateChg,    stIdle,                                        then(&T::rsp)},

        // A job's tools are stopped, which frees them; only its database transaction is committed or cancelled.
        {stEditingJob,          evStop,          stEditJobResult,      when(&T::no_et_started)},
        {stEditingJob,          evStop,          stEditJobEtStop},
        {stEditJobEtStop,       evTrans,         stEditJobEtCheckStop},
        {stEditJobEtCheckStop,  evEtStateChg,    internal,             when(waits)},
        {stEditJobEtCheckStop,  evEtStateChg,    stEditJobResult},
        {stEditJobResult,       evTrans,         stEditJobTransCancel, when(&T::check_cancel)},
        {stEditJobResult,       evTrans,         stEditJobTransPrep},
        {stEditJobTransPrep,    evDatRsp,        stEditJobTransCancel, when(datFail),           then(fail)},
        {stEditJobTransPrep,    evDatRsp,        stEditJobTransCommit},
        {stEditJobTransCommit,  evDatRsp,        stIdle,               when(datFail),           then(&T::rsp_fail)},
        {stEditJobTransCommit,  evDatRsp,        stIdle,                                        then(&T::rsp_ok)},
        {stEditJobTransCancel,  evDatRsp,        stIdle,                                        then(&T::rsp)},
    };
    // clang-format on
    return tablesOf<states, transitions>(this);
}

} // namespace service

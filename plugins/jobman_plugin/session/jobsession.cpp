#include "plugins/jobman_plugin/session/jobsession.hpp"

#include "platform/vorn/app/uuid.hpp"
#include "platform/vorn/fsm/tables.hpp"
#include "platform/vorn/values/calendar.hpp"
#include "plugins/jobman_plugin/tables/machine_tables.hpp"

namespace jobs {

namespace {

namespace Dscr = tables::SysGlobal; // `JobDscr` has the machine row's columns of the job

vorn::Rcrddscr dscrColumns() {
    return {Dscr::JobName, Dscr::LastPrint};
}

} // namespace

jobsession::jobsession(ssnhost& host, Session key, jobindex& index)
    : host_(host), key_(key), index_(index), items_(index.archives()) {
    fsm_.start();
}

bool jobsession::isIdle() const {
    return fsm_.in(stIdle);
}

bool jobsession::busy(const char* operation) {
    (void)operation;
    if (isIdle())
        return false;
    valueChanges.clear();
    host_.ssn_rsp(*this, -1);
    return true;
}

void jobsession::jtm(const jobdscr& job) {
    if (busy("jtm"))
        return;
    const vorn::LocalTime now = vorn::localNow();
    lastPrint_ = now.date;
    job_ = job;
    valueChanges = {job.ArchName};
    job_.UUID = vorn::platform_uuid();
    fsm_.event(evJobToMach);
}

void jobsession::mtj(const vorn::Str& production, const vorn::Str& defaultJob) {
    if (busy("mtj"))
        return;
    job_ = {};
    valueChanges = {production};
    job_.ArchName = defaultJob;
    fsm_.event(evJobToMach);
}

void jobsession::erase() {
    if (busy("erase"))
        return;
    if (selection().empty())
        return rsp_ok();
    tan_ = 0;
    fsm_.event(evErase);
}

void jobsession::abort() {
    fsm_.event(evAbort);
}

void jobsession::dat_rsp(std::int16_t code) {
    datAnswer_ = code;
    fsm_.event(evDatRsp);
}

void jobsession::cfg_rsp(std::int16_t code) {
    cfgAnswer_ = code;
    fsm_.event(evCfgRsp);
}

void jobsession::conv_rsp(const vorn::Str& channel, std::int16_t code) {
    for (const auto& conv : convs_)
        if (conv->channel() == channel) {
            conv->rsp(code);
            return fsm_.event(evConvStateChg);
        }
}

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
    tools_.emplace(channel, std::make_unique<jobetrep>(channel, open, state));
}

bool jobsession::sort() {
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

void jobsession::start_trans() {
    tan_ = 0;
    host_.start_trans(&tan_);
}

void jobsession::read_dscr() {
    dscrRead_ = vorn::Mrcrd(dscrColumns());
    host_.data_query(tan_, {job_.ArchName, "JobDscr"}, idatabase::AllRows, &dscrRead_);
}

void jobsession::write_dscr() {
    vorn::Mrcrd row(dscrColumns(), 1);
    row[0].set(Dscr::JobName, job_.JobName).set(Dscr::LastPrint, lastPrint_);
    if (noDscrRow_)
        host_.data_insert(tan_, {job_.ArchName, "JobDscr"}, row);
    else
        host_.data_update(tan_, {job_.ArchName, "JobDscr"}, idatabase::AllRows, row);
}

void jobsession::convert() {
    if (conv_closed())
        return;
    for (const auto& conv : convs_)
        if (conv->isIdle()) {
            conv->convert();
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

bool jobsession::conv_fail() const {
    return conv_closed() || std::ranges::any_of(convs_, [](const auto& conv) { return conv->answer() < 0; });
}

void jobsession::commit_trans() {
    transPending_ = false;
    host_.control_trans(tan_, idatabase::Control::Commit);
}

void jobsession::cancel_trans() {
    transPending_ = false;
    host_.control_trans(tan_, idatabase::Control::Cancel);
}

bool jobsession::upd_idx_fail() {
    return host_.data_acc(tan_, index_.write_prod(job_)) < 0;
}

bool jobsession::erase_upd_fail() {
    eraseList_.clear();
    for (const jobdscr* job : selection())
        eraseList_.push_back(job->ArchName);
    return host_.data_acc(0, index_.erase(eraseList_)) < 0;
}

void jobsession::erase_upd() {
    valueChanges = eraseList_;
    host_.refresh_erase(*this, eraseList_);
    rsp_ok();
}

void jobsession::refresh_job() {
    host_.refresh_idx(*this);
    rsp_ok();
}

vorn::Tables jobsession::tables() {
    using namespace vorn::rows;
    using T = jobsession;
    using vorn::evTrans;
    constexpr auto datFail = &T::datrsp_fail;
    constexpr auto cfgFail = &T::cfgrsp_fail;
    // clang-format off
    static constexpr StateRow<T, State> states[] = {
        {stOperational,     top,           initial(stIdle)},
        {stIdle,            stOperational},
        {stEraseIdxUpdate,  stOperational},
        {stEraseUnload,     stOperational, leaf, &T::unload},
        {stJTMTransStart,   stOperational, leaf, &T::start_trans},
        {stJTMReadDscr,     stOperational, leaf, &T::read_dscr},
        {stJTMWriteDscr,    stOperational, leaf, &T::write_dscr},
        {stJTMCopy,         stOperational},
        {stJTMConvert,      stOperational, leaf, &T::convert},
        {stJTMCheckConvert, stOperational},
        {stJTMIdxUpdate,    stOperational},
        {stJTMCfgStart,     stOperational, leaf, &T::start_cfg},
        {stJTMCfgPrep,      stOperational, leaf, &T::prep_cfg},
        {stJTMTransPrep,    stOperational, leaf, &T::prep_trans},
        {stJTMTransCommit,  stOperational, leaf, &T::commit_trans},
        {stJTMCfgCommit,    stOperational, leaf, &T::commit_cfg},
        {stJTMCfgCancel,    stOperational, leaf, &T::cancel_cfg},
        {stJTMTransCancel,  stOperational, leaf, &T::cancel_trans},
    };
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
        {stJTMCfgCommit,    evCfgRsp,       stIdle,                                      then(&T::refresh_job)},
        {stJTMCfgCancel,    evCfgRsp,       stJTMTransCancel,  when(&T::trans_pend)},
        {stJTMCfgCancel,    evCfgRsp,       stIdle,                                      then(&T::rsp_fail)},
        {stJTMTransCancel,  evDatRsp,       stIdle,                                      then(&T::rsp_fail)},
    };
    // clang-format on
    return tablesOf<states, transitions>(this);
}

} // namespace jobs

/*
 * Turns what the processes and the line camera report into events of the state machine and into
 * single answers for the clients. send puts each process that takes a command on mWaitlist and
 * onSvrRespond takes it off again; the last answer ends the client's request, unless the machine
 * itself had asked. States are kept per process and raise an event once the open processes agree.
 * A lost connection raises evRscFault, and evRscReady follows when everything is open again.
 */
#include "zel/src/ccm/control/ccm.hpp"

namespace zel::ccm {
namespace {

/// 0 for a reference without rows.
uint32_t formatIdOf(const vorn::Mrcrd& reference) {
    return reference[0][izelctrl::Refdata::FormatId];
}

} // namespace

Ccm::Ccm(const std::string& name) : ZelComp(name) {
    ZEL_LOG(STARTUP) << name << ".constructor()";
    mFsm.start(stIni);
    ZEL_LOG(STARTUP) << name << ".constructor() done";
}

Ccm::~Ccm() {
    ZEL_LOG(STARTUP) << name() << ".destructor ~~~~~";
}

void Ccm::cbAttributes(const frmw::ZelAttributes& previous) {
    if (mJobDataBase.changed(previous)) {
        ZEL_LOG(STARTUP) << name() << ".cbAttributes() JobDataBase='" << *mJobDataBase << "' prev='"
                         << mJobDataBase.in(previous) << "' ";
        // Handled anywhere inside stRscReady: the machine passes through stFailure to stCheckIpms
        // and looks for the common state afresh.
        mFsm.event(evFailure);
    }
    ZEL_LOG(STARTUP) << name() << "::cbAttributes() ipmlist=" << frmw::logText(*mcpIpmCtrl.list);
    if (mcpIpmCtrl.createOnce())
        mFsm.event(evRscChg);
}

izelctrl::Client::Handlers Ccm::handlersOf(CcmSvrRep& rep) {
    ZEL_LOG(DEBUG) << "CcmSvrRep.CcmSvrRep() name=CCMipmsvr_" << rep.name;
    ZEL_LOG(DEBUG) << name() << "::createIpmSvrRep(CCMipmsvr_" << rep.name << " , " << rep.getName() << " , "
                   << rep.name << ")";
    return {
        .cbOpen = [this, &rep] { onSvrOpen(rep); },
        .cbClose = [this, &rep] { onSvrClose(rep); },
        .cbRespond =
            [this, &rep](int16_t status) {
                ZEL_LOG(DEBUG) << "CcmSvrRep.cbRespond(" << rep.name << ") retval=" << status;
                onSvrRespond(rep, status);
            },
        .cbState = [this, &rep](int16_t state) { onSvrState(rep, state); },
        .cbAnchor = [this, &rep](const vorn::Drect& anchor) { onSvrAnchor(rep, anchor); },
        .cbReference = [this, &rep](const izelctrl::Reference& reference) { onSvrReference(rep, reference.Data); },
    };
}

// Only a return of 0 means that an answer will follow. A process that did not take the command is
// left off mWaitlist, as waiting for it would hold up the request for good.
void Ccm::send(CcmSvrRep& rep, const Command& command) {
    ZEL_LOG(DEBUG) << "CcmSvrRep." << command.name << "(" << rep.name << ")" << command.detail;
    if (command.send(rep) == 0)
        mWaitlist.insert(&rep);
}

void Ccm::abortAllSvr() {
    for (CcmSvrRep& rep : mcpIpmCtrl) {
        ZEL_LOG(DEBUG) << "CcmSvrRep.abort(" << rep.name << ")";
        rep.abort();
    }
    mWaitlist.clear();
}

void Ccm::onSvrOpen(CcmSvrRep& rep) {
    ZEL_LOG(STARTUP) << "CcmSvrRep.cbOpen(" << rep.name << ")";
    // The states are asked for here because stCheckIpms compares them as soon as evRscReady is
    // taken; a failed query counts as Off.
    rep.data.state = rep.getState().value_or(izelctrl::State::Off);
    mAnchor = rep.getAnchor().value_or(vorn::Drect{});
    if (checkAllOpen())
        mFsm.event(evRscReady);
}

void Ccm::onSvrClose(CcmSvrRep& rep) {
    ZEL_LOG(STARTUP) << "CcmSvrRep.cbClose(" << rep.name << ")";
    // A process that comes back finds its references cleared and its inspection switched off by the multi-inspection,
    // which resets every process whenever one returns. The line cannot be taken up as inspecting then: it is stopped,
    // as after a loss of the line camera, and has to be learnt again.
    if (mCommonState == izelctrl::State::PrepInspecting || mCommonState == izelctrl::State::Inspecting) {
        ZEL_LOG(ERROR) << name() << ".cbClose(" << rep.name
                       << ") while inspecting: the line is stopped when it is back, and must be learnt again";
        mRestart = true;
    }
    // Comes before evRscFault, since leaving stCcmOpen drops the waiting client and the waitlist.
    // If this was the last answer awaited, the client still gets its -1.
    if (mWaitlist.contains(&rep))
        onSvrRespond(rep, -1);
    mFsm.event(evRscFault);
}

// Collects the answers to one command into one result: -1 if a process answered -1, otherwise 0.
// With answers 0, -1 and 0 the client hears -1 once, after the third. During stStartIpms the first
// -1 ends the start without waiting for the others.
void Ccm::onSvrRespond(CcmSvrRep& rep, int16_t status) {
    mWaitlist.erase(&rep);
    if (status == -1)
        mCollectedRsp = -1;

    if (status == -1 && mFsm.in(stStartIpms)) {
        // The state that the start waits for will never come.
        answerActiveCtxt(-1);
        // A process that refused but is still connected leads to a new check of the group; a lost
        // one leads to stRscFault until it is back.
        mFsm.event(rep.isopen() ? evFailure : evRscFault);
        return;
    }
    if (!mWaitlist.empty())
        return;
    if (!mInternalRequest) {
        if (mActiveCtxt && mCollectedRsp == -1)
            ZEL_LOG(WARNING) << name() << ".onSvrRespond: rsp = -1";
        // The queue was halted when the request was taken up, so the next one is served only from
        // here on.
        answerActiveCtxt(mCollectedRsp);
        queue().run();
    }
    mFsm.event(evAllResponded);
}

// The event is raised by the last process to arrive. If A reports Unaligned while B is still in
// PrepUnaligned, nothing follows; B's own Unaligned then raises evAllUnaligned. The Prep states
// have no case and are just recorded.
void Ccm::onSvrState(CcmSvrRep& rep, int16_t state) {
    ZEL_LOG(STARTUP) << "CcmSvrRep.cbState(" << rep.name << ") state=" << state;
    rep.data.state = state;
    if (!checkStatesMatch(state))
        return;
    switch (state) {
    case izelctrl::State::Off: return mFsm.event(evAllOff);
    case izelctrl::State::Unaligned: return mFsm.event(evAllUnaligned);
    case izelctrl::State::Stabilized: return mFsm.event(evAllStabilized);
    case izelctrl::State::FormatAligned: return mFsm.event(evAllFormatAligned);
    case izelctrl::State::SubformatAligned: return mFsm.event(evAllSubformatAligned);
    case izelctrl::State::Inspecting: return mFsm.event(evAllInspecting);
    }
}

void Ccm::onSvrAnchor(const CcmSvrRep& rep, const vorn::Drect& anchor) {
    ZEL_LOG(STARTUP) << "CcmSvrRep.cbAnchor(" << rep.name << ") ";
    // Every process may report the same anchor; the first report is passed on and the near-equal
    // ones after it are dropped.
    if (vorn::nearlyEqual(anchor, mAnchor))
        return;
    mAnchor = anchor;
    spZelCtrl.cbAnchor();
}

void Ccm::onSvrReference(CcmSvrRep& rep, const vorn::Mrcrd& reference) {
    ZEL_LOG(STARTUP) << "CcmSvrRep.cbReference(" << rep.name << ") ";
    rep.data.reference = reference;
    // Only a higher format id than the combined one starts a merge. With 7 combined, A's report of
    // 8 finds B still at 7 and changes nothing; B's report of 8 then completes the list. Repeating
    // 8 afterwards has no effect.
    if (formatIdOf(reference) > formatIdOf(mCombinedReference))
        combineReferences(formatIdOf(reference));
}

void Ccm::combineReferences(uint32_t formatId) {
    vorn::Mrcrd combined(izelctrl::rdfRefdata());
    // One row per process in list order, all or nothing. Closed processes are not skipped, since
    // their last reference is kept.
    for (const CcmSvrRep& rep : mcpIpmCtrl) {
        if (formatIdOf(rep.data.reference) != formatId)
            return;
        combined.append(rep.data.reference[0]);
    }
    mCombinedReference = combined;
    spZelCtrl.cbReference(izelctrl::Reference{combined});
}

ilinecam::Client::Handlers Ccm::makeLinecamHandlers() {
    return {
        .cbOpen = vorn::method(this, &Ccm::cbLinecamOpen),
        .cbClose = vorn::method(this, &Ccm::cbLinecamClose),
        .cbRespond = vorn::method(this, &Ccm::cbLinecamRespond),
        .cbOutpEnable = [this](bool on) { ZEL_LOG(STARTUP) << name() << ".cbLinecamOutpEnable()= " << on; },
        .cbEncStartCnt = [this](uint32_t count) { ZEL_LOG(STARTUP) << name() << ".cbLinecamEncStartCnt()= " << count; },
    };
}

void Ccm::cbLinecamOpen() {
    ZEL_LOG(STARTUP) << name() << ".cbLinecamOpen()";
    if (checkAllOpen())
        mFsm.event(evRscReady);
}

void Ccm::cbLinecamClose() {
    ZEL_LOG(STARTUP) << name() << ".cbLinecamClose()";
    // Keeps the next check from adopting processes that are still running; they are stopped
    // instead, until a start has completed.
    mRestart = true;
    mFsm.event(evRscFault);
}

void Ccm::cbLinecamRespond(int16_t status) {
    ZEL_LOG(STARTUP) << name() << ".cbLinecamRespond()= " << status;
    // The answer does not say which request it belongs to. The current state tells, so just one
    // camera request may be under way at a time.
    mFsm.event(status == 0 ? evLinecamRsp : evFailure);
}

} // namespace zel::ccm

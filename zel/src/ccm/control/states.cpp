// The central control's state machine: its tables, guards and actions.

#include "platform/vorn/fsm/tables.hpp"
#include "zel/src/ccm/control/ccm.hpp"

namespace zel::ccm {

using namespace izelctrl::State;

// Guards the adoption of a running group: agreement alone is not enough while mRestart is set, and
// the check then goes on to stLinecamTurnOff.
template <int16_t state>
bool Ccm::checkAllRunningIn() const {
    return checkStatesMatch(state) && !mRestart;
}

// Action of the transitions that adopt a group or end in ZelOff. The target's enterZel names the
// same state, and changeState reports it to the clients just once.
template <int16_t state>
void Ccm::setState() {
    changeState(state);
}

template <tools::TLogLevel level>
void Ccm::traceEntry() {
    ZEL_LOG_TO(tools::zelLogMan, level) << name() << ".enter_" << mFsm.stateName() << "()";
}

template <int16_t state>
void Ccm::enterZel() {
    traceEntry<tools::logSTARTUP>();
    changeState(state);
}

// States name their parent and, if they have substates, the one to begin with; an event without a
// row for the inner state is left to the outer ones. That is how evRscFault and evFailure, given
// once for stRscReady, cover everything from the first check to inspection. The tables are static
// because they are passed as template arguments.
vorn::Tables Ccm::tables() {
    using namespace vorn::rows;
    using tools::logDEBUG, tools::logERROR, tools::logSTARTUP;
    // clang-format off
    static constexpr StateRow<Ccm, State> states[] = {
        {stIni},
        {stRscFault},
        {stRscReady, top,        initial(stCheckIpms), &Ccm::traceEntry<logDEBUG>, &Ccm::leave_stRscReady},
        {stCcmOpen,  stRscReady, initial(ZelOff),      &Ccm::enter_stCcmOpen,      &Ccm::leave_stCcmOpen},

        {stFailure,                  stRscReady,          leaf,                          &Ccm::traceEntry<logERROR>},
        {stCheckIpms,                stRscReady},
        {stLinecamTurnOff,           stRscReady,          leaf,                          &Ccm::turnLinecamOff},
        {stCheckOff,                 stRscReady},
        {stStopAllValid,             stRscReady,          leaf,                          &Ccm::stopAllValid},
        {stWaitAllOff,               stRscReady,          leaf,                          &Ccm::traceEntry<logDEBUG>},

        {ZelOff,                     stCcmOpen,           leaf,                          &Ccm::enterZel<Off>},
        {ZelOn,                      stCcmOpen,           initial(ZelPrepareUnaligned),  &Ccm::traceEntry<logSTARTUP>},
        {ZelPrepareUnaligned,        ZelOn,               initial(stLinecamResetCnt),    &Ccm::enterZel<PrepUnaligned>},
        {stLinecamResetCnt,          ZelPrepareUnaligned, leaf,                          &Ccm::resetLinecamCnt},
        {stLinecamResetRev,          ZelPrepareUnaligned, leaf,                          &Ccm::resetLinecamRev},
        {stStartIpms,                ZelPrepareUnaligned, leaf,                          &Ccm::startIpms},
        {stLinecamTurnOn,            ZelPrepareUnaligned, leaf,                          &Ccm::turnLinecamOn},

        {ZelUnaligned,               ZelOn,               leaf, &Ccm::enterZel<Unaligned>},
        {ZelPrepareStabilized,       ZelOn,               leaf, &Ccm::enterZel<PrepStabilized>},
        {ZelStabilized,              ZelOn,               leaf, &Ccm::enterZel<Stabilized>},
        {ZelPrepareFormatAligned,    ZelOn,               leaf, &Ccm::enterZel<PrepFormatAligned>},
        {ZelFormatAligned,           ZelOn,               leaf, &Ccm::enterZel<FormatAligned>},
        {ZelPrepareSubformatAligned, ZelOn,               leaf, &Ccm::enterZel<PrepSubformatAligned>},
        {ZelSubformatAligned,        ZelOn,               leaf, &Ccm::enterZel<SubformatAligned>},
        {ZelPrepareInspecting,       ZelOn,               leaf, &Ccm::enterZel<PrepInspecting>},
        {ZelInspecting,              ZelOn,               leaf, &Ccm::enterZel<Inspecting>},

        {ZelPrepareOff,              stCcmOpen,           initial(stStopLinecamTurnOff), &Ccm::enterZel<PrepOff>},
        {stStopLinecamTurnOff,       ZelPrepareOff,       leaf,                          &Ccm::turnLinecamOff},
        {stStopWaitOff,              ZelPrepareOff},
        {stStopped,                  ZelPrepareOff,       leaf,                          &Ccm::finishStopCmd},
    };
    // Where several rows share a state and an event, the guarded ones come first and the last one
    // serves as the else, so their order matters. A start runs ZelOff, stLinecamResetCnt,
    // stLinecamResetRev, stStartIpms, stLinecamTurnOn, ZelUnaligned: the camera output goes on
    // only after the processes are unaligned. A stop switches the output off and then waits for
    // the processes. From stCheckOff, a group that is all Off goes to ZelOff, a mix of Off and
    // PrepOff is waited for, and anything else is stopped.
    static constexpr Transition<Ccm, State> transitions[] = {
        {stIni,      evTrans,    stRscReady, when(&Ccm::checkAllOpen)},
        {stIni,      evTrans,    stRscFault},
        {stRscFault, evRscReady, stRscReady},
        {stRscFault, evRscChg,   stRscReady, when(&Ccm::checkAllOpen)},
        {stRscReady, evRscChg,   stRscFault, unless(&Ccm::checkAllOpen)},
        {stRscReady, evRscFault, stRscFault},
        {stRscReady, evFailure,  stFailure,  leaving(stRscReady)},
        {stFailure,  evTrans,    stCheckIpms},

        // Finding the common state: adopt a running group, or bring it to a stop.
        {stCheckIpms,      evTrans,        ZelUnaligned,        when(&Ccm::checkAllRunningIn<Unaligned>),
                                                                then(&Ccm::setState<Unaligned>)},
        {stCheckIpms,      evTrans,        ZelStabilized,       when(&Ccm::checkAllRunningIn<Stabilized>),
                                                                then(&Ccm::setState<Stabilized>)},
        {stCheckIpms,      evTrans,        ZelFormatAligned,    when(&Ccm::checkAllRunningIn<FormatAligned>),
                                                                then(&Ccm::setState<FormatAligned>)},
        {stCheckIpms,      evTrans,        ZelSubformatAligned, when(&Ccm::checkAllRunningIn<SubformatAligned>),
                                                                then(&Ccm::setState<SubformatAligned>)},
        {stCheckIpms,      evTrans,        ZelInspecting,       when(&Ccm::checkAllRunningIn<Inspecting>),
                                                                then(&Ccm::setState<Inspecting>)},
        {stCheckIpms,      evTrans,        stLinecamTurnOff},
        {stLinecamTurnOff, evLinecamRsp,   stCheckOff},
        {stCheckOff,       evTrans,        ZelOff,              when(&Ccm::checkAllOff), then(&Ccm::setState<Off>)},
        {stCheckOff,       evTrans,        stWaitAllOff,        when(&Ccm::checkWaitAllOff)},
        {stCheckOff,       evTrans,        stStopAllValid},
        {stStopAllValid,   evAllResponded, ZelOff,              when(&Ccm::checkAllOff), then(&Ccm::setState<Off>)},
        {stStopAllValid,   evAllResponded, stWaitAllOff},
        {stWaitAllOff,     evAllOff,       ZelOff,              then(&Ccm::setState<Off>)},

        // Start
        {ZelOff,            evStart,        ZelOn},
        {stLinecamResetCnt, evLinecamRsp,   stLinecamResetRev},
        {stLinecamResetRev, evLinecamRsp,   stStartIpms},
        {stStartIpms,       evTrans,        stFailure,    when(&Ccm::checkNobodyAwaited), leaving(stRscReady)},
        {stStartIpms,       evAllUnaligned, stLinecamTurnOn},
        {stLinecamTurnOn,   evLinecamRsp,   ZelUnaligned, then(&Ccm::finishStartCmd)},

        // Training and inspection
        {ZelUnaligned,               evFormatStabilize,     ZelPrepareStabilized},
        {ZelPrepareStabilized,       evAllStabilized,       ZelStabilized},
        {ZelStabilized,              evFormatTrain,         ZelPrepareFormatAligned},
        {ZelPrepareFormatAligned,    evAllFormatAligned,    ZelFormatAligned},
        {ZelFormatAligned,           evFormatTrain,         ZelPrepareFormatAligned},
        {ZelFormatAligned,           evSubformatTrain,      ZelPrepareSubformatAligned},
        {ZelPrepareSubformatAligned, evAllSubformatAligned, ZelSubformatAligned},
        {ZelSubformatAligned,        evInspectionStart,     ZelPrepareInspecting},
        {ZelPrepareInspecting,       evAllInspecting,       ZelInspecting},

        // Stop
        {ZelOn,                evStop,       stStopLinecamTurnOff},
        {stStopLinecamTurnOff, evLinecamRsp, stStopped,     when(&Ccm::checkAllOff)},
        {stStopLinecamTurnOff, evLinecamRsp, stStopWaitOff, then(&Ccm::stopAllValid)},
        {stStopWaitOff,        evAllOff,     stStopped},
        {stStopped,            evTrans,      ZelOff,        then(&Ccm::setState<Off>), leaving(stCcmOpen)},
    };
    // clang-format on
    return tablesOf<states, transitions>(this);
}

// The condition for stRscReady: the clients are served only while the line camera and all
// processes are connected.
bool Ccm::checkAllOpen() const {
    return mcpIpmCtrl.allOpen() && scpLinecam.isopen();
}

/// Closed processes have no say, here and in checkStatesOr.
bool Ccm::checkStatesMatch(int16_t state) const {
    // Counts for the log only. The first open process in another state ends the loop, so Unaligned
    // and Stabilized do not match Unaligned. With no process open the result is true.
    int count = 0;
    for (const CcmSvrRep& rep : mcpIpmCtrl) {
        if (!rep.isopen())
            continue;
        ZEL_LOG(INFO) << name() << "::checkStatesMatch(" << rep.name << ") act=" << rep.data.state;
        if (rep.data.state != state) {
            ZEL_LOG(INFO) << name() << "::checkStatesMatch(" << rep.name << ") mismatch nom=" << state
                          << " act=" << rep.data.state;
            return false;
        }
        ++count;
    }
    ZEL_LOG(STARTUP) << name() << "::checkStatesMatch(" << count << " ipms) ok for state=" << state
                     << " restart=" << mRestart;
    return true;
}

// Each process may be in either state, so the group need not agree: Off and PrepOff pass, Off and
// Inspecting do not.
bool Ccm::checkStatesOr(int16_t state1, int16_t state2) const {
    int count = 0;
    for (const CcmSvrRep& rep : mcpIpmCtrl) {
        if (!rep.isopen())
            continue;
        ZEL_LOG(INFO) << name() << "::checkStatesOr(" << rep.name << ") act=" << rep.data.state;
        if (rep.data.state != state1 && rep.data.state != state2) {
            ZEL_LOG(INFO) << name() << "::checkStatesOr(" << rep.name << ") mismatch nom1=" << state1
                          << " nom2=" << state2 << " act=" << rep.data.state;
            return false;
        }
        ++count;
    }
    ZEL_LOG(STARTUP) << name() << "::checkStatesOr(" << count << " ipms) ok for state1=" << state1
                     << " state2=" << state2;
    return true;
}

bool Ccm::checkAllOff() const {
    return checkStatesMatch(Off);
}

// Asked after checkAllOff has failed, so at least one process is in PrepOff. It is going off
// already and needs no further stop, just the wait for evAllOff.
bool Ccm::checkWaitAllOff() const {
    return checkStatesOr(Off, PrepOff);
}

// True right after startIpms if no process took the start. No answer or state report would then
// follow, and stStartIpms would never be left.
bool Ccm::checkNobodyAwaited() const {
    return mWaitlist.empty();
}

void Ccm::changeState(int16_t state) {
    // The new state is stored before the clients are told, so one that asks back gets it. Setting
    // the same state again tells them nothing.
    if (std::exchange(mCommonState, state) != state)
        spZelCtrl.cbState();
}

void Ccm::leave_stRscReady() {
    ZEL_LOG(DEBUG) << name() << ".leave_stRscReady()";
}

// The port opens only once a common state has been found or reached. The queue is run because a
// request cut off by a fault or failure has left it halted.
void Ccm::enter_stCcmOpen() {
    traceEntry<tools::logSTARTUP>();
    spZelCtrl.open();
    queue().run();
}

// Ends whatever was under way: the client is dropped without an answer, and the processes' pending
// requests are aborted. Clearing the combined reference sets its format id back to 0, so the next
// reference with a higher id can be combined. The references kept per process and mCommonState are
// not touched; the latter stays until the next changeState.
void Ccm::leave_stCcmOpen() {
    ZEL_LOG(STARTUP) << name() << ".leave_stCcmOpen()";
    spZelCtrl.close();
    mActiveCtxt = {};
    mAnchor = {};
    mCombinedReference.clear();
    abortAllSvr();
}

// Sends the offset that start has kept. The answers are marked as internal, because the processes'
// consent does not yet complete the start: the client hears 0 from finishStartCmd, when the camera
// output is on, or -1 from onSvrRespond.
void Ccm::startIpms() {
    const Command command{"start", evStart, [this](izelctrl::Client& ipm) { return ipm.start(mStartXoffs); },
                          fmt::format(" xoffs={:g}", mStartXoffs)};
    for (CcmSvrRep& rep : mcpIpmCtrl)
        send(rep, command);
    awaitInternally("startIpms");
    // No process took the start. The client must be answered here, as the evTrans row then leads
    // to stFailure, and leaving stCcmOpen drops the client.
    if (mWaitlist.empty())
        answerActiveCtxt(-1);
}

// Serves both the check after a fault and a client's stop. Of processes in Off, PrepOff and
// Inspecting, only the third is sent the command.
void Ccm::stopAllValid() {
    for (CcmSvrRep& rep : mcpIpmCtrl)
        if (rep.data.state != Off && rep.data.state != PrepOff)
            send(rep, {"stop", evStop, &izelctrl::Client::stop});
    awaitInternally("stopAllValid");
}

// Claims all answers still owed for the machine, including those to a client's stop that came
// before. The client is then answered by finishStopCmd instead of onSvrRespond.
void Ccm::awaitInternally(const char* operation) {
    if (mWaitlist.empty())
        ZEL_LOG(ERROR) << name() << '.' << operation << "() failure - waitlist empty";
    else
        mInternalRequest = true;
}

void Ccm::finishStartCmd() {
    ZEL_LOG(STARTUP) << name() << ".finishStartCmd()";
    // From here on a running group counts as started with this line camera, and a later check may
    // adopt it instead of stopping it.
    mRestart = false;
    // A process that still owes its answer could not be sent the next command; the last answer then runs the queue.
    mInternalRequest = false;
    if (mWaitlist.empty())
        queue().run();
    answerActiveCtxt(0);
}

/// The stop is still unanswered if the line camera was faster than the processes.
void Ccm::finishStopCmd() {
    // Gives -1 if a process has answered the stop with -1 so far, otherwise 0. If all had answered
    // before the line camera did, onSvrRespond has already served the client and emptied
    // mActiveCtxt.
    answerActiveCtxt(mCollectedRsp);
}

/// A request left over from an interrupted sequence would block the next one, and its answer pass for that one's.
ilinecam::Client& Ccm::freeLinecam(const char* step) {
    ZEL_LOG(STARTUP) << name() << '.' << step << "()";
    if (!scpLinecam.isready())
        scpLinecam.abort();
    return scpLinecam;
}

// First of the two resets before a start. The second waits in its own state for this answer, since
// both are answered by the same evLinecamRsp.
void Ccm::resetLinecamCnt() {
    freeLinecam("resetLinecamCnt").reset_line_cnt();
}

void Ccm::resetLinecamRev() {
    freeLinecam("resetLinecamRev").reset_rev_comp();
}

// Last step of a start; its answer leads to ZelUnaligned and finishStartCmd.
void Ccm::turnLinecamOn() {
    freeLinecam("turnLinecamOn").enable_outp(true);
}

// Entry action of two states: stLinecamTurnOff, before a group that cannot be adopted is brought
// to a stop, and stStopLinecamTurnOff, for a client's stop. What follows the answer depends on
// which of them is active.
void Ccm::turnLinecamOff() {
    freeLinecam("turnLinecamOff").enable_outp(false);
}

} // namespace zel::ccm

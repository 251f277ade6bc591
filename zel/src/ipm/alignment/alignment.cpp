/*
 * Holds the component's state machine and its reaction to changed attributes and to the connection
 * with the format buffer. Two conditions, usable attributes in m_RscOk and an open connection,
 * must both hold before the machine passes from stRscFault through stConfigureComponents to
 * stOperational, where the server ports are open. Whichever condition is met last raises
 * evRscReady, and the loss of either raises evRscFault. In stOperational, stIdle takes one request
 * at a time, and the wait states hold further ones back until the pipeline has answered.
 */
#include "zel/src/ipm/alignment/alignment.hpp"

#include "platform/vorn/fsm/tables.hpp"
#include "zel/src/frmw/attribute_origins.hpp"

namespace zel::alignment {

// The tables are template arguments of tablesOf, so they and the lambdas in them are static
// constexpr. The lambdas stand inside this member function because they use private members.
vorn::Tables Alignment::tables() {
    using namespace vorn::rows;
    using A = Alignment;
    // The queue runs while the machine is in stIdle. Leaving for a wait state halts it, so
    // m_Op.request is not overwritten by a new request before the current one is finished.
    static constexpr auto run_queue = [](A& a) { a.queue().run(); };
    static constexpr auto halt_queue = [](A& a) { a.queue().halt(); };
    // A client's departure has no row in the wait states. The flag keeps it until stCheck, which
    // each of them passes on its way back to stIdle.
    static constexpr auto check_detach = [](A& a) { return a.m_Op.detachPending; };
    static constexpr auto rsp_fail = [](A& a) { a.respondCmd(-1); };
    static constexpr auto enter_stRscReady = [](A& a) { a.trace("enter_stRscReady()"); };
    static constexpr auto leave_stRscReady = [](A& a) { a.trace("leave_stRscReady()"); };
    static constexpr auto enter_stFailure = [](A& a) { a.trace("enter_stFailure()"); };
    static constexpr auto enter_stWaitStart = [](A& a) { a.trace("enter_stWaitStart()"); };

    // clang-format off
    static constexpr StateRow<A, State> states[] = {
        {stIni},
        {stRscFault},
        {stRscReady,            top,           initial(stConfigureComponents), enter_stRscReady, leave_stRscReady},
        {stConfigureComponents, stRscReady,    leaf,             &A::configure},
        {stFailure,             stRscReady,    leaf,             enter_stFailure},
        {stOperational,         stRscReady,    initial(stCheck), &A::enter_stOperational, &A::leave_stOperational},
        {stCheck,               stOperational},
        {stIdle,                stOperational, leaf,             run_queue,               halt_queue},
        {stWaitStart,           stOperational, leaf,             enter_stWaitStart},
        {stWaitShift,           stOperational},
        {stWaitAnchor,          stOperational},
        {stWaitRefCmd,          stOperational},
        {stWaitRefSet,          stOperational},
    };
    // Where a state and event have two rows, the guarded one stands first and the other is the
    // fallback, so their order must be kept. The guards doShift, doAnchor, doRefCmd and doRefSet
    // also do the work: they send the command to the pipeline, and if they return false the
    // fallback answers -1. A start with a peer still closed goes to stWaitStart, and evSyncOpen
    // completes it once all are open.
    static constexpr Transition<A, State> transitions[] = {
        {stIni,                 evTrans,      stRscReady,    when(&A::check_rsc)},
        {stIni,                 evTrans,      stRscFault},
        {stRscFault,            evRscReady,   stRscReady},
        {stRscReady,            evRscFault,   stRscFault},
        {stConfigureComponents, evTrans,      stFailure,     when(flag<&A::m_CfgFailure>)},
        {stConfigureComponents, evTrans,      stOperational},
        {stFailure,             evRscChange,  stConfigureComponents},
        {stOperational,         evRscChange,  stConfigureComponents},
        {stCheck,               evTrans,      stIdle,        when(check_detach), then(&A::handle_detach)},
        {stCheck,               evTrans,      stIdle},
        {stIdle,                evDetach,     internal,      then(&A::handle_detach)},
        {stIdle,                evAbort,      internal,      then(&A::handle_detach)},
        {stIdle,                evStart,      internal,      when(&A::check_all_sync_open), then(&A::handle_start)},
        {stIdle,                evStart,      stWaitStart},
        {stIdle,                evStop,       internal,      then(&A::handle_stop)},
        {stIdle,                evShift,      stWaitShift,   when(&A::doShift)},
        {stIdle,                evShift,      stCheck,       then(rsp_fail)},
        {stIdle,                evAnchor,     stWaitAnchor,  when(&A::doAnchor)},
        {stIdle,                evAnchor,     stCheck,       then(rsp_fail)},
        {stIdle,                evRefCmd,     stWaitRefCmd,  when(&A::doRefCmd)},
        {stIdle,                evRefCmd,     stCheck,       then(rsp_fail)},
        {stIdle,                evRefSet,     stWaitRefSet,  when(&A::doRefSet)},
        {stIdle,                evRefSet,     stCheck,       then(rsp_fail)},
        {stWaitStart,           evSyncOpen,   stCheck,       when(&A::check_all_sync_open), then(&A::handle_start)},
        {stWaitShift,           evShiftDone,  stCheck},
        {stWaitAnchor,          evAnchorDone, stCheck},
        {stWaitRefCmd,          evRefCmdDone, stCheck},
        {stWaitRefSet,          evRefSetDone, stCheck},
    };
    // clang-format on
    return tablesOf<states, transitions>(this);
}

// The machine is started in the body because its states use the ports and mcpAlgSync, which are
// declared after m_Fsm. As m_RscOk is still false, it goes from stIni to stRscFault.
Alignment::Alignment(const std::string& name)
    : ZelComp(name),
      m_FmRep(name, m_FormatCtrl, [this](const FmOutput& output, Token token) { processOutput(output, token); }) {
    trace("Alignment() constructor");
    m_Fsm.start(stIni);
}

Alignment::~Alignment() {
    trace("Alignment() destructor");
    // The pipeline reports through processOutput to members that are destroyed before m_FmRep
    // itself, so it is stopped while they still exist.
    m_FmRep.stop();
    changeAlgState(0);
    changeRefState(NoReference);
}

void Alignment::trace(std::string_view text) const {
    ZEL_LOG(STARTUP) << name() << "." << text;
}

void Alignment::connect(FormatCtrlSvrPort& formatBuffer) {
    trace("connect()");
    m_FormatCtrl.connect(formatBuffer);
    // A connection that is open at once is passed on here, so that the state machine learns of it.
    if (m_FormatCtrl.isOpen())
        cbOpen(formatBuffer);
}

void Alignment::cbOpen(const FormatCtrlSvrPort&) {
    trace("cbOpen(FormatBuffer)");
    // With unusable attributes nothing is raised here; cbAttributes does it when they become
    // usable.
    if (check_rsc())
        m_Fsm.event(evRscReady);
}

void Alignment::cbClose(const FormatCtrlSvrPort&) {
    trace("cbClose(FormatBuffer)");
    m_Fsm.event(evRscFault);
}

bool Alignment::checkAttributes(const frmw::ZelAttributes& proposed) const {
    const auto invalid = m_Attr.firstInvalid(proposed);
    if (invalid) {
        ZEL_LOG(ERROR) << frmw::AttributeOrigins::of(*invalid) << name() << ".checkAttributes() failed for Attribute->"
                       << *invalid << "<-";
        ZEL_LOG(ERROR) << name() << ".checkAttributes() Attributes=" << proposed;
    }
    return !invalid;
}

void Alignment::cbAttributes(const frmw::ZelAttributes&) {
    ZEL_LOG(STARTUP) << name() << ".cbAttributes() Attributes=" << attributes();
    const std::optional<Changes> changes = calcAttributes();
    printAttributes();

    // m_RscOk must have its new value before check_rsc() below reads it and before an event makes
    // the state machine act on it.
    const bool wasOk = std::exchange(m_RscOk, changes.has_value());
    if (wasOk && !m_RscOk) {
        trace("cbAttributes() evRscFault");
        m_Fsm.event(evRscFault);
    } else if (!wasOk && check_rsc()) {
        trace("cbAttributes() evRscReady");
        m_Fsm.event(evRscReady);
    }
    // evRscChange has rows in stFailure and stOperational. From the first it is a new attempt to
    // configure; from the second it also stops a run and closes the ports on the way. If just a
    // threshold such as MinGlobCorr changes, reconfigure stays false and a running pipeline gets
    // the new values without a stop.
    if (wasOk != m_RscOk || (changes && changes->reconfigure)) {
        trace("cbAttributes() rscChange");
        m_Fsm.event(evRscChange);
    }
    if (changes && changes->workAttr)
        m_FmRep.put(m_WorkAttr); // a stopped pipeline gets them at its start
}

// An empty result means that the attributes cannot be used: no job, no mapping or an exception
// from the calculation. The last good m_WorkAttr is kept in these cases. Without a job the stored
// reference is dropped as well.
std::optional<Alignment::Changes> Alignment::calcAttributes() {
    if (m_Attr.Enable->empty()) {
        ZEL_LOG(WARNING) << name() << ".calcAttributes() NO JOB!";
        m_Reference.clear();
        return std::nullopt;
    }
    if (m_Attr.IpmMapping->empty())
        return std::nullopt;
    try {
        // Calculated first, so that an exception for an unsuitable mapping leaves the pipeline's
        // settings, the peers and m_WorkAttr unchanged.
        const FmWorkAttr workAttr = m_Attr.workAttr(m_OffsX, mcpAlgSync.list->size());
        const bool pipelineChanged = m_FmRep.setAttr(m_Attr.acqSettings(), *m_Attr.WrpNofThreads);
        // Kept as a statement of its own: inside the condition below, a true pipelineChanged would
        // skip the exchange and leave the old peers stored.
        const bool peersChanged = std::exchange(m_SyncPeers, *mcpAlgSync.list) != *mcpAlgSync.list;
        const FmWorkAttr previous = std::exchange(m_WorkAttr, workAttr);
        return Changes{.reconfigure = pipelineChanged || peersChanged || previous.m_NomLines != workAttr.m_NomLines,
                       .workAttr = previous != workAttr};
    } catch (const std::exception& error) {
        ZEL_LOG(ERROR) << name() << ".calcAttributes() Exception occured (" << error.what() << ").";
        return std::nullopt;
    }
}

void Alignment::printAttributes() const {
    ZEL_LOG(STARTUP) << name() << ".cbAttributes\nformatmatcher:\nsheetrect=" << m_WorkAttr.m_WorkRect
                     << " coverage=" << m_WorkAttr.m_Coverage << " resH=" << m_WorkAttr.m_ResH
                     << " mincorr=" << m_WorkAttr.m_MinGlobCorr << " peaktopthres=" << m_WorkAttr.m_PeakTopThres
                     << " peaktopintervall=" << m_WorkAttr.m_PeakTopRange
                     << " anchorstepwidth=" << m_WorkAttr.m_AnchorStepWidth
                     << " searchrangeX=" << m_WorkAttr.m_SearchRangeX << "\n"
                     << m_FmRep.printAttributes();
}

void Alignment::configure() {
    trace("configureComponents()");
    mcpAlgSync.followList();
    // The result is kept in a member because the transition out of stConfigureComponents reads it
    // to choose between stFailure and stOperational.
    m_CfgFailure = !m_FmRep.configureComponents();
}

void Alignment::enter_stOperational() {
    trace("enter_stOperational()");
    openServerPorts();
}

void Alignment::leave_stOperational() {
    trace("leave_stOperational()");
    // Processing stops before the ports close, since it announces its state changes through
    // spAlgCtrl. Clearing m_Op comes last and forgets the starter, the anchor and the projection
    // switch. m_NextToken lies outside m_Op and goes on counting.
    stopProcessing();
    closeServerPorts();
    m_Op = {};
}

} // namespace zel::alignment

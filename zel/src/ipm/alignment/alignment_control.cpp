/*
 * Serves the control port: requests to start, stop, shift, set an anchor or handle the reference
 * are stored in m_Op.request and raised as events. The state machine then calls the handle_ and do
 * methods, which pass the work to the pipeline in m_FmRep. Its answer comes back through
 * processFmInfo, which updates the anchor, responds to the client and raises the event that ends
 * the wait. The getters and reference_query answer straight from the members, without an event.
 */
#include "zel/src/ipm/alignment/alg_records.hpp"
#include "zel/src/ipm/alignment/alignment.hpp"

namespace zel::alignment {
namespace {

using Client = const vorn::cltpctxt&;

// A NaN or an infinity in the list makes this false. Callers pass sums and quotients too, which
// catches finite inputs whose result overflows.
bool allFinite(std::initializer_list<double> values) {
    return std::ranges::all_of(values, [](double value) { return std::isfinite(value); });
}

} // namespace

ialgctrl::Server::Handlers Alignment::controlHandlers() {
    return {
        .attachackn = [this] { trace("attachreq spAlgCtrl()"); },
        .detach = [this](Client client) { releaseClient(client, evDetach); },
        .abort = [this](Client client) { releaseClient(client, evAbort); },
        .getCtrlState = [this] { return m_CtrlState; },
        .getAlgState = [this] { return m_AlgState; },
        .getRefState = [this] { return m_RefState; },
        .getAnchor = [this] { return m_Op.anchor; },
        .setAnchor =
            [this](Client client, const vorn::Drect& anchor) {
                // The corners are put in order here, because anchorCommand and the stored anchor
                // rely on it.
                executeCmd("setAnchor()", evAnchor, {.client = client, .anchor = normalize(anchor)});
            },
        .start = vorn::method(this, &Alignment::start),
        .stop = vorn::method(this, &Alignment::stop),
        .format_shift =
            [this](Client client, const vorn::Dpnt& shift) {
                executeCmd("format_shift()", evShift, {.client = client, .shift = shift});
            },
        .reference_cmd =
            [this](Client client, int16_t command) {
                executeCmd("reference_cmd()", evRefCmd, {.client = client, .refCmd = command});
            },
        .reference_set =
            [this](Client client, const vorn::Mrcrd& reference) {
                executeCmd("reference_set()", evRefSet, {.client = client, .refSet = reference});
            },
        .reference_query = [this](Client client) { spAlgCtrl.reference_query_respond(client, m_Reference); },
    };
}

void Alignment::start(Client client, double offset) {
    if (m_CtrlState != Stopped || !std::isfinite(offset))
        return client.respond(-1);
    trace("executeStartStop() - start()");
    // Recorded before the event, since the start may have to wait for peers and the client can
    // leave in the meantime.
    m_Op.starter = client;
    execute(evStart, {.client = client, .startOffset = offset});
}

void Alignment::stop(Client client) {
    if (m_CtrlState == Stopped)
        return client.respond(0);
    trace("executeStartStop() - stop()");
    // Whichever client stops the run, its starter is forgotten, so that client's later departure
    // raises no event.
    m_Op.starter = {};
    execute(evStop, {.client = client});
}

void Alignment::executeCmd(const char* command, Event event, Request request) {
    if (m_CtrlState != Running) {
        ZEL_LOG(WARNING) << name() << ".executeCmd() failed - cmd=" << command << " in state=" << m_CtrlState;
        return request.client.respond(-1);
    }
    ZEL_LOG(STARTUP) << name() << ".executeCmd() cmd=" << command;
    execute(event, std::move(request));
}

void Alignment::execute(Event event, Request request) {
    m_Op.request = std::move(request);
    // The token is set before the event because the guards run by it send the token along with the
    // command. A new number for each request lets finishCommand tell a matching answer from an
    // older one.
    m_Op.request.token = m_NextToken++;
    m_Fsm.event(event);
}

void Alignment::respondCmd(int16_t code) {
    // The handle answers only its own request, so a client that has aborted or left hears nothing.
    m_Op.request.client.respond(code);
}

void Alignment::releaseClient(Client client, Event event) {
    trace(event == evDetach ? "detach spAlgCtrl()" : "abort spAlgCtrl()");
    if (client != m_Op.starter)
        return;
    m_Op.starter = {};
    // Set before the event: in stIdle, handle_detach runs at once and clears the flag, while a
    // wait state has no row for the event and leaves the flag for stCheck.
    m_Op.detachPending = event == evDetach;
    m_Fsm.event(event);
}

void Alignment::handle_start() {
    m_OffsX = m_Op.request.startOffset;
    ZEL_LOG(STARTUP) << name() << ".AlgFmRep start() xoffs=" << m_OffsX;
    // The work attributes stored so far were calculated for the previous offset, so they are
    // renewed before they go into the settings.
    m_WorkAttr = m_Attr.workAttr(m_OffsX, m_SyncPeers.size());

    // A run remembers nothing of the one before, so it is told all settings.
    std::vector<FmInput> settings{m_WorkAttr, projStateCmd(), debugCmd()};
    // Both transitions that lead here require all peers to be open, so each is reported as open to
    // the new run.
    for (const AlgSvrRep& peer : mcpAlgSync)
        settings.emplace_back(FmCmd{.m_Cmd = FmCmd::SyncOpen, .m_Text = peer.name});
    // On failure the starter is forgotten and the state stays Stopped, so the client's departure
    // has nothing to end.
    if (!m_FmRep.start(std::move(settings))) {
        m_Op.starter = {};
        return respondCmd(-1);
    }
    m_CtrlState = Running;
    spAlgCtrl.cbCtrlState();
    respondCmd(0);
}

void Alignment::handle_stop() {
    stopProcessing();
    respondCmd(0);
}

void Alignment::handle_detach() {
    m_Op.detachPending = false;
    stopProcessing();
}

// Called for a stop, a departed client and on leaving stOperational, so a second call must do no
// harm: it returns before any callback. The pipeline is stopped before the states are reset, and
// Stopped is announced last.
void Alignment::stopProcessing() {
    if (m_CtrlState == Stopped)
        return;
    m_FmRep.stop();
    changeAlgState(0);
    changeRefState(NoReference);
    m_CtrlState = Stopped;
    spAlgCtrl.cbCtrlState();
}

bool Alignment::doShift() {
    const vorn::Dpnt& shift = m_Op.request.shift;
    // Checked before m_OffsX is touched, so a refused shift leaves the offset as it was. The
    // quotient is the shift in lines.
    if (!allFinite({m_OffsX + shift.x, shift.y / m_WorkAttr.m_ResV}))
        return false;
    m_OffsX += shift.x;
    m_WorkAttr = m_Attr.workAttr(m_OffsX, m_SyncPeers.size());
    // The working rectangle and the coverage depend on the offset, so they travel in the same
    // command as the shift. m_OffsX holds the sum of the shifts, and a later change of attributes
    // is calculated with it.
    return m_FmRep.put(
        FmCmd{
            .m_Cmd = FmCmd::Shift, .m_Point = shift, .m_Rect = m_WorkAttr.m_WorkRect, .m_Value = m_WorkAttr.m_Coverage},
        m_Op.request.token);
}

bool Alignment::doAnchor() {
    const vorn::Drect& anchor = m_Op.request.anchor;
    if (!allFinite({anchor.x0, anchor.y0, anchor.x1, anchor.y1}))
        return false;
    // Whether the anchor is acceptable is not decided here: the verdict travels in the command,
    // and the pipeline's answer decides in processFmInfo.
    const FmCmd command = m_Attr.anchorCommand(anchor, m_OffsX);
    ZEL_LOG(STARTUP) << name() << ".AlgFmRep setAnchor() inp=" << anchor << " ipm=" << command.m_DRect
                     << " cam=" << command.m_Rect;
    return m_FmRep.put(command, m_Op.request.token);
}

bool Alignment::doRefCmd() {
    // A command other than Refresh sends nothing and returns false, which the state machine
    // answers with -1.
    return m_Op.request.refCmd == Refresh && m_FmRep.put(FmCmd{FmCmd::RefRefresh}, m_Op.request.token);
}

bool Alignment::doRefSet() {
    const auto projection = readFromImage(m_Op.request.refSet.get<vorn::image>(0, "GlobProj"));
    // An image that yields no projection ends here with false, and the pipeline is not asked.
    return projection && m_FmRep.put(*projection, m_Op.request.token);
}

// The anchor is brought up to date before finishCommand, because that lets the machine return to
// stIdle, where the next request may replace the m_Op.request that shiftAnchor and acceptAnchor
// read. An anchor answer other than 0 leaves the old anchor in force.
void Alignment::processFmInfo(const FmInfo& info, Token token) {
    switch (info.m_Type) {
    case FmInfo::ShiftDone: shiftAnchor(); return finishCommand(info, token, evShiftDone);
    case FmInfo::AnchorDone:
        if (info.m_Value == 0)
            acceptAnchor();
        return finishCommand(info, token, evAnchorDone);
    case FmInfo::RefRefreshDone:
        trace("processFmInfo() rspRefRefresh");
        return finishCommand(info, token, evRefCmdDone);
    case FmInfo::RefSetDone: trace("processFmInfo() rspRefSet"); return finishCommand(info, token, evRefSetDone);
    case FmInfo::AlgStateChanged: return changeAlgState(info.m_Value);
    case FmInfo::RefStateChanged: {
        // States other than None and Untrained are reported to clients as Trained.
        const auto state = static_cast<MatchRefState>(info.m_Value);
        return changeRefState(state == MatchRefState::None        ? NoReference
                              : state == MatchRefState::Untrained ? Untrained
                                                                  : Trained);
    }
    case FmInfo::WorkAttrTaken: return;
    }
}

// An answer with a foreign token is logged and not passed to the client, but the event is raised
// in both cases and ends the wait state.
void Alignment::finishCommand(const FmInfo& info, Token token, Event done) {
    if (token == m_Op.request.token)
        respondCmd(info.m_Value);
    else
        ZEL_LOG(WARNING) << name() << ".checkToken() TOKEN MISMATCH tok=" << m_Op.request.token << " token=" << token;
    m_Fsm.event(done);
}

// The accepted anchor becomes the new base, so the sum of shifts starts again at zero.
void Alignment::acceptAnchor() {
    m_Op.anchor = m_Op.acceptedAnchor = m_Op.request.anchor;
    m_Op.shiftSum = {};
    ZEL_LOG(STARTUP) << name() << ".rspAnchor ANCHOR=" << m_Op.anchor;
    spAlgCtrl.cbAnchor();
}

// The position is derived from the accepted anchor and the sum of all shifts since, not from the
// last result, so rounding from repeated wrapping does not build up. With a length of 100, a
// centre at 20 and two shifts of 40, the sum of 80 gives -60 and thus 40.
void Alignment::shiftAnchor() {
    m_Op.shiftSum = m_Op.shiftSum + m_Op.request.shift;
    if (m_Op.acceptedAnchor.empty())
        return;
    m_Op.anchor = m_Attr.calcAnchorShifted(m_Op.acceptedAnchor, m_Op.shiftSum, name());
    ZEL_LOG(STARTUP) << name() << ".rspShift ANCHOR=" << m_Op.anchor;
    spAlgCtrl.cbAnchor();
}

void Alignment::changeAlgState(int16_t state) {
    // The new value is stored before the callback, so a getter called from it already returns that
    // value. Setting the same state again causes no callback.
    if (std::exchange(m_AlgState, state) != state)
        spAlgCtrl.cbAlgState();
}

void Alignment::changeRefState(RefState state) {
    if (std::exchange(m_RefState, state) != state)
        spAlgCtrl.cbRefState();
}

} // namespace zel::alignment

/*
 * Turns commands from the central control into events for the state machine, and callbacks from
 * the alignment and the inspection into cached values and events. A command that needs the machine
 * is checked against the reported state, then its context is kept and the queue halted until
 * finishCmd() answers it. Requests to the alignment pass through one list, because its answers
 * carry only a status and have to be matched by order.
 */
#include "zel/src/ipm/control/ipm.hpp"

namespace zel::ipm {

using vorn::cltpctxt;
namespace Reported = izelctrl::State;

Ipm::Ipm(const std::string& name) : ZelComp(name) {
    ZEL_LOG(STARTUP) << name << ".constructor";
    mFsm.start(stIni);
}

Ipm::~Ipm() {
    ZEL_LOG(STARTUP) << name() << ".destructor";
}

izelctrl::Server::Handlers Ipm::controlHandlers() {
    return {
        .detach = [this] { ZEL_LOG(INFO) << name() << ".detach()"; },
        .abort = [this] { ZEL_LOG(INFO) << name() << ".abort()"; },
        .getState = [this] { return mState; },
        .getAnchor = [this] { return mAnchor; },
        .setAnchor = vorn::method(this, &Ipm::setAnchor),
        .start =
            [this](const cltpctxt& client, double offsetX) {
                mXOffset = offsetX;
                processCtrl(client, "start()", mState == Reported::Off, evStart);
            },
        .stop =
            [this](const cltpctxt& client) {
                // A channel that is off or on its way there has nothing left to stop, so a
                // repeated stop succeeds at once.
                isOn() ? processCtrl(client, "stop()", true, evStop) : client.respond(0);
            },
        .format_stabilize =
            [this](const cltpctxt& client) {
                if (mState != Reported::Unaligned)
                    return client.respond(-1);
                // The transition for this event has no answer action, so the handler answers by
                // itself. Going through beginCmd() would leave the queue halted.
                mFsm.event(evFormatStabilize);
                client.respond(0);
            },
        .format_train =
            [this](const cltpctxt& client) {
                const bool allowed = mState == Reported::Stabilized || mState == Reported::FormatAligned;
                processCtrl(client, "format_train()", allowed, evFormatTrain);
            },
        .format_shift =
            [this](const cltpctxt& client, vorn::Dpnt distance) {
                mShift = distance;
                processCtrl(client, "format_shift()", mState == Reported::FormatAligned, evShift);
            },
        .subformat_train =
            [this](const cltpctxt& client) {
                processCtrl(client, "subformat_train()", mState == Reported::FormatAligned, evSubformatTrain);
            },
        .subformat_shift =
            [this](const cltpctxt& client, int16_t) {
                ZEL_LOG(WARNING) << name() << ".subformat_shift() not supported.";
                client.respond(-1);
            },
        .inspection_start =
            [this](const cltpctxt& client) {
                processCtrl(client, "inspection_start()", mState == Reported::SubformatAligned, evInspectionStart);
            },
        .reference_query = [this](const cltpctxt& client) { spZelCtrl.reference_query_respond(client, mReference); },
    };
}

ialgctrl::Client::Handlers Ipm::alignmentHandlers() {
    return {
        .cbOpen =
            [this] {
                ZEL_LOG(STARTUP) << name() << ".cbOpen(Alignment)";
                // Cached before the event, since the machine's guards read these copies and not
                // the ports. A value that cannot be had counts as 0.
                mAlgCtrlState = scpAlgCtrl.getCtrlState().value_or(0);
                mAlgRefState = scpAlgCtrl.getRefState().value_or(0);
                mAnchor = scpAlgCtrl.getAnchor().value_or(vorn::Drect{});
                cbOpenOrClose();
            },
        .cbClose =
            [this] {
                ZEL_LOG(STARTUP) << name() << ".cbClose(Alignment)";
                cbOpenOrClose();
            },
        .cbRespond = vorn::method(this, &Ipm::cbAlgRespond),
        .cbCtrlState =
            [this](int16_t state) {
                ZEL_LOG(STARTUP) << name() << ".cbCtrlState(Alignment) state=" << state;
                mAlgCtrlState = state;
                mFsm.event(evStateChg);
            },
        .cbAlgState = [this](int16_t state) { ZEL_LOG(STARTUP) << name() << ".cbAlgState(Alignment) state=" << state; },
        .cbRefState =
            [this](int16_t state) {
                ZEL_LOG(STARTUP) << name() << ".cbRefState(Alignment) state=" << state;
                mAlgRefState = state;
                mFsm.event(evRefStateChg);
            },
        .cbAnchor =
            [this](const vorn::Drect& anchor) {
                ZEL_LOG(STARTUP) << name() << ".cbAnchor(Alignment)";
                // Updated before the clients are told, since getAnchor is answered from this copy.
                mAnchor = anchor;
                spZelCtrl.cbAnchor();
            },
        .cbReference =
            [this](const vorn::Mrcrd& reference) {
                ZEL_LOG(STARTUP) << name() << ".cbReference(Alignment)";
                mReference = reference;
                spZelCtrl.cbReference(izelctrl::Reference{mReference});
            },
    };
}

iipmenable::Client::Handlers Ipm::inspectionHandlers() {
    return {
        .cbOpen =
            [this] {
                ZEL_LOG(STARTUP) << name() << ".cbOpen(Inspection)";
                mIspState = scpIspActive.getState().value_or(0);
                cbOpenOrClose();
            },
        .cbClose =
            [this] {
                ZEL_LOG(STARTUP) << name() << ".cbClose(Inspection)";
                cbOpenOrClose();
            },
        .cbRespond =
            [this](int16_t status) {
                ZEL_LOG(STARTUP) << name() << ".cbRespond(Inspection) retval=" << status;
                mCmdStatus = status;
                mFsm.event(evIspRsp);
            },
        .cbState =
            [this](int16_t state) {
                ZEL_LOG(STARTUP) << name() << ".cbState(Inspection) state=" << state;
                mIspState = state;
                mFsm.event(evStateChg);
            },
    };
}

void Ipm::cbOpenOrClose() {
    // While just one port is open this raises evRscFault, for which stRscFault has no row; when
    // the second opens, evRscReady follows.
    mFsm.event(checkRsc() ? evRscReady : evRscFault);
}

bool Ipm::isOn() const {
    return mState != Reported::Off && mState != Reported::PrepOff;
}

// The allowed states must match the rows that take the event: a command begun without a transition
// would not reach finishCmd(), and the queue would stay halted.
void Ipm::processCtrl(const cltpctxt& client, const char* cmd, bool allowed, Event event) {
    if (!allowed) {
        ZEL_LOG(WARNING) << name() << ".processCtrl() failure - cmd=" << cmd << " in state=" << mState;
        return client.respond(-1);
    }
    ZEL_LOG(STARTUP) << name() << ".processCtrl() cmd=" << cmd;
    beginCmd(client);
    mFsm.event(event);
}

void Ipm::beginCmd(const cltpctxt& client) {
    mCmdCtxt = client;
    // start and stop are answered by their transition, before a port has responded, so a leftover
    // status would become their answer.
    mCmdStatus = 0;
    queue().halt();
}

void Ipm::finishCmd() {
    ZEL_LOG(STARTUP) << name() << ".finishCmd()";
    queue().run();
    std::exchange(mCmdCtxt, {}).respond(mCmdStatus);
}

void Ipm::setAnchor(const cltpctxt& client, const vorn::Drect& anchor) {
    if (!isOn()) {
        ZEL_LOG(WARNING) << name() << ".setAnchor() not allowed in state=" << mState;
        return client.respond(-1);
    }
    ZEL_LOG(STARTUP) << name() << ".setAnchor() ";
    beginCmd(client);
    // The anchor is copied, as the request may wait in the list after the caller's reference is
    // gone. The flag makes cbAlgRespond() finish the command without involving the machine.
    askAlignment({.send = [=, this] { scpAlgCtrl.setAnchor(anchor); }, .anchor = true});
}

void Ipm::askAlignment(AlgRequest request) {
    mAlgRequests.push_back(std::move(request));
    // A length of 1 means that nothing was outstanding; a longer list is worked off by
    // cbAlgRespond().
    if (mAlgRequests.size() == 1)
        mAlgRequests.front().send();
}

void Ipm::cbAlgRespond(int16_t status) {
    ZEL_LOG(STARTUP) << name() << ".cbRespond(Alignment) retval=" << status;
    // leave_stRscReady() empties the list, so an answer may find no request.
    if (mAlgRequests.empty())
        return;
    const bool anchor = mAlgRequests.front().anchor;
    mAlgRequests.pop_front();
    // Has to come before the event below: that event may add and send a request of its own, which
    // this step would then send a second time.
    if (!mAlgRequests.empty())
        mAlgRequests.front().send();

    mCmdStatus = status;
    // A machine that has asked again has left the state that waited for this answer.
    const bool overtaken = !std::ranges::all_of(mAlgRequests, &AlgRequest::anchor);
    // Example: stop arrives while start is outstanding. The answer to start sends stop but raises
    // no event, as stStopAlg would take it for its own; the answer to stop then raises evAlgRsp.
    // If just an anchor is waiting, the event for start goes through.
    if (anchor)
        finishCmd();
    else if (!overtaken)
        mFsm.event(evAlgRsp);
}

} // namespace zel::ipm

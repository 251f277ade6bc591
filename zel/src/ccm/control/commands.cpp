// The requests of the central control's clients: in which state each is allowed, and what goes to the processes.

#include "platform/vorn/values/text.hpp"
#include "zel/src/ccm/control/ccm.hpp"

namespace zel::ccm {

using namespace izelctrl::State;
using izelctrl::Client;
using vorn::cltpctxt;

izelctrl::Server::Handlers Ccm::makeHandlers() {
    // Builds the handler of a request without arguments. The state is compared when the request is
    // served, not when the handler is made: format_train, for example, is let through in
    // Stabilized and, to repeat it, in FormatAligned.
    const auto step = [this](const char* request, int (Client::*send)(), Event event, std::set<int16_t> allowedIn) {
        // Captures by copy, because the handlers outlive this call and its parameters.
        return [=, this](const cltpctxt& client) {
            if (!admit(client, request, allowedIn.contains(mCommonState)))
                return;
            ZEL_LOG(STARTUP) << name() << '.' << request << "()";
            forward(client, {request, event, send});
        };
    };
    return {
        .detach = [this](const cltpctxt& client) { forgetClient(client, "detach"); },
        .abort = [this](const cltpctxt& client) { forgetClient(client, "abort"); },
        .getState =
            [this] {
                ZEL_LOG(DEBUG) << name() << ".getState() commonstate=" << mCommonState;
                return mCommonState;
            },
        .getAnchor =
            [this] {
                ZEL_LOG(DEBUG) << name() << ".getAnchor()";
                return mAnchor;
            },
        .setAnchor = vorn::method(this, &Ccm::setAnchor),
        .start = vorn::method(this, &Ccm::start),
        .stop = vorn::method(this, &Ccm::stop),
        .format_stabilize = step("format_stabilize", &Client::format_stabilize, evFormatStabilize, {Unaligned}),
        .format_train = step("format_train", &Client::format_train, evFormatTrain, {Stabilized, FormatAligned}),
        .format_shift = vorn::method(this, &Ccm::format_shift),
        .subformat_train = step("subformat_train", &Client::subformat_train, evSubformatTrain, {FormatAligned}),
        .subformat_shift = [this](const cltpctxt& client, int16_t) { admit(client, "subformat_shift", false); },
        .inspection_start = step("inspection_start", &Client::inspection_start, evInspectionStart, {SubformatAligned}),
        .reference_set = [](const cltpctxt& client, const vorn::Mrcrd&) { client.respond(-1); },
        .reference_query = vorn::method(this, &Ccm::reference_query),
    };
}

// Nothing goes to the processes yet. The line camera's two resets come first, so the offset is
// kept in mStartXoffs until startIpms sends it.
void Ccm::start(const cltpctxt& client, double xoffs) {
    if (!admit(client, "start", mCommonState == Off))
        return;
    ZEL_LOG(STARTUP) << name() << ".start()";
    mStartXoffs = xoffs;
    setActiveCtxt(client, evStart);
}

void Ccm::stop(const cltpctxt& client) {
    // Stopping what is off or on its way there counts as success, unlike the other requests, which
    // are refused with -1 in a wrong state.
    if (!isRunning()) {
        ZEL_LOG(DEBUG) << name() << ".stop() nothing to do in" << mCommonState;
        client.respond(0);
        return;
    }
    ZEL_LOG(STARTUP) << name() << ".stop()";
    forward(client, {"stop", evStop, &Client::stop});
}

void Ccm::format_shift(const cltpctxt& client, const vorn::Dpnt& shift) {
    if (!admit(client, "format_shift", mCommonState == FormatAligned))
        return;
    const std::string text = vorn::toText(shift);
    ZEL_LOG(STARTUP) << name() << ".format_shift: by " << text << " mm.";
    // Captures shift by reference, which holds only because forward calls it before returning; a
    // command must not be stored for later.
    const auto request = [&](Client& ipm) { return ipm.format_shift(shift); };
    forward(client, {"format_shift", evFormatShift, request, " shift=" + text});
}

void Ccm::setAnchor(const cltpctxt& client, const vorn::Drect& anchor) {
    if (!admit(client, "setAnchor", isRunning()))
        return;
    ZEL_LOG(STARTUP) << name() << ".setAnchor()";
    // mAnchor is not touched here. It follows when a process reports the new anchor, and the
    // clients are told then. No transition takes evSetAnchor, so the state stays.
    forward(client, {"setAnchor", evSetAnchor, [&](Client& ipm) { return ipm.setAnchor(anchor); }});
}

void Ccm::reference_query(const cltpctxt& client) {
    ZEL_LOG(STARTUP) << name() << ".reference_query()";
    // Answered at once from the last complete combination, without asking the processes, so it
    // needs neither the waitlist nor mActiveCtxt.
    spZelCtrl.reference_query_respond(client, mCombinedReference);
}

void Ccm::forgetClient(const cltpctxt& client, const char* operation) {
    ZEL_LOG(STARTUP) << name() << "::" << operation << "()";
    // Only the recipient is dropped. The processes carry on, and their answers still empty the
    // waitlist and release the queue.
    if (client == mActiveCtxt)
        mActiveCtxt = {};
}

bool Ccm::isRunning() const {
    return mCommonState != Off && mCommonState != PrepOff;
}

/// Refuses the request unless it is `allowed`.
bool Ccm::admit(const cltpctxt& client, const char* request, bool allowed) const {
    if (!allowed) {
        ZEL_LOG(WARNING) << name() << '.' << request << "() no effect in:" << mCommonState;
        client.respond(-1);
    }
    return allowed;
}

// Sends first and raises the event after, so the state changes only if at least one process took
// the request. If none did, the client gets -1 and the machine checks the group again.
void Ccm::forward(const cltpctxt& client, const Command& command) {
    for (CcmSvrRep& rep : mcpIpmCtrl)
        send(rep, command);
    if (mWaitlist.empty()) {
        ZEL_LOG(ERROR) << name() << '.' << command.name << "() failed";
        client.respond(-1);
        mFsm.event(evFailure);
        return;
    }
    // Lets the last answer go to this client, even if the machine's own request set the flag
    // before.
    mInternalRequest = false;
    setActiveCtxt(client, command.event);
}

// Client, result and queue are set before the event, as the event runs the entry actions of the
// next state. The queue stays halted until onSvrRespond, finishStartCmd or enter_stCcmOpen runs
// it.
void Ccm::setActiveCtxt(const cltpctxt& client, Event event) {
    mActiveCtxt = client;
    mCollectedRsp = 0;
    queue().halt();
    mFsm.event(event);
}

void Ccm::answerActiveCtxt(int16_t status) {
    // Empties mActiveCtxt before responding, so that no request is answered twice.
    std::exchange(mActiveCtxt, {}).respond(status);
}

} // namespace zel::ccm

/*
 * Drives the coordinator through a state machine. Callbacks and port handlers store what is needed
 * in the component, then raise an event on which the states act. Start-up clears the strategies'
 * masks before the server ports open. After that, one region takes a request, waits for the
 * strategies it asked and answers the client, while the other opens or closes the result port
 * according to mActive. A strategy's error status leaves stRscReady from whichever inner state is
 * current, which closes the open ports and aborts the strategies.
 */
#include "zel/src/ipm/inspection/inspection.hpp"

#include "zel/src/frmw/fsm.hpp"
#include "zel/src/ipm/inspection/result_conversion.hpp"
#include "zel/src/tools/clock.hpp"

#include <set>

namespace zel::ipm::inspection {

using namespace frmw::fsm;

namespace {

struct evRequest : sc::event<evRequest> {};
struct evFailure : sc::event<evFailure> {};
struct evChange : sc::event<evChange> {};

struct evRespond : sc::event<evRespond> {
    explicit evRespond(IspSvrRep* answering) : rep(answering) {}
    IspSvrRep* rep; ///< null when nobody had to be asked
};

struct evResult : sc::event<evResult> {
    evResult(std::string strategy, iipmresult::Result result)
        : mStrategy(std::move(strategy)), mResult(std::move(result)) {}
    std::string mStrategy;
    iipmresult::Result mResult;
};

/// The strategies that were asked and have not answered. One whose port refused the request counts among them: that
/// port is closing, which ends the wait without reporting success.
class Pending {
public:
    // Sends at once and remembers the strategies for which `send` returned true. As a member of a
    // state, it does so while that state is being constructed.
    Pending(frmw::ZelComp& owner, const auto& reps, const auto& send) {
        for (IspSvrRep& rep : reps)
            if (send(rep))
                mReps.insert(&rep);
        // If `send` returned false for every strategy, or there are none, no answer would ever
        // arrive. The null answer lets the waiting state finish all the same.
        if (done())
            owner.process_event(evRespond(nullptr));
    }

    // False for the null answer and for a strategy not waited for. With A and B asked, A's first
    // answer gives true and leaves B; a second one from A gives false and still leaves B.
    bool strike(const evRespond& answer) { return mReps.erase(answer.rep) > 0; }
    bool done() const { return mReps.empty(); }

private:
    std::set<const IspSvrRep*> mReps;
};

} // namespace

struct Inspection::stRscReady : State<stRscReady, Inspection, stInitMask> {
    using reactions = ReadyReactions<stRscReady, sc::transition<evFailure, stFailure>>;
    explicit stRscReady(my_context c) : State(c, ".stRscReady") {
        comp().queue().halt();
        // The masks must be empty before the inner state stInitMask is constructed, because its
        // sendMasks() passes on these members.
        comp().mMaskVersion = 0;
        comp().mMasks = {vorn::Mrcrd(iipmmask::rdfMask()), vorn::Mrcrd(iipmmask::rdfMask())};
    }
    // Inner states are destroyed first, so the server ports are closed by the time the strategies
    // are aborted.
    ~stRscReady() override {
        ZEL_LOG(DEBUG) << comp().name() << ".abortAllSvr()";
        comp().mcpIpmStrategy.abort();
    }
};

struct Inspection::stFailure : State<stFailure, Inspection> {
    explicit stFailure(my_context c) : State(c) { ZEL_LOG(ERROR) << "reached Inspection::stFailure!"; }
};

/// The first region serves the requests, and the second says whether results are published.
struct Inspection::stOperational : State<stOperational, stRscReady, mpl::list<stIdle, stCheckActive>> {
    explicit stOperational(my_context c) : State(c, ".stOperational") {
        // The tables are refreshed before the ports open, so that a client's first call meets
        // current values.
        comp().updateReferenceInfo();
        comp().updateInspectEnable();
        comp().updateLearnEnable();
        comp().updateSensVersion();
        comp().spActive.open();
        comp().spIpmInspect.open();
        comp().spIpmMask.open();
    }
    ~stOperational() override {
        comp().spActive.close();
        comp().spIpmInspect.close();
        comp().spIpmMask.close();
    }
};

// The queue runs only while this state exists, which keeps requests one at a time: entering
// stRequest halts it, and coming back runs it again.
struct Inspection::stIdle : State<stIdle, stOperational::orthogonal<0>> {
    using reactions = sc::transition<evRequest, stRequest>;
    explicit stIdle(my_context c) : State(c, ".stIdle") { comp().queue().run(); }
    ~stIdle() override { comp().queue().halt(); }
};

struct Inspection::stRequest : State<stRequest, stOperational::orthogonal<0>> {
    using reactions = sc::custom_reaction<evRespond>;
    explicit stRequest(my_context c) : State(c, {}, tools::logDEBUG2) {
        ZEL_LOG(DEBUG) << comp().name() << '.' << mRequest.state << " entry";
        ZEL_LOG(DEBUG) << comp().name() << ".AllSvr_" << mRequest.call;
    }

    sc::result react(const evRespond& answer) {
        // merge() dereferences the answer's representative, so it must wait for strike() to find
        // it; the null answer never gets that far.
        if (mPending.strike(answer))
            mRequest.merge(*answer.rep);
        if (!mPending.done())
            return discard_event();
        // The client is answered while the queue is still halted. The next request can start only
        // once stIdle is entered.
        mRequest.respond();
        return transit<stIdle>();
    }

    // Must be declared before mPending, whose constructor already calls mRequest.send. Moving the
    // request here ties its callbacks to the life of this state.
    const Request mRequest = std::move(comp().mRequest);
    Pending mPending{comp(), comp().mcpIpmStrategy, mRequest.send};
};

// Only this state reacts to evResult, so a result that arrives while the coordinator is inactive
// is dropped.
struct Inspection::stActive : State<stActive, stOperational::orthogonal<1>> {
    using reactions = mpl::list<sc::transition<evChange, stCheckActive>, sc::custom_reaction<evResult>>;
    explicit stActive(my_context c) : State(c, ".stActive") {
        // Sensitivity version and strategy rows are refreshed before the result port opens to
        // clients.
        comp().updateSensVersion();
        comp().updateStrategy();
        comp().spIpmResult.open();
    }
    ~stActive() override { comp().spIpmResult.close(); }

    sc::result react(const evResult& event) {
        const ResultConversion conversion{comp().name(), comp().mTransform, *comp().mIpmId};
        const iipmresult::Result result = conversion.toProduct(event.mStrategy, event.mResult);
        ZEL_LOG(INFO) << "\tI" << result.Format << "\t\t\t\t\t" << tools::get_clock();
        comp().spIpmResult.cbResult(result);
        return discard_event();
    }
};

struct Inspection::stInactive : State<stInactive, stOperational::orthogonal<1>> {
    using reactions = sc::transition<evChange, stCheckActive>;
    explicit stInactive(my_context c) : State(c, ".stInactive") {}
};

// Reads mActive whenever stOperational is entered and after each evChange. A switch made earlier,
// while the masks were still being cleared, therefore takes effect here.
struct Inspection::stCheckActive : choice_point<stCheckActive, stOperational::orthogonal<1>> {
    explicit stCheckActive(my_context c) : choice_point(c, ".stCheckActive") {}

    sc::result react(const evMakeChoice&) {
        ZEL_LOG(DEBUG1) << "Inspection::isActive(): " << (comp().mActive ? "t" : "f");
        return comp().mActive ? transit<stActive>() : transit<stInactive>();
    }
};

/// Wipes the strategies' masks, which may belong to another geometry, before any client is served.
struct Inspection::stInitMask : State<stInitMask, stRscReady> {
    using reactions = sc::custom_reaction<evRespond>;
    explicit stInitMask(my_context c) : State(c, ".stInitMask") {
        ZEL_LOG(DEBUG) << comp().name() << ".AllSvr_mask_update()";
    }

    sc::result react(const evRespond& answer) {
        // The result of strike() does not matter, as there is nothing to merge. With no
        // strategies, the null answer strikes nothing and finds the wait already done.
        mPending.strike(answer);
        return mPending.done() ? transit<stOperational>() : discard_event();
    }

    Pending mPending{comp(), comp().mcpIpmStrategy, vorn::method(&comp(), &Inspection::sendMasks)};
};

Inspection::Inspection(const std::string& name) : ZelComp(name) {
    ZEL_LOG(STARTUP) << name << ".Inspection()";
    requireNotEmpty({"spActive", "spIpmInspect", "spIpmMask", "spIpmResult"});
    mProfiler.create("end_to_end");
    initiate<stRscReady>();
}

Inspection::~Inspection() {
    ZEL_LOG(STARTUP) << name() << ".~Inspection()";
    // The states' destructors use the ports and the queue, so they have to run here, before the
    // members are destroyed.
    terminate();
}

bool Inspection::checkAttributes(const frmw::ZelAttributes& proposed) const {
    const std::optional<std::string> refused = GeometryAttributes::refused(proposed);
    if (!refused)
        return ZelComp::checkAttributes(proposed);
    ZEL_LOG(ERROR) << name() << ".checkAttributes() nok " << *refused;
    return false;
}

void Inspection::cbAttributes(const frmw::ZelAttributes& previous) {
    ZEL_LOG(STARTUP) << name() << ".cbAttributes() " << attributes();
    ZEL_LOG(STARTUP) << name() << ".cbAttributes() mcpIpmStrategy=" << frmw::logText(*mcpIpmStrategy.list);
    // Checked before the strategies are created and the transform is read, so neither happens with
    // an empty mapping.
    if (mGeometry.IpmMapping->empty()) {
        ZEL_LOG(STARTUP) << name() << ".cbAttributes() nok:  IpmMapping empty";
        return faultAttributes();
    }
    *mEnableProfiling ? mProfiler.enable() : mProfiler.disable();
    mcpIpmStrategy.createOnce();
    mTransform = GeometryAttributes::read(attributes()).transform();
    // Needs the transform read just above.
    mFormatRect = toVornRect(mTransform.coveredFormatRect(*mFormatWidth, *mIpmId));
    // A change of EnableProfiling alone does not count here; it has already been applied above.
    acceptAttributes(anyChanged(previous, mVarianceThreshold, mGeometry.FormatLength, mGeometry.ResV, mIpmId));
}

iipmenable::Server::Handlers Inspection::activeHandlers() {
    return {
        .detach = [this] { ZEL_LOG(DEBUG) << name() << ".detach(spActive)"; },
        .abort = [this] { ZEL_LOG(DEBUG) << name() << ".abort(spActive)"; },
        .getState =
            [this] {
                ZEL_LOG(DEBUG) << name() << ".getState(spActive) returning " << (mActive ? "Active" : "Inactive");
                return mActive ? iipmenable::State::Active : iipmenable::State::Inactive;
            },
        .start =
            [this](const vorn::cltpctxt& client) {
                ZEL_LOG(INFO) << name() << ".start(spActive)";
                setActive(true);
                client.respond(0);
            },
        .stop =
            [this](const vorn::cltpctxt& client) {
                ZEL_LOG(INFO) << name() << ".stop(spActive)";
                setActive(false);
                client.respond(0);
            },
        .reset =
            [this](const vorn::cltpctxt& client) {
                ZEL_LOG(INFO) << name() << ".reset(spActive)";
                // mActive stays as it is, so an active coordinator passes through stCheckActive
                // back into stActive. That closes the result port, refreshes the strategy rows and
                // opens the port again.
                process_event(evChange());
                client.respond(0);
            },
    };
}

void Inspection::setActive(bool active) {
    // exchange() returns the old value: a start while already active compares true with true and
    // ends here, with no state callback and no event. The client still gets its answer from the
    // handler.
    if (std::exchange(mActive, active) == active)
        return;
    spActive.cbState();
    process_event(evChange());
}

// Expects stIdle, the only state that reacts to evRequest. The request is stored first because
// stRequest takes it from mRequest while being constructed.
void Inspection::fanOut(Request request) {
    mRequest = std::move(request);
    process_event(evRequest());
}

void Inspection::cbRespond(IspSvrRep& rep, int16_t status) {
    if (status != 0) {
        ZEL_LOG(ERROR) << name() << ".cbRespond(" << rep.name << ", " << status << ")";
        return process_event(evFailure());
    }
    ZEL_LOG(DEBUG) << name() << ".cbRespond(" << rep.name << ", 0)";
    // Reaches whichever state is waiting, stInitMask or stRequest; both find the strategy by this
    // pointer.
    process_event(evRespond(&rep));
}

void Inspection::cbResult(const IspSvrRep& rep, const iipmresult::Result& result) {
    ZEL_LOG(DEBUG) << name() << ".cbResult(" << rep.name << ") Format=" << result.Format
                   << " Defects=" << result.Defects.size();
    process_event(evResult(rep.name, result));
}

} // namespace zel::ipm::inspection

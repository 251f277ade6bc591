/*
 * Drives the component as a state machine that handles one round of questions at a time. After
 * start-up it clears the references and disables inspection and learning, and only then opens its
 * server port and runs the request queue. Each request is stored, sent to the processes and
 * answered once every process asked has replied with 0. A single other status ends in the failure
 * state.
 */
#include "zel/src/ccm/multiinspection/multi_inspection.hpp"

#include "zel/src/frmw/fsm.hpp"

namespace zel::ccm::multiinspection {

using namespace frmw::fsm;

/// `mRequest` is to be carried out.
struct evRequest : sc::event<evRequest> {};
/// A process has answered 0.
struct evRespond : sc::event<evRespond> {
    explicit evRespond(std::string process) : ipm(std::move(process)) {}
    std::string ipm; ///< empty where nobody was asked
};
/// A process has answered something else.
struct evFailure : sc::event<evFailure> {};

// The failure transition sits on this outer state, so it applies in each wait and in idle alike.
// The queue is halted on entry, and only stIdle runs it.
struct MultiInspection::stRscReady : State<stRscReady, MultiInspection, stInitRefInfo> {
    using reactions = ReadyReactions<stRscReady, sc::transition<evFailure, stFailure>>;

    explicit stRscReady(my_context c) : State(c, ".stRscReady") { comp().queue().halt(); }

    ~stRscReady() override {
        ZEL_LOG(DEBUG) << comp().name() << ".abortAllSvr()";
        comp().mcpIpmInspect.abort();
    }
};

/// Waits for the answers of the processes that `ask` has addressed, and then leads to `Next`.
template <class Self, class Outer, class Next>
struct MultiInspection::Waiting : sc::state<Self, Outer> {
    using reactions = sc::custom_reaction<evRespond>;
    using sc::state<Self, Outer>::state;

    MultiInspection& comp() { return this->template context<stRscReady>().comp(); }

    // The names are assigned only after `fanOut` has returned. Where nobody was asked, the empty
    // answer is posted, not processed, because the state is still being constructed.
    void ask(const char* state, const std::function<Names()>& fanOut) {
        ZEL_LOG(DEBUG) << comp().name() << '.' << state << " entry";
        mPending = fanOut();
        if (mPending.empty())
            this->post_event(evRespond(""));
    }

    // With ipm1 and ipm2 pending, the first answer is discarded after erasing its name and the
    // second leads on. The empty name erases nothing and finds the set empty.
    sc::result react(const evRespond& answer) {
        mPending.erase(answer.ipm);
        if (!mPending.empty())
            return this->discard_event();
        // Calls the version of the derived state, if it has one, without a virtual function. It
        // has to run before `transit`, which destroys this state.
        static_cast<Self*>(this)->finish();
        return this->template transit<Next>();
    }

    void finish() {}

    Names mPending;
};

// Ties the server port to the state: clients find it open only after the three initial waits, and
// a failure closes it.
struct MultiInspection::stOperational : State<stOperational, stRscReady, stIdle> {
    explicit stOperational(my_context c) : State(c, ".stOperational") { comp().spZelInspect.open(); }
    ~stOperational() override { comp().spZelInspect.close(); }
};

// Leaving for a request halts the queue, so the next one waits until this state is entered again.
struct MultiInspection::stIdle : State<stIdle, stOperational> {
    using reactions = sc::transition<evRequest, stRequest>;
    explicit stIdle(my_context c) : State(c, ".stIdle") { comp().queue().run(); }
    ~stIdle() override { comp().queue().halt(); }
};

// `finish` answers the client while `mRequest` is still filled; the destructor then clears it. A
// failure also passes through the destructor, but not through `finish`.
struct MultiInspection::stRequest : Waiting<stRequest, stOperational, stIdle> {
    explicit stRequest(my_context c) : Waiting(c) { ask(comp().mRequest.state, comp().mRequest.fanOut); }
    ~stRequest() override { comp().mRequest = {}; }
    void finish() { comp().respond(); }
};

// The three initial waits are defined in reverse: they run as stInitRefInfo, stInitIspEnable and
// stInitLrnEnable.
struct MultiInspection::stInitLrnEnable : Waiting<stInitLrnEnable, stRscReady, stOperational> {
    explicit stInitLrnEnable(my_context c) : Waiting(c) {
        ask("stInitLrnEnable", [this] { return comp().disableAll(learning); });
    }
};

struct MultiInspection::stInitIspEnable : Waiting<stInitIspEnable, stRscReady, stInitLrnEnable> {
    explicit stInitIspEnable(my_context c) : Waiting(c) {
        ask("stInitIspEnable", [this] { return comp().disableAll(inspection); });
    }
};

struct MultiInspection::stInitRefInfo : Waiting<stInitRefInfo, stRscReady, stInitIspEnable> {
    explicit stInitRefInfo(my_context c) : Waiting(c) {
        ask("stInitRefInfo", [this] { return comp().clearAllReferences(); });
    }
};

/// Nothing leads out of it.
struct MultiInspection::stFailure : State<stFailure, MultiInspection> {
    // By now the inner states have been left, so the port is closed, the queue halted and open
    // calls aborted.
    explicit stFailure(my_context c) : State(c) { ZEL_LOG(ERROR) << "reached MultiInspection::stFailure!"; }
};

MultiInspection::MultiInspection(const std::string& name) : ZelComp(name) {
    ZEL_LOG(DEBUG) << "MultiInspection(" << name << ")";
    initiate<stRscReady>();
}

MultiInspection::~MultiInspection() {
    ZEL_LOG(DEBUG) << name() << "::~MultiInspection()";
    // Ends the machine while the ports and `mRequest` still exist, because the destructors of the
    // states use them. The destructor of the base class would run after these members are gone.
    terminate();
}

// Looks at the proposed set, not at the members, which still hold the values in force. The finding
// on the component's own attributes is passed through the geometry check, so one result covers
// both.
bool MultiInspection::checkAttributes(const frmw::ZelAttributes& proposed) const {
    const std::optional<std::string> refused = GeometryAttributes::refused(refusedAttribute(proposed), proposed);
    if (!refused) {
        ZEL_LOG(DEBUG) << name() << ".checkAttributes() ok";
        return true;
    }
    // The refused value first, then all of them.
    ZEL_LOG(ERROR) << name() << ".checkAttributes() FAIL " << *refused << describe(proposed);
    return false;
}

void MultiInspection::cbAttributes(const frmw::ZelAttributes&) {
    ZEL_LOG(DEBUG) << name() << ".cbAttributes()" << describe(attributes());
    // An empty mapping passes as a fault of the configuration and leaves the transform and the
    // ports untouched.
    if (mGeometry.IpmMapping->empty()) {
        ZEL_LOG(STARTUP) << name() << ".cbAttributes() nok:  IpmMapping empty";
        faultAttributes();
        return;
    }
    // The order matters: the format rect is computed from the new transform, and the attributes
    // are accepted only after both are set and the port has been created.
    mTransform = GeometryAttributes::read(attributes()).transform();
    mFormatRect = toVornRect(mTransform.coveredFormatRect(*mFormatWidth));
    mcpIpmInspect.createOnce();
    acceptAttributes();
}

// Reads each value from the given set, so that a refused proposal can be logged as well as the
// attributes in force.
std::string MultiInspection::describe(const frmw::ZelAttributes& set) const {
    const auto geometry = GeometryAttributes::read(set);
    return fmt::format(" mcpIpmInspect={} FormatWidth={:g} FormatLength={:g} KX={} KY={} SheetOffsX={:g} ResV={:g}"
                       " XDir={} YDir={} Rotate={} IpmMapping.size()={}",
                       frmw::logText(mcpIpmInspect.list.in(set)), mFormatWidth.in(set), geometry.FormatLength,
                       geometry.KX, geometry.KY, geometry.SheetOffsX, geometry.ResV, geometry.XDir, geometry.YDir,
                       geometry.Rotate, geometry.IpmMapping.size());
}

MultiInspection::Ipm::Handlers MultiInspection::handlersOf(MisSvrRep& rep) {
    ZEL_LOG(DEBUG) << name() << ".createSvrRep(MisSvr_" << rep.name << ", " << rep.getName() << ", " << rep.name << ")";
    // Each port event is first told as the process's, then as the component's.
    const auto fromRep = [&rep](const char* event, const std::function<void()>& react) {
        // The event name and the reaction are copied because they are parameters that end with
        // this call. The representative is held by reference and has to outlive its handlers.
        return [=, &rep] {
            ZEL_LOG(DEBUG) << "MisSvrRep::" << event << '(' << rep.name << ')';
            react();
        };
    };
    return {
        .cbOpen = fromRep("cbOpen", [this, &rep] { ZEL_LOG(DEBUG) << name() << ".cbOpen(" << rep.name << ")"; }),
        .cbClose = fromRep("cbClose", [this, &rep] { ZEL_LOG(DEBUG) << name() << ".cbClose(" << rep.name << ")"; }),
        .cbRespond =
            [this, &rep](int16_t status) {
                ZEL_LOG(DEBUG) << "MisSvrRep::cbRespond(" << rep.name << ", " << status << ')';
                cbRespond(rep, status);
            },
        .cbReferenceInfo = fromRep("cbReferenceInfo", [this, &rep] { cbReferenceInfo(rep); }),
        .cbInspectEnable = fromRep("cbInspectEnable", [this, &rep] { cbEnable(inspection, rep); }),
        .cbLearnEnable = fromRep("cbLearnEnable", [this, &rep] { cbEnable(learning, rep); }),
    };
}

// The merge comes before the event, since the last answer makes the state respond to the client
// and clear `mRequest`. During the initial waits `mRequest` is empty, so nothing is merged.
void MultiInspection::cbRespond(const MisSvrRep& rep, int16_t status) {
    const char* result = mRequest.merge ? ", result" : "";
    if (status != 0) {
        ZEL_LOG(ERROR) << name() << ".cbRespond(" << rep.name << ", " << status << result << ")";
        process_event(evFailure());
        return;
    }
    ZEL_LOG(DEBUG) << name() << ".cbRespond(" << rep.name << ", 0" << result << ")";
    if (mRequest.merge)
        guarded("cbRespond", [&] { mRequest.merge(rep); });
    process_event(evRespond(rep.name));
}

/// Requests come only in stIdle, because the queue runs only there.
void MultiInspection::serve(const vorn::cltpctxt& client, Request request) {
    // Client and request have to be stored before the event, because entering stRequest calls
    // `fanOut` at once.
    mPendingClient = client;
    mRequest = std::move(request);
    process_event(evRequest());
}

// Called by stRequest when the last answer is in. The result is set first, so that it is there
// when the client gets its 0.
void MultiInspection::respond() {
    if (mRequest.setResult)
        mRequest.setResult();
    mPendingClient.respond(0);
}

/// A send is refused only by a port that has closed, and its cbClose then ends the wait.
MultiInspection::Names MultiInspection::askAll(const char* operation, const std::function<void(Ipm&)>& send) {
    ZEL_LOG(DEBUG) << name() << ".AllSvr_" << operation << "()";
    Names asked;
    for (MisSvrRep& rep : mcpIpmInspect) {
        asked.insert(rep.name);
        send(rep);
    }
    return asked;
}

} // namespace zel::ccm::multiinspection

/*
 * Takes changes to masks and sensitivity sets from clients and distributes them through a state
 * machine, one change at a time. A change goes into the store, then distribute raises evUpdate:
 * the labelled sets go to the multi-result, and once that has answered or is found closed, the
 * masks go to each process. The client gets its answer last, on leaving stUpdateMask, with a
 * negative value if a step failed. The states share mPendingClient, mRetVal and mAnswersLeft, so
 * the client queue runs only in stIdle. A multi-result that opens later is sent the sets on their
 * own.
 */
#include "zel/src/ccm/sensman/sens_man.hpp"

#include "zel/src/frmw/fsm.hpp"

namespace zel::ccm::sensman {

using namespace frmw::fsm;
using tools::logSTARTUP;
using vorn::cltpctxt;

/// A client has changed the store.
struct evUpdate : sc::event<evUpdate> {};
/// The multi-result is owed the sets.
struct evUpdSens : sc::event<evUpdSens> {};
/// The multi-result has answered, or never will.
struct evUpdSensRsp : sc::event<evUpdSensRsp> {};
/// Every process has answered.
struct evUpdMaskRsp : sc::event<evUpdMaskRsp> {};

// Outer state of all the others. Leaving it from any point ends the distribution in progress and
// empties the store.
struct SensMan::stRscReady : State<stRscReady, SensMan, stIdle> {
    using reactions = ReadyReactions<stRscReady>;

    explicit stRscReady(my_context c) : State(c, "SensMan::stRscReady", logSTARTUP) {
        comp().mSensOwed = false; // the store is empty
        comp().openServerPorts();
    }

    // The inner state is destroyed before this one, so stUpdateMask still finds its client when it
    // answers. clearAll comes afterwards and drops that client.
    ~stRscReady() override {
        comp().closeServerPorts();
        comp().abortAllSvr();
        comp().clearAll();
    }
};

// The only state that starts a distribution. Either event leads out of it, and both paths come
// back here.
struct SensMan::stIdle : State<stIdle, stRscReady> {
    using reactions = mpl::list<sc::transition<evUpdate, stUpdateSens>, sc::transition<evUpdSens, stUpdateSens2>>;

    explicit stIdle(my_context c) : State(c, "::stIdle", logSTARTUP) {
        comp().queue().run();
        // Makes up for an evUpdSens that came while a distribution was running, when the update
        // states did not react to it. The event is posted because a state under construction
        // cannot take it yet; it is handled once the entry is complete.
        if (comp().mSensOwed)
            post_event(evUpdSens());
    }

    // Halted for the length of a distribution, so that a second change does not overwrite the
    // client and the result of the first.
    ~stIdle() override { comp().queue().halt(); }
};

// First step of a client's change. The masks follow whether the multi-result accepted the sets or
// not; a failure is only remembered in mRetVal.
struct SensMan::stUpdateSens : State<stUpdateSens, stRscReady> {
    using reactions = sc::transition<evUpdSensRsp, stUpdateMask>;
    explicit stUpdateSens(my_context c) : State(c, "::stUpdateSens", logSTARTUP) { comp().updateSens(); }
};

// Sends the sets when no client is waiting. It therefore returns straight to stIdle, without masks
// and without an answer to anyone.
struct SensMan::stUpdateSens2 : State<stUpdateSens2, stRscReady> {
    using reactions = sc::transition<evUpdSensRsp, stIdle>;
    explicit stUpdateSens2(my_context c) : State(c, "::stUpdateSens2", logSTARTUP) { comp().updateSens(); }
};

struct SensMan::stUpdateMask : State<stUpdateMask, stRscReady> {
    using reactions = sc::transition<evUpdMaskRsp, stIdle>;
    explicit stUpdateMask(my_context c) : State(c, "::stUpdateMask", logSTARTUP) { comp().updateAllSvrRep(); }
    // Answering in the destructor covers both ways out: all processes have answered, or the outer
    // state is being left early.
    ~stUpdateMask() override { comp().sensParaRespond(); }
};

SensMan::SensMan(const std::string& name) : ZelComp(name) {
    ZEL_LOG(INFO) << name << " constructor ";
    requireNotEmpty({"spZelSensPara", "scpCcmSens"});
    // With an empty list, mAnswersLeft would start at 0 and no answer would ever end stUpdateMask.
    frmw::Attr<vorn::Mstrpair>(this, "mcpIpmMask", frmw::noDefault, frmw::notEmpty); // masks go to each process
    initiate<stRscReady>();
}

bool SensMan::checkAttributes(const frmw::ZelAttributes& proposed) const {
    const std::optional<std::string> refused = refusedAttribute(proposed);
    if (!refused) {
        ZEL_LOG(DEBUG) << name() << ".checkAttributes() ok";
        return true;
    }
    // The refused value first, then all of them.
    ZEL_LOG(ERROR) << name() << ".checkAttributes() " << *refused
                   << " spZelSensPara=" << proposed.read<std::string>("spZelSensPara")
                   << " mcpIpmMask=" << frmw::logText(mcpIpmMask.list.in(proposed))
                   << " scpCcmSens=" << proposed.read<std::string>("scpCcmSens")
                   << " FormatWidth=" << mFormatWidth.in(proposed) << " FormatLength=" << mFormatLength.in(proposed);
    return false;
}

void SensMan::cbAttributes(const frmw::ZelAttributes& previous) {
    ZEL_LOG(INFO) << name() << ".cbAttributes() mcpIpmMask=" << frmw::logText(*mcpIpmMask.list)
                  << " FormatWidth=" << *mFormatWidth << " FormatLength=" << *mFormatLength;
    mcpIpmMask.createOnce();
    acceptAttributes(anyChanged(previous, mFormatWidth, mFormatLength));
}

izelsenspara::Server::Handlers SensMan::makeHandlers() {
    return {
        .detach = [this](const cltpctxt& client) { release(client, "detach"); },
        .abort = [this](const cltpctxt& client) { release(client, "abort"); },
        .getFormatRect = vorn::method(this, &SensMan::getFormatRect),
        .getMasklist = vorn::method(this, &SensMan::getMasklist),
        .getSensVersion = vorn::method(this, &SensMan::getSensVersion),
        .update = vorn::method(this, &SensMan::update),
        .remove = vorn::method(this, &SensMan::remove),
        .query = vorn::method(this, &SensMan::query),
    };
}

vorn::Drect SensMan::getFormatRect() const {
    // The rectangle is centred, hence the halves: a width of 200 and a length of 100 give 100 and
    // 50 to either side.
    const vorn::Drect rect = vorn::inflate(vorn::Drect{}, {0.5 * *mFormatWidth, 0.5 * *mFormatLength});
    ZEL_LOG(DEBUG) << name() << ".getFormatRect() " << rect.x0 << ',' << rect.y0 << ',' << rect.x1 << ',' << rect.y1;
    return rect;
}

vorn::Mstr SensMan::getMasklist() const {
    ZEL_LOG(DEBUG) << name() << ".getMasklist() " << frmw::logText(mStore.maskIds());
    return mStore.maskIds();
}

int32_t SensMan::getSensVersion() const {
    ZEL_LOG(DEBUG) << name() << ".getSensVersion()  vers=" << mVersion;
    return mVersion;
}

// Answers at once only when the store refuses the data. Otherwise the client waits until the
// distribution is over.
void SensMan::update(const cltpctxt& client, int32_t version, const vorn::Mrcrd& masks, const vorn::Mrcrd& sets) {
    ZEL_LOG(DEBUG) << name() << ".update() vers=" << version << " masks.size=" << masks.size()
                   << " sens.size=" << sets.size();
    if (!mStore.update(masks, sets)) {
        client.respond(-1);
        return;
    }
    // Sets alone cannot change the list of masks, so its callback is left out for them.
    if (!masks.empty())
        spZelSensPara.cbMasklist();
    spZelSensPara.cbUpdate(izelsenspara::Update{masks, sets});
    distribute(client, version);
}

// Unknown Ids are no error: the callback and the distribution follow even if nothing was removed.
void SensMan::remove(const cltpctxt& client, int32_t version, const vorn::Mstr& maskIds) {
    ZEL_LOG(DEBUG) << name() << ".remove() vers=" << version << " sel=" << frmw::logText(maskIds);
    mStore.remove(maskIds);
    spZelSensPara.cbMasklist();
    distribute(client, version);
}

void SensMan::query(const cltpctxt& client, const vorn::Mstr& maskIds) {
    ZEL_LOG(DEBUG) << name() << ".query() " << frmw::logText(maskIds);
    const auto [masks, sets] = mStore.query(maskIds);
    spZelSensPara.query_respond(client, masks, sets);
}

// Serves both detach and abort. Only the client in mPendingClient takes its masks along; any other
// leaves the store and a running distribution alone.
void SensMan::release(const cltpctxt& client, const char* operation) {
    ZEL_LOG(STARTUP) << name() << '.' << operation << "()";
    if (client != mPendingClient)
        return;
    scpCcmSens.abort();
    clearAll();
    // If the sets were still unanswered, this moves on to stUpdateMask, and the processes receive
    // the lists of the store just emptied.
    process_event(evUpdSensRsp());
}

void SensMan::clearAll() {
    ZEL_LOG(DEBUG) << name() << ".clearAll()";
    mStore.clear();
    mVersion = noVersion;
    mPendingClient = {};
}

void SensMan::distribute(const cltpctxt& client, int32_t version) {
    // The new version is in place before the callback goes out, and a repeated version gives no
    // callback: 4 after 4 is silent, 5 after 4 is announced.
    if (std::exchange(mVersion, version) != version)
        spZelSensPara.cbSensVersion();
    // Client and result must be set before the event, since the states it enters use both and may
    // already record a failure.
    mPendingClient = client;
    mRetVal = 0;
    process_event(evUpdate());
}

void SensMan::updateSens() {
    // Cleared even if the port turns out to be closed, because cbSensOpen sets it again when the
    // port opens.
    mSensOwed = false;
    if (!scpCcmSens.isopen()) {
        ZEL_LOG(STARTUP) << name() << ".updateSens() scpCcmSens is not open.";
        // A closed multi-result counts as answered and leaves mRetVal at 0, so the masks are
        // distributed without it.
        process_event(evUpdSensRsp());
        return;
    }
    const vorn::Mrcrd sets = mStore.labelledSets();
    ZEL_LOG(STARTUP) << name() << ".updateSens() ver=" << mVersion
                     << " sensIds=" << eachWithComma(sets.column(iccmsens::Sens::Id));
    // A call that fails at once is handled like an answer of -1, which keeps the state from
    // waiting for one.
    if (scpCcmSens.update(mVersion, sets) < 0)
        cbSensRespond(-1);
}

void SensMan::updateAllSvrRep() {
    ZEL_LOG(DEBUG) << name() << ".updateAllSvrRep()";
    const vorn::Mrcrd tolMasks = mStore.toleranceMasks();
    const vorn::Mrcrd mshipMasks = mStore.membershipMasks();
    // Set before the loop, which may already count down. With three processes of which one refuses
    // the call, 3 drops to 2 here and the other two answers bring it to 0.
    mAnswersLeft = mcpIpmMask.size();
    for (SensManSvrRep& rep : mcpIpmMask) {
        ZEL_LOG(DEBUG) << "SensManSvrRep::update(" << rep.name << ") vers=" << mVersion
                       << " tolMasks.size=" << tolMasks.size() << " mshipMasks.size=" << mshipMasks.size();
        if (rep.update(mVersion, tolMasks, mshipMasks) < 0)
            cbUpdateRespond(rep, -1);
    }
}

void SensMan::sensParaRespond() {
    // Answers still missing mean that the state was left early. Without an earlier failure the
    // client then gets -1; a failure already recorded keeps its own value.
    const bool cutShort = mAnswersLeft > 0;
    if (cutShort && mRetVal == 0)
        mRetVal = -1;
    ZEL_LOG(DEBUG2) << name() << ".sensParaRespond() retVal=" << mRetVal;
    mPendingClient.respond(mRetVal);
}

/// An answer to a distribution that was cut short must not count for the next one.
void SensMan::abortAllSvr() {
    ZEL_LOG(DEBUG) << name() << ".abortAllSvr()";
    if (!scpCcmSens.isready())
        scpCcmSens.abort();
    for (SensManSvrRep& rep : mcpIpmMask)
        if (!rep.isready())
            rep.abort();
}

iccmsens::Client::Handlers SensMan::makeSensHandlers() {
    return {.cbOpen = vorn::method(this, &SensMan::cbSensOpen),
            .cbClose = vorn::method(this, &SensMan::cbSensClose),
            .cbRespond = vorn::method(this, &SensMan::cbSensRespond)};
}

void SensMan::cbSensOpen() {
    ZEL_LOG(STARTUP) << name() << ".cbOpen(scpCcmSens)";
    // The event has an effect only in stIdle. In the update states the flag keeps the debt until
    // stIdle is entered again.
    mSensOwed = true;
    process_event(evUpdSens());
}

void SensMan::cbSensClose() {
    ZEL_LOG(STARTUP) << name() << ".cbClose(scpCcmSens)";
    // No answer can be expected now, so the wait ends as if one had come. mRetVal stays as it is,
    // and the event does nothing unless an update of the sets is running.
    process_event(evUpdSensRsp());
}

void SensMan::cbSensRespond(int16_t status) {
    ZEL_LOG(DEBUG) << name() << ".cbRespond(scpCcmSens) retval=" << status;
    if (status < 0)
        mRetVal = status;
    process_event(evUpdSensRsp());
}

// The handlers keep a reference to rep, so it has to stay at its place for as long as they can be
// called.
iipmmask::Client::Handlers SensMan::handlersOf(SensManSvrRep& rep) {
    ZEL_LOG(DEBUG) << name() << ".createSvrRep(SensManSvr_" << rep.name << ", " << rep.getName() << ", " << rep.name
                   << ")";
    return {
        .cbOpen = [this, &rep] { ZEL_LOG(STARTUP) << name() << ".cbOpen(" << rep.name << ")"; },
        .cbClose = [this, &rep] { ZEL_LOG(STARTUP) << name() << ".cbClose(" << rep.name << ")"; },
        .cbRespond = [this, &rep](int16_t status) { cbUpdateRespond(rep, status); },
    };
}

void SensMan::cbUpdateRespond(const SensManSvrRep& rep, int16_t status) {
    ZEL_LOG_TO(tools::zelLogMan, status == 0 ? tools::logDEBUG : tools::logERROR)
        << "SensManSvrRep::cbRespond(" << rep.name << ") ret=" << status << " state=1";
    ZEL_LOG(DEBUG) << "SensManSvrRep::cbRespond() -- update done";
    ZEL_LOG(DEBUG) << name() << ".cbUpdateRespond(" << rep.name << ") retval=" << status;
    // Only negative values are kept, so a later success does not hide a failure. Of several
    // failures the last one reaches the client.
    if (status < 0)
        mRetVal = status;
    // Counts failures too, including calls refused in updateAllSvrRep, so one failing process does
    // not hold up the answer to the client.
    if (--mAnswersLeft == 0)
        process_event(evUpdMaskRsp());
}

} // namespace zel::ccm::sensman

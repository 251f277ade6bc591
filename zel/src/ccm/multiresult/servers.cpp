// The ports "spCcmSens", which takes the sensitivity sets, and "spZelResult", which serves the final results.
#include "zel/src/ccm/multiresult/multi_result.hpp"

namespace zel::ccm::multiresult {
namespace {

using vorn::cltpctxt;
using vorn::Lpnt;

/// Tells what was meant for a client before its last abort from what is meant for it now.
uint32_t& tokenOf(const cltpctxt& client) {
    return client.data<uint32_t>();
}

// The larger of each side: {300, 50} and {100, 200} give {300, 200}, which neither client asked
// for.
Lpnt covering(Lpnt a, Lpnt b) {
    return {std::max(a.x, b.x), std::max(a.y, b.y)};
}

} // namespace

// These handlers keep nothing per client, so detach and abort only log. They capture this and must
// not be called once the object has gone.
iccmsens::Server::Handlers MultiResult::sensHandlers() {
    return {
        .detach = [this] { ZEL_LOG(STARTUP) << name() << ".detach(spCcmSens_t)"; },
        .abort = [this] { ZEL_LOG(STARTUP) << name() << ".abort(spCcmSens_t)"; },
        .getFormatRect =
            [this] {
                ZEL_LOG(DEBUG) << name() << ".getFormatRect() " << mGeometry->mFormatRect;
                return mGeometry->mFormatRect;
            },
        .getSenslist =
            [this] {
                ZEL_LOG(DEBUG) << name() << ".getSenslist() " << frmw::logText(mSensSets.ids());
                return mSensSets.ids();
            },
        .getSensVersion =
            [this] {
                ZEL_LOG(DEBUG) << name() << ".getSensVersion()  vers=" << mSensSets.version();
                return mSensSets.version();
            },
        .update = vorn::method(this, &MultiResult::update),
        .query =
            [this](const cltpctxt& client, const vorn::Mstr& ids) {
                ZEL_LOG(DEBUG) << name() << ".query() " << frmw::logText(ids);
                spCcmSens.query_respond(client, mSensSets.query(ids));
            },
    };
}

// The sets are stored first, so a client that reacts to a callback by asking already gets the new
// ones. cbUpdate passes the record on as received: a negative distance stays negative there, while
// query returns the largest double. Clients of spZelResult hear nothing here; announce tells them
// the version that a result carries.
void MultiResult::update(const cltpctxt& client, int32_t version, const vorn::Mrcrd& sets) {
    mSensSets.update(version, sets);
    spCcmSens.cbSenslist();
    spCcmSens.cbUpdate(iccmsens::Update{sets});
    spCcmSens.cbSensVersion();
    client.respond(0);
}

izelresult::Server::Handlers MultiResult::resultHandlers() {
    return {
        .attachackn =
            [this](const cltpctxt& client) {
                ZEL_LOG(STARTUP) << name() << "::attachreq(spZelResult_t) cctxt=" << client.id();
                // A token has to differ only from the same client's earlier ones, because
                // evt_cbResult compares it together with the client's id. If mNextToken is 5,
                // attaching gives 5 and an abort right after gives 7.
                tokenOf(client) = mNextToken++;
            },
        .detach =
            [this](const cltpctxt& client) {
                disable(client);
                ZEL_LOG(STARTUP) << name() << "::detach(spZelResult_t) cctxt=" << client.id()
                                 << " mEnableMap.size=" << mEnableMap.size();
            },
        .abort =
            [this](const cltpctxt& client) {
                // The client may enable itself again after this. Copies that the worker still
                // holds for it carry the old token, and evt_cbResult drops them.
                disable(client);
                tokenOf(client) = ++mNextToken;
                ZEL_LOG(STARTUP) << name() << "::abort(spZelResult_t) cctxt=" << client.id()
                                 << " mEnableMap.size=" << mEnableMap.size() << " tok=" << mNextToken;
            },
        .getFormatRect = [this] { return mGeometry->mFormatRect; },
        .getStrategy = vorn::method(this, &MultiResult::getStrategy),
        .getSensVersion = [this] { return mSentSensVersion; },
        .query =
            [this](const cltpctxt& client, const Lpnt& imgSize) {
                // query responds in its last step, so a failure before that would leave the client
                // without an answer. The same holds for enable below.
                if (!guardedAt("query(spZelResult)", [&] { query(client, imgSize); }))
                    client.respond(-1);
            },
        .enable =
            [this](const cltpctxt& client, bool on, const Lpnt& imgSize) {
                if (!guardedAt("enable(spZelResult)", [&] { enable(client, on, imgSize); }))
                    client.respond(-1);
            },
    };
}

// Gives the state that announce last stored, as getSensVersion does with the version, so both fit
// the results sent so far.
vorn::Mrcrd MultiResult::getStrategy() const {
    namespace Strategy = izelresult::Strategy;
    for (const auto row : mSentStrategy)
        ZEL_LOG(DEBUG1) << name() << "::getStrategy() " << row[Strategy::Strategy] << ' ' << row[Strategy::State];
    return mSentStrategy;
}

void MultiResult::enable(const cltpctxt& client, bool on, const Lpnt& imgSize) {
    ZEL_LOG(STARTUP) << name() << "::enable() cctxt=" << client.id() << " ena=" << std::boolalpha << on
                     << "  imgsize=" << imgSize.x << ',' << imgSize.y << " tok=" << tokenOf(client);
    if (on) {
        // An existing entry is replaced, so a client can change its size. mImgSize only grows
        // here; it shrinks in disable.
        mEnableMap[client.context()] = {client.id(), tokenOf(client), imgSize};
        mImgSize = covering(mImgSize, imgSize);
    } else {
        disable(client);
    }
    client.respond(0);
}

// Erasing a client that is not enabled changes nothing, so detach and abort need no check. The
// covering size is rebuilt from those that remain: when {640, 480} leaves and {64, 48} stays, it
// falls to {64, 48}.
void MultiResult::disable(const cltpctxt& client) {
    mEnableMap.erase(client);
    mImgSize = {};
    for (const auto& [other, info] : mEnableMap)
        mImgSize = covering(mImgSize, info.mImgSize);
}

// Does not require the client to be enabled. The clusters come from the worker's store, not from a
// result.
void MultiResult::query(const cltpctxt& client, const Lpnt& imgSize) {
    namespace QueryRes = izelresult::QueryRes;
    ZEL_LOG(DEBUG) << name() << "::query() imgsize=" << imgSize.x << ',' << imgSize.y;
    vorn::Mrcrd current(izelresult::rdfQueryRes());
    current.append()
        .set(QueryRes::Format, mFormatId)
        .set(QueryRes::Aligned, mAligned)
        .set(QueryRes::Defect, convertCluster(mWorker.clusters().query(imgSize)));
    spZelResult.query_respond(client, current);
}

// Serves the clients without images at once; the others get their copies later through
// evt_cbResult, so the two groups can be several results apart.
void MultiResult::sendCbResults_emptyRect(const MultiResultResult& result) {
    if (result.mClients.empty()) // no copy will come back from the worker to do it
        announce(result);
    // A client's handler may detach it.
    for (const auto enabled = mEnableMap; const auto& [client, info] : enabled)
        if (!info.wantsImages())
            convertAndSendResult(client, result);
}

// The copy is announced even if its recipient has gone, since it can be the first result under a
// new version. A client that was disabled and enabled again keeps its token and still gets the
// copy, in the size it was made for.
void MultiResult::evt_cbResult(const CltInfo_& recipient, const MultiResultResult& copy) {
    guarded("evt_cbResult", [&] {
        announce(copy);
        ZEL_LOG(DEBUG) << name() << "::evt_cbResult()";
        const auto enabled = std::ranges::find_if(mEnableMap, [&](const auto& entry) {
            return entry.second.mClient == recipient.mClient && entry.second.mToken == recipient.mToken;
        });
        if (enabled != mEnableMap.end())
            convertAndSendResult(enabled->first.context(), copy);
    });
}

/// Clients hear of a new version or strategy state just before the first result that it holds for.
void MultiResult::announce(const MultiResultResult& result) {
    // A late copy for a client that has gone must not take back what a newer result has announced.
    if (result.mSerial <= mSentSerial)
        return;
    mSentSerial = result.mSerial;
    // The member holds the new value before the callback goes out, so a client that asks in return
    // gets it.
    if (std::exchange(mSentSensVersion, result.mSensVersion) != result.mSensVersion)
        spZelResult.cbSensVersion();
    if (std::exchange(mSentStrategy, result.mStrategies) != result.mStrategies)
        spZelResult.cbStrategy();
}

void MultiResult::convertAndSendResult(const cltpctxt& client, const MultiResultResult& result) {
    ZEL_LOG(INFO) << name() << ".convertAndSendResult() cctxt=" << client.id() << " FormatId=" << result.mFormatId
                  << " Aligned=" << std::boolalpha << result.mAligned << " New.size=" << result.mNewDefects.size()
                  << " Upd.size=" << result.mUpdDefects.size() << " Old.size=" << result.mEndedIds.size();
    izelresult::Result payload;
    payload.Format = int32_t(result.mFormatId);
    payload.Aligned = result.mAligned;
    ZEL_LOG(DEBUG1) << name() << ".cbResult() New";
    payload.DefectBeg = convertCluster(result.mNewDefects);
    ZEL_LOG(DEBUG1) << name() << ".cbResult() Upd";
    payload.DefectUpd = convertCluster(result.mUpdDefects);
    for (const int32_t defectId : result.mEndedIds)
        payload.DefectEnd.push_back(std::to_string(defectId));
    if (!payload.DefectEnd.empty())
        ZEL_LOG(DEBUG) << name() << ".cbResult() Old=" << frmw::logText(payload.DefectEnd);
    spZelResult.cbResult(client, payload);
}

} // namespace zel::ccm::multiresult

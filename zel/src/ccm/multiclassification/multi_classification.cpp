/*
 * Merges the results of several image-processing processes into one classified result per format.
 * cbResult() collects the partial results in mResultGroups until every process has contributed,
 * then sendResult() passes the defects through the cluster list and publishes the report.
 * Strategies and sensitivity versions are merged likewise, kept as members for clients that ask,
 * and announced only when the merged value changes. The ready state frames all this: entering it
 * refreshes the merged values, empties the cluster list and opens the ports, and leaving it
 * discards unfinished groups and closes them.
 */
#include "zel/src/ccm/multiclassification/multi_classification.hpp"

#include "zel/src/ccm/common/combine_rows.hpp"
#include "zel/src/frmw/fsm.hpp"
#include "zel/src/tools/clock.hpp"

namespace zel::ccm::multiclassification {

using vorn::cltpctxt;

// Ties the ports and collected data to the lifetime of the state object: its constructor and
// destructor call the component's enter and leave methods.
struct MultiClassification::stRscReady : frmw::fsm::State<stRscReady, MultiClassification> {
    using reactions = frmw::fsm::ReadyReactions<stRscReady>;
    explicit stRscReady(my_context c) : State(c, ".stRscReady") { comp().enter_stRscReady(); }
    ~stRscReady() override { comp().leave_stRscReady(); }
};

MultiClassification::MultiClassification(const std::string& name) : ZelComp(name) {
    ZEL_LOG(DEBUG) << "MultiClassification(" << name << ")";
    initiate<stRscReady>();
}

MultiClassification::~MultiClassification() {
    // Comes first because leaving stRscReady calls back into this object and clears mResultGroups,
    // which must still exist then.
    terminate();
    ZEL_LOG(DEBUG) << name() << "::~MultiClassification()";
    mProfiler.print();
}

void MultiClassification::cbAttributes(const frmw::ZelAttributes&) {
    ZEL_LOG(STARTUP) << name() << ".cbAttributes() " << attributes();
    *mEnableProfiling ? mProfiler.enable() : mProfiler.disable();
    mcpIpmResult.createOnce();
    // Filled by position, so the order has to match the members of MclClusterClassifier. Living
    // clusters are kept and are judged by the new values from the next defect or report on.
    // mMinAlgQuality and mFormatLength are not copied here but read whenever a result is handled.
    mClusterList.mClassifier = {*mAspectLengthyThreshold, *mNumFormatsSporadic};
    mClusterList.mMatchThreshold = *mMatchThreshold;
    mClusterList.mMinDistance = *mMinDistance;
    mClusterList.mMaxDistance = *mMaxDistance;
    acceptAttributes();
}

void MultiClassification::enter_stRscReady() {
    // Both merged values are brought up to date before the ports open, so that the first client to
    // ask does not get old ones. The return values can be ignored, as nobody has to be notified
    // yet.
    updateSensVersion();
    updateStrategy();
    mClusterList.clear();
    openServerPorts();
}

void MultiClassification::leave_stRscReady() {
    ZEL_LOG(DEBUG) << name() << ".abortAllSvr()";
    // Formats for which some process has not delivered are dropped without a result. The clusters
    // stay until the state is entered again.
    mResultGroups.clear();
    closeServerPorts();
}

// Every client gets every result, without images; the multi-result adds what the requests ask for.
izelresult::Server::Handlers MultiClassification::resultHandlers() {
    return {
        .detach = [this] { ZEL_LOG(DEBUG) << name() << ".detach(spZelResult)"; },
        .abort = [this] { ZEL_LOG(DEBUG) << name() << ".abort(spZelResult)"; },
        .getFormatRect =
            [this] {
                ZEL_LOG(DEBUG) << name() << ".getFormatRect(spZelResult)";
                return vorn::Drect{};
            },
        .getStrategy =
            [this] {
                ZEL_LOG(DEBUG) << name() << ".getStrategy(spZelResult) size=" << mStrategyRcrd.size();
                return mStrategyRcrd;
            },
        .getSensVersion =
            [this] {
                ZEL_LOG(DEBUG) << name() << ".getSensVersion(spZelResult) vers=" << mSensVersion;
                return mSensVersion;
            },
        .query =
            [this](const cltpctxt& client, const vorn::Lpnt& size) {
                ZEL_LOG(DEBUG) << name() << ".query(spZelResult, imgsize=" << size << ")";
                client.respond(-1);
            },
        .enable =
            [this](const cltpctxt& client, bool on, const vorn::Lpnt& size) {
                ZEL_LOG(DEBUG) << name() << ".enable(spZelResult, ena=" << on << ", imgsize=" << size << ")";
                client.respond(0);
            },
    };
}

// The handlers keep a reference to rep, so it must outlive them and must not be moved.
iipmresult::Client::Handlers MultiClassification::handlersOf(MclSvrRep& rep) {
    ZEL_LOG(DEBUG) << name() << ".createSvrRep(MclSvr_" << rep.name << ", " << rep.getName() << ", " << rep.name << ")";
    return {
        .cbOpen =
            [this, &rep] {
                const vorn::Drect formatRect = rep.getFormatRect().value_or(vorn::Drect{});
                ZEL_LOG(DEBUG) << "MclSvrRep::cbOpen(" << rep.name << ") formatrect=" << formatRect;
                ZEL_LOG(DEBUG) << name() << ".cbOpen(" << rep.name << ", formatrect=" << formatRect << ")";
            },
        .cbClose =
            [this, &rep] {
                ZEL_LOG(DEBUG) << "MclSvrRep::cbClose(" << rep.name << ")";
                ZEL_LOG(DEBUG) << name() << ".cbClose(" << rep.name << ")";
            },
        .cbStrategy =
            [this, &rep] {
                ZEL_LOG(DEBUG) << "MclSvrRep::cbStrategy(" << rep.name << ")";
                ZEL_LOG(DEBUG) << name() << ".cbStrategy(" << rep.name << ")";
                // A change in one process often leaves the merged strategies as they were; clients
                // hear of it only if the merged record differs.
                if (updateStrategy())
                    spZelResult.cbStrategy();
            },
        .cbSensVersion =
            [this, &rep] {
                ZEL_LOG(DEBUG) << "MclSvrRep::cbSensVersion(" << rep.name << ")";
                ZEL_LOG(DEBUG) << name() << ".cbSensVersion(" << rep.name << ")";
                if (updateSensVersion())
                    spZelResult.cbSensVersion();
            },
        .cbResult = [this, &rep](const iipmresult::Result& result) { cbResult(rep, result); },
    };
}

void MultiClassification::cbResult(const MclSvrRep& rep, const iipmresult::Result& result) {
    ZEL_LOG(DEBUG) << "MclSvrRep::cbResult(" << rep.name << ")";
    ZEL_LOG(INFO) << "\t\t" << result.Format << '\t' << tools::get_clock() << ' ' << rep.name;
    // Outside the ready state nothing may be collected, or a group would be left over after
    // leave_stRscReady() has cleared them.
    if (!isRscOk())
        return;
    ZEL_LOG(DEBUG) << name() << ".cbResult(" << rep.name << ") format=" << result.Format
                   << " defects.size()=" << result.Defects.size();
    // The first result for a format creates its group, and several formats can be open at once if
    // the processes run at different speeds.
    ResultGroup& group = mResultGroups[result.Format];
    // A single result below the minimum quality clears the flag for the whole format, and no later
    // result can set it again.
    group.mAligned &= result.AlgQuality >= *mMinAlgQuality;
    detail::import_defects(result.Defects, group.mDefects);
    group.mIpmNames.insert(rep.name);
    // Compared with the processes that exist now, not with those present when the group was
    // created. Both sides are sets, so the order of arrival is irrelevant.
    if (group.mIpmNames != getSvrRepPrefixes())
        return;

    ZEL_LOG(DEBUG1) << name() << ".cbResult(" << rep.name << ") format " << result.Format << " complete";
    // Moved out before the erase below, which destroys the element that group refers to. With
    // formats 5, 6 and 7 open and 6 complete, 5 and 6 are erased and 7 stays. As long as results
    // arrive in order, the cluster list thus receives ascending formats.
    const ResultGroup complete = std::move(group);
    // Each process delivers in order, so an older format can no longer become complete.
    mResultGroups.erase(mResultGroups.begin(), mResultGroups.upper_bound(result.Format));
    sendResult(result.Format, complete);
}

std::set<std::string> MultiClassification::getSvrRepPrefixes() const {
    ZEL_LOG(DEBUG) << name() << ".getSvrRepPrefixes()";
    std::set<std::string> names;
    for (const MclSvrRep& rep : mcpIpmResult)
        names.insert(rep.name);
    return names;
}

void MultiClassification::sendResult(int32_t format, const ResultGroup& group) {
    ZEL_LOG(DEBUG) << name() << ".clusterDefectList() defects.size()=" << group.mDefects.size();
    // Read once, so that all defects of the format are measured with the same length.
    const double formatLength = *mFormatLength;
    for (const detail::MclDefect& defect : group.mDefects)
        mClusterList.update(defect, format, formatLength);
    // Called even if the format has no defects, since clusters also expire in empty formats.
    izelresult::Result combined = mClusterList.report(format);
    combined.Aligned = group.mAligned;
    ZEL_LOG(INFO) << "\t\tB" << format << '\t' << tools::get_clock();
    spZelResult.cbResult(combined);
}

bool MultiClassification::updateStrategy() {
    namespace Strategy = izelresult::Strategy;
    // A strategy is only as far as the process that lags most: states 3 and 1 merge to 1.
    const auto lowerState = [](auto row, auto other) {
        row.set(Strategy::State, std::min(row[Strategy::State], other[Strategy::State]));
    };
    vorn::Mrcrd merged(izelresult::rdfStrategy());
    for (const MclSvrRep& rep : mcpIpmResult) {
        // A process that sees nothing of this format never learns, and must not hold the others back.
        const vorn::Drect seen = rep.getFormatRect().value_or(vorn::Drect{});
        if (seen.width() == 0 || seen.height() == 0)
            continue;
        const vorn::Mrcrd strategies = rep.getStrategy().value_or(vorn::Mrcrd{});
        // The first process with any strategies supplies the starting rows. Combining its rows
        // with an empty record instead would report each of them as a mismatch or lose it, so
        // later processes are compared only once there is something to compare with.
        if (merged.empty()) {
            merged.appendAll(strategies);
            continue;
        }
        for (const std::string& lacking : combineRows(merged, strategies, Strategy::Strategy, lowerState))
            ZEL_LOG(WARNING) << name() << ".updateStrategy() ipm " << rep.name << " has no strategy " << lacking;
    }
    // exchange() returns the old record for the comparison. It must copy merged, not move from it,
    // because merged is read again on the right.
    return std::exchange(mStrategyRcrd, merged) != merged;
}

bool MultiClassification::updateSensVersion() {
    int32_t lowest = std::numeric_limits<int32_t>::max();
    for (const MclSvrRep& rep : mcpIpmResult)
        lowest = std::min(lowest, rep.getSensVersion().value_or(lowest));
    return std::exchange(mSensVersion, lowest) != lowest;
}

} // namespace zel::ccm::multiclassification

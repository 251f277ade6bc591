// Takes a combined result in: decides which clusters are shown, under which defect id, and which need a new image.
#include "zel/src/ccm/multiresult/multi_result.hpp"

#include "zel/src/tools/clock.hpp"

namespace zel::ccm::multiresult {
namespace {

namespace Defect = izelresult::Defect;
using Row = vorn::Mrcrd::ConstRow;

// Parses each id for the exception alone and drops the number. As new, updated and ended ids are
// all covered, a bad id is found before any cluster has been changed.
void checkClusterIds(const izelresult::Result& combined) {
    for (const vorn::Mstr& ids :
         {combined.DefectBeg.column(Defect::Id), combined.DefectUpd.column(Defect::Id), combined.DefectEnd})
        std::ranges::for_each(ids, parseClusterId);
}

} // namespace

// Checks, then takes in, then moves the queue on. Results that arrive while the component is not
// ready are dropped without a log line.
void MultiResult::cbResult(const izelresult::Result& combined) {
    if (!isRscOk())
        return;
    ZEL_LOG(INFO) << name() << ".cbResult(formatId=" << combined.Format << ")";
    guardedAt("cbResult(scpZelResult)", [&] {
        // Refused as a whole, since half a result would leave defects shown that no client has heard of.
        try {
            checkClusterIds(combined);
        } catch (...) {
            // A refused result never gets into mInQ, so its format is given up here. The rethrow
            // brings the error to guardedAt, which logs it, and the steps after the check are
            // skipped.
            freeAllSvr(combined.Format);
            throw;
        }
        processCbResult(combined);
        diagnose();
        checkInQueue();
        freeFormatsBefore(combined.Format);
    });
}

// Sorts the three cluster lists into new, updated and ended defects. On the way planImage gathers
// the image sections of all of them in result.mQueries.
void MultiResult::processCbResult(const izelresult::Result& combined) {
    ZEL_LOG(STARTUP) << name() << "::processCbResult() formatId=" << combined.Format
                     << " sizes New=" << combined.DefectBeg.size() << " Upd=" << combined.DefectUpd.size()
                     << " Old=" << combined.DefectEnd.size() << "   Current=" << mClusterDefects.size();
    mFormatId = combined.Format;
    mAligned = combined.Aligned;
    ZEL_LOG(DEBUG) << "Mrs::MultiResultResult::MultiResultResult(formatId=" << mFormatId << ")";
    // The result carries its own copy of the strategies and a share in the geometry, so a later
    // change of either does not affect results that still wait.
    MultiResultResult result{.mFormatId = uint32_t(mFormatId),
                             .mAligned = mAligned,
                             .mSerial = ++mSerial,
                             .mSensVersion = mSensVersion,
                             .mStrategies = mStrategy,
                             .mGeometry = mGeometry};
    for (const Row row : combined.DefectBeg)
        takeNewCluster(row, result);
    for (const Row row : combined.DefectUpd)
        takeUpdatedCluster(row, result);
    for (const std::string& id : combined.DefectEnd)
        takeEndedCluster(parseClusterId(id), result);

    // Without a query no image will be fetched for this format, so it need not be held.
    if (result.mQueries.empty())
        freeAllSvr(result.mFormatId);
    for (const auto& [client, info] : mEnableMap)
        if (info.wantsImages())
            result.mClients.push_back(info);
    // Must come before the push, which moves the content out of `result`.
    sendCbResults_emptyRect(result);
    mInQ.push_back(std::move(result));
}

// A cluster id that comes as new while it is still shown ends its old defect first. If cluster 7
// is shown as defect 3 and 3 was the last id given, 3 is ended and cluster 7 becomes defect 4. If
// it is now below the threshold, 3 still ends and nothing replaces it.
void MultiResult::takeNewCluster(Row row, MultiResultResult& result) {
    // Nothing else would end the defect of an earlier cluster with this id.
    if (const int32_t clusterId = parseClusterId(row[Defect::Id]); mClusterDefects.contains(clusterId))
        takeEndedCluster(clusterId, result);
    if (!mSensSets.isAboveThreshold(row, mSensVersion, false)) {
        ZEL_LOG(INFO) << name() << "::processCbResult() New clustId=" << row[Defect::Id] << " ignored.";
        return;
    }
    const int32_t defectId = beginDefect(row, result);
    ZEL_LOG(INFO) << name() << "::processCbResult() New clustId=" << row[Defect::Id]
                  << " added NEW defectId=" << defectId;
}

// Whether the cluster is shown and whether it is above the threshold decide together: neither
// leaves all as it is, only above begins a defect, only shown ends it, and both update it.
void MultiResult::takeUpdatedCluster(Row row, MultiResultResult& result) {
    const int32_t clusterId = parseClusterId(row[Defect::Id]);
    // The fold joins the arguments into one text and needs at least one of them. The lambda
    // returns nothing, which allows `return log(...)` below.
    const auto log = [&](const auto&... text) {
        ZEL_LOG(INFO) << name() << "::processCbResult() Current clustId=" << clusterId << (fmt::to_string(text) + ...);
    };
    const bool above = mSensSets.isAboveThreshold(row, mSensVersion, true);
    const auto shown = mClusterDefects.find(clusterId);
    if (shown == mClusterDefects.end()) {
        if (!above)
            return log(" below threshold (nothing to be done)");
        const int32_t defectId = beginDefect(row, result);
        return log(" added NEW  defectId=", defectId);
    }

    // Copied because the erase below makes `shown` invalid.
    const int32_t defectId = shown->second;
    if (!above) {
        mClusterDefects.erase(shown);
        result.mEndedIds.push_back(defectId);
        return log(" added OLD  defectId=", defectId);
    }
    // The question must come before planImage, which restarts the clock and may fill the queries
    // that imageIsDue looks at. Without a plan the update still goes into the result, but fetches
    // no image.
    const auto plan = imageIsDue(result) ? std::optional(planImage(row, defectId, result)) : std::nullopt;
    result.mUpdDefects.emplace_back(row, defectId, plan);
    log(" added UPD  defectId=", defectId, plan ? " queryImage" : " skipImage");
}

// Takes the entry out of the map in one step. An id that is not shown, such as one that stayed
// below the threshold, gives an empty handle: it is logged as -1 and no end is reported.
void MultiResult::takeEndedCluster(int32_t clusterId, MultiResultResult& result) {
    const auto shown = mClusterDefects.extract(clusterId);
    ZEL_LOG(INFO) << name() << "::processCbResult() Old clustId=" << clusterId
                  << " defectId=" << (shown ? shown.mapped() : -1);
    if (shown)
        result.mEndedIds.push_back(shown.mapped());
}

// Ids rise by one from -1, so the first defect after a stop is 0. A new defect gets its image
// planned without regard to QueryMinTime.
int32_t MultiResult::beginDefect(Row row, MultiResultResult& result) {
    const int32_t defectId = ++mLastDefectId;
    const MrsDefectInfo& defect = result.mNewDefects.emplace_back(row, defectId, planImage(row, defectId, result));
    mClusterDefects[defect.mClustId] = defectId;
    return defectId;
}

/// An update alone causes a query only every QueryMinTime; it rides along with one that is made anyway.
bool MultiResult::imageIsDue(const MultiResultResult& result) const {
    // The factor turns seconds into the milliseconds of QueryMinTime. With 500 set and the last
    // query 0.3 s ago, 300 is too early, unless this result already has a query.
    const double elapsedMs = tools::diff_clock(mLastQueryClock, tools::get_clock()) * 1000;
    if (!result.mQueries.empty() || elapsedMs >= *mQueryMinTime)
        return true;
    ZEL_LOG(INFO) << name() << "::processCbResult() update diffClock=" << elapsedMs << "ms < " << *mQueryMinTime
                  << "ms";
    return false;
}

// Restarts the time that imageIsDue measures, for new defects as well as for updates. The sections
// are added to those that the result already has, so one round of queries serves all its defects.
ImagePlan MultiResult::planImage(Row row, int32_t defectId, MultiResultResult& result) {
    mLastQueryClock = tools::get_clock();
    const vorn::Drect imgRect = mGeometry->expandRect(normalize(row[Defect::Rect]));
    return mGeometry->makeIpmQueryList(defectId, imgRect, mImgSize, result.mQueries);
}

} // namespace zel::ccm::multiresult

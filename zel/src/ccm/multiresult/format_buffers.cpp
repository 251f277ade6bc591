// The traffic with the format buffers of the image-processing processes: each holds every format until it is freed,
// and is asked for the image sections of one result at a time.
#include "zel/src/ccm/multiresult/multi_result.hpp"

#include "zel/src/tools/clock.hpp"

namespace zel::ccm::multiresult {
namespace {

// A status other than 0 or an empty answer only raises the log level here; cbMQueryRespond stores
// and counts the answer all the same.
void logAnswer(const std::string& ipm, int16_t status, const vorn::Mrcrd& sections) {
    namespace ImageRes = iipmbuffer::ImageRes;
    ZEL_LOG_TO(tools::zelLogMan, status == 0 ? tools::logDEBUG : tools::logERROR)
        << "MrsSvrRep::cbRespond(" << ipm << ") ret=" << status << " state=3";
    ZEL_LOG(DEBUG) << "MrsSvrRep::cbRespond() -- query done";
    if (sections.empty())
        ZEL_LOG(ERROR) << "MrsSvrRep::convertMQueryResult(" << ipm << ") failed! (rcd.empty())";
    for (const auto row : sections)
        ZEL_LOG(DEBUG) << "MrsSvrRep::convertMQueryResult(" << ipm << ") id=" << row[ImageRes::Id]
                       << " Image(w/h)=" << row[ImageRes::Image].width() << '/' << row[ImageRes::Image].height()
                       << " scale=" << row[ImageRes::Scale];
}

} // namespace

// The handlers keep this and rep by reference, so both have to outlive the client that calls them.
// Opening and closing are only logged; cbRespond is what moves the queue on.
iipmbuffer::Client::Handlers MultiResult::queryHandlers(MrsSvrRep& rep) {
    ZEL_LOG(DEBUG) << name() << "::createSvrRep(MrsSvr_" << rep.name << ", " << rep.getName() << ", " << rep.name
                   << ")";
    return {
        .cbOpen =
            [this, &rep] {
                const vorn::Lpnt size = rep.getImageSize().value_or(vorn::Lpnt{});
                ZEL_LOG(DEBUG) << "MrsSvrRep::cbOpen(" << rep.name << ") Size=" << rep.getSize().value_or(0)
                               << " ImageSize=" << size.x << '/' << size.y;
                ZEL_LOG(STARTUP) << name() << ".cbOpen(MrsSvrRep) " << rep.name;
            },
        .cbClose = [this, &rep] { ZEL_LOG(STARTUP) << name() << ".cbClose(MrsSvrRep) " << rep.name; },
        .cbRespond = [this, &rep](int16_t status) { cbMQueryRespond(rep, status); },
    };
}

iipmbuffer::Client::Handlers MultiResult::holderHandlers(Holder& rep) {
    ZEL_LOG(DEBUG) << name() << "::createSvrRep2(MrsSvr2_" << rep.name << ", " << rep.getName() << ", " << rep.name
                   << ")";
    // Has to exist before the handlers are used: cbRespond here, joinIpmBuffer and freeAllSvr all
    // go through rep.data without a check.
    rep.data.emplace(rep, rep.name);
    return {
        .cbOpen =
            [this, &rep] {
                ZEL_LOG(DEBUG) << "MrsSvrRep2::cbOpen(" << rep.name << ") Size=" << rep.getSize().value_or(0);
                ZEL_LOG(STARTUP) << name() << ".cbOpen(MrsSvrRep2) " << rep.name;
            },
        .cbClose = [this, &rep] { ZEL_LOG(STARTUP) << name() << ".cbClose(MrsSvrRep2) " << rep.name; },
        .cbRespond = [&rep](int16_t status) { rep.data->cbRespond(status); },
        .cbBuffer = [this, &rep](const vorn::Mrcrd& info) { cbBuffer(rep, info); },
        .cbLost = [&rep] { ZEL_LOG(INFO) << "MrsSvrRep2::cbLost(" << rep.name << ") "; },
    };
}

void MultiResult::joinIpmBuffer() {
    ZEL_LOG(DEBUG) << name() << "::joinIpmBuffer()";
    // Starts an empty collection before any holder joins, so that no early announcement is missed.
    // Joining again discards what was collected before.
    mWaitFirstResult.emplace();
    for (Holder& rep : mcpIpmBuffer2)
        rep.data->join();
}

void MultiResult::cbBuffer(const Holder& rep, const vorn::Mrcrd& info) {
    if (info.empty()) {
        ZEL_LOG(ERROR) << "MrsSvrRep2::cbBuffer(" << rep.name << ") failed! (rcd.empty())";
        return;
    }
    const uint32_t formatId = info[0][iipmbuffer::Info::Id];
    ZEL_LOG(INFO) << "MrsSvrRep2::cbBuffer(" << rep.name << ") id=" << formatId;
    // A format with quality 0 is logged and goes no further, so freeFormatsBefore does not count
    // it.
    if (info[0][iipmbuffer::Info::Quality] == 0) {
        ZEL_LOG(WARNING) << name() << ".cbBufferSkip(" << rep.name << ") formatId=" << formatId;
        return;
    }
    ZEL_LOG(DEBUG) << name() << ".cbBuffer(" << rep.name << ") formatId=" << formatId;
    // The collection exists only from the join to the first result. After that, announcements are
    // just logged.
    if (mWaitFirstResult)
        mWaitFirstResult->insert(formatId);
}

// Goes to every holder, including those that were not asked for a section of this format.
void MultiResult::freeAllSvr(uint32_t formatId) {
    ZEL_LOG(DEBUG) << name() << "::freeAllSvr() formatId=" << formatId;
    for (Holder& rep : mcpIpmBuffer2)
        rep.data->free(formatId);
}

/// The formats between the join and the first result are held, but will never have a result that frees them.
void MultiResult::freeFormatsBefore(uint32_t firstResult) {
    // Emptying the member in the same step means that only the first call after a join frees
    // anything.
    const auto announced = std::exchange(mWaitFirstResult, std::nullopt);
    if (!announced)
        return;
    ZEL_LOG(INFO) << name() << ".cbResult() mWaitFirstResult size=" << announced->size();
    for (const uint32_t formatId : *announced)
        if (formatId < firstResult)
            freeAllSvr(formatId);
}

// Works through the queue until a result has to wait for answers. mQryDefImgCnt counts the answers
// still due for the front result, so one result is asked for at a time and the results reach the
// worker in the order of the queue. Results without queries pass straight through.
void MultiResult::checkInQueue() {
    ZEL_LOG(DEBUG) << name() << "::checkInQueue() InQ.size=" << mInQ.size() << " QryDefImgCnt=" << mQryDefImgCnt;
    while (mQryDefImgCnt == 0 && !mInQ.empty()) {
        // The reference lives only as long as this if statement, because nextResultToProcess takes
        // the front element away.
        if (const MultiResultResult& result = mInQ.front(); !result.mQueries.empty()) {
            queryDefectImages(result);
            // A process takes its requests in order, and finishes a query before it looks at the next.
            freeAllSvr(result.mFormatId);
        }
        // Still 0 if there was nothing to ask or no process could be asked. No answer would then
        // come to move the result on, so it goes to the worker now.
        if (mQryDefImgCnt == 0)
            nextResultToProcess();
    }
}

void MultiResult::queryDefectImages(const MultiResultResult& result) {
    const uint32_t formatId = result.mFormatId;
    ZEL_LOG(DEBUG) << name() << "::queryDefectImages() formatId=" << formatId
                   << " ipmList.size=" << result.mQueries.size();
    // One start for all requests of the result, so each dT in the log also contains the time spent
    // sending the others.
    mQueryStartClock = tools::get_clock();
    for (const auto& [ipm, sections] : result.mQueries) {
        // Only requests that will be answered may count. One that failed would keep the count
        // above 0 and hold up the queue for good.
        if (mquery(ipm, formatId, sections))
            ++mQryDefImgCnt;
        else
            ZEL_LOG(ERROR) << name() << "::queryDefectImages() formatId=" << formatId << " cannot ask " << ipm;
    }
}

/// Returns whether an answer will come.
bool MultiResult::mquery(const std::string& ipm, uint32_t formatId, const vorn::Mrcrd& sections) {
    namespace ImageQry = iipmbuffer::ImageQry;
    // A name without a client is treated like a request that failed: the caller logs it and does
    // not wait.
    MrsSvrRep* rep = mcpIpmBuffer1.find(ipm);
    if (!rep)
        return false;
    ZEL_LOG(DEBUG) << "MrsSvrRep::mquery(" << ipm << ") id=" << formatId << " vecQueries.size=" << sections.size();
    for (const auto row : sections)
        ZEL_LOG(DEBUG2) << "MrsSvrRep::mquery_mainloop(" << ipm << ") id=" << formatId
                        << " mQueryId=" << row[ImageQry::Id] << " mQueryRect=" << row[ImageQry::Section]
                        << " mQuerySize=" << row[ImageQry::Imgsize].x << '/' << row[ImageQry::Imgsize].y;
    ZEL_LOG(INFO) << 'p' << formatId << "\t\t\t\t\t\t" << tools::get_clock() << ' ' << ipm;
    // 0 means the request was accepted; any other value counts as no answer to come.
    return rep->image_query(formatId, sections) == 0;
}

void MultiResult::cbMQueryRespond(const MrsSvrRep& rep, int16_t status) {
    const vorn::Mrcrd sections = rep.image_query_readres();
    logAnswer(rep.name, status, sections);
    ZEL_LOG(INFO) << name() << ".cbMQueryRespond(" << rep.name << ") queryRsp.size=" << sections.size()
                  << " dT=" << tools::diff_clock(mQueryStartClock, tools::get_clock()) * 1000;
    // Nothing is due, so the answer belongs to no waiting result, and mInQ may even be empty.
    if (mQryDefImgCnt == 0)
        return;
    // The front is still the result that was asked for, since it stays in place until the count is
    // back at 0. Empty answers are stored too, and gatherSections later finds no row in them.
    mInQ.front().mResponses[rep.name] = sections;
    // With three processes asked, the first two answers end here and the third hands the result
    // over.
    if (--mQryDefImgCnt > 0)
        return;
    // Has to come before checkInQueue. With the count at 0 and the old result still in front, its
    // images would be asked for a second time.
    nextResultToProcess();
    checkInQueue();
}

// Needs a result in mInQ; the callers make sure of that.
void MultiResult::nextResultToProcess() {
    MultiResultResult result = std::move(mInQ.front());
    mInQ.pop_front();
    ZEL_LOG(DEBUG) << name() << "::nextResultToProcess() formatId=" << result.mFormatId;
    // The requests are finished with by now, and the worker gets the responses instead.
    result.mQueries.clear();
    mWorker.push(std::move(result));
}

/// No queue has a bound, so the log says when one grows.
void MultiResult::diagnose() const {
    // A queue is reported from its first entry or from its sixth, depending on the log level.
    const size_t limit = tools::zelLogMan.ReportingLevel() < tools::logINFO ? 5 : 0;
    const ResultWorker::Backlog backlog = mWorker.backlog();
    // The longest of the three decides. The number of copies is logged below but does not trigger
    // a report.
    if (std::max({mInQ.size(), backlog.results, mWaitFirstResult ? mWaitFirstResult->size() : 0}) <= limit)
        return;
    // front and back may only be read when mInQ has entries, so the range is built on that
    // condition.
    ZEL_LOG(STARTUP) << name() << "::diagnose()  InQ.size=" << mInQ.size()
                     << (mInQ.empty() ? "" : fmt::format(" ({}..{})", mInQ.front().mFormatId, mInQ.back().mFormatId))
                     << " PQ.size=" << backlog.results << " (" << backlog.firstFormat << ".." << backlog.lastFormat
                     << ") O.size=" << backlog.copies;
}

} // namespace zel::ccm::multiresult

/*
 * Merges the channels' results for one format into a single agreed end. For each format,
 * processFmt gathers the anchor and signal evidence, lets switchState move between Lost,
 * Synchronize and Stable, and then takes the end by the rule of the new state. Lost averages or
 * follows the signals, Synchronize follows one leader, Stable averages the channels that found an
 * end. The last end and the valid length in m_Status carry over from format to format and give the
 * prediction used when nothing better is known, so formats must be processed in order.
 */
#include "zel/src/ipm/alignment/match/sync_average.hpp"

#include "platform/vorn/values/basic.hpp"
#include "zel/src/ipm/alignment/match/match_log.hpp"

#include <climits>
#include <numeric>
#include <utility>

namespace zel::alignment {
namespace {

// Shares m_Status.m_Leader with the channel names, so a channel of this name would be taken for
// the anchor.
constexpr std::string_view anchname = "anchor";
/// An anchor within this last share of a format counts as that of the format before.
constexpr double anchorMargin = 0.05;
constexpr int formatsUntilOrientationLost = 5;

const char* nameOf(SyncState state) {
    return state == SyncState::Lost ? "LOST" : state == SyncState::Synchronize ? "SYNCHRONIZE" : "STABLE";
}

bool foundEnd(const SyncFmt& format) {
    return format.m_QualL > 0;
}

template <class Filter>
std::optional<double> meanOf(const SyncFmtCollect& formats, double SyncFmt::*value, Filter counts) {
    // Summed in ascending order: the results arrive in a different order in every channel.
    std::vector<double> values;
    // One infinite or NaN value would spoil the whole mean, so such values are left out; if none
    // remain, the caller chooses the fallback.
    for (const SyncFmt& format : formats)
        if (counts(format) && std::isfinite(format.*value))
            values.push_back(format.*value);
    if (values.empty())
        return std::nullopt;
    std::ranges::sort(values);
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

// Needs at least one format, as the maximum of an empty range is undefined.
double bestQuality(const SyncFmtCollect& formats) {
    return std::max(0.0, std::ranges::max(formats, {}, &SyncFmt::m_QualL).m_QualL);
}

/// The middle of the columns that the channels' work rectangles span together.
int centreOfAll(const SyncFmtCollect& formats) {
    // Starting from the opposite extremes leaves left above right if all rectangles are empty,
    // which the return below tells by INT_MAX. Rectangles from 0 to 100 and 80 to 200 give 100.
    int left = INT_MAX;
    int right = INT_MIN;
    for (const SyncFmt& format : formats) {
        const CamRect& rect = format.m_WorkRect;
        if (rect.x1 != rect.x2 && rect.y1 != rect.y2) {
            left = std::min(left, rect.x1);
            right = std::max(right, rect.x2);
        }
    }
    return left <= right ? std::midpoint(left, right) : INT_MAX;
}

/// Keeps the candidates with the lowest cost.
template <class Cost>
void keepBest(std::vector<const SyncFmt*>& candidates, Cost cost) {
    double lowest = INFINITY;
    for (const SyncFmt* candidate : candidates)
        lowest = std::min<double>(lowest, cost(*candidate));
    // Near ties stay in, so that the next criterion can decide between them. An empty list passes
    // through unchanged.
    std::erase_if(candidates, [&](const SyncFmt* candidate) { return !vorn::nearlyEqual(cost(*candidate), lowest); });
}

} // namespace

// Narrows the channels that found an end, one criterion after the other: least deviation from the
// expected end, highest quality, widest coverage, nearest to the common centre, leftmost. A later
// criterion counts only among those still tied, so a channel 30 lines off loses to one that is 1
// off, however good its quality. Returns null if no channel found an end; otherwise the pointer
// leads into `formats`.
const SyncFmt* selectLeader(const SyncFmtCollect& formats) {
    std::vector<const SyncFmt*> favourites;
    for (const SyncFmt& format : formats)
        if (foundEnd(format))
            favourites.push_back(&format);

    const double centre = centreOfAll(formats);
    keepBest(favourites, [](const SyncFmt& f) { return std::abs(f.m_End - f.m_ExpEnd); });
    keepBest(favourites, [](const SyncFmt& f) { return -f.m_QualL; });
    keepBest(favourites, [](const SyncFmt& f) { return -f.m_Coverage; });
    keepBest(favourites,
             [&](const SyncFmt& f) { return std::abs(std::midpoint(f.m_WorkRect.x1, f.m_WorkRect.x2) - centre); });
    keepBest(favourites, [](const SyncFmt& f) { return static_cast<double>(f.m_WorkRect.x1); });
    if (favourites.empty())
        return nullptr;
    // Each channel lists itself first, so the name, not the order, must break the last tie.
    return std::ranges::min(favourites, {}, &SyncFmt::m_Source);
}

// The order matters, since each step presupposes the one before. An expired pair has been seen but
// leaves `pair` false, and so reports NoDistance.
AnchorState SyncProcAverage::AnchorEvidence::state() const {
    if (!defined)
        return AnchorState::Undefined;
    if (!seen)
        return AnchorState::NotSeen;
    if (!pair)
        return AnchorState::NoDistance;
    return match ? AnchorState::Valid : AnchorState::OutOfRange;
}

// Expects this channel's own result at the front, hence at least one format.
SyncFmt SyncProcAverage::processFmt(const SyncFmtCollect& formats) {
    const SyncFmt& own = formats.front();
    // Set before the rest, because the log lines and enterSynchronize use it.
    m_Status.m_FmtId = own.m_FormatId;
    MATCH_LOG(INFO) << "SyncProcAverage::processFmt(" << m_Status.m_FmtId << ") msgid=" << own.m_MsgId;

    // Must run before switchState, which needs the evidence; the search for an anchor therefore
    // still sees the state of the format before.
    const AnchorEvidence anchor = evaluateAnchors(formats);
    m_Status.m_SigDist = m_WorkAttr.m_EnableSignalAdjust ? calcSignalDist(formats) : 0.0;

    SyncFmt result;
    result.m_FormatId = own.m_FormatId;
    result.m_Colour = own.m_Colour;
    result.m_AnchorState = anchor.state();
    result.m_Skip = switchState(formats, anchor);
    // One channel with another reference is enough to make the result unfit as a valid one.
    result.m_ValidRef = std::ranges::all_of(
        formats, [&](const SyncFmt& format) { return format.m_ValidRef && format.m_RefFmtId == own.m_RefFmtId; });
    // Channels without a side match would pull the mean towards an old offset, so only those with
    // a quality count.
    result.m_OffsX = meanOf(formats, &SyncFmt::m_OffsX, [](const SyncFmt& f) { return f.m_QualS > 0; }).value_or(0.0);
    // With the last end at 5000 and a valid length of 1000, this predicts 6000.
    result.m_End = m_Status.m_LastEnd + m_Status.m_ValidLen; // unless something better is known

    // Goes by the state after the switch, so the format that ends the Lost state is already
    // handled as Synchronize.
    if (m_Status.m_State == SyncState::Lost)
        processFormatLost(formats, result);
    else if (m_Status.m_State == SyncState::Stable)
        processStable(formats, anchor, result);
    else if (m_Status.m_Leader == anchname)
        followAnchor(anchor, result);
    else
        followLeader(formats, result);

    // Measured from the previous agreed end, so it has to be taken before m_LastEnd moves on.
    result.m_Length = result.m_End - m_Status.m_LastEnd;
    MATCH_LOG(STARTUP) << "processFmt(" << m_Status.m_FmtId << ") end=" << result.m_End
                       << " lastend=" << m_Status.m_LastEnd << " validlen=" << m_Status.m_ValidLen
                       << " sideoffs=" << result.m_OffsX << " skip=" << result.m_Skip;
    m_Status.m_LastEnd = result.m_End;
    return result;
}

bool SyncProcAverage::switchState(const SyncFmtCollect& formats, const AnchorEvidence& anchor) {
    const bool anyMatch = std::ranges::any_of(formats, foundEnd);
    const bool lost = !anyMatch && !anchor.match;
    const bool signalOk = m_Status.m_SigDist != 0.0;
    // With signal adjustment on, a match in the print counts only together with a valid signal
    // distance.
    const bool globalMatch = anyMatch && (signalOk || !m_WorkAttr.m_EnableSignalAdjust);
    const SyncState before = m_Status.m_State;

    switch (before) {
    case SyncState::Lost:
        // Once an anchor is defined, a valid pair of anchors is required, and matches in the print
        // alone do not end the Lost state.
        if (anchor.defined ? anchor.pair : globalMatch) {
            enterSynchronize(formats, anchor);
        } else if (!m_Status.m_OrientLost && std::ranges::all_of(formats, &SyncFmt::m_ValidRef) &&
                   ++m_LostCount >= formatsUntilOrientationLost) {
            m_Status.m_OrientLost = true;
            MATCH_LOG(STARTUP) << "switchState(" << m_Status.m_FmtId << ") - enter ORIENTATION LOST";
        }
        break;
    case SyncState::Synchronize:
        // Results up to the starting format say nothing about the new synchronisation. If it began
        // at format 12, each channel must report at least 13 before the state can change.
        if (!std::ranges::all_of(formats, [this](const SyncFmt& f) { return f.m_SyncFmtId > m_SyncStartFmt; }))
            break;
        m_Status.m_State = lost ? SyncState::Lost : SyncState::Stable;
        // The flag outlasts Synchronize and is cleared only on reaching Stable, so a failed
        // attempt does not end the orientation loss.
        if (!lost && std::exchange(m_Status.m_OrientLost, false))
            MATCH_LOG(STARTUP) << "switchState(" << m_Status.m_FmtId << ") - leave ORIENTATION LOST";
        break;
    case SyncState::Stable:
        // Anchors from before the current definition do not end the Stable state; the prediction
        // carries on meanwhile.
        if (lost && !anchor.expired)
            m_Status.m_State = SyncState::Lost;
        break;
    }

    MATCH_LOG(STARTUP) << "====> switchState(" << m_Status.m_FmtId << ") old=" << nameOf(before)
                       << " new=" << (m_Status.m_State == before ? "" : nameOf(m_Status.m_State))
                       << " ancdef=" << anchor.defined << " ancmatch=" << anchor.match.has_value()
                       << " ancpair=" << anchor.pair << " expired=" << anchor.expired
                       << " sigdef=" << m_WorkAttr.m_EnableSignalAdjust << " sigok=" << signalOk
                       << " globmatch=" << globalMatch;
    // True just for the step out of Lost, whose format bridges an irregular distance and is to be
    // skipped.
    return before == SyncState::Lost && m_Status.m_State != before;
}

void SyncProcAverage::enterSynchronize(const SyncFmtCollect& formats, const AnchorEvidence& anchor) {
    m_Status.m_State = SyncState::Synchronize;
    m_LostCount = 0;
    m_SyncStartFmt = m_Status.m_FmtId;
    // An anchor takes precedence over the channels as leader.
    if (anchor.match) {
        m_Status.m_Leader = anchname;
    } else if (const SyncFmt* leader = selectLeader(formats)) {
        m_Status.m_Leader = leader->m_Source;
    } else {
        MATCH_LOG(ERROR) << "SyncProcAverage::selectLeader(" << m_Status.m_FmtId << ") favlist empty";
        // Possible when an anchor pair is there, but neither an unused anchor nor a found end. The
        // empty name matches no named channel, so the predicted end stands.
        m_Status.m_Leader.clear();
        return;
    }
    MATCH_LOG(STARTUP) << "selectLeader(" << m_Status.m_FmtId << ") selected=" << m_Status.m_Leader;
}

void SyncProcAverage::processFormatLost(const SyncFmtCollect& formats, SyncFmt& result) {
    result.m_QualL = bestQuality(formats);
    if (m_Status.m_SigDist == 0.0) {
        // Ends count here even if the channel found nothing, and the valid length stays as it was.
        result.m_End = meanOf(formats, &SyncFmt::m_End, [](const SyncFmt&) { return true; }).value_or(result.m_End);
        return;
    }
    MATCH_LOG(STARTUP) << "processFormatLost(" << m_Status.m_FmtId << ") signal len=" << m_Status.m_SigDist;
    m_Status.m_ValidLen = m_Status.m_SigDist;
    result.m_End = m_Status.m_LastEnd + m_Status.m_SigDist;
}

void SyncProcAverage::followAnchor(const AnchorEvidence& anchor, SyncFmt& result) {
    // Zero until a first pair has been accepted. The predicted end was computed before this, so a
    // new length affects the prediction only from the next format on.
    if (m_AnchorDist != 0.0)
        m_Status.m_ValidLen = m_AnchorDist;
    if (!anchor.match)
        return;

    const double position = *anchor.match;
    if (!result.m_Skip) {
        result.m_End = calcEndFromAnchor(position);
        m_Status.m_ValidLen = result.m_End - m_Status.m_LastEnd;
        MATCH_LOG(STARTUP) << "processSynchronize(" << m_Status.m_FmtId << ") anchpos=" << position
                           << " ancdist=" << m_AnchorDist << " ancend=" << result.m_End;
        return;
    }
    // The anchor lies at a fraction of its format, so going back by that fraction gives the start,
    // and one distance on gives the end. With position 0.25, distance 1000 and an anchor at 5250,
    // the end is 6000.
    const double anchorLines = m_SyncUnit.anchor().position * m_AnchorDist;
    result.m_End = position - anchorLines + m_AnchorDist;
    // Avoids a stub of less than half a format: after a last end of 5600, 6000 is too near and
    // becomes 7000. The valid length keeps the anchor distance, as the skipped format's own length
    // is irregular.
    if (result.m_End < m_Status.m_LastEnd + 0.5 * m_AnchorDist)
        result.m_End += m_AnchorDist;
    MATCH_LOG(STARTUP) << "processSynchronize(" << m_Status.m_FmtId << ") SKIP  anchpos=" << position
                       << " ancdist=" << m_AnchorDist << " ancend=" << result.m_End << " anclines=" << anchorLines;
}

void SyncProcAverage::followLeader(const SyncFmtCollect& formats, SyncFmt& result) {
    const auto leader = std::ranges::find(formats, m_Status.m_Leader, &SyncFmt::m_Source);
    if (leader == formats.end())
        return;
    // The leader's end is taken even without a match of its own; only the valid length asks for
    // more.
    result.m_End = leader->m_End;
    result.m_QualL = leader->m_QualL;
    const double length = result.m_End - m_Status.m_LastEnd;
    // A skipped format's length reaches back to an end from the Lost state, so it must not become
    // the length for predictions.
    if (foundEnd(*leader) && !result.m_Skip && isNearNominal("isValidLength", length, m_WorkAttr.m_LengthRange))
        m_Status.m_ValidLen = length;
}

void SyncProcAverage::processStable(const SyncFmtCollect& formats, const AnchorEvidence& anchor, SyncFmt& result) {
    result.m_QualL = bestQuality(formats);
    const char* mode = "default";
    // A found end beats the anchor, and the anchor beats the prediction set by processFmt.
    if (const auto mean = meanOf(formats, &SyncFmt::m_End, foundEnd)) {
        mode = "average";
        result.m_End = *mean;
        m_Status.m_ValidLen = *mean - m_Status.m_LastEnd;
    } else if (anchor.match) {
        mode = "anchor";
        // Uses just the distance between anchors, not the position of the matched one.
        result.m_End = m_Status.m_LastEnd + m_AnchorDist;
        m_Status.m_ValidLen = m_AnchorDist;
    }
    MATCH_LOG(INFO) << "SyncProcAverage::processStable(" << m_Status.m_FmtId << ") " << mode
                    << " lastend=" << m_Status.m_LastEnd << " validlen=" << m_Status.m_ValidLen
                    << " end=" << result.m_End;
}

SyncProcAverage::AnchorEvidence SyncProcAverage::evaluateAnchors(const SyncFmtCollect& formats) {
    AnchorEvidence evidence{.defined = m_SyncUnit.anchor().enabled};
    if (!evidence.defined)
        return evidence;
    const AnchorMap anchors = m_SyncUnit.getAnchorMap(formats);
    calcAnchorDist(anchors, evidence);
    // Without a valid pair no single anchor is trusted, whatever its position.
    if (evidence.pair)
        evidence.match = getValidAnchor(anchors);
    return evidence;
}

void SyncProcAverage::calcAnchorDist(const AnchorMap& anchors, AnchorEvidence& evidence) {
    // Without a newer anchor `seen` stays false, so an old pair is not judged again for the next
    // format.
    if (anchors.size() < 2 || anchors.rbegin()->first <= m_LastAnchor)
        return;
    const AnchorData& newest = anchors.rbegin()->second;
    const AnchorData& second = std::next(anchors.rbegin())->second;
    // Remembered even if the pair is then rejected.
    m_LastAnchor = newest.m_Pos;

    const double distance = newest.m_Pos - second.m_Pos;
    evidence.seen = true;
    // Both anchors must stem from the current definition: with definition 8, a pair from 7 and 8
    // has expired.
    evidence.expired = std::min(newest.m_DefFmtId, second.m_DefFmtId) < m_SyncUnit.anchor().formatId;
    evidence.pair = !evidence.expired && isNearNominal("isValidAnchorDist", distance, m_WorkAttr.m_LengthRange);
    if (evidence.pair) {
        m_AnchorDist = distance;
        MATCH_LOG(INFO) << "SyncProcAverage::calcAnchorDist(" << m_Status.m_FmtId << ") anchordist=" << distance;
    }
}

std::optional<double> SyncProcAverage::getValidAnchor(const AnchorMap& anchors) {
    const bool anywhere = m_Status.m_State == SyncState::Lost;
    if (anywhere)
        MATCH_LOG(STARTUP) << "getValidAnchor(" << m_Status.m_FmtId << ") ancpos=" << anchors.rbegin()->first
                           << " lastpos=" << m_UsedAnchor;
    int rejected = 0;
    // Searches from the newest back to the last one used, so no anchor serves twice. While Lost,
    // the newest is taken at any position, as there is no dependable expectation. At most two
    // rejections are logged.
    for (auto anchor = anchors.rbegin(); anchor != anchors.rend() && anchor->first > m_UsedAnchor; ++anchor)
        if (anywhere || isAnchorInRange(anchor->first, rejected++ < 2))
            return m_UsedAnchor = anchor->first;
    return std::nullopt;
}

// With the margin of 0.05, a position of 0.97 wraps, while 0.95 does not.
bool SyncProcAverage::anchorWraps() const {
    return m_SyncUnit.anchor().position > 1.0 - anchorMargin;
}

bool SyncProcAverage::isAnchorInRange(double position, bool log) const {
    // The expected place lies one format back for an anchor that wraps. For a last end of 5000, a
    // valid length of 1000 and a range of 50, position 0.25 allows 5200 to 5300, and position 0.98
    // allows 4930 to 5030.
    const double refEnd = m_Status.m_LastEnd - (anchorWraps() ? m_Status.m_ValidLen : 0.0);
    const double anchorLines = m_SyncUnit.anchor().position * m_Status.m_ValidLen;
    const double begin = refEnd + anchorLines - m_WorkAttr.m_MatchRange;
    const double end = begin + 2.0 * m_WorkAttr.m_MatchRange;
    if (begin <= position && position <= end)
        return true;
    if (log)
        MATCH_LOG(WARNING) << "SyncProcAverage::isAnchorInRange(" << m_Status.m_FmtId << ") ancpos=" << position
                           << " refend=" << refEnd << " lastend=" << m_Status.m_LastEnd
                           << " tollines=" << m_WorkAttr.m_MatchRange << " anclines=" << anchorLines << " beg=" << begin
                           << " end=" << end;
    return false;
}

double SyncProcAverage::calcEndFromAnchor(double position) const {
    // Counts formats from the start of the previous one to the anchor, which is one more unless
    // the anchor wraps. With a last end of 5000, a valid length of 1000, position 0.25 and an
    // anchor at 5260, the length is 1260 / 1.25 = 1008 and the end 6008.
    const double relPos = m_SyncUnit.anchor().position + (anchorWraps() ? 0.0 : 1.0);
    const double length = (position - (m_Status.m_LastEnd - m_Status.m_ValidLen)) / relPos;
    const double end = m_Status.m_LastEnd + length;
    MATCH_LOG(STARTUP) << "calcEndFromAnchor(" << m_Status.m_FmtId << ") anchorpos=" << position << " relpos=" << relPos
                       << " len=" << length << " end=" << end;
    return end;
}

double SyncProcAverage::calcSignalDist(const SyncFmtCollect& formats) const {
    const std::vector<double> signals = m_SyncUnit.getSigCollMap(formats);
    if (signals.size() < 2)
        return 0.0;
    int rejected = 0;
    // Walks neighbouring pairs from the back and takes the first plausible distance, so a stray
    // signal costs only the pairs it belongs to. For 0, 1000, 1990, 2100 and a nominal 1000 +/-
    // 50, 110 is rejected and 990 returned.
    for (size_t later = signals.size() - 1; later > 0; --later) {
        const double distance = signals[later] - signals[later - 1];
        if (isNearNominal("isValidSignalDist", distance, m_WorkAttr.m_SignalRange, rejected++ < 2)) {
            MATCH_LOG(INFO) << "SyncProcAverage::calcSignalDist(" << m_Status.m_FmtId << ") sigdist=" << distance;
            return distance;
        }
    }
    MATCH_LOG(WARNING) << "SyncProcAverage::calcSignalDist(" << m_Status.m_FmtId << ") NO SIGDIST FOUND";
    // Zero stands for no distance, which switchState and processFormatLost test for.
    return 0.0;
}

// Both bounds are included: 1000 +/- 50 accepts 950 and 1050. `check` names the caller in the log
// and also picks the label of the value.
bool SyncProcAverage::isNearNominal(const char* check, double lines, int range, bool log) const {
    const bool length = std::string_view(check) == "isValidLength";
    const double lower = static_cast<double>(m_WorkAttr.m_NomLines) - range;
    const double upper = static_cast<double>(m_WorkAttr.m_NomLines) + range;
    if (lower <= lines && lines <= upper)
        return true;
    if (log)
        MATCH_LOG(WARNING) << "SyncProcAverage::" << check << "(" << m_Status.m_FmtId << ") OUT OF RANGE"
                           << (length ? " len=" : " dist=") << lines << " min=" << lower << " max=" << upper;
    return false;
}

} // namespace zel::alignment

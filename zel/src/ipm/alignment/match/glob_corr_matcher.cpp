/*
 * Cuts the stream of lines into formats. Each frame is first reduced to one mean colour per line,
 * which goes into a history, while its pixels feed the side alignment. Searching then correlates
 * the new lines with the active reference, picks the end near the expected one and predicts the
 * next end, from the matcher's own length or from the shared sync status. A new reference is cut
 * into m_NextRefL and takes over only when a format is delivered. A frame must be processed before
 * it is searched, and one search delivers at most one format.
 */
#include "zel/src/ipm/alignment/match/glob_corr_matcher.hpp"

#include "platform/pixkit/sums.hpp"
#include "zel/src/ipm/alignment/match/match_log.hpp"
#include "zel/src/ipm/alignment/match/peak_choice.hpp"
#include "zel/src/tools/profiler.hpp"
#include "zel/src/tools/zel_exception.hpp"

#include <utility>

namespace zel::alignment {
namespace {

using RefState = Reference::State;

constexpr Line formatsOfHistory = 10;
/// Lines projected at once, which stay in the caches for the column sums as well.
constexpr int chunkLines = 16;

} // namespace

GlobCorrMatcher::GlobCorrMatcher(RefStateCallback cbRefStateChg, LineSource& lines, const FmWorkAttr& workAttr,
                                 const SyncStatus& sync, const AnchorSetting& anchor, ::pixkit::RowPool* pool)
    : MatchProcessorBase(workAttr),
      m_CbRefStateChg(std::move(cbRefStateChg)),
      m_Lines(lines),
      m_Pool(pool),
      m_Sync(sync),
      m_Anchor(anchor),
      m_Side(lines, workAttr),
      m_FmtLen(workAttr.m_NomLines),
      m_NextExpEnd(workAttr.m_NomLines) {}

void GlobCorrMatcher::reconfigure(const FmWorkAttr& previous) {
    MATCH_LOG(STARTUP) << "evaluateAttributes() sheetrect=" << m_WorkAttr.m_WorkRect;
    // Everything derived from the old length goes. With both references empty, the next format is
    // taken at its expected end without a search, and a new reference is cut from it.
    if (previous.m_NomLines != m_WorkAttr.m_NomLines) {
        MATCH_LOG(STARTUP) << "GlobCorrMatcher::evaluateAttributes() Nomlines changed!";
        m_FmtLen = m_WorkAttr.m_NomLines;
        m_NextExpEnd = m_FmtEnd + m_FmtLen;
        m_RefL = m_NextRefL = {};
    }
    if (previous.m_WorkRect != m_WorkAttr.m_WorkRect)
        MATCH_LOG(STARTUP) << "GlobCorrMatcher::evaluateAttributes() Sheetrect changed!";
    m_Side.reconfigure(previous);
}

void GlobCorrMatcher::processFrame(const FrameInfo& frame) {
    // The frame comes on top of the history, so that a frame of many short formats fits as well.
    const Line height = frame.m_EndLine - frame.m_FirstLine;
    // With 1000 nominal lines and a frame of 500, both rings hold at least 10500 lines. They are
    // replaced together and only when they must grow, which drops the history held so far.
    const Line capacity = formatsOfHistory * m_WorkAttr.m_NomLines + height;
    if (capacity > m_CorrL.capacity()) {
        m_ProjL = GlobProjection(capacity);
        m_CorrL = CorrResultRing(capacity);
    }

    // The entries start out black and are inserted at the end whatever happens in between, so an
    // invalid frame or one whose lines are not held still fills its place in the history.
    GpDataArray entries(height);
    const auto view = frame.m_Valid ? m_Lines.requestView(frame.m_FirstLine, frame.m_EndLine) : std::nullopt;
    if (!frame.m_Valid) {
        MATCH_LOG(ERROR) << "GlobCorrMatcher::processFrame() INVALID start=" << frame.m_FirstLine
                         << " end=" << frame.m_EndLine;
    } else if (view) {
        m_LineRate = frame.m_LinesPerSec;
        const CamRect& sheet = m_WorkAttr.m_WorkRect;
        const GlobProjJobX job{sheet.x1, sheet.width(), m_WorkAttr.m_EnableProjFilter};
        try {
            // Workers take separate chunks, which smoothing across lines rules out. If the columns
            // do not fit the view, the shared way declines before it has touched any sums, and the
            // single-threaded way raises the error that turns the frame black.
            if (!m_Pool || job.filter || !projectShared(frame.m_FirstLine, *view, job, entries))
                projectAlone(frame.m_FirstLine, *view, job, entries);
        } catch (const ZelException& error) {
            MATCH_LOG(ERROR) << "GlobCorrMatcher::processFrame() " << error.what();
            // Some chunks may have been projected before the error, so the whole frame is reset
            // rather than left half filled.
            entries.assign(height, {});
            m_Side.forgetLines();
        }
    }
    if (!view)
        m_Side.forgetLines();
    m_ProjL.insert(frame.m_FirstLine, entries);
}

void GlobCorrMatcher::projectAlone(Line first, const ::pixkit::bgr8c_view_t& view, const GlobProjJobX& job,
                                   GpDataArray& entries) {
    // Smoothing looks across lines, so only a plain projection goes by chunks.
    const int height = view.height();
    // A plain projection of 40 lines runs in chunks of 16, 16 and 8. With smoothing, or with the
    // projection switched off, the one pass covers the full height.
    const int chunk = m_ProjEnabled && !job.filter ? chunkLines : height;
    if (m_ProjEnabled && job.filter)
        entries = job.process(view);
    for (int y = 0; y < height; y += chunk) {
        const auto lines = ::pixkit::part_of(view, 0, y, view.width(), std::min(chunk, height - y));
        if (m_ProjEnabled && !job.filter)
            std::ranges::copy(job.process(lines), entries.begin() + y);
        m_Side.addLines(first + y, lines);
    }
}

bool GlobCorrMatcher::projectShared(Line first, const ::pixkit::bgr8c_view_t& view, const GlobProjJobX& job,
                                    GpDataArray& entries) {
    if (!job.fits(view))
        return false;
    // The workers take chunks of lines, which stay in their caches for the column sums; those are exact, so they can
    // be summed apart and added up afterwards.
    ColumnBlocks& blocks = m_Side.lineColumns();
    // The plan ties the following steps together: each busy worker blanks its partial sums, adds
    // its lines to them, and after the run they are gathered one by one and finished.
    const ColumnBlocks::Plan plan = blocks.prepare(first, view);
    // A worker clears its sums when it first gets lines, so that a short frame costs only the workers it keeps busy.
    m_Partials.resize(m_Pool->threads());
    // Char rather than bool, because vector<bool> packs its flags into shared words and workers
    // setting neighbouring flags would race.
    std::vector<char> working(m_Partials.size(), false); // each worker writes its own
    std::vector<std::array<uint32_t, 3>> sums(m_ProjEnabled ? view.height() : 0);
    m_Pool->run(view.height(), chunkLines, [&](int top, int bottom, int worker) {
        if (!std::exchange(working[worker], true))
            blocks.blank(plan, m_Partials[worker]);
        // Each line has its own slot in the sums, so the workers need no lock. The offset is three
        // bytes per pixel, and with the projection off the loop does not run.
        for (int y = top; y < bottom && m_ProjEnabled; ++y)
            sums[y] = ::pixkit::sum_channels(::pixkit::row_data(view, y) + 3 * job.firstColumn,
                                             static_cast<size_t>(job.width));
        blocks.sum(plan, view, top, bottom, m_Partials[worker]);
    });
    for (size_t worker = 0; worker < m_Partials.size(); ++worker)
        if (working[worker])
            blocks.gather(plan, m_Partials[worker]);
    blocks.finish(plan);
    if (m_ProjEnabled)
        entries = job.meansOf(sums);
    return true;
}

void GlobCorrMatcher::processCorrLength(Line end) {
    if (m_RefL.state == RefState::None)
        return;
    // The first window that is fully held ends here: with an oldest line of 5000 and a reference
    // of 1000 lines it covers 5000 to 5999. If the history has moved past m_CorrEndL, the
    // positions in between are skipped.
    const Line firstPossible = m_ProjL.oldest() + m_RefL.size() - 1;
    if (m_CorrEndL < firstPossible) {
        MATCH_LOG(ERROR) << "GlobCorrMatcher::processCorrLength() FAILED for start=" << m_CorrEndL << " end=" << end;
        m_CorrEndL = firstPossible;
    }
    // The sequence starts a reference length back, so that the first window ends at m_CorrEndL.
    // The returned count moves that position on, and the next frame resumes there.
    if (m_CorrEndL < end)
        m_CorrEndL += Correlate::process(m_ProjL.getSeq(m_CorrEndL + 1 - m_RefL.size(), end), m_RefL, m_CorrEndL,
                                         m_CorrL, m_Pool);
}

std::optional<SyncFmt> GlobCorrMatcher::findFormat(const FrameInfo& frame, DebugInfo& debug) {
    processCorrLength(frame.m_EndLine);
    const std::optional<Match> match = identifyFormat(frame.m_EndLine, debug.m_CorrDebug.m_Length);
    if (!match)
        return std::nullopt;

    SyncFmt format = newFormat(match->end, match->length, m_LineRate);
    // A skipped format was not measured, so it gets no side alignment or mean colour of its own,
    // and the offset and quality below are those the side alignment already had.
    if (!match->skip) {
        m_Side.processSideAlignment(match->end, match->length, debug.m_CorrDebug.m_Side);
        sendFmtDebug(format, debug);
        format.m_Colour = calcMeanColour(match->end - match->length, match->end);
    }
    format.m_ExpEnd = match->expected;
    format.m_QualL = match->quality;
    format.m_Skip = match->skip;
    format.m_OffsX = m_Side.offset();
    format.m_QualS = m_Side.quality();
    // The format gets the sync format that was current when its expected end was set, one format
    // ago; the present one is kept for the next.
    format.m_SyncFmtId = std::exchange(m_NextSyncFmtId, m_Sync.m_FmtId);
    format.m_RefFmtId = m_RefL.formatId;
    format.m_ValidRef = m_RefL.state == RefState::Valid;

    // This comes last because the fields above must name the reference the format was matched
    // with, not its successor.
    activateReferences();
    return format;
}

std::optional<GlobCorrMatcher::Match> GlobCorrMatcher::identifyFormat(Line end, CorrSequence& curve) {
    // The search waits until the whole range behind the expected end is there. For 8000 and a
    // range of 50 the frame end and the last correlated position must both exceed 8050.
    const Line limit = nearestLine(m_NextExpEnd) + m_WorkAttr.m_MatchRange;
    if (m_WorkAttr.m_NomLines < 1 || limit >= end)
        return std::nullopt;
    if (m_NextRefL.state == RefState::None)
        return assumeFirstFormat();
    // Without an active reference nothing is correlated, and there is nothing to wait for.
    if (m_RefL.state != RefState::None && limit >= m_CorrL.lastPosition())
        return std::nullopt;

    // The expected end is the default verdict, with quality 0; it stands whenever the search below
    // finds nothing it can use.
    Match match{.expected = m_NextExpEnd, .end = m_NextExpEnd, .length = m_NextExpEnd - m_FmtEnd};
    const bool lost = m_Sync.m_State == SyncState::Lost;
    // Only when the orientation is lost too, with no anchor and no own mode, is the expected end
    // too doubtful to search around.
    if (lost && m_Sync.m_OrientLost && !m_Anchor.enabled && !m_OwnMode)
        recoverMatch(match);
    else
        searchNearExpected(match, curve);
    expectNextFormat(match);

    MATCH_LOG(STARTUP) << "identifyFormat(" << m_NextFmtId << ") fmtend=" << match.end << " exp=" << match.expected
                       << " exp new=" << m_NextExpEnd << " len=" << match.length << " qual=" << match.quality
                       << " skip=" << match.skip << " flost=" << lost << " sigdef=" << m_WorkAttr.m_EnableSignalAdjust
                       << " sigdist=" << m_Sync.m_SigDist << " lps=" << m_LineRate;
    return match;
}

// There is nothing to correlate with yet, so the expected end is accepted with quality 0. The
// lines up to it become a provisional reference against which the following formats are searched.
// The sync status is not consulted.
GlobCorrMatcher::Match GlobCorrMatcher::assumeFirstFormat() {
    buildReferenceL(m_FmtEnd, m_NextExpEnd, m_NextFmtId, Reason::First);
    m_FmtLen = m_NextExpEnd - m_FmtEnd;
    m_FmtEnd = m_NextExpEnd;
    setNextExpEnd(m_FmtEnd + m_FmtLen);
    return {.expected = m_FmtEnd, .end = m_FmtEnd, .length = m_FmtLen};
}

void GlobCorrMatcher::searchNearExpected(Match& match, CorrSequence& curve) {
    const std::optional<CorrMaxData> peak = searchMatch(lineAt(match.expected), curve);
    if (!peak || !isValidLength(peak->precisePos, m_FmtEnd)) {
        // The reference may be what failed to match, so a new provisional one is cut from the
        // assumed format, unless a valid one is in place.
        buildReferenceL(m_FmtEnd, match.end, m_NextFmtId, Reason::NoMatch);
        return;
    }
    // The channels are lost and no signal distance was known when this end was predicted, so the
    // peak is ignored and the expected end stays.
    if (m_Sync.m_State == SyncState::Lost && m_WorkAttr.m_EnableSignalAdjust && !m_HadSigDist) {
        MATCH_LOG(STARTUP) << "identifyFormat(" << m_NextFmtId << ") SUPPRESSED";
        return;
    }
    match.end = peak->precisePos;
    match.length = match.end - m_FmtEnd;
    match.quality = peak->quality;
    // A provisional reference was cut between assumed ends. Now that a match has measured the end,
    // it is replaced by the format just found.
    if (m_RefL.state == RefState::Provisional)
        buildReferenceL(m_FmtEnd, match.end, m_NextFmtId, Reason::Confirm);
}

std::optional<CorrMaxData> GlobCorrMatcher::searchMatch(Line expected, CorrSequence& curve) const {
    const Line range = m_WorkAttr.m_MatchRange;
    // For an expected end of 8000 and a range of 50 this covers positions 7950 to 8049, all of
    // them correlated because identifyFormat has waited for them.
    const CorrWindow window{m_CorrL, expected - range, 2 * range};
    curve = m_CorrL.copy(window.start, window.start + window.count);

    const PeakList peaks = Correlate::calcPrecisePeaks(window, m_WorkAttr.peakCriteria(m_WorkAttr.m_MinGlobCorr));
    const std::optional<CorrMaxData> peak = findBestPeak(peaks, expected, range);
    if (peak)
        MATCH_LOG(INFO) << "GlobCorrMatcher::searchMatch(" << m_NextFmtId << ") peak=" << peak->precisePos;
    else
        MATCH_LOG(WARNING) << "GlobCorrMatcher::searchMatch(" << m_NextFmtId
                           << ") MATCH LOST-L reason=2 expected=" << expected << " start=" << window.start
                           << " range=" << range;
    return peak;
}

bool GlobCorrMatcher::isValidLength(double end, double begin) const {
    // Both limits are inclusive: with 1000 nominal lines and a length range of 30, lengths from
    // 970 to 1030 pass. A NaN length fails the comparison and is refused.
    const double length = end - begin;
    const double shortest = static_cast<double>(m_WorkAttr.m_NomLines) - m_WorkAttr.m_LengthRange;
    const double longest = static_cast<double>(m_WorkAttr.m_NomLines) + m_WorkAttr.m_LengthRange;
    if (shortest <= length && length <= longest)
        return true;
    MATCH_LOG(WARNING) << "GlobCorrMatcher::isValidLength(" << m_NextFmtId << ") FAILED  len=" << length
                       << " minlen=" << shortest << " maxlen=" << longest << " end=" << end << " beg=" << begin;
    return false;
}

void GlobCorrMatcher::recoverMatch(Match& match) const {
    // Two format lengths back from the expected end leave room for a pair of peaks one format
    // apart. Too early in the stream for that, the match keeps its assumed end and is not marked
    // as skipped.
    const Line start = nearestLine(match.expected - 2 * m_FmtLen);
    if (start < 0)
        return;
    const CorrWindow window{m_CorrL, start, nearestLine(match.expected) - start};
    const PeakList peaks = Correlate::calcPrecisePeaks(window, m_WorkAttr.peakCriteria(m_WorkAttr.m_MinGlobCorr));
    // The measured signal distance is preferred as the spacing of the pair; a distance of 0 means
    // there is none.
    const bool bySignal = m_WorkAttr.m_EnableSignalAdjust && m_Sync.m_SigDist != 0.0;
    const double validLen = bySignal ? m_Sync.m_SigDist : m_WorkAttr.m_NomLines;

    const auto pair = findFormatPeaks(peaks, match.expected, validLen, m_FmtLen, m_WorkAttr.m_MatchRange);
    if (!pair) {
        MATCH_LOG(WARNING) << "GlobCorrMatcher::recoverMatch(" << m_NextFmtId
                           << ") findFormatPeaks Failed start=" << start << " range=" << window.count
                           << " validlen=" << validLen;
        return;
    }
    const double position = pair->end.precisePos;
    // A peak in the first half of the format marks its start. With the last end at 7000 and a
    // length of 1000, a peak at 7020 gives an end of 8020, while one at 7960 is the end itself.
    const bool isStart = position <= m_FmtEnd + 0.5 * m_FmtLen;
    match.end = isStart ? position + m_FmtLen : position;
    // The end may have jumped, so its distance from the last end is no format length; the previous
    // length is kept and the format is marked as skipped.
    match.length = m_FmtLen;
    match.quality = pair->end.quality;
    match.skip = true;
    MATCH_LOG(STARTUP) << "identifyFormat(" << m_NextFmtId << ") pairlen=" << pair->length << " resultpos=" << position
                       << " lastend=" << m_FmtEnd;
}

void GlobCorrMatcher::expectNextFormat(const Match& match) {
    // Both are set before the next end is predicted, since setNextExpEnd checks its argument
    // against m_FmtEnd.
    m_FmtEnd = match.end;
    m_FmtLen = match.length;

    const bool lost = m_Sync.m_State == SyncState::Lost;
    const bool sigAdjust = m_WorkAttr.m_EnableSignalAdjust;
    // Following means that the channels are synchronized and another one leads. A leader keeps to
    // its own mode if it is in it.
    const bool follow = m_Sync.m_State == SyncState::Synchronize && m_Sync.m_Leader != m_WorkAttr.m_IpmId;
    // Own mode needs a real match, as an assumed end has quality 0 and gives nothing to go by.
    if (!m_OwnMode && lost && match.quality > 0 && !sigAdjust) {
        MATCH_LOG(STARTUP) << "identifyFormat(" << m_NextFmtId << ") enter OWN mode end=" << m_FmtEnd
                           << " len=" << m_FmtLen << " skip=" << match.skip;
        m_OwnMode = true;
    }
    if (follow && std::exchange(m_OwnMode, false))
        MATCH_LOG(STARTUP) << "identifyFormat(" << m_NextFmtId << ") leave OWN mode";

    if (m_OwnMode) {
        setNextExpEnd(m_FmtEnd + m_FmtLen);
        return;
    }
    // Remembered for the next search, which has to know whether its expected end was set while a
    // signal distance was there.
    m_HadSigDist = m_Sync.m_SigDist != 0.0;
    adjExpEnd(follow || (lost && sigAdjust && m_HadSigDist));
}

void GlobCorrMatcher::adjExpEnd(bool rebuild) {
    // m_NextFmtId is still the format being judged, hence the 1 for its successor. If that is 7
    // and the sync status holds format 5, ending at 5000 with a length of 1000, format 8 is
    // expected at 3 * 1000 + 5000 = 8000.
    const uint32_t ahead = m_NextFmtId + 1 - m_Sync.m_FmtId;
    MATCH_LOG(INFO) << "GlobCorrMatcher::adjExpEnd()  commlines=" << m_Sync.m_ValidLen << " fmtdiff=" << ahead;
    setNextExpEnd(m_Sync.m_ValidLen * ahead + m_Sync.m_LastEnd);
    if (rebuild)
        buildReferenceL(m_Sync.m_LastEnd - m_Sync.m_ValidLen, m_Sync.m_LastEnd, m_Sync.m_FmtId, Reason::Follow);
}

void GlobCorrMatcher::setNextExpEnd(double end) {
    // An end that does not advance would let one frame complete formats for ever.
    m_NextExpEnd = std::isfinite(end) && end >= m_FmtEnd + 1 ? end : m_FmtEnd + m_WorkAttr.m_NomLines;
}

void GlobCorrMatcher::adjust(SyncState before, SyncState after) {
    // A leader can still be in own mode while synchronized. Ending it here lets the next search
    // use the sync status, or the recovery, again.
    if (before == SyncState::Synchronize && after != before && std::exchange(m_OwnMode, false))
        MATCH_LOG(STARTUP) << "adjust(" << m_NextFmtId << ") leave OWN mode";
}

void GlobCorrMatcher::refreshRef(const SyncFmt& format) {
    MATCH_LOG(STARTUP) << "refreshRef() fmt=" << format.m_FormatId;
    const double start = format.m_End - format.m_Length;
    buildReferenceL(start, format.m_End, format.m_FormatId, Reason::Refresh);
    m_Side.buildReferenceS(nearestLine(start), nearestLine(format.m_End), format.m_FormatId);
}

void GlobCorrMatcher::buildReferenceL(double start, double end, uint32_t formatId, Reason reason) {
    // A valid reference gives way only to another refresh, so later matches, misses or sync
    // updates cannot degrade it.
    if (m_NextRefL.state == RefState::Valid && reason != Reason::Refresh)
        return;
    MATCH_LOG(INFO) << "GlobCorrMatcher::buildReferenceL(" << formatId << ") start=" << nearestLine(start)
                    << " end=" << nearestLine(end) << " reason=" << static_cast<int>(reason);
    // Following changes the lines and the format id but keeps the state, and reports nothing.
    if (!m_NextRefL.fill(m_ProjL, nearestLine(start), nearestLine(end), formatId) || reason == Reason::Follow)
        return;

    m_NextRefL.state = reason == Reason::Refresh   ? RefState::Valid
                       : reason == Reason::Confirm ? RefState::Confirmed
                                                   : RefState::Provisional;
    const MatchRefState reported = reason == Reason::Refresh ? MatchRefState::Trained : MatchRefState::Untrained;
    // The callback hears only changes: provisional and confirmed both count as untrained, so going
    // from one to the other is silent.
    if (std::exchange(m_RefState, reported) != reported)
        m_CbRefStateChg(reported);
}

void GlobCorrMatcher::activateReferences() {
    m_Side.activateReference();
    // An unchanged reference keeps its results; otherwise all of them belong to the old one and
    // are dropped. Correlation restarts at the end of the new reference, and the next search
    // catches up from the projection history.
    if (m_NextRefL.formatId == m_RefL.formatId && m_NextRefL.state == m_RefL.state)
        return;
    m_RefL = m_NextRefL;
    m_CorrL.clear();
    m_CorrEndL = m_RefL.end;
    MATCH_LOG(INFO) << "GlobCorrMatcher::findFormat() LREF changed to fmt " << m_RefL.formatId
                    << " state=" << static_cast<int>(m_RefL.state) << " corrend=" << m_CorrEndL;
}

MeanColour GlobCorrMatcher::calcMeanColour(double start, double end) const {
    const tools::ProfileTimer timer("calcMeanColour_timer", true, 50);
    const GpSequence lines = m_ProjL.getSeq(lineAt(start), lineAt(end));
    MeanColour colour{};
    // With no lines held, the colour stays zero and the division by zero is avoided.
    if (!lines.empty())
        std::ranges::transform(Correlate::buildSum(lines).channels, colour.begin(),
                               [&](int64_t sum) { return static_cast<float>(sum) / static_cast<float>(lines.size()); });
    return colour;
}

void GlobCorrMatcher::sendFmtDebug(const SyncFmt& format, DebugInfo& debug) const {
    const Line start = nearestLine(format.m_End - format.m_Length);
    const Line end = nearestLine(format.m_End);
    if (const GpSequence lines = m_ProjL.getSeq(start, end); !lines.empty())
        debug.m_PrjDebug.push_back(
            {"FormatInfo", static_cast<int32_t>(format.m_FormatId), start, end, {lines.begin(), lines.end()}});
}

} // namespace zel::alignment

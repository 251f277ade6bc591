/*
 * Turns frames and the peers' results into agreed, published formats. A frame yields signals,
 * formats and an anchor sighting; these are sorted by position, numbered with one counter, sent
 * out and then fed to the sync unit, where the peers' records arrive as well. Each inserted format
 * may complete the set for m_WorkFmt, the one format being agreed on; the agreed result is then
 * published at once, or parked while an own command is still pending. The work attributes are
 * shared by reference with the processor, matcher, anchor and publisher, so they must be set
 * before the first frame.
 */
#include "zel/src/ipm/alignment/match/format_match.hpp"

#include "zel/src/ipm/alignment/match/glob_corr_matcher.hpp"
#include "zel/src/ipm/alignment/match/match_log.hpp"
#include "zel/src/ipm/alignment/match/sync_average.hpp"

#include <utility>

namespace zel::alignment {
namespace {

/// The channels' signals of one print start lie within this share of a format.
constexpr double signalSpread = 0.25;

// Sort key of a match along the web: a format counts by its end, a signal or an anchor by its
// position. For a SyncFmt the non-template overload wins over the generic one.
struct Position {
    double operator()(const SyncFmt& format) const { return format.m_End; }
    double operator()(const auto& mark) const { return mark.m_Pos; }
};

} // namespace

// The initialisers rely on the order of the member declarations: m_WorkAttr and m_SyncUnit come
// first because the others take references to them, and m_SyncProc precedes the matcher, which is
// given its status. The matcher's callback captures this, so the object must stay where it was
// built.
FormatMatch::FormatMatch(LineSource& lines, Output output, FormatPublisher::WarpStarter startWarp,
                         ::pixkit::RowPool* pool)
    : m_Output(std::move(output)),
      m_SyncProc(std::make_unique<SyncProcAverage>(m_SyncUnit, m_WorkAttr)),
      m_Matcher(std::make_unique<GlobCorrMatcher>(
          [this](MatchRefState state) {
              sendInfo(FmInfo::RefStateChanged, static_cast<int16_t>(state), internalToken);
          },
          lines, m_WorkAttr, m_SyncProc->status(), m_SyncUnit.anchor(), pool)),
      m_Anchor(lines, m_WorkAttr, m_SyncUnit.anchor(), pool),
      m_Publisher(m_WorkAttr, std::move(startWarp)) {}

// Overload resolution on the payload type picks the handler, so a new alternative in FmInput does
// not compile until a handle() accepts it.
void FormatMatch::process(const FmInput& input, Token token) {
    std::visit([&](const auto& payload) { handle(payload, token); }, input);
}

void FormatMatch::sendInfo(FmInfo::Type type, int16_t value, Token token) {
    m_Output(FmInfo{type, value}, token);
}

void FormatMatch::handle(const FmWorkAttr& workAttr, Token token) {
    MATCH_LOG(STARTUP) << "SyncUnit::print() svrcnt=" << workAttr.m_NofIpm
                       << " sigena=" << workAttr.m_EnableSignalAdjust;
    m_SyncProc->setNomFmtLength(workAttr.m_NomLines);
    m_SyncUnit.setSvrCnt(workAttr.m_NofIpm);
    changeWorkAttr(workAttr);
    sendInfo(FmInfo::WorkAttrTaken, 0, token);
}

// Assigns into the existing m_WorkAttr, so the references held by the parts stay valid and already
// see the new values when reconfigure runs. The previous values are passed along because they can
// no longer be read from there.
void FormatMatch::changeWorkAttr(FmWorkAttr workAttr) {
    const FmWorkAttr previous = std::exchange(m_WorkAttr, std::move(workAttr));
    m_Matcher->reconfigure(previous);
    m_Anchor.reconfigure(previous);
}

void FormatMatch::handle(const GpDataArray&, Token token) {
    // The matcher cuts its references from the stream; one from outside is only acknowledged.
    MATCH_LOG(STARTUP) << "FormatMatch:: inpRefData()";
    sendInfo(FmInfo::RefSetDone, 0, token);
}

void FormatMatch::handle(const FrameInfo& frame, Token token) {
    m_Publisher.advance(frame.m_EndLine);

    // In the order that decides between matches at one position.
    std::vector<Match> matches;
    if (m_WorkAttr.m_EnableSignalAdjust && frame.m_Valid && frame.m_SignalLine >= 0)
        matches.emplace_back(SignalData{.m_Pos = static_cast<double>(frame.m_FirstLine + frame.m_SignalLine)});

    m_Matcher->processFrame(frame);
    // One frame may complete several formats, so the search repeats until nothing is returned. The
    // debug data is reset after each round, so that every format goes out with its own.
    for (DebugInfo debug; const auto format = m_Matcher->findFormat(frame, debug); debug = {}) {
        matches.emplace_back(*format);
        if (m_DebugEnabled && !debug.empty())
            m_Output(std::move(debug), token);
    }

    m_Anchor.processFrame(frame);
    if (const auto anchor = m_Anchor.findFormat())
        matches.emplace_back(*anchor);

    processMatches(std::move(matches));
}

void FormatMatch::processMatches(std::vector<Match> matches) {
    // The sort must be stable: with a signal and a format end both at 1020, the signal stays first
    // and gets the lower message number, so by MsgTag::precedes it came before the format.
    std::ranges::stable_sort(matches, {}, [](const Match& match) { return std::visit(Position{}, match); });
    const auto announce = [this]<class Record>(Record& record) {
        record.m_Source = m_WorkAttr.m_IpmId;
        record.m_MsgId = m_MsgId++;
        // Sent after source and number are filled in, so that the peers receive the same tag that
        // is stored here.
        m_Output(record, internalToken);
        if constexpr (std::is_same_v<Record, SyncFmt>) {
            MATCH_LOG(INFO) << "FormatMatch:: insertFormat(" << record.m_FormatId << ")[" << record.m_Source
                            << "] end=" << record.m_End << " msgid=" << record.m_MsgId;
            m_SyncUnit.insertFormat(record, true);
            processBalancedFmt();
        } else {
            MATCH_LOG(INFO) << "FormatMatch:: insert" << (std::is_same_v<Record, SignalData> ? "Signal" : "Anchor")
                            << "()[" << record.m_Source << "] pos=" << record.m_Pos << " msgid=" << record.m_MsgId;
            handle(record, internalToken);
        }
    };
    for (Match& match : matches)
        std::visit(announce, match);
}

void FormatMatch::handle(const SyncFmt& format, Token) {
    m_SyncUnit.insertFormat(format, false);
    processBalancedFmt();
}

void FormatMatch::handle(const SignalData& signal, Token) {
    // With a nominal length of 1000 lines, the spread passed on is 250 lines.
    m_SyncUnit.insertSignal(signal, signalSpread * m_WorkAttr.m_NomLines);
}

void FormatMatch::handle(const AnchorData& anchor, Token) {
    m_SyncUnit.storeAnchor(anchor);
}

// Agrees on at most one format per call and does nothing until the sync unit reports m_WorkFmt as
// complete. It runs after each inserted format, own or peer's, since either may be the last one
// missing.
void FormatMatch::processBalancedFmt() {
    if (!m_SyncUnit.checkFmtComplete(m_WorkFmt))
        return;
    // Taken before processFmt, which may change the state; the matcher's adjust needs the state on
    // both sides of this format.
    const SyncState before = m_SyncProc->status().m_State;
    SyncFmt result = m_SyncProc->processFmt(m_SyncUnit.formats(m_WorkFmt));
    const SyncState state = m_SyncProc->status().m_State;
    MATCH_LOG(INFO) << "FormatMatch::processBalancedFmt(" << result.m_FormatId << ") end=" << result.m_End;

    if (m_SyncUnit.processRefSync(m_WorkFmt)) {
        MATCH_LOG(STARTUP) << "FormatMatch::processBalancedFmt(" << result.m_FormatId << ") FINISH REFSYNC";
        m_Matcher->refreshRef(result);
    }
    // m_AlgState is empty before the first agreed format and then differs from any state, so the
    // first state is reported in any case, and later ones only on a change.
    if (std::exchange(m_AlgState, state) != state)
        sendInfo(FmInfo::AlgStateChanged, static_cast<int16_t>(state), internalToken);
    if (result.m_FormatId != m_WorkFmt)
        MATCH_LOG(ERROR) << "FormatMatch::processBalancedFmt() MISMATCH work=" << m_WorkFmt
                         << " result=" << result.m_FormatId;
    // The format goes on under the number that was worked on, even if the result names another.
    // From here m_WorkFmt is already the next format, so the commands below must use
    // result.m_FormatId.
    result.m_FormatId = m_WorkFmt++;
    m_Matcher->adjust(before, state);

    // The list is emptied before the commands run, so each applies to just this format. They come
    // before publishing, so a shift already counts for it.
    for (const FmCmd& command : std::exchange(m_WaitCmds, {})) {
        MATCH_LOG(STARTUP) << "FormatMatch::processBalancedFmt(" << result.m_FormatId
                           << ") FINISH cmd=" << command.m_Cmd;
        processPendingCmd(command, result);
    }
    if (!m_SyncUnit.commands().OwnPending) {
        publishFormat(result);
        return;
    }
    MATCH_LOG(STARTUP) << "FormatMatch::processBalancedFmt(" << result.m_FormatId << ") PARK";
    m_Parked.push_back(result);
    processSyncCmd(); // the command may have been waiting for this format
}

// Shared by the direct way and the parked one; the sync unit is told that the format is finished
// only after it has gone out.
void FormatMatch::publishFormat(const SyncFmt& format) {
    m_Output(m_Publisher.publishFormat(format), internalToken);
    m_SyncUnit.finishFmt(format.m_FormatId);
}

} // namespace zel::alignment

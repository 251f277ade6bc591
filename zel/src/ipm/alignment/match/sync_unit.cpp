/*
 * Gathers what the channels report and hands it over in sets. Formats wait in a map by format id
 * from insertFormat until finishFmt, and commands in a single collection that takeCommands
 * empties. Anchors and signal groups wait in bounded queues and are read without being used up;
 * the two getters filter them against the formats in question, so a message counts only for
 * formats that it precedes.
 */
#include "zel/src/ipm/alignment/match/sync_unit.hpp"

#include "zel/src/ipm/alignment/match/match_log.hpp"

#include <utility>

namespace zel::alignment {
namespace {

template <class T>
void remember(std::deque<T>& latest, T entry) {
    // Makes room before the new entry comes in, so the queue never exceeds `depth`.
    if (latest.size() == SyncUnit::depth)
        latest.pop_front();
    latest.push_back(std::move(entry));
}

// One format that the message precedes is enough. With no formats the answer is false, so both
// getters then return nothing.
bool reportedBefore(const MsgTag& message, const SyncFmtCollect& formats) {
    return std::ranges::any_of(formats, [&](const SyncFmt& format) { return message.precedes(format); });
}

} // namespace

void SyncUnit::insertFormat(const SyncFmt& format, bool own) {
    // Counted before the slot is made, and only logged: the result is stored all the same.
    if (own && m_FmtColl.size() >= depth)
        MATCH_LOG(ERROR) << "SyncUnit::insertFormat(" << format.m_FormatId << ") from " << format.m_Source
                         << " FAILURE: fill=" << m_FmtColl.size();
    SyncFmtCollect& slot = m_FmtColl[format.m_FormatId];
    slot.insert(own ? slot.begin() : slot.end(), format);
}

const SyncFmtCollect& SyncUnit::formats(uint32_t fmtId) const {
    // A shared empty set, because creating a slot on a mere query would add to the open formats
    // that insertFormat counts.
    static const SyncFmtCollect none;
    const auto found = m_FmtColl.find(fmtId);
    return found == m_FmtColl.end() ? none : found->second;
}

void SyncUnit::finishFmt(uint32_t fmtId) {
    MATCH_LOG(INFO) << "SyncUnit::finishFmt(" << fmtId << ")";
    // Ends the life of the references that formats() gave for this id.
    m_FmtColl.erase(fmtId);
}

bool SyncUnit::processRefSync(uint32_t fmtId) {
    const auto caughtUp = [this](const SyncFmt& format) { return format.m_SyncFmtId >= *m_RefSyncFmt; };
    // m_RefSyncFmt is tested first because caughtUp dereferences it. After startRefSync(5) the
    // mark is 6: results with sync ids 6 and 5 keep it waiting, 6 and 7 end it. An id without
    // results would pass all_of, so ask when the format is complete and before finishFmt.
    if (!m_RefSyncFmt || !std::ranges::all_of(formats(fmtId), caughtUp))
        return false;
    m_RefSyncFmt.reset();
    return true;
}

void SyncUnit::insertSyncCmd(const SyncCmd& command) {
    MATCH_LOG(STARTUP) << "SyncUnit::insertSyncCmd(" << command.m_Cmd << ") from " << command.m_Source
                       << " at fmt=" << command.m_FormatId;
    // A repeat must not be counted, or checkCmdComplete could hold while a channel is still
    // missing.
    if (std::ranges::count(m_CmdColl.Commands, command.m_Source, &SyncCmd::m_Source) > 0)
        return;
    MATCH_LOG(STARTUP) << "insertCommand(" << command.m_Cmd << ") accept=" << command.m_Accept;
    m_CmdColl.Commands.push_back(command);
    m_CmdColl.MaxFmt = std::max(m_CmdColl.MaxFmt, command.m_FormatId);
    m_CmdColl.AllAccepted &= command.m_Accept;
}

void SyncUnit::insertOrigCmd(const FmCmd& command, Token token) {
    const bool anchor = command.m_Cmd == FmCmd::Anchor;
    MATCH_LOG(STARTUP) << "SyncUnit::insertOrigCmd(" << command.m_Cmd << ") pnt=" << command.m_Point.x << ","
                       << command.m_Point.y
                       << " text=" << (anchor ? (command.m_On ? "ACTIVE" : "INACTIVE") : command.m_Text);
    m_CmdColl.OrigCmd = command;
    m_CmdColl.OrigCtx = token;
    m_CmdColl.OwnPending = true;
}

SyncCmdCollect SyncUnit::takeCommands() {
    // The defaults come back with the empty collection, MaxFmt 0 and AllAccepted true, so nothing
    // carries over to the next command.
    return std::exchange(m_CmdColl, {});
}

void SyncUnit::storeAnchor(const AnchorData& anchor) {
    // A NaN has no place in an order and would upset the map that getAnchorMap keys by position.
    if (m_Anchor.enabled && std::isfinite(anchor.m_Pos))
        remember(m_AnchorPool, anchor);
}

std::map<double, AnchorData> SyncUnit::getAnchorMap(const SyncFmtCollect& formats) const {
    std::map<double, AnchorData> anchors;
    // The pool is in order of arrival, so of two anchors at the same position the later one stays.
    for (const AnchorData& anchor : m_AnchorPool)
        if (anchor.m_Quality > 0 && reportedBefore(anchor, formats))
            anchors[anchor.m_Pos] = anchor;

    int logged = 0;
    for (auto latest = anchors.rbegin(); latest != anchors.rend() && logged < 2; ++latest, ++logged)
        MATCH_LOG(STARTUP) << "ancmap: pos=" << latest->first << " q=" << latest->second.m_Quality
                           << " fmt=" << latest->second.m_DefFmtId << " msgid=" << latest->second.m_MsgId;
    return anchors;
}

void SyncUnit::insertSignal(const SignalData& signal, double range) {
    MATCH_LOG(INFO) << "SyncUnit::insertSignal(" << signal.m_Source << ") sig=" << signal.m_Pos;
    if (!std::isfinite(signal.m_Pos))
        return;
    // Kept sorted, so the spread of neighbouring entries is simply last minus first.
    m_Ungrouped.insert(std::ranges::upper_bound(m_Ungrouped, signal.m_Pos, {}, &SignalData::m_Pos), signal);
    if (m_Ungrouped.size() >= depth * m_SvrCnt) {
        MATCH_LOG(ERROR) << "SyncUnit::insertSignal() OVERFLOW size=" << m_Ungrouped.size();
        m_Ungrouped.clear();
        m_SigCollQ.clear();
        return;
    }

    const auto size = static_cast<std::ptrdiff_t>(m_SvrCnt);
    for (auto first = m_Ungrouped.begin(); m_Ungrouped.end() - first >= size; ++first) {
        // With two channels and a range of 50, the signals 100, 400 and 430 fail at 100 (300
        // apart) and group at 400 (30 apart), with the average 415.
        if (size > 1 && first[size - 1].m_Pos - first->m_Pos >= range)
            continue;
        SignalCollect group{{first, first + size}};
        for (const SignalData& member : group.Signals)
            group.Average += member.m_Pos;
        group.Average /= static_cast<double>(size);
        remember(m_SigCollQ, std::move(group));
        m_Ungrouped.erase(m_Ungrouped.begin(), first + size); // the stragglers before it go too
        return;
    }
}

std::vector<double> SyncUnit::getSigCollMap(const SyncFmtCollect& formats) const {
    std::vector<double> positions;
    for (const SignalCollect& group : m_SigCollQ)
        if (std::ranges::all_of(group.Signals, [&](const SignalData& s) { return reportedBefore(s, formats); }))
            positions.push_back(group.Average);
    // The queue is in the order in which groups were formed, and unique removes only neighbours,
    // so sorting comes first.
    std::ranges::sort(positions);
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}

} // namespace zel::alignment

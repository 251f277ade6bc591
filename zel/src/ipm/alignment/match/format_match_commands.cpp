/*
 * Brings shift, reference refresh and anchor commands into effect at the same format on all
 * channels. Each channel announces the first format at which it could apply the command, and the
 * work starts once the announcements are complete and this channel has reached the highest number.
 * Meanwhile agreed formats are parked instead of published, because the command may have to apply
 * to one of them. Those before the agreed format then go out unchanged, the command is applied,
 * and the rest follow; if the agreed format is still to come, the command waits in m_WaitCmds for
 * processBalancedFmt.
 */
#include "zel/src/ipm/alignment/match/format_match.hpp"

#include "zel/src/ipm/alignment/match/match_log.hpp"

namespace zel::alignment {

// Only the three synchronised commands are answered, later and with their own token, by
// respondPendingCmd. ProjState and SetDebug act at once, on this channel alone, without an answer.
void FormatMatch::handle(const FmCmd& command, Token token) {
    switch (command.m_Cmd) {
    case FmCmd::Shift: MATCH_LOG(STARTUP) << "FormatMatch:: Shift"; return sendSync(command, token);
    case FmCmd::RefRefresh: MATCH_LOG(STARTUP) << "FormatMatch:: RefRefresh"; return sendSync(command, token);
    case FmCmd::Anchor: MATCH_LOG(STARTUP) << "FormatMatch:: Anchor"; return sendSync(command, token);
    case FmCmd::ProjState:
        MATCH_LOG(STARTUP) << "FormatMatch:: ProjState=" << (command.m_On ? "ENABLE" : "DISABLE");
        return m_Matcher->setProjState(command.m_On);
    case FmCmd::SetDebug:
        MATCH_LOG(STARTUP) << "FormatMatch:: SetDebug=" << command.m_On;
        m_DebugEnabled = command.m_On;
        return;
    case FmCmd::SyncOpen: MATCH_LOG(STARTUP) << "FormatMatch:: SyncOpen(" << command.m_Text << ")"; return;
    case FmCmd::SyncClose:
        // The peer still counts: formats are agreed again only after all channels have been restarted.
        MATCH_LOG(STARTUP) << "FormatMatch:: SyncClose(" << command.m_Text << ")";
        MATCH_LOG(ERROR) << "SyncUnit::closeServer(" << command.m_Text << ")";
        return;
    case FmCmd::None:
    case FmCmd::AcqError: return;
    }
}

void FormatMatch::sendSync(const FmCmd& command, Token token) {
    MATCH_LOG(STARTUP) << "FormatMatch::sendSync(" << command.m_Cmd << ") at fmt " << m_WorkFmt;
    // m_WorkFmt is the earliest possible format, since every lower number has already been agreed
    // on here.
    const SyncCmd announcement{m_WorkFmt, command.m_Cmd, command.m_Accept};
    m_Output(announcement, token);
    m_SyncUnit.insertSyncCmd(announcement);
    m_SyncUnit.insertOrigCmd(command, token);
    // Needed here too, because the own announcement may be the last one missing; no further input
    // might come to trigger the check.
    processSyncCmd();
}

void FormatMatch::handle(const SyncCmd& command, Token) {
    MATCH_LOG(STARTUP) << "FormatMatch:: SyncCmd()[" << command.m_Source << "] cmd=" << command.m_Cmd;
    m_SyncUnit.insertSyncCmd(command);
    processSyncCmd();
}

// Called after every announcement and every parked format, as either may fulfil the condition.
// Example: announced here at 10, with 10 and 11 parked and m_WorkFmt at 12. If MaxFmt is 11,
// format 10 is published, the command applies at 11, and 11 follows. If it is 12, both are
// published and the command waits for 12. If it is 13, nothing happens until 12 has been parked
// too.
void FormatMatch::processSyncCmd() {
    if (!m_SyncUnit.checkCmdComplete() || m_SyncUnit.commands().MaxFmt > m_WorkFmt)
        return;
    const SyncCmdCollect agreed = m_SyncUnit.takeCommands();
    FmCmd command = agreed.OrigCmd;
    // The original command carries only this channel's consent; from here on it stands for that of
    // all channels.
    command.m_Accept = agreed.AllAccepted;

    publishParked(agreed.MaxFmt);
    // The client is answered as soon as the channels agree, even if the command still has to wait
    // for its format.
    respondPendingCmd(command, agreed.OrigCtx);
    if (m_Parked.empty()) {
        MATCH_LOG(STARTUP) << "FormatMatch::processSyncCmd() WAIT cmd=" << command.m_Cmd;
        m_WaitCmds.push_back(command);
        return;
    }
    // All formats below MaxFmt are gone, so the front is the first one the command applies to. It
    // must be applied before the rest is published, or they would go out without it.
    processPendingCmd(command, m_Parked.front());
    publishParked(m_WorkFmt);
}

// Publishes in ascending order and stops at the first number that is not below the limit; formats
// are parked in the order of their numbers, so none is missed behind it. With m_WorkFmt as the
// limit the queue is emptied.
void FormatMatch::publishParked(uint32_t belowFormat) {
    for (; !m_Parked.empty() && m_Parked.front().m_FormatId < belowFormat; m_Parked.pop_front()) {
        MATCH_LOG(STARTUP) << "FormatMatch::"
                           << (belowFormat == m_WorkFmt ? "publishAllParked" : "publishSmallerParked")
                           << "() fmt=" << m_Parked.front().m_FormatId;
        publishFormat(m_Parked.front());
    }
}

void FormatMatch::respondPendingCmd(const FmCmd& command, Token token) {
    if (command.m_Cmd != FmCmd::Anchor)
        return sendInfo(command.m_Cmd == FmCmd::Shift ? FmInfo::ShiftDone : FmInfo::RefRefreshDone, 0, token);
    MATCH_LOG(STARTUP) << "FormatMatch::respondPendingCmd() anch=" << command.m_Rect
                       << " sheet=" << m_WorkAttr.m_WorkRect << " accept=" << command.m_Accept;
    sendInfo(FmInfo::AnchorDone, command.m_Accept ? 0 : -1, token);
}

void FormatMatch::processPendingCmd(const FmCmd& command, const SyncFmt& format) {
    if (command.m_Cmd == FmCmd::Shift)
        applyShift(command, format);
    else if (command.m_Cmd == FmCmd::Anchor)
        applyAnchor(command, format);
    else if (!m_SyncUnit.refSyncRunning()) // which ends in a refresh of its own
        m_Matcher->refreshRef(format);
}

void FormatMatch::applyShift(const FmCmd& command, const SyncFmt& format) {
    // Millimetres become lines, with the sign turned for reverse print: 5 mm at 0.1 mm per line
    // are 50 lines, or -50 in reverse.
    const double lines = command.m_Point.y / m_WorkAttr.m_ResV * (m_WorkAttr.m_ReversePrint ? -1 : 1);
    m_Publisher.shift(lines);
    MATCH_LOG(STARTUP) << "FormatMatch::processPendingCmd() shift=" << command.m_Point.x << "," << command.m_Point.y
                       << "mm at fmt=" << format.m_FormatId << " shiftlines=" << lines
                       << " m_ShiftLinesExt=" << m_Publisher.shiftLines();

    // Works on a copy, since changeWorkAttr must still find the old values in m_WorkAttr to hand
    // them to the parts as the previous ones.
    FmWorkAttr moved = m_WorkAttr;
    moved.m_WorkRect = command.m_Rect;
    moved.m_Coverage = command.m_Value;
    changeWorkAttr(std::move(moved));

    // Other columns give another projection, so the reference must be cut anew once all channels use them.
    if (command.m_Point.x != 0.0) {
        MATCH_LOG(STARTUP) << "FormatMatch::processPendingCmd(" << format.m_FormatId << ") START REFSYNC";
        // The sync runs over the following formats; processBalancedFmt ends it with a refresh of
        // the reference.
        m_SyncUnit.startRefSync(format.m_FormatId);
    }
}

// Without the consent of all channels the present anchor stays as it is and no ReferenceData is
// sent.
void FormatMatch::applyAnchor(const FmCmd& command, const SyncFmt& format) {
    const uint32_t id = format.m_FormatId;
    if (!command.m_Accept) {
        MATCH_LOG(WARNING) << "FormatMatch::processPendingCmd(" << id << ") Anchor NOT ACCEPTED";
        return;
    }
    // Stays as constructed when the anchor is turned off, which makes setAnchor below switch off
    // the search and return an empty image.
    CamRect rect;
    Line start = lineAt(format.m_End - format.m_Length);
    if (command.m_On) {
        const double length = format.m_Length;
        // The client's place refers to the published, shifted format, while the stream is searched
        // unshifted, so the shift is added as a share of a format. A shift of 1250 lines at 1000
        // nominal gives 0.25; with y at 0.875 that is 1.125, wrapped to 0.125.
        const double relShift = std::fmod(m_Publisher.shiftLines(), m_WorkAttr.m_NomLines) / m_WorkAttr.m_NomLines;
        double relPos = relShift + command.m_Point.y;
        relPos += relPos > 1.0 ? -1.0 : relPos < 0.0 ? 1.0 : 0.0;

        const auto row = [](double position) { return static_cast<int>(lineAt(std::trunc(position))); };
        // Rows use this format's measured length, not the nominal one: at 1600 lines, a place of
        // 0.125 and a height of 0.0625 give rows 100 to 200.
        rect = {command.m_Rect.x1, row(relPos * length - command.m_Point.x * length), command.m_Rect.x2,
                row(relPos * length)};
        // If the anchor's last row is not acquired yet, that of the format before will do.
        if (start + rect.y2 >= m_Publisher.acquiredEnd() && length <= static_cast<double>(start))
            start = lineAt(static_cast<double>(start) - length);
        m_SyncUnit.setAnchor({true, relPos, id});
        MATCH_LOG(STARTUP) << "FormatMatch::processPendingCmd(" << id << ") ANCHOR relpos=" << relPos
                           << " rel_shift=" << relShift << " rel_height=" << command.m_Point.x;
    } else {
        MATCH_LOG(STARTUP) << "FormatMatch::processPendingCmd(" << id << ") ANCHOR OFF";
        m_SyncUnit.setAnchor({false, 0.0, id});
    }
    m_Output(ReferenceData{id, command.m_DRect, m_Anchor.setAnchor(start, rect, format.m_OffsX)}, internalToken);
}

} // namespace zel::alignment

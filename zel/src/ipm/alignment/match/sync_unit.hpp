// Where one channel collects its own and its peers' formats, commands, anchors and signals. A set is
// complete when it has one entry per channel; there are no time-outs. Format-match thread only.
#pragma once

#include "zel/src/ipm/alignment/match/format_match_if.hpp"

#include <deque>
#include <map>

namespace zel::alignment {

/// One format as all channels found it, the own result first.
using SyncFmtCollect = std::vector<SyncFmt>;

/// One command as all channels announced it.
struct SyncCmdCollect {
    std::vector<SyncCmd> Commands;
    uint32_t MaxFmt = 0; ///< the first format at which all can apply it
    bool AllAccepted = true;
    bool OwnPending = false; ///< while set, agreed formats are parked
    FmCmd OrigCmd;
    Token OrigCtx = 0;
};

/// The anchor that the channels have agreed to use.
struct AnchorSetting {
    bool enabled = false;
    double position = 0.0; ///< of its lower edge, as a share of the format
    uint32_t formatId = 0; ///< sightings of anchors set before this format have expired
};

class SyncUnit {
public:
    /// How many open formats count as an error, and how many anchors and signal groups are remembered.
    static constexpr size_t depth = 30;

    void setSvrCnt(size_t channels) { m_SvrCnt = channels; }

    /// Keeps any number: formats are agreed in order, so a single missing result would stall all later ones for good.
    void insertFormat(const SyncFmt& format, bool own);
    bool checkFmtComplete(uint32_t fmtId) const { return formats(fmtId).size() == m_SvrCnt; }
    const SyncFmtCollect& formats(uint32_t fmtId) const;
    void finishFmt(uint32_t fmtId);

    /// Starts to wait for the first format that all channels searched knowing a later one than `fmtId`.
    void startRefSync(uint32_t fmtId) { m_RefSyncFmt = fmtId + 1; }
    bool refSyncRunning() const { return m_RefSyncFmt.has_value(); }
    /// True once, when `fmtId` is that format.
    bool processRefSync(uint32_t fmtId);

    /// A channel's second announcement is ignored.
    void insertSyncCmd(const SyncCmd& command);
    void insertOrigCmd(const FmCmd& command, Token token);
    bool checkCmdComplete() const { return m_CmdColl.OwnPending && m_CmdColl.Commands.size() == m_SvrCnt; }
    const SyncCmdCollect& commands() const { return m_CmdColl; }
    /// Leaves the collection empty.
    SyncCmdCollect takeCommands();

    void setAnchor(const AnchorSetting& anchor) { m_Anchor = anchor; }
    const AnchorSetting& anchor() const { return m_Anchor; }
    void storeAnchor(const AnchorData& anchor);
    /// By position, the anchors that their channels reported before these formats.
    std::map<double, AnchorData> getAnchorMap(const SyncFmtCollect& formats) const;

    /// As many signals as there are channels, less than `range` apart, form a group.
    void insertSignal(const SignalData& signal, double range);
    /// The mean positions, ascending, of the groups that were reported before these formats.
    std::vector<double> getSigCollMap(const SyncFmtCollect& formats) const;

private:
    struct SignalCollect {
        std::vector<SignalData> Signals;
        double Average = 0.0;
    };

    size_t m_SvrCnt = 1;
    std::map<uint32_t, SyncFmtCollect> m_FmtColl;
    std::optional<uint32_t> m_RefSyncFmt;
    SyncCmdCollect m_CmdColl;
    AnchorSetting m_Anchor;
    std::deque<AnchorData> m_AnchorPool;
    std::vector<SignalData> m_Ungrouped; ///< by position
    std::deque<SignalCollect> m_SigCollQ;
};

} // namespace zel::alignment

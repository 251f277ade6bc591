// The two strategies of the format matching: a matcher finds format ends in this channel's lines, and
// a synchronisation processor makes one end of those that all channels found.
#pragma once

#include "zel/src/ipm/alignment/match/sync_unit.hpp"

#include <optional>

namespace zel::alignment {

/// What the channels have agreed on so far; the matcher derives its expectations from it.
struct SyncStatus {
    SyncState m_State = SyncState::Lost;
    bool m_OrientLost = false; ///< lost for so long that the expected ends mean nothing
    uint32_t m_FmtId = 0;      ///< the latest format
    double m_LastEnd = 0.0;    ///< its end
    double m_ValidLen = 0.0;   ///< the length to go on with
    double m_SigDist = 0.0;    ///< between the latest signals; 0 for none
    std::string m_Leader;      ///< a channel, "anchor", or empty
};

class SyncProcessorBase {
public:
    virtual ~SyncProcessorBase() = default;

    /// `formats` holds one result per channel.
    virtual SyncFmt processFmt(const SyncFmtCollect& formats) = 0;

    const SyncStatus& status() const { return m_Status; }
    void setNomFmtLength(double lines) { m_Status.m_ValidLen = lines; }

protected:
    SyncStatus m_Status;
};

class MatchProcessorBase {
public:
    virtual ~MatchProcessorBase() = default;

    /// Takes in a frame's lines.
    virtual void processFrame(const FrameInfo&) {}
    /// The next format, if it can be told by now. One frame may complete several.
    virtual std::optional<SyncFmt> findFormat(const FrameInfo& frame, DebugInfo& debug) = 0;
    /// Follows every agreed format, with the synchronisation's state before and after it.
    virtual void adjust(SyncState /*before*/, SyncState /*after*/) {}
    /// Learns the print from an agreed format.
    virtual void refreshRef(const SyncFmt&) {}
    virtual void setProjState(bool /*enable*/) {}
    /// Follows every change of the work attributes, with those from before it.
    virtual void reconfigure(const FmWorkAttr& /*previous*/) {}

protected:
    explicit MatchProcessorBase(const FmWorkAttr& workAttr) : m_WorkAttr(workAttr) {}

    /// Numbers the next format and fills in what does not depend on how it was found.
    SyncFmt newFormat(double end, double length, uint32_t linesPerSec);

    const FmWorkAttr& m_WorkAttr;
    uint32_t m_NextFmtId = 1;
};

/// Lays the formats on a grid of the nominal length, without looking at the print.
class NomLengthMatcher : public MatchProcessorBase {
public:
    explicit NomLengthMatcher(const FmWorkAttr& workAttr) : MatchProcessorBase(workAttr) {}

    std::optional<SyncFmt> findFormat(const FrameInfo& frame, DebugInfo& debug) override;

private:
    Line m_LastEnd = 0;
};

} // namespace zel::alignment

// Turns agreed formats into what leaves the format matching: their description in whole lines and
// their warp jobs, both moved by the operator's shift.
#pragma once

#include "zel/src/ipm/alignment/match/format_match_if.hpp"

#include <deque>
#include <functional>

namespace zel::alignment {

class FormatPublisher {
public:
    using WarpStarter = std::function<void(const WrpInput&)>;

    FormatPublisher(const FmWorkAttr& workAttr, WarpStarter startWarp)
        : m_WorkAttr(workAttr), m_StartWarp(std::move(startWarp)) {}

    /// The format's warp job waits until its lines, and those of all earlier jobs, are acquired.
    BalancedFmt publishFormat(const SyncFmt& format);
    /// The stream has grown up to `end`.
    void advance(Line end);
    Line acquiredEnd() const { return m_ActEnd; }

    /// Moves the next format, from its start, and all later ones.
    void shift(double lines);
    /// The whole shift, for a format of nominal length.
    double shiftLines() const { return m_ShiftLines + m_WorkAttr.m_CamAdjustY; }

private:
    /// The shift scaled to a format's length, and wrapped into [0, length).
    double calcShiftY(double length) const;
    void processDelayedWarp();

    const FmWorkAttr& m_WorkAttr;
    WarpStarter m_StartWarp;
    std::deque<WrpInput> m_DelayedWarps;
    double m_LastEnd = 0.0;   ///< without the shift
    double m_WarpStart = 0.0; ///< with it
    Line m_LastEndLine = 0;
    Line m_ActEnd = 0;
    double m_ShiftLines = 0.0;
    bool m_ShiftPending = false;
};

} // namespace zel::alignment

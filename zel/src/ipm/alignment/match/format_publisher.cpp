/*
 * Moves each agreed format by the shift, describes it in whole lines and queues its warp job. Both
 * publishing and stream growth drain the queue, in order of publishing, as far as lines are
 * acquired. Two chains of ends run side by side: the unshifted ones give format lengths and
 * release lines, the shifted ones the warp edges, where a job starts at the end of the one before
 * unless the shift has just changed.
 */
#include "zel/src/ipm/alignment/match/format_publisher.hpp"

#include "zel/src/ipm/alignment/match/match_log.hpp"

#include <utility>

namespace zel::alignment {

void FormatPublisher::shift(double lines) {
    m_ShiftLines += lines;
    m_ShiftPending = true;
}

double FormatPublisher::calcShiftY(double length) const {
    // Written as a negation so that a NaN length ends here as well.
    if (!(length > 0))
        return 0.0;
    // With 1000 nominal lines and a format of 1010, a shift of 20 gives 20.2, and one of -20 gives
    // -20.2, which wraps to 989.8. As the result is not negative, no warp starts before its
    // release line.
    const double lines = std::fmod(length / m_WorkAttr.m_NomLines * shiftLines(), length);
    return lines < 0 ? lines + length : lines;
}

BalancedFmt FormatPublisher::publishFormat(const SyncFmt& format) {
    const double shift = calcShiftY(format.m_Skip ? m_WorkAttr.m_NomLines : format.m_End - m_LastEnd);
    const double end = format.m_End + shift;
    const Line endLine = lineAt(std::ceil(end));
    // Without this restart the first format after a shift would begin at the old shift and absorb
    // the difference in its length.
    if (std::exchange(m_ShiftPending, false))
        m_WarpStart = m_LastEnd + shift;
    MATCH_LOG(INFO) << "FormatMatch::publishFormat(" << format.m_FormatId << ") start=" << m_WarpStart
                    << " end=" << end;
    if (endLine > m_ActEnd)
        MATCH_LOG(INFO) << "FormatMatch::publishFormat(" << format.m_FormatId << ") DELAYED - actend=" << m_ActEnd
                        << " needed end=" << endLine;

    m_DelayedWarps.push_back({.formatId = format.m_FormatId,
                              .start = std::exchange(m_WarpStart, end),
                              .end = end,
                              .meanColour = format.m_Colour,
                              .quality = format.m_QualL,
                              .offsX = format.m_OffsX,
                              .reversePrint = m_WorkAttr.m_ReversePrint,
                              .skip = format.m_Skip,
                              .validRef = format.m_ValidRef,
                              .workRect = m_WorkAttr.m_IpmRect,
                              .releaseLine = lineAt(std::exchange(m_LastEnd, format.m_End))});
    processDelayedWarp();
    return {.m_FormatId = format.m_FormatId,
            .m_End = endLine,
            .m_Length = static_cast<uint32_t>(endLine - std::exchange(m_LastEndLine, endLine)),
            .m_Quality = format.m_QualL,
            .m_Skip = format.m_Skip,
            .m_AnchorState = format.m_AnchorState,
            .m_SideOffs = static_cast<int16_t>(lineAt(std::trunc(format.m_OffsX)))};
}

void FormatPublisher::advance(Line end) {
    m_ActEnd = end;
    processDelayedWarp();
}

void FormatPublisher::processDelayedWarp() {
    // The end is exclusive, so 1000.2 needs 1001 lines. A waiting front job holds back all later
    // ones.
    for (; !m_DelayedWarps.empty() && lineAt(std::ceil(m_DelayedWarps.front().end)) <= m_ActEnd;
         m_DelayedWarps.pop_front()) {
        const WrpInput& job = m_DelayedWarps.front();
        MATCH_LOG(INFO) << "FormatMatch::startWarp(" << job.formatId << ") start=" << job.start << " end=" << job.end
                        << " valid=" << job.validRef;
        m_StartWarp(job);
    }
}

} // namespace zel::alignment

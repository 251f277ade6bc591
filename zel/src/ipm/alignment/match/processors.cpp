/*
 * Fills in the common fields of a new format, and lays formats end to end on a grid of m_NomLines
 * lines, one per call, whatever the print shows.
 */
#include "zel/src/ipm/alignment/match/processors.hpp"

namespace zel::alignment {

SyncFmt MatchProcessorBase::newFormat(double end, double length, uint32_t linesPerSec) {
    SyncFmt format;
    format.m_FormatId = m_NextFmtId++;
    format.m_ExpEnd = format.m_End = end;
    format.m_Length = length;
    format.m_Skip = false;
    format.m_Coverage = m_WorkAttr.m_Coverage;
    format.m_WorkRect = m_WorkAttr.m_WorkRect;
    format.m_LinesPerSec = linesPerSec;
    return format;
}

std::optional<SyncFmt> NomLengthMatcher::findFormat(const FrameInfo& frame, DebugInfo&) {
    // A format comes out only once the frame reaches past its end: after 2000 with 1000 nominal
    // lines, a frame ending at 3000 gives nothing, one at 3001 gives the end 3000.
    if (m_WorkAttr.m_NomLines < 1 || frame.m_EndLine <= m_LastEnd + m_WorkAttr.m_NomLines)
        return std::nullopt;
    m_LastEnd += m_WorkAttr.m_NomLines;
    SyncFmt format = newFormat(static_cast<double>(m_LastEnd), m_WorkAttr.m_NomLines, frame.m_LinesPerSec);
    format.m_QualL = format.m_QualS = 1.0;
    format.m_ValidRef = true;
    format.m_Colour.fill(42.0f);
    return format;
}

} // namespace zel::alignment

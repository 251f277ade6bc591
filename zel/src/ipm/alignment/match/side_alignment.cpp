/*
 * Correlates the column means of a format with those of a trained one to find its sideways offset.
 * A reference is cut by buildReferenceS, waits in m_NextRefS, and is used only after
 * activateReference. processSideAlignment then projects a wider strip of the format and searches
 * it for the reference. Column sums kept from earlier frames are used where they cover exactly the
 * wanted columns; otherwise the pixels are read.
 */
#include "zel/src/ipm/alignment/match/side_alignment.hpp"

#include "zel/src/ipm/alignment/match/match_log.hpp"
#include "zel/src/ipm/alignment/match/projection_jobs.hpp"
#include "zel/src/tools/zel_exception.hpp"

namespace zel::alignment {

// The job's exception ends here as an empty result, which the callers take as a reason to give up
// on this format.
GpDataArray SideAlignment::project(const ::pixkit::bgr8c_view_t& view, int margin, Line height) const {
    const CamRect& sheet = m_WorkAttr.m_WorkRect;
    try {
        return GlobProjJobY{sheet.x1 - margin, sheet.width() + 2 * margin, static_cast<int>(height)}.process(view);
    } catch (const ZelException& error) {
        MATCH_LOG(ERROR) << "GlobCorrMatcher::processSideAlignment() " << error.what();
        return {};
    }
}

GpDataArray SideAlignment::project(Line first, const ::pixkit::bgr8c_view_t& view, int margin, Line height) const {
    const CamRect& sheet = m_WorkAttr.m_WorkRect;
    const int firstColumn = sheet.x1 - margin, width = sheet.width() + 2 * margin;
    // Kept sums belong to one fixed range of columns, so a changed rectangle or margin rules them
    // out. The height must be positive because meansOf divides by it.
    if (firstColumn != m_Columns.firstColumn() || width != m_Columns.width() || firstColumn < 0 || width <= 0 ||
        firstColumn + width > view.width() || height <= 0 || height > view.height())
        return project(view, margin, height); // which also tells what is wrong
    std::vector<uint32_t> sums(3 * static_cast<size_t>(width));
    m_Columns.sumColumns(first, ::pixkit::part_of(view, 0, 0, view.width(), static_cast<int>(height)), sums);
    return GlobProjJobY::meansOf(sums, static_cast<int>(height));
}

ColumnBlocks& SideAlignment::lineColumns() {
    const CamRect& sheet = m_WorkAttr.m_WorkRect;
    const int range = m_WorkAttr.m_SearchRangeX;
    // A format, with room for one that is longer than nominal.
    m_Columns.configure(sheet.x1 - range, sheet.width() + 2 * range, 3 * m_WorkAttr.m_NomLines);
    return m_Columns;
}

void SideAlignment::buildReferenceS(Line start, Line end, uint32_t formatId) {
    const CamRect& sheet = m_WorkAttr.m_WorkRect;
    if (sheet.width() == 0) {
        MATCH_LOG(STARTUP) << "buildReferenceS() IGNORED";
        return;
    }
    const auto view = m_Lines.requestView(start, end);
    if (!view)
        return;
    MATCH_LOG(INFO) << "GlobCorrMatcher::buildReferenceS(" << formatId << ") reflen=" << sheet.width()
                    << " refstart=" << sheet.x1 << " range=" << m_WorkAttr.m_SearchRangeX;
    // No margin here: the reference has just the sheet's width, while the strip searched later is
    // wider by the range on both sides.
    const GpDataArray columns = project(*view, 0, view->height());
    if (columns.empty())
        return;
    // Replaces a reference still waiting; the one in use stays until activateReference.
    m_NextRefS.emplace().fill(columns, formatId);
    m_NextRefS->state = Reference::State::Valid;
}

void SideAlignment::activateReference() {
    if (!m_NextRefS)
        return;
    m_RefS = std::move(*m_NextRefS);
    m_NextRefS.reset();
    MATCH_LOG(INFO) << "GlobCorrMatcher::findFormat() SREF changed to fmt " << m_RefS.formatId;
}

void SideAlignment::reconfigure(const FmWorkAttr& previous) {
    // A rectangle that merely moves keeps its references, because the means are compared by width
    // and not by absolute column.
    if (previous.m_SearchRangeX == m_WorkAttr.m_SearchRangeX &&
        previous.m_WorkRect.width() == m_WorkAttr.m_WorkRect.width())
        return;
    m_RefS = {};
    m_NextRefS.reset();
}

void SideAlignment::processSideAlignment(double end, double length, CorrSequence& curve) {
    // Cleared first, so that each early return below reports a failure. The offset survives them,
    // except without a valid reference, where it becomes 0.
    m_SideQual = 0.0;
    if (m_RefS.state != Reference::State::Valid) {
        m_SideOffset = 0.0;
        return;
    }
    const Line start = lineAt(end - length);
    const auto view = m_Lines.requestView(start, lineAt(end));
    if (!view) {
        MATCH_LOG(ERROR) << "GlobCorrMatcher::processSideAlignment() REQUEST VIEW FAILED for start=" << start
                         << " stop=" << end;
        return;
    }
    const int range = m_WorkAttr.m_SearchRangeX;
    // Start and end are converted to lines separately, so the view's height can differ from the
    // converted length; the smaller one keeps the projection within the view.
    const GpDataArray columns = project(start, *view, range, std::min<Line>(lineAt(length), view->height()));
    if (columns.empty())
        return;

    // A result's position is the column at which the reference starts.
    const int left = m_WorkAttr.m_WorkRect.x1;
    // One result per start column from left - range to left + range: a range of 20 gives 41.
    CorrResultRing results(2 * range + 1);
    const CorrWindow window{results, left - range, Correlate::process(columns, m_RefS, left - range, results)};
    // Handed out before the quality is judged, so the caller also gets the curve of a lost match.
    curve = results.copy(window.start, window.start + window.count);

    CorrMaxData best = Correlate::searchBest(window);
    if (best.quality < m_WorkAttr.m_MinGlobCorr) {
        MATCH_LOG(WARNING) << "GlobCorrMatcher::processSideAlignment(2) MATCH LOST-S: " << best;
        return;
    }
    Correlate::processPeakDetail(window, m_WorkAttr.peakCriteria(m_WorkAttr.m_MinGlobCorr), best);
    // With the sheet at column 100 and the best match at 103.5, the offset is 3.5.
    m_SideOffset = best.precisePos - left;
    m_SideQual = best.quality;
}

} // namespace zel::alignment

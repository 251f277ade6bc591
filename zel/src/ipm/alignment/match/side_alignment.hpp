// Measures how far the web has wandered sideways, by correlating each format's column means with
// those of the format that was trained.
#pragma once

#include "zel/src/ipm/alignment/match/column_blocks.hpp"
#include "zel/src/ipm/alignment/match/format_match_if.hpp"
#include "zel/src/ipm/alignment/match/line_source.hpp"

namespace zel::alignment {

class SideAlignment {
public:
    SideAlignment(LineSource& lines, const FmWorkAttr& workAttr) : m_Lines(lines), m_WorkAttr(workAttr) {}

    /// Cuts the next reference from a format's lines. If that fails, the old one stays.
    void buildReferenceS(Line start, Line end, uint32_t formatId);
    /// Puts the reference that was cut last to use.
    void activateReference();
    /// Forgets both references if their columns no longer fit.
    void reconfigure(const FmWorkAttr& previous);

    /// The lines of a frame, while they are in the caches: their column sums spare reading them again.
    void addLines(Line first, const ::pixkit::bgr8c_view_t& view) { lineColumns().add(first, view); }
    /// Where the lines go, set up for the columns that the side alignment needs.
    ColumnBlocks& lineColumns();
    /// For lines that could not be added.
    void forgetLines() { m_Columns.forget(); }

    /// After a failure the quality is 0, and the offset is that of the format before.
    void processSideAlignment(double end, double length, CorrSequence& curve);

    double offset() const { return m_SideOffset; }
    double quality() const { return m_SideQual; }

private:
    /// The column means over the work rectangle and `margin` columns on each side; empty on failure.
    GpDataArray project(const ::pixkit::bgr8c_view_t& view, int margin, Line height) const;
    /// The same for the lines from `first` on, with the column sums that were kept.
    GpDataArray project(Line first, const ::pixkit::bgr8c_view_t& view, int margin, Line height) const;

    LineSource& m_Lines;
    const FmWorkAttr& m_WorkAttr;
    ColumnBlocks m_Columns;
    Reference m_RefS;
    std::optional<Reference> m_NextRefS;
    double m_SideOffset = 0.0;
    double m_SideQual = 0.0;
};

} // namespace zel::alignment

// The second way to tell where formats lie: a rectangle of the print that the operator has marked is
// searched for in the stream, in several bands side by side since the web may wander.
#pragma once

#include "zel/src/ipm/alignment/match/line_source.hpp"
#include "zel/src/ipm/alignment/match/sync_unit.hpp"
#include "zel/src/tools/profiler.hpp"

namespace zel::alignment {

class FormatAnchor {
public:
    /// With a pool, its workers share the correlations.
    FormatAnchor(LineSource& lines, const FmWorkAttr& workAttr, const AnchorSetting& setting,
                 ::pixkit::RowPool* pool = nullptr);

    /// Takes `rect`, whose rows count from `formatStart`, as the anchor and returns its pixels. An
    /// empty rectangle, or one that cannot be read, switches the anchor off and gives an empty image.
    vorn::image setAnchor(Line formatStart, const CamRect& rect, double sideOffset);

    void processFrame(const FrameInfo& frame);
    /// The best sighting since the last call, once the correlation has passed it.
    std::optional<AnchorData> findFormat();
    void reconfigure(const FmWorkAttr& previous);

private:
    struct Band {
        GlobProjection projection;
        CorrResultRing results; ///< a result's position is the last line of its window
    };

    void createBuffer(const FrameInfo& frame);
    void processProjection(const ::pixkit::bgr8c_view_t& view, Line first);
    void processCorrelation(Line end);
    std::optional<CorrMaxData> evaluateAnchor() const;
    void writeImage(const ::pixkit::bgr8c_view_t& view, const char* kind, const char* suffix) const;

    LineSource& m_Lines;
    const FmWorkAttr& m_WorkAttr;
    const AnchorSetting& m_Setting;
    ::pixkit::RowPool* m_Pool;

    CamRect m_Rect;
    std::optional<Reference> m_Reference; ///< present while the anchor is on
    std::vector<Band> m_Bands;            ///< empty when the search is to start afresh with the next frame
    int m_Step = 1;                       ///< columns from one band to the next
    Line m_CorrPos = 0;                   ///< the first line of the next window
    Line m_EvalPos = 0;                   ///< m_CorrPos at the last evaluation
    tools::Profiler m_Profiler{"AnchorProfiler"};
};

} // namespace zel::alignment

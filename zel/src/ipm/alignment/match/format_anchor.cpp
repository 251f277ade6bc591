/*
 * Looks for an anchor, a rectangle cut from one format, in the lines that follow. `setAnchor`
 * keeps the projection of the rectangle as the reference. `processFrame` then projects each frame
 * at several sideways offsets, one band for each, and correlates every band with the reference
 * into its own ring. `findFormat` searches the results added since its last search and reports the
 * best peak over all bands. `m_CorrPos` and `m_EvalPos` mark how far correlation and evaluation
 * have come, and emptying `m_Bands` restarts both at the next usable frame.
 */
#include "zel/src/ipm/alignment/match/format_anchor.hpp"

#include "platform/pixkit/png.hpp"
#include "zel/src/ipm/alignment/match/match_log.hpp"
#include "zel/src/ipm/alignment/match/projection_jobs.hpp"
#include "zel/src/pixkit/img_convert.hpp"
#include "zel/src/tools/zel_exception.hpp"

#include <fmt/chrono.h>

namespace zel::alignment {
namespace {

using View = ::pixkit::bgr8c_view_t;

constexpr Line formatsOfHistory = 10;

View columnsOf(const View& view, int first, int width) {
    return boost::gil::subimage_view(view, first, 0, width, static_cast<int>(view.height()));
}

} // namespace

FormatAnchor::FormatAnchor(LineSource& lines, const FmWorkAttr& workAttr, const AnchorSetting& setting,
                           ::pixkit::RowPool* pool)
    : m_Lines(lines), m_WorkAttr(workAttr), m_Setting(setting), m_Pool(pool) {
    for (const char* step : {"A_Projection", "A_Corr", "A_Evaluate"})
        m_Profiler.create(step);
}

// The old anchor is dropped first, so an empty rectangle switches the search off, and so does a
// failure to get the lines. The bands go with it, as their size and results depend on the
// reference. Returns an empty image if there is no anchor.
vorn::image FormatAnchor::setAnchor(Line formatStart, const CamRect& rect, double sideOffset) {
    MATCH_LOG(STARTUP) << "FormatAnchor::setAnchor() rect=" << rect << " FmtStart=" << formatStart
                       << " sideoffs=" << sideOffset;
    m_Rect = rect;
    m_Reference.reset();
    m_Bands.clear();
    if (rect.width() <= 0 || rect.height() <= 0)
        return {};

    try {
        const auto view = m_Lines.requestView(formatStart + rect.y1, formatStart + rect.y2);
        if (!view || rect.height() > m_WorkAttr.m_NomLines)
            throw ZelException("its lines are not available");
        const auto left = static_cast<int>(lineAt(sideOffset + rect.x1));
        const GpDataArray lines = GlobProjJobX{left, rect.width()}.process(*view);
        m_Reference.emplace().fill(lines);
        MATCH_LOG(STARTUP) << "FormatAnchor::Anchor Referenz created!";

        const View pixels = columnsOf(*view, left, rect.width());
        writeImage(pixels, "refimg", "RefImg");
        vorn::image image;
        pixkit::copy_and_convert_to_vorn_bgrImage(pixels, image);
        return image;
    } catch (const ZelException& error) {
        MATCH_LOG(ERROR) << "FormatAnchor::Projection for Anchor-Reference faild! (" << error.what() << ")";
        return {};
    }
}

// These three settings fix the number of bands, their spacing and the size of their rings, so a
// change of one of them has the next frame build new bands.
void FormatAnchor::reconfigure(const FmWorkAttr& previous) {
    if (previous.m_NomLines != m_WorkAttr.m_NomLines || previous.m_SearchRangeX != m_WorkAttr.m_SearchRangeX ||
        previous.m_AnchorStepWidth != m_WorkAttr.m_AnchorStepWidth)
        m_Bands.clear();
}

void FormatAnchor::processFrame(const FrameInfo& frame) {
    if (!frame.m_Valid)
        MATCH_LOG(ERROR) << "FormatAnchor::processFrame() INVALID start=" << frame.m_FirstLine
                         << " end=" << frame.m_EndLine;
    const auto view =
        m_Reference && frame.m_Valid ? m_Lines.requestView(frame.m_FirstLine, frame.m_EndLine) : std::nullopt;
    if (!view) {
        // The bands need lines without a gap. After a frame that cannot be used, the search starts
        // afresh instead of correlating across the hole.
        m_Bands.clear();
        return;
    }
    if (m_Bands.empty())
        createBuffer(frame);
    try {
        processProjection(*view, frame.m_FirstLine);
        processCorrelation(frame.m_EndLine);
    } catch (const ZelException& error) {
        MATCH_LOG(ERROR) << "FormatAnchor::processFrame() " << error.what();
    }
}

// A range of 10 and a step of 3 give 2 * 3 + 1 = 7 bands, at offsets from -9 to 9. A step of 10 is
// not below the range, so it becomes 1 and gives 21 bands.
void FormatAnchor::createBuffer(const FrameInfo& frame) {
    const int range = m_WorkAttr.m_SearchRangeX;
    m_Step = std::max(m_WorkAttr.m_AnchorStepWidth, 1);
    if (m_Step >= range) {
        m_Step = 1;
        MATCH_LOG(WARNING) << "FormatAnchor::m_AnchorStepWidth > m_RangeS!! Number of Columns set to m_RangeS "
                           << 2 * range + 1 << "  StepWidth set to: " << m_Step;
    }
    const int numCol = 2 * (range / m_Step) + 1;
    MATCH_LOG(STARTUP) << "FormatAnchor::m_RangeS=" << range << " m_AnchorStepWidth=" << m_Step << " numCol=" << numCol;

    const Line height = frame.m_EndLine - frame.m_FirstLine;
    // A projection has room for a whole reference besides the frame, since windows reach back into
    // the lines of earlier frames.
    m_Bands.assign(numCol, {GlobProjection(m_Reference->size() + height),
                            CorrResultRing(formatsOfHistory * m_WorkAttr.m_NomLines + height)});
    m_CorrPos = m_EvalPos = frame.m_FirstLine;
}

void FormatAnchor::processProjection(const View& view, Line first) {
    m_Profiler.start("A_Projection");
    const auto numCol = static_cast<int>(m_Bands.size());
    // The integer division puts the middle band on the rectangle's own column: with 7 bands and a
    // step of 3 the first one starts 9 columns to its left.
    const GlobColumnsProjJob job{m_Rect.x1 - numCol / 2 * m_Step, m_Rect.width(), m_Step, numCol};
    const std::vector<GpDataArray> projections = job.process(view);
    for (int band = 0; band < numCol; ++band)
        m_Bands[band].projection.insert(first, projections[band]);
    m_Profiler.stop("A_Projection");
}

void FormatAnchor::processCorrelation(Line end) {
    const Line lines = m_Reference->size();
    if (m_CorrPos + lines > end)
        return;
    m_Profiler.start("A_Corr");
    for (Band& band : m_Bands)
        Correlate::process(band.projection.getSeq(m_CorrPos, end), *m_Reference, m_CorrPos + lines - 1, band.results,
                           m_Pool);
    m_CorrPos = end - lines + 1;
    m_Profiler.stop("A_Corr");
}

std::optional<AnchorData> FormatAnchor::findFormat() {
    // The squared result is held against the plain threshold here, so only a strong peak is waited for.
    const auto onAPeak = [this](const Band& band) { return band.results[m_CorrPos] > m_WorkAttr.m_MinAnchorCorr; };
    // Waits while a band is still high at `m_CorrPos`, because the top of that peak may be yet to
    // come. At a threshold of 0.8 this takes a coefficient above about 0.894.
    if (m_Bands.empty() || m_CorrPos <= m_EvalPos || std::ranges::any_of(m_Bands, onAPeak))
        return std::nullopt;

    m_Profiler.start("A_Evaluate");
    const std::optional<CorrMaxData> peak = evaluateAnchor();
    // Moves on even if no peak was found, so that the same stretch is not searched again.
    m_EvalPos = m_CorrPos;
    m_Profiler.stop("A_Evaluate");
    if (!peak)
        return std::nullopt;

    if (m_WorkAttr.m_CamAdjustX == 1.0)
        if (const auto view = m_Lines.requestView(peak->peakPos - m_Rect.height(), peak->peakPos))
            writeImage(columnsOf(*view, m_Rect.x1, m_Rect.width()), "matchimg", "MatchImg");
    return AnchorData{.m_Pos = peak->precisePos, .m_Quality = peak->quality, .m_DefFmtId = m_Setting.formatId};
}

std::optional<CorrMaxData> FormatAnchor::evaluateAnchor() const {
    // The second bound keeps the window within one turn of the ring. With `m_EvalPos` at 401 and
    // `m_CorrPos` at 901, positions 402 to 900 are searched.
    const Line first = std::max(m_EvalPos + 1, m_CorrPos - m_Bands.front().results.capacity());
    const auto windowOf = [&](const Band& band) { return CorrWindow{band.results, first, m_CorrPos - first}; };

    const Band* bestBand = nullptr;
    // Starting from the threshold means that only a better peak sets `bestBand`. This also keeps
    // the all-zero result of `searchBest` away from `processPeakDetail`, which needs a position
    // within the window.
    CorrMaxData best{.quality = m_WorkAttr.m_MinAnchorCorr};
    for (const Band& band : m_Bands) {
        if (const CorrMaxData peak = Correlate::searchBest(windowOf(band)); peak.quality > best.quality) {
            best = peak;
            bestBand = &band;
        }
    }
    if (!bestBand)
        return std::nullopt;
    // Only the winning band is refined, with its neighbouring results taken from the same ring.
    Correlate::processPeakDetail(windowOf(*bestBand), m_WorkAttr.peakCriteria(m_WorkAttr.m_MinAnchorCorr), best);
    return best;
}

void FormatAnchor::writeImage(const View& view, const char* kind, const char* suffix) const {
    const std::filesystem::path file =
        std::filesystem::path(m_WorkAttr.m_AnchorImgDir) /
        fmt::format("{:%Y_%m_%d_%H_%M_%S}_{}_{}.png", fmt::localtime(std::time(nullptr)), m_WorkAttr.m_IpmId, suffix);
    try {
        ::pixkit::write_png(file, view);
        MATCH_LOG(STARTUP) << "FormatAnchor::Write " << kind << " to ->" << file.string() << "<-";
    } catch (const std::exception& error) {
        // A failed write ends here, so the image is lost but the anchor or the match it belongs to
        // still counts.
        MATCH_LOG(ERROR) << "FormatAnchor::Write " << kind << " failed (" << error.what() << ").";
    }
}

} // namespace zel::alignment

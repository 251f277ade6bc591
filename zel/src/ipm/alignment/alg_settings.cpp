/*
 * Checks the alignment's attributes and turns them into the numbers used for acquisition, matching
 * and the anchor. firstInvalid judges a proposed set, while the calculations read the holder's
 * current values. Those that map between product, tool and camera coordinates build the mapping
 * afresh through transformOf, so no result is kept here between calls. Widths end up as pixels,
 * and percentages as lines of the channel's own height.
 */
#include "zel/src/ipm/alignment/alg_settings.hpp"

#include "zel/src/tools/log.hpp"
#include "zel/src/zel/geometry_attributes.hpp"

namespace zel::alignment {
namespace {

constexpr bool netto = false;

// The caller's offset replaces whatever read() put into SheetOffsX, so a shifted sheet is mapped
// without a change to the attributes.
TransformCoordinates transformOf(const AlgAttributes& attributes, double offsX) {
    GeometryAttributes geometry = GeometryAttributes::read(attributes.holder->attributes());
    geometry.SheetOffsX = offsX;
    return geometry.transform();
}

/// The channel's part of a product rectangle, in the columns of the acquired frames.
CamRect inFrame(const TransformCoordinates& transform, const std::string& ipm, const TransformCoordinates::Rect& rect) {
    return transform.product2camera(ipm, rect, netto, true, true);
}

} // namespace

// The acquisition sizes must rise strictly: lines per frame above 0, lines per format above that,
// and buffered lines above those. With 100, 400 and 400 the result is AcqLinesBuffered.
std::optional<std::string_view> AlgAttributes::firstInvalid(const frmw::ZelAttributes& proposed) const {
    // Infinity would pass a plain comparison with 0, so the two range checks below build on this
    // one.
    const auto finite = [&](const Attr<double>& value) { return std::isfinite(value.in(proposed)); };
    const auto positive = [&](const Attr<double>& value) { return finite(value) && value.in(proposed) > 0; };
    const auto notNegative = [&](const Attr<double>& value) { return finite(value) && value.in(proposed) >= 0; };
    const auto percentage = [&](const Attr<uint16_t>& value) { return frmw::between(1, 100)(value.in(proposed)); };

    const auto geometry = GeometryAttributes::read(proposed).firstInvalid();
    const int nomLines = vorn::roundHalfUp(FormatLength.in(proposed) / ResV.in(proposed));
    // The first failing row gives the name, so the order decides what is reported when several
    // values are wrong. A geometry finding other than ResV or FormatLength comes from the row with
    // value_or; its empty name is not returned, since that row passes when there is no finding.
    // FormatLength must also make at least one line: 0.04 at a ResV of 0.1 rounds to 0 and fails.
    const std::pair<std::string_view, bool> checks[] = {
        {"ResV", geometry != "ResV"},
        {"FormatLength", geometry != "FormatLength" && nomLines >= 1},
        {"FormatWidth", positive(FormatWidth)},
        {"MatchRange", percentage(MatchRange)},
        {"SignalRange", percentage(SignalRange)},
        {"LengthRange", percentage(LengthRange)},
        {"MinGlobCorr", positive(MinGlobCorr)},
        {"MinAnchorCorr", positive(MinAnchorCorr)},
        {geometry.value_or(""), !geometry},
        {"PeakTopRange", notNegative(PeakTopRange)},
        {"PeakTopThres", frmw::between(0, 1)(PeakTopThres.in(proposed))},
        {"AnchorStepWidth", notNegative(AnchorStepWidth)},
        {"AcqChannel", !AcqChannel.in(proposed).empty()},
        {"AcqLinesPerFrame", AcqLinesPerFrame.in(proposed) > 0},
        {"AcqLinesBuffered", AcqLinesBuffered.in(proposed) > AcqMaxLinesPerFormat.in(proposed)},
        {"AcqMaxLinesPerFormat", AcqMaxLinesPerFormat.in(proposed) > AcqLinesPerFrame.in(proposed)},
        {"IpmId", !IpmId.in(proposed).empty()},
        {"CamAdjustX", finite(CamAdjustX)},
        {"CamAdjustY", finite(CamAdjustY)},
    };
    for (const auto& [name, passed] : checks)
        if (!passed)
            return name;
    return std::nullopt;
}

AcqSettings AlgAttributes::acqSettings() const {
    // The columns are worked out for offset 0, so a shift of the sheet leaves the acquisition
    // settings as they are.
    const TransformCoordinates transform = transformOf(*this, 0.0);
    return {.channel = *AcqChannel,
            .flipH = *Rotate != 0,
            .offset = static_cast<uint32_t>(transform.getAcqOffset(*IpmId)),
            .width = static_cast<uint32_t>(transform.getAcqWidth(*IpmId)),
            .height = *AcqLinesPerFrame,
            .bufLines = *AcqLinesBuffered,
            .maxFmLines = *AcqMaxLinesPerFormat};
}

FmWorkAttr AlgAttributes::workAttr(double offsX, size_t peers) const {
    const TransformCoordinates transform = transformOf(*this, offsX);
    const double resH = transform.horizontalResolution(*IpmId);
    const CamRect ipmRect = transform.tool2camera(*IpmId, transform.rangeOfIpm(*IpmId, netto), netto, true, true);
    // The ranges are percentages of the channel's height in lines: 10 percent of 2000 lines gives
    // 200.
    const auto lines = [&](double percent) { return vorn::roundHalfUp(percent * ipmRect.height() / 100.0); };
    return {.m_WorkRect = inFrame(transform, *IpmId, transform.formatRect(*FormatWidth)),
            .m_IpmRect = ipmRect,
            .m_Coverage = transform.coveredFormatRect(*FormatWidth, *IpmId).width() / *FormatWidth,
            .m_ResH = resH,
            .m_ResV = *ResV,
            .m_MinGlobCorr = *MinGlobCorr,
            .m_MinAnchorCorr = *MinAnchorCorr,
            .m_PeakTopThres = *PeakTopThres,
            .m_PeakTopRange = vorn::roundHalfUp(*PeakTopRange / resH),
            .m_AnchorStepWidth = vorn::roundHalfUp(*AnchorStepWidth / resH),
            .m_NomLines = ipmRect.height(),
            .m_SearchRangeX = transform.getSearchRangeX(*IpmId),
            .m_CamAdjustX = *CamAdjustX,
            .m_CamAdjustY = *CamAdjustY,
            .m_MatchRange = lines(*MatchRange),
            .m_SignalRange = lines(*SignalRange),
            .m_LengthRange = lines(*LengthRange),
            .m_ReversePrint = *ReversePrint,
            .m_EnableSignalAdjust = *EnableSignalAdjust,
            .m_EnableProjFilter = *EnableProjFilter,
            .m_IpmId = *IpmId,
            .m_AnchorImgDir = *AnchorImgDir,
            .m_NofIpm = static_cast<uint16_t>(peers + 1)};
}

FmCmd AlgAttributes::anchorCommand(vorn::Drect anchor, double offsX) const {
    // Negating y reverses the order of the two edges, so they also swap places to keep y0 below
    // y1: 10 to 30 becomes -30 to -10.
    if (*ReversePrint)
        anchor = {anchor.x0, -anchor.y1, anchor.x1, -anchor.y0};
    const TransformCoordinates transform = transformOf(*this, offsX);
    const vorn::Drect range = toVornRect(transform.tool2product(transform.rangeOfIpm(*IpmId, netto)));
    // An anchor that straddles a border of the channel's range is neither inside nor outside and
    // is not accepted. One wholly outside is, provided that it is no higher than a format.
    const bool inside = range.x0 <= anchor.x0 && anchor.x1 <= range.x1;
    const bool outside = anchor.x1 < range.x0 || range.x1 < anchor.x0;

    const double length = *FormatLength;
    // The lower limit of the result is minus half a format and the upper limit plus half, which
    // m_Point then maps to 0 to 1. With a length of 100, y1 = 70 becomes -30 and gives 0.2, and y1
    // = -10 gives 0.4.
    double edge = std::fmod(anchor.y1, length);
    if (std::abs(edge) > length / 2)
        edge -= std::copysign(length, edge);

    return {.m_Cmd = FmCmd::Anchor,
            .m_Point = {anchor.height() / length, (edge + length / 2) / length},
            .m_Rect = anchor.empty() ? CamRect{} : inFrame(transform, *IpmId, toRectangle(anchor)),
            .m_DRect = range,
            .m_On = !anchor.empty(),
            .m_Accept = (inside || outside) && anchor.height() <= length};
}

vorn::Drect AlgAttributes::calcAnchorShifted(const vorn::Drect& anchor, const vorn::Dpnt& shift,
                                             const std::string& logName) const {
    const vorn::Drect moved = translate(anchor, shift * -1.0);
    const double middle = (moved.y0 + moved.y1) * 0.5;
    // fmod keeps the sign of its first operand, so a negative centre needs one more length. With a
    // length of 100, an anchor from 10 to 30 and a shift of 40, the middle is -20, the centre 80
    // and the result 70 to 90.
    double centre = std::fmod(middle, *FormatLength);
    if (centre < 0)
        centre += *FormatLength;
    ZEL_LOG(STARTUP) << logName << ".calcAnchorShifted() offsx=" << shift.x << " sy=" << shift.y
                     << " center.x=" << (moved.x0 + moved.x1) * 0.5 << " center.y=" << middle << " cy new=" << centre
                     << " len=" << *FormatLength;
    // Just the centre is wrapped and the height is kept, so an edge may lie below 0 or beyond the
    // format length.
    return {moved.x0, centre - 0.5 * moved.height(), moved.x1, centre + 0.5 * moved.height()};
}

} // namespace zel::alignment

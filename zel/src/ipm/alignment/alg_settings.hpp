// The alignment's attributes, and what follows from them for one camera channel in lines and pixels.
// docs/alignment.md lists them with their units.
#pragma once

#include "zel/src/frmw/attribute_holder.hpp"
#include "zel/src/ipm/alignment/match/format_match_if.hpp"

#include <optional>

namespace zel::alignment {

struct AcqSettings {
    std::string channel;
    bool flipH = false;
    uint32_t offset = 0; ///< the first column
    uint32_t width = 0;
    uint32_t height = 0; ///< lines per frame
    uint32_t bufLines = 0;
    uint32_t maxFmLines = 0;

    bool operator==(const AcqSettings&) const = default;
};

/// In all of the following, `offsX` is the tool x of the sheet's centre. The calculations need a set
/// that passes the checks, and throw ZelException if the mapping lacks this channel.
struct AlgAttributes {
    template <class T>
    using Attr = frmw::Attr<T>;

    explicit AlgAttributes(frmw::AttributeHolder* holder) : holder(holder) {}

    /// The name of the first attribute with an unusable value.
    std::optional<std::string_view> firstInvalid(const frmw::ZelAttributes& proposed) const;

    AcqSettings acqSettings() const;
    FmWorkAttr workAttr(double offsX, size_t peers) const;
    /// `anchor` is in product coordinates and normalised; an empty one switches the anchor off.
    FmCmd anchorCommand(vorn::Drect anchor, double offsX) const;
    /// Where an anchor lies after the format has been shifted, with its centre wrapped into one format.
    /// `logName` leads the log line.
    vorn::Drect calcAnchorShifted(const vorn::Drect& anchor, const vorn::Dpnt& shift, const std::string& logName) const;

    frmw::AttributeHolder* const holder;
    Attr<std::string> Enable{holder, "Enable"}; ///< empty while no job is loaded
    Attr<std::string> IpmId{holder, "IpmId"};
    Attr<vorn::Mrcrd> IpmMapping{holder, "IpmMapping"};
    Attr<int16_t> KX{holder, "KX", 1};
    Attr<int16_t> KY{holder, "KY", 1};
    Attr<int16_t> XDir{holder, "XDir", 1};
    Attr<int16_t> YDir{holder, "YDir", 1};
    Attr<int16_t> Rotate{holder, "Rotate", 0};
    Attr<double> ResV{holder, "ResV", 0.1};
    Attr<double> FormatLength{holder, "FormatLength", 0.0};
    Attr<double> FormatWidth{holder, "FormatWidth", 0.0};
    Attr<uint16_t> WrpNofThreads{holder, "WrpNofThreads", 0};
    Attr<std::string> AcqChannel{holder, "AcqChannel"};
    Attr<uint32_t> AcqLinesPerFrame{holder, "AcqLinesPerFrame", 1};
    Attr<uint32_t> AcqLinesBuffered{holder, "AcqLinesBuffered", 10};
    Attr<uint32_t> AcqMaxLinesPerFormat{holder, "AcqMaxLinesPerFormat", 10};
    Attr<double> CamAdjustX{holder, "CamAdjustX", 0.0};
    Attr<double> CamAdjustY{holder, "CamAdjustY", 0.0};
    Attr<bool> ReversePrint{holder, "ReversePrint", false};
    Attr<uint16_t> MatchRange{holder, "MatchRange", 0};
    Attr<uint16_t> SignalRange{holder, "SignalRange", 0};
    Attr<uint16_t> LengthRange{holder, "LengthRange", 0};
    Attr<double> MinGlobCorr{holder, "MinGlobCorr", 0.0};
    Attr<double> MinAnchorCorr{holder, "MinAnchorCorr", 0.0};
    Attr<double> PeakTopRange{holder, "PeakTopRange", 0.0};
    Attr<double> PeakTopThres{holder, "PeakTopThres", 1.0};
    Attr<double> AnchorStepWidth{holder, "AnchorStepWidth", 1.0};
    Attr<bool> EnableSignalAdjust{holder, "EnableSignalAdjust", false};
    Attr<bool> EnableProjFilter{holder, "EnableProjFilter", false};
    Attr<std::string> AnchorImgDir{holder, "AnchorImgDir", "."};
};

} // namespace zel::alignment

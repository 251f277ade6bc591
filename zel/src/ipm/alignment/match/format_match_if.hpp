// The messages between the main thread and the format-match thread.
#pragma once

#include "platform/vorn/values/image.hpp"
#include "zel/src/ipm/alignment/match/correlation.hpp"
#include "zel/src/ipm/alignment/match/format_def.hpp"

#include <variant>

namespace zel::alignment {

/// Every message carries a token, and an answer carries that of its request.
using Token = uint32_t;
constexpr Token acquisitionToken = 1;
constexpr Token internalToken = 2; ///< belongs to no request
constexpr Token firstClientToken = 3;

/// The component's attributes in lines and pixels.
struct FmWorkAttr {
    CamRect m_WorkRect; ///< the channel's share of the product
    CamRect m_IpmRect;  ///< the channel's whole netto range
    double m_Coverage = 0.0;
    double m_ResH = 0.0; ///< mm per pixel
    double m_ResV = 0.0; ///< mm per line
    double m_MinGlobCorr = 0.0;
    double m_MinAnchorCorr = 0.0;
    double m_PeakTopThres = 0.0;
    int32_t m_PeakTopRange = 0;
    int32_t m_AnchorStepWidth = 0;
    int32_t m_NomLines = 0; ///< the nominal format length
    int32_t m_SearchRangeX = 0;
    double m_CamAdjustX = 0.0; ///< 1.0 writes an image of every anchor found
    double m_CamAdjustY = 0.0; ///< lines by which this channel's formats are shifted
    int32_t m_MatchRange = 0;  ///< how far a format end may lie from the expected one
    int32_t m_SignalRange = 0; ///< how far the distance of two signals may be from nominal
    int32_t m_LengthRange = 0; ///< how far a format's length may be from nominal
    bool m_ReversePrint = false;
    bool m_EnableSignalAdjust = false;
    bool m_EnableProjFilter = false;
    std::string m_IpmId;
    std::string m_AnchorImgDir;
    uint16_t m_NofIpm = 1; ///< this channel and its peers

    bool operator==(const FmWorkAttr&) const = default;
    PeakCriteria peakCriteria(double minCorr) const { return {minCorr, m_PeakTopThres, m_PeakTopRange}; }
};

struct FmCmd {
    /// Shift, RefRefresh and Anchor take effect at a format that all channels agree on.
    enum Code : int16_t {
        None = 1,
        AcqError = 2,
        Shift = 3,
        RefRefresh = 4,
        Anchor = 5,
        ProjState = 6,
        SyncOpen = 8,
        SyncClose = 9,
        SetDebug = 10,
    };

    Code m_Cmd = None;
    /// Shift: in mm. Anchor: x is its height and y the place of its lower edge, as shares of a format.
    vorn::Dpnt m_Point;
    CamRect m_Rect;       ///< Shift: the new work rectangle. Anchor: gives its columns
    vorn::Drect m_DRect;  ///< Anchor: the channel's range in product coordinates
    double m_Value = 0.0; ///< Shift: the new coverage
    std::string m_Text;   ///< SyncOpen, SyncClose: the peer
    bool m_On = false;    ///< Anchor, ProjState, SetDebug
    bool m_Accept = true; ///< by this channel; once synchronised, by all
};

/// A channel's announcement that it has received a command.
struct SyncCmd {
    uint32_t m_FormatId = 0; ///< the first format at which it could apply it
    int16_t m_Cmd = 0;
    bool m_Accept = false;
    std::string m_Source; ///< empty for the own one
};

/// How good the matcher's reference is, as FmInfo reports it.
enum class MatchRefState : int16_t { None = 6, Untrained = 7, Trained = 8 };

struct FmInfo {
    enum Type : int16_t {
        WorkAttrTaken = 2,
        ShiftDone = 4, ///< from here to RefSetDone, the value is the answer: 0 or -1
        RefRefreshDone = 5,
        AnchorDone = 6,
        RefSetDone = 7,
        AlgStateChanged = 8, ///< the value is a SyncState
        RefStateChanged = 9, ///< the value is a MatchRefState
    };

    Type m_Type;
    int16_t m_Value = 0;
};

/// One format's line projection, for display.
struct PrjInfo {
    std::string m_Text;
    int32_t m_Id = 0;
    Line m_First = 0;
    Line m_Last = 0;
    GpDataArray m_Data;
};

struct CorrDebug {
    CorrSequence m_Length;
    CorrSequence m_Side;
};

/// What the matcher saw while it found one format.
struct DebugInfo {
    CorrDebug m_CorrDebug;
    std::vector<PrjInfo> m_PrjDebug;

    bool empty() const {
        return m_CorrDebug.m_Length.values.empty() && m_CorrDebug.m_Side.values.empty() && m_PrjDebug.empty();
    }
};

/// The outcome of an anchor command.
struct ReferenceData {
    uint32_t m_FormatId = 0;
    vorn::Drect m_IpmRange;
    vorn::image m_AnchorImg; ///< empty unless the anchor lies in this channel
};

/// Formats, announcements, signals and anchors come in from the peers and go out to them.
using FmInput = std::variant<FrameInfo, SyncFmt, SyncCmd, FmWorkAttr, FmCmd, GpDataArray, SignalData, AnchorData>;
using FmOutput = std::variant<DebugInfo, SyncFmt, SyncCmd, FmInfo, BalancedFmt, ReferenceData, SignalData, AnchorData>;

} // namespace zel::alignment

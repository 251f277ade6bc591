// What the format matching finds in the line stream, and what the channels exchange about it.
// Positions along the web are in lines and offsets across it in pixels; a quality above 0 is a match.
#pragma once

#include "zel/src/ipm/alignment/match/line.hpp"
#include "zel/src/tools/rectangle.hpp"

#include <array>
#include <string>

namespace zel::alignment {

using CamRect = pixkit::rectangle<int>;
using MeanColour = std::array<float, 3>; ///< red, green, blue

/// Whether the channels agree on where formats end. Clients see these numbers as the algorithm state.
enum class SyncState : int16_t {
    Lost = 3,
    Synchronize = 4, ///< one leader dictates the ends until the others have caught up
    Stable = 5,
};

/// How far the anchor got in confirming a format. Clients see these numbers.
enum class AnchorState : uint16_t { Undefined, NotSeen, NoDistance, OutOfRange, Valid };

/// One camera frame.
struct FrameInfo {
    Line m_FirstLine = 0;
    Line m_EndLine = 0;
    int32_t m_SignalLine = -1; ///< of the print-start signal, within the frame; -1 for none
    uint32_t m_LinesPerSec = 0;
    bool m_Valid = false; ///< false for a lost frame
};

/// A channel numbers its signals, anchors and formats with one counter, so that a receiver can tell
/// which of them preceded a format.
struct MsgTag {
    std::string m_Source; ///< the channel
    uint32_t m_MsgId = 0;

    bool precedes(const MsgTag& other) const { return m_Source == other.m_Source && m_MsgId < other.m_MsgId; }
};

/// A print-start signal of the machine.
struct SignalData : MsgTag {
    double m_Pos = 0.0;
};

/// A sighting of the anchor.
struct AnchorData : MsgTag {
    double m_Pos = 0.0; ///< its last line
    double m_Quality = 0.0;
    double m_SideOffs = 0.0;
    uint32_t m_DefFmtId = 0; ///< the format at which this anchor was set
};

/// A format as one channel found it, or as all of them agreed on it.
struct SyncFmt : MsgTag {
    uint32_t m_FormatId = 0;
    uint32_t m_SyncFmtId = 0; ///< the latest agreed format that went into the search for this one
    uint32_t m_RefFmtId = 0;  ///< the format that the reference was cut from
    double m_ExpEnd = 0.0;
    double m_End = 0.0;
    double m_OffsX = 0.0;
    double m_QualL = 0.0;    ///< along the web
    double m_QualS = 0.0;    ///< across it
    double m_Coverage = 0.0; ///< the channel's share of the product's width
    uint32_t m_LinesPerSec = 0;
    bool m_ValidRef = false;
    CamRect m_WorkRect;

    // The rest is not sent to the peers.
    MeanColour m_Colour{};
    bool m_Skip = true; ///< follows a gap, and so has no usable start
    double m_Length = 0.0;
    AnchorState m_AnchorState = AnchorState::Undefined;
};

/// A format as it is published: agreed, shifted, and in whole lines.
struct BalancedFmt {
    uint32_t m_FormatId = 0;
    Line m_End = 0;
    uint32_t m_Length = 0;
    double m_Quality = 0.0;
    bool m_Skip = true;
    AnchorState m_AnchorState = AnchorState::Undefined;
    int16_t m_SideOffs = 0;
};

/// The order to make one format's image.
struct WrpInput {
    uint32_t formatId = 0;
    double start = 0.0;
    double end = 0.0;
    MeanColour meanColour{};
    double quality = 0.0;
    double offsX = 0.0;
    bool reversePrint = false;
    bool skip = false;
    bool validRef = false;
    CamRect workRect;     ///< gives the columns
    Line releaseLine = 0; ///< afterwards, no line before this one is needed
};

} // namespace zel::alignment

// Makes one format end of those that all channels found. Every channel runs it on the same results,
// and so arrives at the same end. docs/alignment.md describes its three states.
#pragma once

#include "zel/src/ipm/alignment/match/processors.hpp"

namespace zel::alignment {

/// The channel to follow: of those that found the format, the one nearest to its expectation, then
/// the best match, the largest share of the product, the most central, the leftmost. Null if none did.
const SyncFmt* selectLeader(const SyncFmtCollect& formats);

class SyncProcAverage : public SyncProcessorBase {
public:
    SyncProcAverage(const SyncUnit& syncUnit, const FmWorkAttr& workAttr)
        : m_SyncUnit(syncUnit), m_WorkAttr(workAttr) {}

    SyncFmt processFmt(const SyncFmtCollect& formats) override;

private:
    using AnchorMap = std::map<double, AnchorData>;

    /// What the anchor says about the current format.
    struct AnchorEvidence {
        bool defined = false;
        bool seen = false;           ///< there is a new sighting
        bool expired = false;        ///< but it, or the one before, is of an older anchor
        bool pair = false;           ///< the latest two lie one format apart
        std::optional<double> match; ///< the position of a sighting where one is expected

        AnchorState state() const;
    };

    AnchorEvidence evaluateAnchors(const SyncFmtCollect& formats);
    void calcAnchorDist(const AnchorMap& anchors, AnchorEvidence& evidence);
    std::optional<double> getValidAnchor(const AnchorMap& anchors);
    bool isAnchorInRange(double position, bool log) const;
    /// An anchor at the very end of a format is reported only with the next one.
    bool anchorWraps() const;
    double calcEndFromAnchor(double position) const;
    double calcSignalDist(const SyncFmtCollect& formats) const;
    bool isNearNominal(const char* check, double lines, int range, bool log = true) const;

    /// True if the format is the first after a loss.
    bool switchState(const SyncFmtCollect& formats, const AnchorEvidence& anchor);
    void enterSynchronize(const SyncFmtCollect& formats, const AnchorEvidence& anchor);
    void processFormatLost(const SyncFmtCollect& formats, SyncFmt& result);
    void followAnchor(const AnchorEvidence& anchor, SyncFmt& result);
    void followLeader(const SyncFmtCollect& formats, SyncFmt& result);
    void processStable(const SyncFmtCollect& formats, const AnchorEvidence& anchor, SyncFmt& result);

    const SyncUnit& m_SyncUnit;
    const FmWorkAttr& m_WorkAttr;
    double m_UsedAnchor = 0.0; ///< the position that last confirmed a format
    double m_LastAnchor = 0.0; ///< the latest position seen
    double m_AnchorDist = 0.0;
    uint32_t m_SyncStartFmt = 0;
    int m_LostCount = 0;
};

} // namespace zel::alignment

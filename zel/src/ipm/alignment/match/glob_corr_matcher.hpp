// Finds where formats end, by correlating every line's mean colour with that of one format cut from
// the stream itself. docs/alignment.md follows a format through it.
#pragma once

#include "platform/pixkit/row_pool.hpp"
#include "zel/src/ipm/alignment/match/processors.hpp"
#include "zel/src/ipm/alignment/match/projection_jobs.hpp"
#include "zel/src/ipm/alignment/match/side_alignment.hpp"

#include <functional>

namespace zel::alignment {

class GlobCorrMatcher : public MatchProcessorBase {
public:
    using RefStateCallback = std::function<void(MatchRefState)>;

    /// With a pool, its workers share the pixels of each frame.
    GlobCorrMatcher(RefStateCallback cbRefStateChg, LineSource& lines, const FmWorkAttr& workAttr,
                    const SyncStatus& sync, const AnchorSetting& anchor, ::pixkit::RowPool* pool = nullptr);

    /// Lines that were lost enter as black, so that the projection has no holes.
    void processFrame(const FrameInfo& frame) override;
    std::optional<SyncFmt> findFormat(const FrameInfo& frame, DebugInfo& debug) override;
    void adjust(SyncState before, SyncState after) override;
    void refreshRef(const SyncFmt& format) override;
    void setProjState(bool enable) override { m_ProjEnabled = enable; }
    void reconfigure(const FmWorkAttr& previous) override;

private:
    /// Why a reference is cut; the numbers appear in the log.
    enum class Reason { Refresh = 1, Confirm = 2, NoMatch = 3, Follow = 4, First = 6 };

    /// The verdict on one format.
    struct Match {
        double expected;
        double end;
        double length;
        double quality = 0.0; ///< 0 if the end is only assumed
        bool skip = false;
    };

    /// Project a valid frame and give its lines to the side alignment; `projectAlone` throws ZelException, and
    /// `projectShared`, on the pool, returns false for columns beyond the view.
    void projectAlone(Line first, const ::pixkit::bgr8c_view_t& view, const GlobProjJobX& job, GpDataArray& entries);
    bool projectShared(Line first, const ::pixkit::bgr8c_view_t& view, const GlobProjJobX& job, GpDataArray& entries);
    void processCorrLength(Line end);
    std::optional<Match> identifyFormat(Line end, CorrSequence& curve);
    Match assumeFirstFormat();
    void searchNearExpected(Match& match, CorrSequence& curve);
    std::optional<CorrMaxData> searchMatch(Line expected, CorrSequence& curve) const;
    bool isValidLength(double end, double begin) const;
    void recoverMatch(Match& match) const;
    void expectNextFormat(const Match& match);
    void adjExpEnd(bool rebuild);
    void setNextExpEnd(double end);

    void buildReferenceL(double start, double end, uint32_t formatId, Reason reason);
    void activateReferences();
    MeanColour calcMeanColour(double start, double end) const;
    void sendFmtDebug(const SyncFmt& format, DebugInfo& debug) const;

    RefStateCallback m_CbRefStateChg;
    LineSource& m_Lines;
    ::pixkit::RowPool* m_Pool;
    const SyncStatus& m_Sync;
    const AnchorSetting& m_Anchor;

    GlobProjection m_ProjL;
    CorrResultRing m_CorrL; ///< a result's position is the last line of its window
    Line m_CorrEndL = 0;    ///< the next position to correlate
    Reference m_RefL;
    Reference m_NextRefL; ///< becomes active once the format being searched is delivered
    MatchRefState m_RefState = MatchRefState::None;
    SideAlignment m_Side;
    std::vector<ColumnBlocks::Partial> m_Partials; ///< one for each worker of the pool

    double m_FmtEnd = 0.0; ///< of the format delivered last
    double m_FmtLen;
    double m_NextExpEnd;
    uint32_t m_NextSyncFmtId = 1;
    uint32_t m_LineRate = 0;
    bool m_OwnMode = false; ///< going by the own results while the channels do not agree
    bool m_HadSigDist = false;
    bool m_ProjEnabled = true;
};

} // namespace zel::alignment

// One run of the format matching, from a start to the next stop: frames, commands and the peers'
// results go in; the own results, agreed formats and warp jobs come out. It knows neither ports nor
// threads, and everything happens within `process`.
#pragma once

#include "platform/pixkit/row_pool.hpp"
#include "zel/src/ipm/alignment/match/format_anchor.hpp"
#include "zel/src/ipm/alignment/match/format_publisher.hpp"
#include "zel/src/ipm/alignment/match/processors.hpp"

#include <memory>

namespace zel::alignment {

/// The workers that the alignment gives a format match: projecting frames is limited by memory, which one thread
/// cannot keep busy.
inline constexpr int projectionThreads = 4;

class FormatMatch {
public:
    using Output = std::function<void(FmOutput, Token)>;

    /// With a pool, its workers share the pixels of each frame.
    FormatMatch(LineSource& lines, Output output, FormatPublisher::WarpStarter startWarp,
                ::pixkit::RowPool* pool = nullptr);
    FormatMatch(const FormatMatch&) = delete;
    FormatMatch& operator=(const FormatMatch&) = delete;

    /// The first input must be the work attributes, and the frames must follow each other from line 0.
    void process(const FmInput& input, Token token);

private:
    /// What one frame has yielded.
    using Match = std::variant<SignalData, SyncFmt, AnchorData>;

    // format_match.cpp: the inputs, and the way of a format
    void handle(const FrameInfo& frame, Token token);
    void handle(const FmWorkAttr& workAttr, Token token);
    void handle(const GpDataArray& reference, Token token);
    void handle(const SyncFmt& format, Token token);
    void handle(const SignalData& signal, Token token);
    void handle(const AnchorData& anchor, Token token);
    void processMatches(std::vector<Match> matches);
    void changeWorkAttr(FmWorkAttr workAttr);
    void processBalancedFmt();
    void publishFormat(const SyncFmt& format);
    void sendInfo(FmInfo::Type type, int16_t value, Token token);

    // format_match_commands.cpp: commands, and their synchronisation with the peers
    void handle(const FmCmd& command, Token token);
    void handle(const SyncCmd& command, Token token);
    void sendSync(const FmCmd& command, Token token);
    void processSyncCmd();
    void publishParked(uint32_t belowFormat);
    void respondPendingCmd(const FmCmd& command, Token token);
    void processPendingCmd(const FmCmd& command, const SyncFmt& format);
    void applyShift(const FmCmd& command, const SyncFmt& format);
    void applyAnchor(const FmCmd& command, const SyncFmt& format);

    Output m_Output;
    FmWorkAttr m_WorkAttr; ///< the parts below hold references to it
    SyncUnit m_SyncUnit;
    std::unique_ptr<SyncProcessorBase> m_SyncProc;
    std::unique_ptr<MatchProcessorBase> m_Matcher;
    FormatAnchor m_Anchor;
    FormatPublisher m_Publisher;

    std::deque<SyncFmt> m_Parked;  ///< agreed formats that the own pending command may yet apply to
    std::vector<FmCmd> m_WaitCmds; ///< agreed commands that apply to the next format
    uint32_t m_WorkFmt = 1;        ///< the next format to agree on
    uint32_t m_MsgId = 0;
    std::optional<SyncState> m_AlgState; ///< as reported last
    bool m_DebugEnabled = false;
};

} // namespace zel::alignment

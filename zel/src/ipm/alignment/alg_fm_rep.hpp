// The alignment's pipeline as the main thread sees it: acquisition, format-match thread and warping
// thread, with the queues between them.
#pragma once

#include "zel/src/ipm/alignment/alg_acq_rep.hpp"
#include "zel/src/ipm/alignment/alg_wrp_rep.hpp"
#include "zel/src/ipm/alignment/match/format_match.hpp"

namespace zel::alignment {

class AlgFmRep final : private IAcqCallbFrame {
public:
    /// `deliver` gets the format matching's outputs on the main thread, and none after a stop.
    AlgFmRep(std::string name, FormatCtrlCltPort& formatCtrl, FormatMatch::Output deliver);
    ~AlgFmRep();

    /// True if something waits for `configureComponents`.
    bool setAttr(const AcqSettings& acquisition, uint16_t warpThreads);
    /// Only while stopped.
    bool configureComponents();
    std::string printAttributes() const;

    /// Begins a new run, in which `firstInputs` go before all frames. A failed start leaves all stopped.
    bool start(std::vector<FmInput> firstInputs);
    void stop();

    /// Queues an input for the format matching; false while stopped.
    bool put(FmInput input, Token token = internalToken) { return enqueue(std::move(input), token) > 0; }

private:
    template <class T>
    struct ThreadQueueData {
        T data;
        Token token;
        int64_t time; ///< when it was queued
    };

    void cbFrame(uint64_t start, uint64_t end, int32_t signalLine, uint32_t lps) override;
    void cbFrameLost(uint64_t start, uint64_t end) override;
    void cbError(int16_t errorCode) override;
    size_t enqueue(FmInput input, Token token);

    // On the format-match thread.
    void processInput(const ThreadQueueData<FmInput>& entry);
    void endRun();

    const std::string m_Name;
    ThreadQueueOut<ThreadQueueData<FmOutput>> m_Outputs;
    AlgAcqRep m_AcqRep;
    AlgWrpRep m_WrpRep;
    ::pixkit::RowPool m_ProjectionPool;       ///< shares the pixels of each frame
    std::optional<FormatMatch> m_FormatMatch; ///< outlives its run, so that its profiler can still be printed
    bool m_InRun = false;
    ThreadQueueIn<ThreadQueueData<FmInput>> m_FmQueue; ///< last, so that its thread ends first
};

} // namespace zel::alignment

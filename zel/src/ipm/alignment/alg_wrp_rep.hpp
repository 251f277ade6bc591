// The warping thread: resizes each agreed format from the acquired lines into an image of the format
// buffer, publishes it, and releases the lines that are no longer needed. Nobody else releases lines.
#pragma once

#include "zel/src/ipm/acquisition/acquisition.hpp"
#include "zel/src/ipm/alignment/match/format_def.hpp"
#include "zel/src/ipm/alignment/thread_queue.hpp"
#include "zel/src/ipm/formatbuffer/format_ctrl_port.hpp"
#include "zel/src/ipm/warping/warp.hpp"

namespace zel::alignment {

class AlgWrpRep {
public:
    AlgWrpRep(Acquisition& acquisition, FormatCtrlCltPort& formatCtrl);

    /// True if the number differs from the one set before. It takes effect with `configure`.
    bool setAttr(uint16_t nofThreads) { return std::exchange(mNofThreads, nofThreads) != nofThreads; }
    /// Only while stopped.
    void configure();
    std::string printAttributes() const;

    ThreadQueueIn<WrpInput>& queue() { return mInputQueue; }

private:
    void process(const WrpInput& input);
    /// False if there are no such lines, or no free image.
    bool warp(const WrpInput& input);

    Acquisition& mAcquisition;
    FormatCtrlCltPort& mFormatCtrl;
    uint16_t mNofThreads = 4;
    Warp mWarp;
    double mPrevQuality = 0.0; ///< of the match at which the next format starts
    ThreadQueueIn<WrpInput> mInputQueue;
};

} // namespace zel::alignment

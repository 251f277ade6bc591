// Runs the image engine for the inspection server, one step per kernel event, so that the server's requests and
// cancellations are served between steps. Main thread only.
#pragma once

#include "platform/vorn/loop/event.hpp"
#include "plugins/dov_plugin/engine/inspection_engine.hpp"

#include <functional>

class dovinspectionfilt {
public:
    /// `completion` is called when a run ends by itself, never after a cancel.
    explicit dovinspectionfilt(std::function<void()> completion);

    /// Where the next run reads and writes, with what settings. The reference and measure must outlive the run, or
    /// the run be cancelled first.
    void config(dovreference* reference, dovresultmeasure* measure, int16_t sensitivity, const DOVInspAttr& attributes);
    /// -1, leaving the running image alone, while a run is in progress.
    int start(const vorn::image& picture);
    /// Ends a run without its completion; nothing when idle.
    void cancel();
    bool running() const { return running_; }

private:
    void procstep();

    std::function<void()> completion_;
    DOVInspectionFuncC engine_;
    vorn::image picture_;
    dovreference* reference_ = nullptr;
    dovresultmeasure* measure_ = nullptr;
    bool running_ = false;
    vorn::kernel_event event_{[this] { procstep(); }};
};

// Runs the image engine for the inspection server, one step per kernel event, so that the server's requests and
// cancellations are served between steps. Main thread only.
#pragma once

#include "ifaces/dov_ifc/idovinspection.hpp"
#include "platform/vorn/loop/event.hpp"
#include "plugins/dov_plugin/engine/inspection_engine.hpp"

#include <functional>
#include <optional>

class dovinspectionfilt {
public:
    /// `completion` is called when a run ends by itself, never after a cancel.
    explicit dovinspectionfilt(std::function<void()> completion);

    /// The client's work record, which the next run reads and writes, and the settings. A run whose client has gone
    /// with its record ends at its next step, writing nothing more.
    void config(vorn::Buffer<idovinspection::Work> work, int16_t sensitivity, const DOVInspAttr& attributes);
    /// -1, leaving the running image alone, while a run is in progress.
    int start(const vorn::image& picture);
    /// Ends a run without its completion; nothing when idle.
    void cancel();
    bool running() const { return running_; }
    /// The best correlation (0 to 1) of the last image's offset search when it found no offset.
    std::optional<double> missedAlignment() const { return engine_.missedAlignment(); }

private:
    void procstep();

    std::function<void()> completion_;
    DOVInspectionFuncC engine_;
    vorn::image picture_;
    vorn::Buffer<idovinspection::Work> work_;
    bool running_ = false;
    vorn::kernel_event event_{[this] { procstep(); }};
};

// The run of a preset that waits for its devices: its busy flag, its starter's answers and its canceller's.
#pragma once

#include <utility>

namespace vistral {

/// Shared by the presets through `Owner`'s members `busy`, `Preset`, `starter`, `canceller` and `failed`, and its
/// `running_complete()`, which tells that no device is still running.
template <class Owner>
class PresetRun {
public:
    void setBusy(bool on) {
        owner().busy = on;
        owner().Preset.cbBusy();
    }

    /// Devices that were done straight after their answers leave nothing to wait for.
    void start_respond() {
        setBusy(true);
        owner().starter.respond(0);
        if (owner().running_complete())
            done();
    }

    void done() {
        setBusy(false);
        if (owner().starter)
            owner().Preset.cbDone(std::exchange(owner().starter, {}));
    }

    void finish() {
        Owner& self = owner();
        if (self.busy)
            setBusy(false);
        if (self.starter) {
            if (self.failed)
                self.starter.respond(-1);
            else if (self.starter != self.canceller)
                self.Preset.cbFault(self.starter);
        }
        self.starter = {};
        if (self.canceller)
            std::exchange(self.canceller, {}).respond(0);
        self.failed = false;
    }

    void setfail() { owner().failed = true; }

private:
    Owner& owner() { return static_cast<Owner&>(*this); }
};

} // namespace vistral

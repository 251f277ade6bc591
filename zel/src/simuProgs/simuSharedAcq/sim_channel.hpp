// One simulated camera channel: the shared-memory server, fed by a SimGrabber that it may share with others.
#pragma once

#include "acquisition/control_clt.hpp"
#include "zel/src/simuProgs/simuSharedAcq/simulation/sim_grabber.hpp"

namespace zel::simu {

/// Serves its client from construction to destruction.
class SimChannel final : private acq::FrameSource, private iCbFrame {
public:
    SimChannel(const std::string& ipmId, SimGrabber& grabber);

private:
    int32_t getCamWidth() const override { return mGrabber.getCamWidth(); }
    bool configure(const acq::Window& window) override;
    /// Mirroring is a setting of the image set.
    void setFlipH(bool) override {}
    bool start() override;
    void stop() override { mGrabber.stop(*this); }
    void cbFrame(const acq::FramePainter& paint) override;

    SimGrabber& mGrabber;
    acq::Window mWindow;
    int64_t mLastClock = 0; ///< of the last published frame, or of the start
    acq::SharedAcq mAcq;
    acq::ControlClt mControl;
};

} // namespace zel::simu

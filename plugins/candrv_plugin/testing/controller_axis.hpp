// One axis of a positioning controller on its own PDO: the device that `zifctrl` drives. The control PDO carries
// [command, speed, target in 1/10000 units]; the axis answers every command with its status PDO [status bits, 0,
// position in 1/10000 units]. It reports itself referenced; a goto (0x05 absolute, 0x07 relative) or a run (0x03)
// sets it moving, any other command stops it. With a `moveTime` it arrives by itself (a run at the end of travel);
// without one the test reports the arrival.
#pragma once

#include "plugins/candrv_plugin/testing/canopen_device.hpp"

namespace test {

class ControllerAxis {
public:
    /// Status bits.
    static constexpr uint8_t Referenced = 0x01;
    static constexpr uint8_t Moving = 0x10;
    static constexpr uint8_t TargetReached = 0x20;
    static constexpr uint8_t Endpoint = 0x40;

    struct Options {
        int slot = 0;                         ///< transmit and receive PDO slot, 0 to 3
        std::chrono::milliseconds moveTime{}; ///< 0: arrives only when told
        double lower = -10;                   ///< travel limits, units
        double upper = 20;
    };

    /// Takes over the device's PDO hooks; the device must outlive the axis.
    ControllerAxis(CanopenDevice& device, Options options);

    /// The travel limits of axis `pdo` (objects 0x2n12 and 0x2n13, n = 0x20 + `pdo`), added to `dictionary`.
    static ObjectDictionary limitObjects(int pdo, double lower, double upper, ObjectDictionary dictionary = {});

    /// The status PDO with these bits at this position.
    can::Frame status(uint8_t bits, double at) const;
    /// The axis stands at `at` with its target reached.
    can::Frame arrive(double at);

    double position = 0; ///< units
    std::vector<Bytes> controls;

private:
    CanopenDevice::Frames control(const Bytes& data);
    CanopenDevice::Frames tick(std::chrono::milliseconds now);

    CanopenDevice& device_;
    Options options_;
    bool moving_ = false;
    bool run_ = false;
    double target_ = 0;
    std::chrono::milliseconds now_{0};
    std::chrono::milliseconds began_{0};
};

} // namespace test

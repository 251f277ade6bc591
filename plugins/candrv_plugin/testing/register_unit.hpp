// A register adjustment unit whose step motors share PDO 1 of one node: the device that `motoffc` drives. A command
// [0x10, 0, 0x10 | register type, print unit, steps] moves that motor; the unit reports its start [0xA1, 0, type,
// unit] and its stop [0xA0, 0, type, unit], where type and unit 0 address every motor. Told to answer by itself
// (`automatic`), it reports the start at once and the stop after |steps| / `stepsPerSecond`, or at once for 0
// steps; else the test sends the reports.
#pragma once

#include "plugins/candrv_plugin/testing/canopen_device.hpp"

#include <map>

namespace test {

class RegisterUnit {
public:
    /// Takes over the device's PDO hooks; the device must outlive the unit.
    RegisterUnit(CanopenDevice& device, bool automatic);

    static constexpr uint8_t StartReport = 0xA1;
    static constexpr uint8_t StopReport = 0xA0;

    /// A report of motor (`regTyp`, `puInd`); (0, 0) addresses every motor.
    can::Frame report(uint8_t kind, uint8_t regTyp, uint8_t puInd) const;

    std::vector<Bytes> commands; ///< every command, in order
    double stepsPerSecond = 250;

private:
    CanopenDevice::Frames command(const Bytes& data);
    CanopenDevice::Frames tick(std::chrono::milliseconds now);

    CanopenDevice& device_;
    bool automatic_;
    std::chrono::milliseconds now_{0};
    /// The time each moving motor, (type, unit), stops.
    std::map<std::pair<uint8_t, uint8_t>, std::chrono::milliseconds> stops_;
};

} // namespace test

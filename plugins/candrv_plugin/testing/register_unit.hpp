// A register adjustment unit whose step motors share PDO 1 of one node: the device that `motoffc` drives. A command
// [0x10, 0, 0x10 | register type, print unit, steps] moves that motor; the unit reports its start [0xA1, 0, type,
// unit] and its stop [0xA0, 0, type, unit], where type and unit 0 address every motor. Told to answer by itself
// (`automatic`), it reports the start at once and the stop after |steps| / `stepsPerSecond`, or at once for 0
// steps, which stops a moving motor where it is; else the test sends the reports. It keeps each motor's position,
// the steps travelled in all, as a unit without feedback of its own would be measured on the press.
#pragma once

#include "plugins/candrv_plugin/testing/canopen_device.hpp"

#include <functional>
#include <map>

namespace test {

class RegisterUnit {
public:
    /// Takes over the device's PDO hooks; the device must outlive the unit.
    RegisterUnit(CanopenDevice& device, bool automatic);

    static constexpr uint8_t StartReport = 0xA1;
    static constexpr uint8_t StopReport = 0xA0;

    /// A motor: its register type and print unit.
    using Motor = std::pair<uint8_t, uint8_t>;

    /// A report of motor (`regTyp`, `puInd`); (0, 0) addresses every motor.
    can::Frame report(uint8_t kind, uint8_t regTyp, uint8_t puInd) const;

    /// The steps that a motor has travelled in all, each move with its sign; 0 for one that never moved.
    int64_t position(Motor motor) const;

    std::vector<Bytes> commands; ///< every command, in order
    double stepsPerSecond = 250;
    /// Called with the motor and its position each time a moving motor stops.
    std::function<void(Motor, int64_t)> onStop;

private:
    struct Move {
        std::chrono::milliseconds start, end;
        int32_t steps;
    };

    CanopenDevice::Frames command(const Bytes& data);
    CanopenDevice::Frames tick(std::chrono::milliseconds now);
    /// Ends a motor's move at `now`, adding the steps it made so far to its position.
    void settle(Motor motor, const Move& move, std::chrono::milliseconds now);

    CanopenDevice& device_;
    bool automatic_;
    std::chrono::milliseconds now_{0};
    std::map<Motor, Move> moves_;        ///< of the motors that move
    std::map<Motor, int64_t> positions_; ///< steps
};

} // namespace test

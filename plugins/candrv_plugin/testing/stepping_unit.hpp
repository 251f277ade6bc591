// A stepper positioning unit with a drive profile of control word, status word and modes of operation: the device
// that `xmotgunda` drives. Control words come on receive PDO 2, the motion set [step rate, ramp, target] on receive
// PDO 3 and the mode on receive PDO 4; the unit reports [status word, position] on transmit PDO 2 and the mode on
// transmit PDO 4. A start (0x001F, 0x005F, 0x000F) moves for `moveTime`; homing ends at 0 with the reference valid.
#pragma once

#include "plugins/candrv_plugin/testing/canopen_device.hpp"
#include "plugins/candrv_plugin/testing/travel.hpp"

namespace test {

class SteppingUnit {
public:
    /// Takes over the device's PDO hooks; the device must outlive the unit.
    explicit SteppingUnit(CanopenDevice& device);

    /// The identification objects and the status word that `xmotgunda` reads, added to `dictionary`.
    static ObjectDictionary unitObjects(ObjectDictionary dictionary = {});

    static constexpr uint16_t StandStill = 0x0100;
    static constexpr uint16_t TargetReached = 0x0400;
    static constexpr uint16_t Ack = 0x1000;
    static constexpr uint16_t RefOk = 0x4000;

    uint16_t word = StandStill | TargetReached | 0x0010; ///< the motor is still disabled
    uint8_t mode = 1;
    int32_t position = 0; ///< steps
    bool stuck = false;   ///< takes starts but never moves
    std::vector<uint16_t> controls;
    std::vector<Bytes> motionSets;
    std::chrono::milliseconds moveTime{100};

private:
    Bytes statusBytes() const;
    CanopenDevice::Frames status() { return {device_.pdo(1, statusBytes())}; }
    CanopenDevice::Frames receive(int slot, const Bytes& data);
    /// The target of the last motion set; the position before the first.
    int32_t set() const;
    CanopenDevice::Frames tick(std::chrono::milliseconds now);

    CanopenDevice& device_;
    Travel travel_;
};

} // namespace test

// A stepper drive in profile position mode: the device that `nanomot` drives. The device state machine runs on the
// control word of receive PDO 1 (with the mode in byte 2), set-points [target, speed] come on receive PDO 2 with the
// new-set-point handshake, homing starts on 0x001F in mode 6, and the status word, mode display and position go out
// on transmit PDO 1. A set-point is travelled in `moveTime`; a halt stops where the drive is.
#pragma once

#include "plugins/candrv_plugin/testing/canopen_device.hpp"
#include "plugins/candrv_plugin/testing/travel.hpp"

namespace test {

class ProfileDrive {
public:
    /// Takes over the device's PDO hooks; the device must outlive the drive.
    explicit ProfileDrive(CanopenDevice& device);

    /// Falls into the fault state.
    can::Frame fault();

    uint16_t word = 0x0040; ///< switch on disabled
    uint8_t mode = 0;
    int32_t position = 5000; ///< increments
    bool stuck = false;      ///< takes set-points but never arrives
    std::vector<std::pair<int, Bytes>> received;
    std::chrono::milliseconds moveTime{100};

private:
    static constexpr uint16_t stateMask = 0x006F;

    Bytes statusBytes() const;
    void setState(uint16_t state) { word = static_cast<uint16_t>((word & ~stateMask) | state); }
    CanopenDevice::Frames receive(int slot, const Bytes& data);
    CanopenDevice::Frames tick(std::chrono::milliseconds now);

    CanopenDevice& device_;
    Travel travel_;
};

} // namespace test

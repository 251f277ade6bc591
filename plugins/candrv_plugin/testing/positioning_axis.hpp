// A positioning drive, or one axis of a motor module, behind an 8-byte control PDO and an 8-byte status PDO: the
// device that `motbergerl` and `motmm` drive. Byte 0 of the control PDO switches the drive (1 disable, 2 enable,
// 6 quick stop, 8 fault reset); a new toggle in bit 7 of byte 1 takes a set-point of the mode in bits 0-4
// (0x03 absolute, 0x13 relative, 0x12 homing, 0x04 and 0x23 runs), which the drive then travels for `moveTime`.
// Every control PDO is answered with a status PDO, a move reports on its way every `statusPeriod` and at its end.
#pragma once

#include "plugins/candrv_plugin/testing/canopen_device.hpp"

namespace test {

class PositioningAxis {
public:
    struct Options {
        int slot = 3; ///< transmit and receive PDO slot, 0 to 3
        std::chrono::milliseconds moveTime{200};
        std::chrono::milliseconds statusPeriod{50};
        bool referenced = false;
    };

    /// Takes over the device's PDO hooks; the device must outlive the axis.
    PositioningAxis(CanopenDevice& device, Options options);

    /// The identification objects that `motbergerl` reads, added to `dictionary`.
    static ObjectDictionary driveObjects(ObjectDictionary dictionary = {});
    /// The module id and voltages that `motmm` reads.
    static ObjectDictionary moduleObjects(ObjectDictionary dictionary = {});

    /// The status PDO as the drive stands.
    can::Frame status() const;
    /// The drive falls into the fault state `number` (8 or above), stops and loses its reference.
    can::Frame fault(uint8_t number = 8);

    uint8_t state = 4; ///< drive state number: 4 ready to switch on, 6 operation enabled, 7 quick stop, 8+ fault
    int32_t position = 0;
    bool referenced = false;
    bool moving = false;
    bool errorBit = false; ///< bit 15 of the status word
    bool reached = true;   ///< the last set-point was reached
    /// A set-point is taken but the drive does not move (the toggle is echoed).
    bool stuck = false;
    std::vector<Bytes> controls; ///< every control PDO, in order

private:
    CanopenDevice::Frames control(const Bytes& data);
    CanopenDevice::Frames tick(std::chrono::milliseconds now);
    void start(int32_t target, bool homing);
    void halt();
    int32_t travelled() const;

    CanopenDevice& device_;
    Options options_;
    uint8_t toggle_ = 0; ///< the toggle last taken, echoed in bit 7 of the mode byte
    int32_t from_ = 0;
    int32_t target_ = 0;
    bool homing_ = false;
    std::chrono::milliseconds now_{0};
    std::chrono::milliseconds began_{0};
    std::chrono::milliseconds reported_{0};
};

} // namespace test

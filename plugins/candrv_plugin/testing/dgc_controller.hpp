// A dgc press controller for the tests, played by a CANopen device: it takes command PDOs in one receive PDO and
// reports in one transmit PDO, with the handshake bit 7 in byte 0 and busy, done and error (bits 0 to 2) in byte 1.
// A start command sets the done bit (with the error bit when the test says so), a reset command clears it.
#pragma once

#include "plugins/candrv_plugin/testing/canopen_device.hpp"

namespace test {

class DgcController {
public:
    static constexpr uint8_t accepts = 0x80, busy = 0x01, done = 0x02, error = 0x04;

    /// Answers the device's receive PDO `commandSlot` and reports in its transmit PDO `reportSlot`.
    explicit DgcController(CanopenDevice& device, int commandSlot = 0, int reportSlot = 0);

    /// The report of the present state; also what the device sends when it starts.
    can::Frame report();

    bool accepting = true; ///< the handshake bit
    bool failing = false;  ///< a start ends with the error bit
    bool finishing = true; ///< a start sets the done bit; else the command stays unfinished
    uint8_t status = 0;
    std::vector<Bytes> commands; ///< the command PDOs received, in order

private:
    CanopenDevice& device_;
    int reportSlot_;
};

} // namespace test

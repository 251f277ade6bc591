// The trigger control unit as it stands on the bus: the device that `tcutrigdrv` drives. It holds the configuration
// objects that the driver writes (0x2100-0x2116, 0x2130-0x2132, the encoder's 0x2200-0x2208, three per camera id 0-4
// and four per sensor id 0-6), reports its speed (transmit PDO 2) and its state word, move state and format count
// (transmit PDO 3) each time it is started and each time it is activated (1 written to 0x2100), and acknowledges
// each command of receive PDO 3 in its state PDO with the response word toggle | code x 256 | unit x 4 and status 0.
#pragma once

#include "plugins/candrv_plugin/testing/canopen_device.hpp"

namespace test {

class TriggerUnit {
public:
    /// Takes over the device's receive-PDO and write hooks; the device must outlive the unit. The web stands.
    explicit TriggerUnit(CanopenDevice& device);

    /// `dictionary` with the unit's configuration objects added, each four zero bytes.
    static ObjectDictionary unitObjects(ObjectDictionary dictionary);

    std::vector<Bytes> commands; ///< every command, in order

private:
    CanopenDevice::Frames command(const Bytes& data);
    Bytes state(uint16_t word) const;

    CanopenDevice& device_;
    uint32_t formats_ = 0;
};

} // namespace test

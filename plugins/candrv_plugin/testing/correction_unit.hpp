// A control unit that collects correction values by polling: the device that `motfkpoll` answers. In operation it
// asks every `period` whether a value waits (11 00 00 01); while one does it fetches every slot, types 1 and 2,
// indexes 1 to 12 (10 00 t i), and after each round it asks for the print units' state (11 00 00 02). Its requests
// are its transmit PDO 1 (0x180 + node), the answers reach it as receive PDO 1 (0x200 + node). A request that stays
// unanswered for a second is asked again.
#pragma once

#include "plugins/candrv_plugin/testing/canopen_device.hpp"

#include <optional>

namespace test {

class CorrectionUnit {
public:
    /// Takes over the device's PDO hooks; the device must outlive the unit.
    explicit CorrectionUnit(CanopenDevice& device);

    struct Value {
        uint8_t type;
        uint8_t index;
        int32_t value;
        bool operator==(const Value&) const = default;
    };

    std::vector<Value> values;    ///< every value handed over, in order
    std::optional<uint8_t> state; ///< the state byte of the last state answer
    std::chrono::milliseconds period{50};

private:
    CanopenDevice::Frames answer(const Bytes& data);
    CanopenDevice::Frames tick(std::chrono::milliseconds now);
    /// The request after the answer to `asked_`.
    Bytes next(const Bytes& data);

    CanopenDevice& device_;
    std::chrono::milliseconds now_{0};
    std::chrono::milliseconds due_{0};
    std::chrono::milliseconds sent_{0};
    Bytes asked_;   ///< the request that waits for its answer; empty when none does
    Bytes pending_; ///< the request to send when it is due
    bool wasOperational_ = false;
};

} // namespace test

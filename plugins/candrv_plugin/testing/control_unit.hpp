// A press control unit for the tests: up to four adjustment motors and a print unit behind one pair of shared
// frames. It answers the requests on `requests` with reports on `replies`: the limits, the position with its status
// byte (bit 0 moving, bit 1 ready, bit 2 error) and the print-unit status; an adjust command starts the motor, and
// the test lets it arrive. Each report is a frame that the test may also send by itself.
#pragma once

#include "platform/can/frame.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace test {

class ControlUnit {
public:
    using Frames = std::vector<can::Frame>;

    static constexpr uint8_t moving = 0x01, ready = 0x02, error = 0x04;

    struct Motor {
        int32_t min = -1000;
        int32_t max = 1000;
        int32_t position = 0;
        uint8_t status = ready;
        std::optional<int32_t> target; ///< of the adjustment under way
    };

    ControlUnit(uint32_t requests, uint32_t replies) : requests_(requests), replies_(replies) {}

    Frames take(const can::Frame& frame);

    /// Lets motor `id` reach its target: a report of the position, standing and ready.
    can::Frame arrive(int id);
    can::Frame positionReport(int id) const;
    /// A report of limit 1 (lower) or 2 (upper).
    can::Frame limitReport(int id, int which) const;

    std::map<int, Motor> motors;
    std::vector<int32_t> adjustments; ///< the relative moves of the adjust commands, in order
    int16_t puStatus = 0;             ///< the print unit's status code
    bool puEnabled = true;

private:
    can::Frame report(std::initializer_list<uint8_t> head, int32_t value, uint8_t last = 0) const;

    uint32_t requests_;
    uint32_t replies_;
};

} // namespace test

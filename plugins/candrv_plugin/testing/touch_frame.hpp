// A touch frame for the tests: it answers the service requests of its node (the beam counts of its two axes and the
// guard), keeps what the LED commands switched, and makes the beam frames of a touch for the test to send. Beams are
// given by their numbers from 0.
#pragma once

#include "platform/can/frame.hpp"

#include <cstdint>
#include <vector>

namespace test {

class TouchFrame {
public:
    using Frames = std::vector<can::Frame>;

    TouchFrame(uint8_t node, uint16_t ledsX, uint16_t ledsY) : node_(node), ledsX_(ledsX), ledsY_(ledsY) {}

    /// The frames that answer one frame of the bus.
    Frames take(const can::Frame& frame);

    /// One beam frame with these beams interrupted: the X segments, then the Y segments, the last one marked.
    Frames beams(const std::vector<int>& x, const std::vector<int>& y) const;
    /// A beam frame with nothing in the frame.
    Frames clear() const { return beams({}, {}); }

    bool answers = true; ///< service requests are answered

    std::vector<uint8_t> asked;  ///< the items of the service requests, in order
    std::vector<uint8_t> leds;   ///< the values of the enable LED commands, in order (bit 0 LED 1, bit 1 LED 2)
    std::vector<uint8_t> status; ///< the values of the status LED commands, in order

private:
    Frames segments(uint32_t base, uint16_t count, const std::vector<int>& interrupted, bool last) const;

    uint8_t node_;
    uint16_t ledsX_;
    uint16_t ledsY_;
};

} // namespace test

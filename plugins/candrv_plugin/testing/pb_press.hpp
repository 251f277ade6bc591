// A pb press controller for the tests: it answers the network commands for its node (an emergency with code 0
// after a reset, the start telegram after a start), keeps the request words that it is sent, and answers each
// control frame with one telegram that carries its state block and echoes the control word. A test scripts it
// through its fields, or builds telegrams itself to send them altered.
#pragma once

#include "platform/can/frame.hpp"
#include "plugins/candrv_plugin/common/pb_telegram.hpp"

#include <cstdint>
#include <functional>
#include <vector>

namespace test {

class PbPress {
public:
    using Frames = std::vector<can::Frame>;

    explicit PbPress(uint8_t node) : node_(node) {}

    /// The frames that answer one frame of the bus.
    Frames take(const can::Frame& frame);

    /// The next telegram, eight frames with consecutive counters, that carries `block` and echoes `echo`.
    Frames telegram(uint16_t echo);
    /// An emergency with this error code.
    can::Frame emergency(uint16_t code) const;

    canbus::pb::Block block{};                      ///< the state words that the telegrams carry
    bool resetEmergency = true;                     ///< a reset brings the emergency with code 0
    bool startTelegram = true;                      ///< a start brings the start telegram
    std::function<Frames(uint16_t word)> onControl; ///< replaces the answer to a control word

    /// The request words as last sent, and each frame on the request identifiers, in order.
    canbus::pb::Block requested{};
    Frames heard;
    /// The control words received, in order.
    std::vector<uint16_t> controlWords;

private:
    uint8_t node_;
    uint16_t lastEnd_ = 0; ///< end counter of the last telegram; 0 before the first
    bool started_ = false;
};

} // namespace test

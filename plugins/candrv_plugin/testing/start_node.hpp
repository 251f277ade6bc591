// The node that receives the start messages of the raw-CAN register units: the device that `motschiavistrt` guards.
// It answers each guarding request (a remote frame on `guardId`) with one data byte and keeps the start messages it
// hears on `startId`.
#pragma once

#include "platform/can/frame.hpp"

#include <vector>

namespace test {

class StartNode {
public:
    StartNode(uint16_t startId, uint16_t guardId) : startId_(startId), guardId_(guardId) {}

    /// The frames that answer one frame of the bus.
    std::vector<can::Frame> take(const can::Frame& frame);

    std::vector<can::Frame> starts; ///< every start message, in order
    bool silent = false;            ///< answers no guarding request

private:
    uint16_t startId_;
    uint16_t guardId_;
};

} // namespace test

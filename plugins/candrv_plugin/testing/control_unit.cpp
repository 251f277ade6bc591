/*
 * Answers the request frames of a press control unit from a table of motors that the test fills.
 * Byte 0 of a request selects the motor and byte 1 the command. An adjust command only records a
 * target and marks the motor as moving; its position changes when the test calls `arrive`.
 */
#include "plugins/candrv_plugin/testing/control_unit.hpp"

namespace test {

namespace {

int32_t int32At(const std::array<uint8_t, 8>& data, int at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | data[at + i];
    return static_cast<int32_t>(value);
}

} // namespace

// `head` fills bytes 0 and 1, the value follows low byte first in bytes 2 to 5, and `last` is byte
// 6. Motor 3, ready at -2, reports 03 00 FE FF FF FF 02 00.
can::Frame ControlUnit::report(std::initializer_list<uint8_t> head, int32_t value, uint8_t last) const {
    can::Frame frame{replies_, can::FrameType::Data, 8, {}};
    std::copy(head.begin(), head.end(), frame.data.begin());
    for (int i = 0; i < 4; ++i)
        frame.data[2 + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    frame.data[6] = last;
    return frame;
}

can::Frame ControlUnit::positionReport(int id) const {
    const Motor& motor = motors.at(id);
    return report({static_cast<uint8_t>(id), 0}, motor.position, motor.status);
}

can::Frame ControlUnit::limitReport(int id, int which) const {
    const Motor& motor = motors.at(id);
    return report({static_cast<uint8_t>(id), static_cast<uint8_t>(which)}, which == 1 ? motor.min : motor.max);
}

can::Frame ControlUnit::arrive(int id) {
    Motor& motor = motors.at(id);
    // Without an adjustment under way the motor stays where it is and is merely reported ready.
    motor.position = motor.target.value_or(motor.position);
    motor.target.reset();
    motor.status = ready;
    return positionReport(id);
}

ControlUnit::Frames ControlUnit::take(const can::Frame& frame) {
    if (frame.id != requests_ || frame.type != can::FrameType::Data)
        return {};
    const int id = frame.data[0];
    const uint8_t command = frame.data[1];
    // Must come before the motor lookup, because id 0 here means the print unit and need not be in
    // `motors`.
    if (id == 0 && command == 2) {
        can::Frame status{replies_, can::FrameType::Data, 8, {0, 0}};
        status.data[2] = static_cast<uint8_t>(puStatus);
        status.data[3] = static_cast<uint8_t>(static_cast<uint16_t>(puStatus) >> 8);
        status.data[4] = puEnabled ? 1 : 0;
        return {status};
    }
    if (!motors.contains(id))
        return {};
    Motor& motor = motors.at(id);
    switch (command) {
    case 0: {
        const int32_t offset = int32At(frame.data, 2);
        adjustments.push_back(offset);
        // The offset counts from the present position, not from an earlier target: at 100, offsets
        // 50 and then 20 give a target of 120.
        motor.target = motor.position + offset;
        motor.status = moving;
        return {positionReport(id)};
    }
    case 1: return {positionReport(id)};
    case 3: return {limitReport(id, 1), limitReport(id, 2)};
    default: return {};
    }
}

} // namespace test

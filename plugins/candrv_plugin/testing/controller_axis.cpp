/*
 * Plays one positioning axis through the PDO hooks of a CANopen device. `control` turns a command
 * into a target and a start time, and `tick` completes the move once `moveTime` has passed.
 * `position` keeps its old value during the move and changes only on arrival, so a stop in between
 * reports the place where the move began.
 */
#include "plugins/candrv_plugin/testing/controller_axis.hpp"
#include "plugins/candrv_plugin/testing/pdo_value.hpp"

#include <cmath>

namespace test {

namespace {

/// Positions on the bus are in 1/10000 units.
constexpr double scale = 10000;

} // namespace

ControllerAxis::ControllerAxis(CanopenDevice& device, Options options) : device_(device), options_(options) {
    // Gives the device a status to send when it is started. Later status frames are not stored, so
    // a restart sends this first one again.
    const can::Frame first = status(Referenced, position);
    device_.setPdo(options_.slot, Bytes(first.data.begin(), first.data.begin() + first.length));
    device_.onReceivePdo = [this](int slot, const Bytes& data) {
        return slot == options_.slot ? control(data) : CanopenDevice::Frames{};
    };
    device_.onTick = [this](std::chrono::milliseconds now) { return tick(now); };
}

ObjectDictionary ControllerAxis::limitObjects(int pdo, double lower, double upper, ObjectDictionary dictionary) {
    // Axis 1 gives base 0x2100 and so the objects 0x2112 and 0x2113. A limit of -10 is stored as
    // -100000 in four bytes of two's complement.
    const auto base = static_cast<uint16_t>((0x20 + pdo) << 8);
    return dictionary
        .setNumber({static_cast<uint16_t>(base | 0x12), 0}, static_cast<uint32_t>(std::lround(lower * scale)), 4)
        .setNumber({static_cast<uint16_t>(base | 0x13), 0}, static_cast<uint32_t>(std::lround(upper * scale)), 4);
}

can::Frame ControllerAxis::status(uint8_t bits, double at) const {
    const auto raw = static_cast<uint32_t>(static_cast<int32_t>(at * scale));
    return device_.pdo(options_.slot, {bits, 0, static_cast<uint8_t>(raw), static_cast<uint8_t>(raw >> 8),
                                       static_cast<uint8_t>(raw >> 16), static_cast<uint8_t>(raw >> 24)});
}

can::Frame ControllerAxis::arrive(double at) {
    // Ends the move, so that a later `tick` does not report a second arrival.
    moving_ = false;
    position = at;
    return status(Referenced | TargetReached, at);
}

CanopenDevice::Frames ControllerAxis::control(const Bytes& data) {
    if (data.empty())
        return {};
    controls.push_back(data);
    const uint8_t command = data[0];
    if (command != 0x05 && command != 0x07 && command != 0x03) {
        moving_ = false;
        return {status(Referenced, position)};
    }
    run_ = command == 0x03;
    const double set = int32At(data, 2) / scale;
    const auto speed = static_cast<int8_t>(data.size() > 1 ? data[1] : 0);
    // A run ignores the target bytes and heads for the limit that the sign of the speed selects.
    // With the axis at 5, a set value of 2.5 leads to 7.5 if relative and to 2.5 if absolute.
    target_ = run_ ? (speed < 0 ? options_.lower : options_.upper) : command == 0x07 ? position + set : set;
    moving_ = true;
    // Time is known only from the last `tick`, so the move is measured from there. A new command
    // during a move restarts it.
    began_ = now_;
    return {status(Referenced | Moving, position)};
}

CanopenDevice::Frames ControllerAxis::tick(std::chrono::milliseconds now) {
    now_ = now;
    if (!moving_ || options_.moveTime.count() == 0 || now - began_ < options_.moveTime)
        return {};
    moving_ = false;
    position = target_;
    return {status(run_ ? Referenced | Endpoint : Referenced | TargetReached, position)};
}

} // namespace test

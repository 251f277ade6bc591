#include "plugins/candrv_plugin/testing/register_unit.hpp"

#include <algorithm>
#include <cmath>

namespace test {

RegisterUnit::RegisterUnit(CanopenDevice& device, bool automatic) : device_(device), automatic_(automatic) {
    device_.onReceivePdo = [this](int slot, const Bytes& data) {
        return slot == 0 ? command(data) : CanopenDevice::Frames{};
    };
    device_.onTick = [this](std::chrono::milliseconds now) { return tick(now); };
}

can::Frame RegisterUnit::report(uint8_t kind, uint8_t regTyp, uint8_t puInd) const {
    return device_.pdo(0, {kind, 0x00, regTyp, puInd, 0, 0, 0, 0});
}

int64_t RegisterUnit::position(Motor motor) const {
    const auto it = positions_.find(motor);
    return it == positions_.end() ? 0 : it->second;
}

void RegisterUnit::settle(Motor motor, const Move& move, std::chrono::milliseconds now) {
    const double span = double((move.end - move.start).count());
    const double share = span <= 0 ? 1.0 : std::clamp(double((now - move.start).count()) / span, 0.0, 1.0);
    positions_[motor] += static_cast<int64_t>(std::llround(move.steps * share));
    if (onStop)
        onStop(motor, positions_[motor]);
}

CanopenDevice::Frames RegisterUnit::command(const Bytes& data) {
    commands.push_back(data);
    if (!automatic_ || data.size() < 8 || data[0] != 0x10)
        return {};
    const Motor motor{static_cast<uint8_t>(data[2] & 0x0F), data[3]};
    const auto steps = static_cast<int32_t>(data[4] | data[5] << 8 | data[6] << 16 | uint32_t(data[7]) << 24);
    if (const auto moving = moves_.find(motor); moving != moves_.end()) {
        settle(motor, moving->second, now_);
        moves_.erase(moving);
    }
    if (steps == 0)
        return {report(StopReport, motor.first, motor.second)};
    const double ms = std::min(std::abs(double(steps)) * 1000 / stepsPerSecond, 3.6e6); // a run lasts an hour
    moves_[motor] = {now_, now_ + std::chrono::milliseconds(static_cast<int64_t>(ms)), steps};
    return {report(StartReport, motor.first, motor.second)};
}

CanopenDevice::Frames RegisterUnit::tick(std::chrono::milliseconds now) {
    now_ = now;
    CanopenDevice::Frames due;
    for (auto it = moves_.begin(); it != moves_.end();)
        if (it->second.end <= now) {
            due.push_back(report(StopReport, it->first.first, it->first.second));
            settle(it->first, it->second, now);
            it = moves_.erase(it);
        } else
            ++it;
    return due;
}

} // namespace test

#include "plugins/candrv_plugin/testing/positioning_axis.hpp"
#include "plugins/candrv_plugin/testing/pdo_value.hpp"

namespace test {

namespace {

constexpr uint8_t toggleBit = 0x80;

} // namespace

PositioningAxis::PositioningAxis(CanopenDevice& device, Options options)
    : referenced(options.referenced), device_(device), options_(options) {
    const can::Frame first = status();
    device_.setPdo(options_.slot, Bytes(first.data.begin(), first.data.begin() + first.length));
    device_.onReceivePdo = [this](int slot, const Bytes& data) {
        return slot == options_.slot ? control(data) : CanopenDevice::Frames{};
    };
    device_.onTick = [this](std::chrono::milliseconds now) { return tick(now); };
}

ObjectDictionary PositioningAxis::driveObjects(ObjectDictionary dictionary) {
    const std::pair<ObjectAddress, std::pair<uint32_t, int>> values[] = {
        {{0x3001, 1}, {0x00020011, 4}}, {{0x3001, 2}, {0x00010003, 4}}, {{0x3001, 15}, {0x20261228, 4}},
        {{0x3001, 3}, {0x504F5349, 4}}, {{0x3001, 4}, {0x44524956, 4}}, {{0x300B, 1}, {0x54524156, 4}},
        {{0x300B, 2}, {0x45525345, 4}}, {{0x300D, 8}, {1234, 4}},       {{0x300D, 9}, {5678, 4}},
        {{0x3001, 20}, {42, 4}},        {{0x3001, 21}, {7, 4}},         {{0x301F, 20}, {240, 2}},
        {{0x301F, 25}, {35, 2}},        {{0x301C, 10}, {0, 2}},         {{0x301C, 18}, {0, 4}},
        {{0x301F, 7}, {0, 2}},
    };
    for (const auto& [address, value] : values)
        dictionary.setNumber(address, value.first, value.second);
    return dictionary;
}

ObjectDictionary PositioningAxis::moduleObjects(ObjectDictionary dictionary) {
    return dictionary.setNumber({0x2000, 0}, 0x21, 1).setNumber({0x2200, 0}, 24, 2).setNumber({0x2201, 0}, 23, 2);
}

can::Frame PositioningAxis::status() const {
    const int32_t at = moving ? travelled() : position;
    const auto word = static_cast<uint16_t>(state | (moving ? 0 : 1u << 14) | (!moving && reached ? 1u << 13 : 0) |
                                            (errorBit ? 1u << 15 : 0));
    const auto mode = static_cast<uint8_t>(toggle_ | (referenced ? 0x20 : 0));
    const auto u = static_cast<uint32_t>(at);
    return device_.pdo(options_.slot,
                       {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8), mode, 0, static_cast<uint8_t>(u),
                        static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)});
}

can::Frame PositioningAxis::fault(uint8_t number) {
    halt();
    state = number;
    referenced = false;
    return status();
}

int32_t PositioningAxis::travelled() const {
    const auto total = options_.moveTime.count();
    const auto elapsed = std::min<int64_t>((now_ - began_).count(), total);
    return total == 0 ? target_ : static_cast<int32_t>(from_ + (int64_t(target_) - from_) * elapsed / total);
}

void PositioningAxis::start(int32_t target, bool homing) {
    from_ = position;
    target_ = target;
    homing_ = homing;
    began_ = reported_ = now_;
    reached = false;
    moving = !stuck && (homing || target != position);
    if (!moving)
        reached = !stuck;
}

void PositioningAxis::halt() {
    if (moving)
        position = travelled();
    moving = false;
}

CanopenDevice::Frames PositioningAxis::control(const Bytes& data) {
    controls.push_back(data);
    const uint8_t drive = data.empty() ? 0 : data[0];
    const uint8_t motion = data.size() > 1 ? data[1] : 0;
    switch (drive) {
    case 1: state = 4; break;
    case 2:
        if (state == 4 || state == 6)
            state = 6;
        break;
    case 6:
        if (state == 6) {
            halt();
            state = 7;
        }
        break;
    case 8:
        if (state >= 7)
            state = 4;
        break;
    default: break;
    }
    const uint16_t speed = static_cast<uint16_t>(data.size() > 3 ? data[2] | data[3] << 8 : 0);
    if (state == 6 && (motion & toggleBit) != toggle_) {
        toggle_ = motion & toggleBit;
        const int32_t value = int32At(data, 4);
        switch (motion & 0x3F) {
        case 0x03: start(value, false); break;
        case 0x13:
            halt();
            start(position + value, false);
            break;
        case 0x12: start(0, true); break;
        case 0x04: start(value, false); break;
        case 0x23:
            halt();
            start(speed == 0 ? position : value, false);
            break;
        default: break;
        }
    }
    return {status()};
}

CanopenDevice::Frames PositioningAxis::tick(std::chrono::milliseconds now) {
    now_ = now;
    if (!moving)
        return {};
    if (now - began_ >= options_.moveTime) {
        position = homing_ ? 0 : target_;
        referenced = referenced || homing_;
        moving = false;
        reached = true;
        return {status()};
    }
    if (now - reported_ < options_.statusPeriod)
        return {};
    reported_ = now;
    return {status()};
}

} // namespace test

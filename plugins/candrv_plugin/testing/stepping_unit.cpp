#include "plugins/candrv_plugin/testing/stepping_unit.hpp"

namespace test {

SteppingUnit::SteppingUnit(CanopenDevice& device) : device_(device) {
    device_.setPdo(1, statusBytes());
    device_.setPdo(3, {mode});
    device_.onReceivePdo = [this](int slot, const Bytes& data) { return receive(slot, data); };
    device_.onTick = [this](std::chrono::milliseconds now) { return tick(now); };
}

ObjectDictionary SteppingUnit::unitObjects(ObjectDictionary dictionary) {
    return dictionary.setNumber({0x20FE, 1}, 0x12345678, 4)
        .setNumber({0x20FE, 2}, 0x9ABCDEF0, 4)
        .setText({0x20FE, 3}, "2412")
        .setNumber({0x6041, 0}, 0x0100, 2);
}

Bytes SteppingUnit::statusBytes() const {
    const auto p = static_cast<uint32_t>(position);
    return {static_cast<uint8_t>(word),   static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(p),
            static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p >> 16),   static_cast<uint8_t>(p >> 24)};
}

CanopenDevice::Frames SteppingUnit::receive(int slot, const Bytes& data) {
    if (data.empty())
        return {};
    if (slot == 3) {
        mode = data[0];
        return {device_.pdo(3, {mode})};
    }
    if (slot == 2) {
        motionSets.push_back(data);
        return {};
    }
    const auto control = static_cast<uint16_t>(data[0] | (data.size() > 1 ? data[1] << 8 : 0));
    controls.push_back(control);
    switch (control) {
    case 0x010F: // halt, and enables the motor
    case 0x018F:
    case 0x000B:
        word = static_cast<uint16_t>((word & ~(0x0010 | 0x0008 | Ack)) | StandStill);
        travel_.stop();
        break;
    case 0x010D: word |= 0x0010; break;
    case 0x001F:
    case 0x005F:
    case 0x000F:
        if (stuck)
            break;
        travel_.target = control == 0x000F   ? position + 1000
                         : mode == 6         ? 0
                         : control == 0x005F ? position + set()
                                             : set();
        travel_.homing = mode == 6;
        word = static_cast<uint16_t>((word & ~(StandStill | TargetReached)) | (travel_.homing ? 0 : Ack));
        travel_.start();
        break;
    }
    return status();
}

int32_t SteppingUnit::set() const {
    if (motionSets.empty() || motionSets.back().size() < 8)
        return position;
    const Bytes& s = motionSets.back();
    return static_cast<int32_t>(s[4] | s[5] << 8 | s[6] << 16 | uint32_t(s[7]) << 24);
}

CanopenDevice::Frames SteppingUnit::tick(std::chrono::milliseconds now) {
    if (!travel_.arrived(now, moveTime))
        return {};
    position = travel_.target;
    word = static_cast<uint16_t>((word & ~Ack) | StandStill | TargetReached | (travel_.homing ? RefOk : 0));
    return status();
}

} // namespace test

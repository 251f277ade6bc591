#include "plugins/candrv_plugin/testing/profile_drive.hpp"

namespace test {

ProfileDrive::ProfileDrive(CanopenDevice& device) : device_(device) {
    device_.setPdo(0, statusBytes());
    device_.onReceivePdo = [this](int slot, const Bytes& data) { return receive(slot, data); };
    device_.onTick = [this](std::chrono::milliseconds now) { return tick(now); };
}

can::Frame ProfileDrive::fault() {
    word = 0x0008;
    travel_.stop();
    return device_.pdo(0, statusBytes());
}

Bytes ProfileDrive::statusBytes() const {
    const auto p = static_cast<uint32_t>(position);
    return {static_cast<uint8_t>(word),
            static_cast<uint8_t>(word >> 8),
            mode,
            static_cast<uint8_t>(p),
            static_cast<uint8_t>(p >> 8),
            static_cast<uint8_t>(p >> 16),
            static_cast<uint8_t>(p >> 24),
            0};
}

CanopenDevice::Frames ProfileDrive::receive(int slot, const Bytes& data) {
    if (data.size() < 4)
        return {};
    received.emplace_back(slot, data);
    if (slot == 1) {
        travel_.target = static_cast<int32_t>(data[0] | data[1] << 8 | data[2] << 16 | uint32_t(data[3]) << 24);
        return {};
    }
    const auto control = static_cast<uint16_t>(data[0] | data[1] << 8);
    const bool faulted = (word & 0x0008) != 0;
    mode = data[2];
    if (control == 0x0080) {
        if (faulted)
            word = 0x0040;
    } else if (faulted) {
    } else if (control == 0x0000 || control == 0x000B) {
        travel_.stop();
        word = 0x0040;
    } else if (control == 0x0006) {
        setState(0x0021);
    } else if (control == 0x0007) {
        setState(0x0023);
    } else if ((control & 0x010F) == 0x010F) {
        travel_.stop();
        setState(0x0027);
        word |= 0x0400;
    } else if (control == 0x001F && mode == 6) {
        setState(0x0027);
        word = static_cast<uint16_t>(word & ~0x1400);
        travel_.homing = true;
        travel_.start(!stuck);
    } else if ((control & 0x003F) == 0x003F && mode == 1) {
        setState(0x0027);
        word = static_cast<uint16_t>((word & ~0x0400) | 0x1000);
        travel_.homing = false;
        travel_.start(!stuck);
    } else if (control == 0x002F || control == 0x000F) {
        setState(0x0027);
        word = static_cast<uint16_t>(word & ~0x1000);
    }
    return {device_.pdo(0, statusBytes())};
}

CanopenDevice::Frames ProfileDrive::tick(std::chrono::milliseconds now) {
    if (!travel_.arrived(now, moveTime))
        return {};
    position = travel_.homing ? 0 : travel_.target;
    word |= travel_.homing ? 0x1400 : 0x0400;
    return {device_.pdo(0, statusBytes())};
}

} // namespace test

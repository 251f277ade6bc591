/*
 * Plays the trigger control unit on top of a `CanopenDevice`, through the two hooks that the
 * constructor installs. The speed and state PDOs are loaded first; afterwards a write of 1 to the
 * activation object sends both again, and a received command is recorded and answered with a new
 * state PDO. The object dictionary is prepared apart from this by a static function that needs no
 * unit.
 */
#include "plugins/candrv_plugin/testing/trigger_unit.hpp"

namespace test {
namespace {

// Slots count from 0, PDO numbers from 1.
constexpr int speedSlot = 1; // transmit PDOs 2 and 3, receive PDO 3
constexpr int stateSlot = 2;
constexpr int commandSlot = 2;
constexpr int16_t standing = 0;
constexpr ObjectAddress activation{0x2100, 0}; // 1 activates the unit, 0 deactivates it for its configuration

void addZero(ObjectDictionary& dictionary, uint16_t index, uint8_t sub = 0) {
    dictionary.setNumber({index, sub}, 0, 4);
}

} // namespace

TriggerUnit::TriggerUnit(CanopenDevice& device) : device_(device) {
    device_.setPdo(speedSlot, Bytes(8, 0));
    device_.setPdo(stateSlot, state(0));
    device_.onReceivePdo = [this](int slot, const Bytes& data) {
        return slot == commandSlot ? command(data) : CanopenDevice::Frames{};
    };
    // The driver waits for both after the activation, whatever the unit sent before.
    device_.onWritten = [this](const ObjectAddress& address, const Bytes& value) {
        // The empty value is ruled out before its first byte is read.
        if (address != activation || value.empty() || value[0] != 1)
            return CanopenDevice::Frames{};
        return CanopenDevice::Frames{device_.pdo(speedSlot, *device_.transmitted(speedSlot)),
                                     device_.pdo(stateSlot, *device_.transmitted(stateSlot))};
    };
}

ObjectDictionary TriggerUnit::unitObjects(ObjectDictionary dictionary) {
    for (uint16_t index = 0x2100; index <= 0x2116; ++index)
        addZero(dictionary, index);
    addZero(dictionary, 0x2130);
    addZero(dictionary, 0x2131);
    for (uint8_t output = 1; output <= 16; ++output)
        addZero(dictionary, 0x2132, output);
    for (uint16_t index = 0x2200; index <= 0x2208; ++index)
        addZero(dictionary, index);
    for (uint16_t camera = 0; camera <= 4; ++camera)
        for (uint16_t object = 0; object <= 2; ++object)
            addZero(dictionary, static_cast<uint16_t>(0x2500 + 0x20 * camera + object));
    for (uint16_t sensor = 0; sensor <= 6; ++sensor) {
        // Sensors 0 to 4 start at 0x2300 in steps of 0x20, sensors 5 and 6 at 0x2400 and 0x2420,
        // so sensor 6 gets 0x2421 to 0x2424.
        const auto base = static_cast<uint16_t>(sensor < 5 ? 0x2300 + 0x20 * sensor : 0x2400 + 0x20 * (sensor - 5));
        for (uint16_t object = 1; object <= 4; ++object)
            addZero(dictionary, static_cast<uint16_t>(base + object));
    }
    return dictionary;
}

// Every number goes out low byte first.
Bytes TriggerUnit::state(uint16_t word) const {
    return {static_cast<uint8_t>(word),           static_cast<uint8_t>(word >> 8),
            static_cast<uint8_t>(standing),       0,
            static_cast<uint8_t>(formats_),       static_cast<uint8_t>(formats_ >> 8),
            static_cast<uint8_t>(formats_ >> 16), static_cast<uint8_t>(formats_ >> 24)};
}

CanopenDevice::Frames TriggerUnit::command(const Bytes& data) {
    // Recorded before the length test, so a command too short for an answer still shows up here.
    commands.push_back(data);
    if (data.size() < 4)
        return {};
    const auto word = static_cast<uint16_t>(data[0] | data[1] << 8);
    const auto unit = static_cast<uint16_t>(data[2] | data[3] << 8);
    // Command 0x8005 for unit 3 gives 0x8000 | 0x0500 | 0x0C = 0x850C. The unit has eight bits, so
    // 64 x 4 wraps to 0.
    const auto response = static_cast<uint16_t>((word & 0x8000) | (word & 0x7F) << 8 | ((unit * 4) & 0xFF));
    return {device_.setPdo(stateSlot, state(response))};
}

} // namespace test

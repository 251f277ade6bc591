/*
 * Computes the frames with which a simulated CANopen node answers the bus, without sending them.
 * `take` sorts an incoming frame by its identifier into NMT, node guarding, SDO or receive PDO
 * handling, while `tick` yields what time alone brings due. Object access and the NMT state live
 * in the wrapped server; the guard toggle, the heartbeat time and the PDO values are kept here. A
 * reset command therefore has to reach both the server and these fields.
 */
#include "plugins/candrv_plugin/testing/canopen_device.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace test {

namespace {

constexpr uint32_t nmtId = 0x000;
constexpr uint32_t emergencyBase = 0x80;
constexpr uint32_t transmitPdoBase = 0x180;
constexpr uint32_t receivePdoBase = 0x200;
constexpr uint32_t sdoRequestBase = 0x600;
constexpr uint32_t errorControlBase = 0x700;
constexpr ObjectAddress producerHeartbeat{0x1017, 0};

constexpr uint8_t nmtStart = 0x01;
constexpr uint8_t nmtResetNode = 0x81;
constexpr uint8_t nmtResetComm = 0x82;

uint32_t littleEndian(const Bytes& bytes) {
    uint32_t value = 0;
    // Runs from the highest byte down and reads at most four: E8 03 gives 0x03E8, which is 1000.
    // Empty input gives 0.
    for (std::size_t i = std::min<std::size_t>(bytes.size(), 4); i-- > 0;)
        value = value << 8 | bytes[i];
    return value;
}

} // namespace

CanopenDevice::CanopenDevice(uint8_t node, ObjectDictionary dictionary)
    : node_(node), server_(node, std::move(dictionary), [this](const NodeEvent& event) {
          // The server calls this while it takes a request; the writes gathered here are drained
          // by `takeSdo` once the server has returned.
          if (event.kind == NodeEvent::Kind::Written)
              written_.push_back(event);
          if (onEvent)
              onEvent(event);
      }) {}

CanopenDevice::Frames CanopenDevice::take(const can::Frame& frame) {
    heard_.push_back(frame);
    if (heard_.size() > heardLimit)
        heard_.pop_front();
    // A silent device has still recorded the frame above, so a test can check what reached it.
    if (silent || frame.type == can::FrameType::Status)
        return {};
    if (frame.id == nmtId)
        return takeNmt(frame);
    if (frame.id == errorControlBase + node_ && frame.type == can::FrameType::Remote) {
        // The answer is built before the toggle flips, so the first one after a reset carries 0.
        // An operational node answers 0x05, 0x85, 0x05 and so on.
        const can::Frame answer = errorControl(static_cast<uint8_t>(stateByte() | toggle_));
        if (!wrongToggle)
            toggle_ ^= 0x80;
        return {answer};
    }
    if (frame.id == sdoRequestBase + node_)
        return takeSdo(frame);
    for (int slot = 0; slot < 4; ++slot) {
        // Slots lie 0x100 apart: for node 5, slot 1 listens on 0x200 + 0x100 + 5 = 0x305. Remote
        // requests on these identifiers are passed over.
        if (frame.id != receivePdoBase + 0x100u * slot + node_ || frame.type != can::FrameType::Data)
            continue;
        const Bytes data(frame.data.begin(), frame.data.begin() + frame.length);
        receivedPdos_[slot] = data;
        return onReceivePdo ? onReceivePdo(slot, data) : Frames{};
    }
    return {};
}

CanopenDevice::Frames CanopenDevice::takeNmt(const can::Frame& frame) {
    // Byte 1 names the node, and 0 addresses all of them. The server gets the command either way.
    const bool forMe = frame.length >= 2 && (frame.data[1] == node_ || frame.data[1] == 0);
    server_.take(frame);
    if (forMe && frame.data[0] == nmtStart) {
        Frames frames;
        // Every PDO value set so far goes out in slot order, also when the node was already
        // operational.
        for (const auto& [slot, data] : transmitPdos_)
            frames.push_back(pdo(slot, data));
        return frames;
    }
    if (!forMe || (frame.data[0] != nmtResetNode && frame.data[0] != nmtResetComm))
        return {};
    toggle_ = 0;
    // A negative time means that no heartbeat has been sent yet, so the next tick sends one at
    // once if a period is set.
    lastBeat_ = std::chrono::milliseconds(-1);
    return {errorControl(0)}; // boot-up
}

CanopenDevice::Frames CanopenDevice::takeSdo(const can::Frame& frame) {
    const uint8_t command = frame.data[0] & 0xE0;
    // Only an initiating request carries an object address in bytes 1 to 3. Later segments must go
    // straight to the server, since their bytes could be mistaken for an address.
    const bool initiates = command == 0x40 || command == 0x20; // upload or download initiate
    const ObjectAddress address{static_cast<uint16_t>(frame.data[1] | frame.data[2] << 8), frame.data[3]};
    if (initiates && unanswered.contains(address))
        return {};
    if (initiates && refused.contains(address)) {
        can::Frame abort{
            .id = 0x580u + node_, .length = 8, .data = {0x80, frame.data[1], frame.data[2], frame.data[3]}};
        const uint32_t code = abort_code::NoSuchObject;
        for (int i = 0; i < 4; ++i)
            abort.data[4 + i] = static_cast<uint8_t>(code >> (8 * i));
        return {abort};
    }
    const std::optional<can::Frame> answer = server_.take(frame);
    Frames frames;
    if (answer)
        frames.push_back(*answer);
    // The list is emptied before the hooks run, so no write is reported twice, and it is emptied
    // even when no hook is set. The extra frames follow the SDO answer.
    for (const NodeEvent& event : std::exchange(written_, {}))
        if (onWritten)
            std::ranges::copy(onWritten(event.address, event.value), std::back_inserter(frames));
    return frames;
}

CanopenDevice::Frames CanopenDevice::tick(std::chrono::milliseconds now) {
    if (silent)
        return {};
    Frames due = onTick ? onTick(now) : Frames{};
    const Bytes* period = server_.dictionary().find(producerHeartbeat);
    const auto ms = std::chrono::milliseconds(period ? littleEndian(*period) : 0);
    // A missing or zero period means no heartbeat, but the frames of `onTick` are returned all the
    // same. With a period of 1000, a beat at 300 is followed by one on the first tick at 1300 or
    // later.
    if (ms.count() == 0 || (lastBeat_.count() >= 0 && now - lastBeat_ < ms))
        return due;
    lastBeat_ = now;
    due.push_back(errorControl(stateByte()));
    return due;
}

can::Frame CanopenDevice::pdo(int slot, const Bytes& data) const {
    can::Frame frame{.id = transmitPdoBase + 0x100u * slot + node_, .length = static_cast<uint8_t>(data.size())};
    std::copy_n(data.begin(), std::min<std::size_t>(data.size(), 8), frame.data.begin());
    return frame;
}

can::Frame CanopenDevice::setPdo(int slot, const Bytes& data) {
    transmitPdos_[slot] = data;
    return pdo(slot, data);
}

// Gives null for a slot that was never set. The pointer refers to the stored value, so a later
// `setPdo` on that slot changes what it shows.
const Bytes* CanopenDevice::transmitted(int slot) const {
    const auto found = transmitPdos_.find(slot);
    return found == transmitPdos_.end() ? nullptr : &found->second;
}

can::Frame CanopenDevice::emergency(uint16_t code, uint8_t errorRegister, const Bytes& more) const {
    // The code goes low byte first: 0x8130 becomes 30 81. Extra bytes fill positions 3 to 7;
    // further ones are dropped and absent ones stay 0.
    can::Frame frame{.id = emergencyBase + node_,
                     .length = 8,
                     .data = {static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8), errorRegister}};
    std::copy_n(more.begin(), std::min<std::size_t>(more.size(), 5), frame.data.begin() + 3);
    return frame;
}

Bytes CanopenDevice::received(int slot) const {
    const auto found = receivedPdos_.find(slot);
    return found == receivedPdos_.end() ? Bytes{} : found->second;
}

can::Frame CanopenDevice::errorControl(uint8_t state) const {
    return {.id = errorControlBase + node_, .length = 1, .data = {state}};
}

// These codes serve both guarding and heartbeat. They leave bit 7 clear, which guarding needs for
// its toggle.
uint8_t CanopenDevice::stateByte() const {
    switch (server_.state()) {
    case NmtState::Stopped: return 4;
    case NmtState::Operational: return 5;
    case NmtState::PreOperational: return 0x7F;
    }
    return 0x7F;
}

} // namespace test

// A CANopen device for the tests of this plug-in: the SDO server and NMT slave of the CAN layer's test support,
// and around it what a real device adds: the boot-up message after a reset, answers to node guarding with their
// toggle, a producer heartbeat as object 0x1017 asks for, transmit and receive PDOs and emergencies. A test
// sends its transmit PDOs again whenever it is started. A test scripts the device through its hooks: answer a control
// PDO with status PDOs, follow a write with PDOs, stay silent, leave an object unanswered, refuse an object, answer
// guarding with a wrong toggle. The device only computes frames; a `CanopenBus` puts it on a bus.
#pragma once

#include "platform/can/testing/canopen_server.hpp"

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace test {

class CanopenDevice {
public:
    using Frames = std::vector<can::Frame>;
    /// How many of the latest frames `heard` keeps: a device on a bus for days must not grow.
    static constexpr std::size_t heardLimit = 10'000;

    CanopenDevice(uint8_t node, ObjectDictionary dictionary);

    /// The frames that answer one frame of the bus, in order.
    Frames take(const can::Frame& frame);
    /// The frames due at `now` (the loop's or the test's time): those of `onTick`, then the producer heartbeat.
    Frames tick(std::chrono::milliseconds now);

    /// Transmit PDO `slot` (0 to 3) with these bytes.
    can::Frame pdo(int slot, const Bytes& data) const;
    /// Sets the value of transmit PDO `slot`, which the device sends again each time it is started; gives its frame.
    can::Frame setPdo(int slot, const Bytes& data);
    const Bytes* transmitted(int slot) const;
    /// An emergency: the error code, the error register and up to five manufacturer bytes.
    can::Frame emergency(uint16_t code, uint8_t errorRegister = 0, const Bytes& more = {}) const;

    uint8_t node() const { return node_; }
    NmtState state() const { return server_.state(); }
    const CanopenServer& server() const { return server_; }
    /// The last data of receive PDO `slot` that a client sent; empty before the first.
    Bytes received(int slot) const;
    /// The frames the device was given, in order, the latest `heardLimit` of them.
    const std::deque<can::Frame>& heard() const { return heard_; }

    /// Hooks, which a test may set at any time.
    std::function<Frames(int slot, const Bytes& data)> onReceivePdo; ///< frames to answer a receive PDO with
    std::function<Frames(std::chrono::milliseconds now)> onTick;     ///< frames that fall due at `now`
    bool silent = false;                                             ///< answers nothing at all
    std::set<ObjectAddress> refused;                                 ///< SDO requests of these are aborted
    std::set<ObjectAddress> unanswered;                              ///< SDO requests of these get no answer
    bool wrongToggle = false;                                        ///< guarding answers keep their toggle
    std::function<void(const NodeEvent&)> onEvent;                   ///< hears of each SDO write, NMT command and abort
    /// Frames that follow the answer to a completed SDO write of this value.
    std::function<Frames(const ObjectAddress& address, const Bytes& value)> onWritten;

private:
    Frames takeNmt(const can::Frame& frame);
    Frames takeSdo(const can::Frame& frame);
    can::Frame errorControl(uint8_t state) const;
    uint8_t stateByte() const;

    uint8_t node_;
    CanopenServer server_;
    std::map<int, Bytes> receivedPdos_;
    std::map<int, Bytes> transmitPdos_;
    std::deque<can::Frame> heard_;
    std::vector<NodeEvent> written_; ///< by the request being taken
    uint8_t toggle_ = 0;
    std::chrono::milliseconds lastBeat_{-1};
};

} // namespace test

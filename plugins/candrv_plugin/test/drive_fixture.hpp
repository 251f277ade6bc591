// A bus with `candrv`, `canopnman` and a `canopen` for node 10, on which a simulated positioning axis answers, and
// the clients that a motor's users have: an `imotor` and an `icalibrate` client that keep what reached them.
#pragma once

#include "ifaces/vistral_ifc/icalibrate.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "plugins/candrv_plugin/test/bus_fixture.hpp"
#include "plugins/candrv_plugin/testing/canopen_bus.hpp"
#include "plugins/candrv_plugin/testing/positioning_axis.hpp"

#include <functional>

namespace test {

/// A user of a motor: the answers and, in order, the callbacks ("move", "position", "done", "fault").
struct MotorUser {
    explicit MotorUser(const Str& address) { test::attach(port, address); }

    std::optional<int16_t> answer;
    std::vector<std::string> events;
    int opens = 0;
    int closes = 0;
    imotor::Client port{{.cbOpen = [this] { ++opens; },
                         .cbClose = [this] { ++closes; },
                         .cbRespond = [this](int16_t status) { answer = status; },
                         .cbMove = [this](bool) { events.push_back("move"); },
                         .cbPosition = [this](double) { events.push_back("position"); },
                         .cbDone = [this] { events.push_back("done"); },
                         .cbFault = [this] { events.push_back("fault"); }}};

    int count(std::string_view event) const { return static_cast<int>(std::ranges::count(events, event)); }

    /// The answer to `request`, a call on `port` that returns 0 when it went out; `wait` lets the answer come.
    std::optional<int16_t> ask(const std::function<int()>& request, const std::function<void()>& wait = test::settle) {
        answer.reset();
        if (request() != 0)
            return std::nullopt;
        wait();
        return answer;
    }
};

struct CalibrationUser {
    explicit CalibrationUser(const Str& address) { test::attach(port, address); }

    std::optional<int16_t> answer;
    std::vector<int16_t> states;
    icalibrate::Client port{{.cbRespond = [this](int16_t status) { answer = status; },
                             .cbState = [this](int16_t state) { states.push_back(state); }}};
};

class DriveTest : public CanBusTest {
protected:
    /// Node 10's `canopen` as "node10" with receive and transmit PDO `pdo` of eight bytes, and these objects.
    void startOn(int pdo, const Str& objects) {
        Str rows;
        for (int i = 1; i <= pdo; ++i)
            rows += i == pdo ? "{TxByteNr = 8, RxByteNr = 8}" : "{TxByteNr = 0, RxByteNr = 0}, ";
        startNode(10, rows, objects);
    }

    /// The `canopen` of `node` as "node<node>" with these rows of its PDO table, and these objects.
    void startNode(int node, const Str& pdoRows, const Str& objects) {
        const Str name = "node" + std::to_string(node);
        host = start("", R"(
            [canopnman.nmt]
            CanOpenMan = "nmt"
            CanCtrl = "can"
            [canopen.)" + name +
                             R"(]
            spCANopen = ")" + name +
                             R"("
            scpCanCtrl = "can"
            scpCanOpenMan = "nmt"
            Node = )" + std::to_string(node) +
                             R"(
            GuardTime = 100
            TimeFactor = 3
            PdoCom = [)" + pdoRows +
                             "]\n" + objects);
    }

    /// Moves time in poll periods; the devices answer before each poll.
    void run(std::chrono::milliseconds time) {
        for (auto end = now + time; now < end; now += 10ms) {
            nodes.pump(now);
            clock.advance(10ms);
        }
    }

    bool runTo(std::string_view object, std::string_view state, std::chrono::milliseconds limit = 20s) {
        for (auto end = now + limit; now < end; run(10ms))
            if (host->state(object) == state)
                return true;
        return host->state(object) == state;
    }

    /// Sends the request and runs until it is answered, at most `limit`.
    template <class User>
    std::optional<int16_t> ask(User& user, const std::function<int()>& request,
                               std::chrono::milliseconds limit = 500ms) {
        user.answer.reset();
        if (request() != 0)
            return std::nullopt;
        test::settle();
        for (auto end = now + limit; now < end && !user.answer; run(10ms))
            test::settle();
        return user.answer;
    }

    /// The SDO writes the node took, device objects only (index 0x1800 and above).
    std::vector<std::pair<ObjectAddress, uint32_t>> writes() const {
        std::vector<std::pair<ObjectAddress, uint32_t>> found;
        for (const NodeEvent& event : events)
            if (event.kind == NodeEvent::Kind::Written && event.address.index >= 0x1800) {
                uint32_t value = 0;
                for (std::size_t i = 0; i < event.value.size() && i < 4; ++i)
                    value |= uint32_t(event.value[i]) << (8 * i);
                found.emplace_back(event.address, value);
            }
        return found;
    }

    /// The objects that the host read from the node, device objects only.
    std::vector<ObjectAddress> reads() const {
        std::vector<ObjectAddress> found;
        for (const can::Frame& frame : ten.heard())
            if (frame.id == 0x60A && frame.data[0] == 0x40) {
                const ObjectAddress address{static_cast<uint16_t>(frame.data[1] | frame.data[2] << 8), frame.data[3]};
                if (address.index >= 0x2000)
                    found.push_back(address);
            }
        return found;
    }

    CanopenBus nodes{bus};
    CanopenDevice& ten = nodes.add(10, PositioningAxis::moduleObjects(PositioningAxis::driveObjects(
                                           ObjectDictionary()
                                               .setText({0x1008, 0}, "axis")
                                               .setText({0x1009, 0}, "1")
                                               .setText({0x100A, 0}, "1")
                                               // travel limits of a controller axis, 1/10000 units
                                               .setNumber({0x2112, 0}, static_cast<uint32_t>(-100000), 4)
                                               .setNumber({0x2113, 0}, 200000, 4))));
    std::vector<NodeEvent> events;
    std::unique_ptr<test::Host> host;
    std::chrono::milliseconds now{0};

    void SetUp() override {
        CanBusTest::SetUp();
        ten.onEvent = [this](const NodeEvent& event) { events.push_back(event); };
    }
};

} // namespace test

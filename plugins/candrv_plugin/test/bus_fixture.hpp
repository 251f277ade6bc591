// What the tests of the bus classes share: a bus of their own, a host on it, and clients as device classes have.
#pragma once

#include "ifaces/candrv_ifc/icandrv.hpp"
#include "platform/can/virtual_bus.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "plugins/candrv_plugin/test/client_fixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

using namespace std::chrono_literals;
using vorn::Str;

namespace test {

inline Str busName(std::string_view test) {
    return "candrv_" + std::to_string(std::hash<std::string_view>{}(test) % 100000) + "_" + std::to_string(getpid());
}

/// A client of `candrv` as a device class has one: its answers, state callbacks and frames in order.
struct RawClient {
    explicit RawClient(const Str& address) { test::attach(port, address); }

    /// Sends a request and settles; the answer, or nothing when none came.
    std::optional<int16_t> ask(const std::function<int()>& request) { return test::ask(*this, request); }

    icandrv::Message record;
    std::optional<int16_t> answer;
    std::vector<icandrv::Message> frames;
    std::vector<int32_t> states;
    icandrv::Client port{{.cbRespond = [this](int16_t status) { answer = status; },
                          .cbState = [this](int32_t state) { states.push_back(state); },
                          .cbReceive = [this] { frames.push_back(record); }}};
};

class CanBusTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("VORN_CAN", ("PCI1=virtual:" + bus).c_str(), 1); }
    void TearDown() override { unsetenv("VORN_CAN"); }

    /// `candrv` as "can" with its port at "can", and further objects.
    std::unique_ptr<test::Host> start(const Str& settings = "", const Str& objects = "") {
        return std::make_unique<test::Host>(R"(
            modules = ["candrv_plugin"]
            [candrv.can]
            CanCtrl = "can"
            Hardware = "PCI"
        )" + settings + "\n" + objects);
    }

    /// Everything that reached the bus since the last call.
    static std::vector<can::Frame> sent(can::Channel& member) {
        std::vector<can::Frame> frames;
        can::Frame frame;
        while (member.read(frame) == 0)
            if (frame.type != can::FrameType::Status)
                frames.push_back(frame);
        return frames;
    }

    /// A member of the bus that plays the nodes.
    std::unique_ptr<can::Channel> peer(uint16_t word = 0x011C) {
        return can::openVirtual({"peer", can::Backend::Virtual, bus}, word);
    }

    void poll() { clock.advance(10ms); }

    const Str bus = busName(::testing::UnitTest::GetInstance()->current_test_info()->name());
    vorn::ManualClock clock;
};

} // namespace test

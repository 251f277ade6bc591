// Feeds arbitrary frames of a SocketCAN socket, error frames and the kernel's drop count included, to what a channel
// makes of them, and sends each frame that a reader gets across a virtual bus from one member to another. A frame
// comes out with at most 8 bytes and an identifier of its kind; it crosses the bus unchanged, and a data frame goes
// back to the socket as it came. The input is a series of 20-byte steps: the socket's frame (16 bytes), the drop
// count's low byte, a byte whose low bits narrow the filter, and two bytes of its first identifier.
#include "platform/can/socketcan_channel.hpp"
#include "platform/can/virtual_bus.hpp"
#include "platform/testing/fuzzing.hpp"

#include <cassert>
#include <cstring>
#include <linux/can/error.h>
#include <unistd.h>

namespace {

using namespace can;

constexpr std::size_t stepSize = sizeof(can_frame) + 4;

struct Bus {
    const std::string name = "frames_fuzzer_" + std::to_string(getpid());
    std::unique_ptr<Channel> sender = openVirtual({"PCI1", Backend::Virtual, name}, bitTimingFor(250));
    std::unique_ptr<Channel> receiver = openVirtual({"PCI2", Backend::Virtual, name}, bitTimingFor(250));
};

std::string step(const can_frame& frame, uint8_t dropped = 0, uint8_t filter = 0, uint16_t first = 0) {
    std::string bytes(reinterpret_cast<const char*>(&frame), sizeof frame);
    bytes += char(dropped);
    bytes += char(filter);
    bytes.append(reinterpret_cast<const char*>(&first), sizeof first);
    return bytes;
}

/// Frames of each kind, as a channel hands them to its socket, and error frames as the kernel reports them.
test::FuzzSeeds seeds() {
    const auto socketFrame = [](uint32_t id, FrameType type, std::initializer_list<uint8_t> data) {
        Frame frame{.id = id, .type = type, .length = uint8_t(data.size())};
        std::copy(data.begin(), data.end(), frame.data.begin());
        return toSocketFrame(frame);
    };
    const auto error = [](canid_t kind, uint8_t controller) {
        can_frame frame{.can_id = CAN_ERR_FLAG | kind, .len = CAN_ERR_DLC};
        frame.data[1] = controller;
        return frame;
    };
    return {
        {"frames", step(socketFrame(0x185, FrameType::Data, {1, 2, 3, 4, 5, 6, 7, 8})) +
                       step(socketFrame(0x705, FrameType::Remote, {}), 1) +
                       step(socketFrame(0x1234567, FrameType::Extended, {9, 8, 7}), 1, 1, 0x100) +
                       step(socketFrame(0x1FFFFFFF, FrameType::ExtendedRemote, {}), 3)},
        {"errors", step(error(CAN_ERR_CRTL, CAN_ERR_CRTL_RX_OVERFLOW | CAN_ERR_CRTL_TX_WARNING)) +
                       step(error(CAN_ERR_BUSOFF, 0)) + step(error(CAN_ERR_RESTARTED, 0), 2) +
                       step(error(CAN_ERR_CRTL, CAN_ERR_CRTL_ACTIVE)) +
                       step(error(CAN_ERR_PROT | CAN_ERR_BUSERROR, 0))},
    };
}

void checkReading(const Frame& frame) {
    assert(frame.length <= 8);
    const bool extended = frame.type == FrameType::Extended || frame.type == FrameType::ExtendedRemote;
    assert(frame.type == FrameType::Status || frame.id <= (extended ? CAN_EFF_MASK : CAN_SFF_MASK));
    if (frame.type != FrameType::Status) {
        const Frame again = fromSocketFrame(toSocketFrame(frame));
        assert(again.id == frame.id && again.type == frame.type && again.length == frame.length);
        assert(std::memcmp(again.data.data(), frame.data.data(), frame.length) == 0);
    }
}

void checkCrossing(Bus& bus, const Frame& frame) {
    if (frame.type == FrameType::Status || bus.sender->write(frame) != 0)
        return;
    Frame crossed;
    while (bus.receiver->read(crossed) == 0)
        if (crossed.type != FrameType::Status) {
            assert(crossed.id == frame.id && crossed.type == frame.type && crossed.length == frame.length);
            assert(std::memcmp(crossed.data.data(), frame.data.data(), frame.length) == 0);
            return;
        }
    assert(!"the frame did not cross the bus");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    test::writeSeedsIfAsked(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Bus bus;
    Reception reception;
    uint32_t dropped = 0;
    for (; size >= stepSize; data += stepSize, size -= stepSize) {
        can_frame got;
        std::memcpy(&got, data, sizeof got);
        dropped += data[sizeof got];
        const uint8_t narrowing = data[sizeof got + 1];
        uint16_t first = 0;
        std::memcpy(&first, data + sizeof got + 2, sizeof first);
        if (narrowing & 1)
            reception.filter(first & CAN_SFF_MASK, (first & CAN_SFF_MASK) + (narrowing >> 1));
        else if (narrowing & 2)
            reception.resetFilter();
        Frame frame;
        if (!reception.take(got, dropped, frame))
            continue;
        checkReading(frame);
        checkCrossing(bus, frame);
    }
    reception.report();
    return 0;
}

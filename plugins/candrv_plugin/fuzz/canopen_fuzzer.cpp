// Plays CANopen node 5 with arbitrary frames on a virtual bus, against the real `candrv`, `canopnman` and `canopen`
// of a host in this process, while the host's time moves on: the frames reach the driver's poll, its dispatch by
// identifier, the node's preparation, its SDO transfers, guarding, emergencies and PDOs. The input is a series of
// steps: a byte below 0x80 sends a frame, to an identifier that its low bits choose from those of the node and
// the bus (a remote frame with 0x40), and the next byte gives the frame's length, 0 to 15, with that many data bytes
// (at most 8); any other byte lets (byte - 0x7F) poll periods of 10 ms pass.
#include "platform/can/virtual_bus.hpp"
#include "platform/testing/fuzzing.hpp"
#include "platform/vorn/loop/loop.hpp"
#include "platform/vorn/objects/testing/host.hpp"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr uint16_t identifiers[] = {0x585, 0x705, 0x085, 0x185, 0x285, 0x385, 0x485, 0x000,
                                    0x080, 0x605, 0x77F, 0x586, 0x706, 0x7FF, 0x005, 0x205};
constexpr uint8_t remote = 0x40;

const std::string& busName() {
    static const std::string name = [] {
        std::string made = "canopen_fuzzer_" + std::to_string(getpid());
        setenv("VORN_CAN", ("PCI1=virtual:" + made).c_str(), 1);
        return made;
    }();
    return name;
}

constexpr auto configuration = R"(
    [candrv.can]
    CanCtrl = "can"
    Hardware = "PCI"
    [canopnman.nmt]
    CanOpenMan = "nmt"
    CanCtrl = "can"
    [canopen.node5]
    spCANopen = "node5"
    scpCanCtrl = "can"
    scpCanOpenMan = "nmt"
    Node = 5
    GuardTime = 100
    TimeFactor = 3
    PdoCom = [{TxByteNr = 2, RxByteNr = 1}, {TxByteNr = 8, RxByteNr = 0}]
    SdoCnf = [{Index = 0x2000, SubIndex = 1, Size = 0, Data = "ABCDEFGHIJ"}]
)";

/// A frame step of the input, to identifier number `which` of the table.
std::string frame(uint8_t which, std::initializer_list<uint8_t> data, bool isRemote = false) {
    std::string step{char(which | (isRemote ? remote : 0)), char(data.size())};
    for (const uint8_t byte : data)
        step += char(byte);
    return step;
}

std::string wait(int periods) {
    return std::string(1, char(0x7F + periods));
}

/// A node that boots, tells its identity in expedited and segmented uploads, takes the settings, and then sends
/// its PDOs, an emergency and the answers to guarding.
test::FuzzSeeds seeds() {
    const std::string boot = wait(2) + frame(1, {0x00}) + wait(1);
    const std::string identity = frame(0, {0x41, 0x08, 0x10, 0x00, 0x09, 0x00, 0x00, 0x00}) + wait(1) +
                                 frame(0, {0x00, 'i', 'o', ' ', 'm', 'o', 'd', 'u'}) + wait(1) +
                                 frame(0, {0x1B, 'l', 'e'}) + wait(1) +
                                 frame(0, {0x4B, 0x09, 0x10, 0x00, '1', '.', 0x00, 0x00}) + wait(1) +
                                 frame(0, {0x80, 0x0A, 0x10, 0x00, 0x00, 0x00, 0x02, 0x06}) + wait(1);
    const std::string settings = frame(0, {0x60, 0x0C, 0x10, 0x00}) + wait(1) + frame(0, {0x60, 0x0D, 0x10, 0x00}) +
                                 wait(1) + frame(0, {0x60, 0x00, 0x20, 0x01}) + wait(1) + frame(0, {0x20}) + wait(1) +
                                 frame(0, {0x30}) + wait(2);
    const std::string running = frame(3, {0x12, 0x34}) + frame(4, {1, 2, 3, 4, 5, 6, 7, 8}) + wait(5) +
                                frame(2, {0x10, 0x81, 0x11, 0, 0, 0, 0, 0}) + frame(1, {0x05}) + wait(10) +
                                frame(1, {0x85}) + wait(10) + frame(1, {0x05}) + wait(50);
    return {
        {"prepared", boot + identity + settings + running},
        {"silent", boot + wait(127) + wait(127) + wait(127)},
        {"aborted", boot + frame(0, {0x80, 0x08, 0x10, 0x00, 0x00, 0x00, 0x02, 0x06}) + wait(3) + frame(1, {}, true)},
    };
}

} // namespace

extern "C" const vorn::Module* candrv_plugin_getmodule();

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    test::writeSeedsIfAsked(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& bus = busName();
    vorn::ManualClock clock;
    test::Host host(*candrv_plugin_getmodule(), configuration);
    const auto node = can::openVirtual({"node", can::Backend::Virtual, bus}, 0x011C);
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        const uint8_t step = uint8_t(input[0]);
        input.remove_prefix(1);
        if (step >= 0x80) {
            for (int period = 0x7F; period < step; ++period) {
                clock.advance(10ms);
                can::Frame heard;
                while (node->read(heard) == 0) {
                }
            }
            continue;
        }
        can::Frame sent{.id = identifiers[step % std::size(identifiers)],
                        .type = step & remote ? can::FrameType::Remote : can::FrameType::Data};
        if (!input.empty()) {
            sent.length = uint8_t(input[0]) & 0x0F;
            input.remove_prefix(1);
        }
        const std::size_t bytes = std::min<std::size_t>({sent.length, sent.data.size(), input.size()});
        std::memcpy(sent.data.data(), input.data(), bytes);
        input.remove_prefix(bytes);
        node->write(sent);
    }
    clock.advance(10ms);
    return 0;
}

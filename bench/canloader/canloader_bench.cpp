// How close canloader comes to the bus's own pace: a 64 KiB program downloaded by the real program to a simulated
// node, timed by the node from the initiate request to its answer to the last segment, against as many plain
// request and answer exchanges (the initiate frame and one per seven bytes) between two members of a virtual bus,
// in a naive loop whose answering side waits as the node does.

#include "platform/can/testing/canopen_node.hpp"
#include "platform/can/virtual_bus.hpp"
#include "platform/testing/files.hpp"
#include "platform/testing/process.hpp"

#include <fmt/format.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr std::size_t programSize = 64 * 1024;
constexpr int exchanges = 1 + static_cast<int>((programSize + 6) / 7);
constexpr auto step = 100ms; // the node's wait

/// Waits for the next frame, as the node does.
can::Frame next(can::Channel& channel) {
    can::Frame frame;
    while (channel.read(frame) != 0)
        channel.wait(can::Clock::now() + step);
    return frame;
}

std::chrono::microseconds download(const std::string& bus) {
    test::TempDir folder;
    const auto file = folder.write("program.bin", std::string(programSize, '\x5A'));
    test::CanopenNode node(bus, 5, test::ObjectDictionary().setNumber({0x1000, 0}, 0, 4));
    test::Process program("canloader", {"-d", "-i", "bin", "-f", file.string(), "-n5", "-p1"},
                          {.environment = {{"VORN_CAN", "PCI1=virtual:" + bus}}});
    if (program.wait(60s) != 0)
        throw std::runtime_error("canloader failed: " + program.output());
    for (const auto& event : node.events())
        if (event.kind == test::NodeEvent::Kind::Written && event.value.size() == programSize)
            return event.took;
    throw std::runtime_error("the node did not receive the program");
}

std::chrono::microseconds roundTrips(const std::string& bus) {
    int ready[2];
    if (::pipe(ready) != 0)
        throw std::runtime_error("no pipe");
    const pid_t answerer = ::fork();
    if (answerer == 0) {
        const auto channel = can::openVirtual({"USB1", can::Backend::Virtual, bus}, 0x011C);
        [[maybe_unused]] const auto told = ::write(ready[1], "", 1);
        for (int i = 0; i < exchanges; ++i) {
            can::Frame answer = next(*channel);
            answer.id -= 0x80;
            channel->write(answer);
        }
        ::_exit(0);
    }
    char byte;
    [[maybe_unused]] const auto heard = ::read(ready[0], &byte, 1);
    const auto channel = can::openVirtual({"PCI1", can::Backend::Virtual, bus}, 0x011C);
    const auto start = can::Clock::now();
    for (int i = 0; i < exchanges; ++i) {
        channel->write({.id = 0x605, .length = 8, .data = {static_cast<uint8_t>(i % 2 ? 0x10 : 0x00)}});
        next(*channel);
    }
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(can::Clock::now() - start);
    ::waitpid(answerer, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    return took;
}

} // namespace

int main() {
    const std::string bus = fmt::format("bench_canloader_{}", ::getpid());
    const auto loaded = download(bus);
    const auto plain = roundTrips(bus + "_plain");
    fmt::print("canloader_download_us {}\ncanloader_roundtrip_us {}\ncanloader_download_vs_roundtrip {:.2f}\n",
               loaded.count(), plain.count(), static_cast<double>(plain.count()) / loaded.count());
}

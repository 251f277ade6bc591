// A member of a CAN bus in a process of its own, for tests: opens the channel that VORN_CAN maps and carries out
// its arguments in order, printing a line for each.
//   write:ID:HEX   write a data frame, such as write:605:4008100000000000
//   read           print "frame ID BYTES" or "status BITS"
//   status         print "status BITS"
//   wait:MS        print "woke" or "timeout"
//   hold           print "holding" and sleep until killed
//   die-locked     take the bus's mutex and die holding it, as a member killed in the middle of a write would

#include "platform/can/bus_memory.hpp"
#include "platform/can/channel.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

namespace {

can::Frame parseFrame(const std::string& text) {
    const auto colon = text.find(':');
    can::Frame frame{.id = static_cast<uint32_t>(std::stoul(text.substr(0, colon), nullptr, 16))};
    const std::string bytes = text.substr(colon + 1);
    frame.length = static_cast<uint8_t>(bytes.size() / 2);
    for (std::size_t i = 0; i < frame.length && i < 8; ++i)
        frame.data[i] = static_cast<uint8_t>(std::stoul(bytes.substr(2 * i, 2), nullptr, 16));
    return frame;
}

void run(can::Channel& channel, const std::string& channelName, const std::string& command) {
    if (command.starts_with("write:")) {
        fmt::print("written {:#x}\n", channel.write(parseFrame(command.substr(6))));
    } else if (command == "read") {
        can::Frame frame;
        if (const can::Status result = channel.read(frame))
            fmt::print("status {:#x}\n", result);
        else
            fmt::print("frame {:x} {:02x}\n", frame.id,
                       fmt::join(frame.data.begin(), frame.data.begin() + frame.length, " "));
    } else if (command == "status") {
        fmt::print("status {:#x}\n", channel.status());
    } else if (command.starts_with("wait:")) {
        const auto deadline = can::Clock::now() + std::chrono::milliseconds(std::stoi(command.substr(5)));
        fmt::print("{}\n", channel.wait(deadline) ? "woke" : "timeout");
    } else if (command == "die-locked") {
        const auto route = can::routeOf(channelName);
        can::bus::Membership member(route->target, can::bus::Kind::Member, "dying", 0);
        member.header().mutex.lock();
        std::raise(SIGKILL);
    } else if (command == "hold") {
        fmt::print("holding\n");
        std::fflush(stdout);
        while (true)
            std::this_thread::sleep_for(std::chrono::hours(1));
    } else {
        throw std::invalid_argument("unknown command " + command);
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) try {
    if (argc < 2) {
        fmt::print(stderr, "usage: can_probe CHANNEL [COMMAND...]\n");
        return 2;
    }
    const auto channel = can::open(argv[1], can::bitTimingFor(250));
    fmt::print("open\n");
    std::fflush(stdout);
    for (int i = 2; i < argc; ++i)
        run(*channel, argv[1], argv[i]);
} catch (const std::exception& error) {
    fmt::print("failed: {}\n", error.what());
    return 1;
}

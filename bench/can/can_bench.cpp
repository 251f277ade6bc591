// The rate at which the virtual CAN bus carries frames from one process to another without losing one, when the
// reader polls each millisecond as the CAN driver does, against the 8,000 frames a second of a full 1 Mbit/s bus.

#include "platform/can/channel.hpp"

#include <fmt/format.h>

#include <cstring>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr int fullBusFramesPerSecond = 8000;
constexpr auto roundLength = 200ms;
constexpr uint32_t payloadId = 0x181;
constexpr uint32_t endId = 0x7FF;

can::Frame numbered(uint32_t id, uint32_t number) {
    can::Frame frame{.id = id, .length = 8};
    std::memcpy(frame.data.data(), &number, sizeof number);
    return frame;
}

/// Writes `perMs` frames at the start of every millisecond of the round, then the count in a last frame.
[[noreturn]] void writeRound(const can::Route& route, int perMs) {
    int code = 0;
    {
        const auto channel = can::open(route, can::bitTimingFor(1000));
        uint32_t number = 0;
        const auto start = can::Clock::now();
        for (auto tick = start; tick < start + roundLength; tick += 1ms) {
            std::this_thread::sleep_until(tick);
            for (int i = 0; i < perMs; ++i)
                if (channel->write(numbered(payloadId, number++)) != 0)
                    code = 1;
        }
        while (channel->write(numbered(endId, number)) != 0)
            std::this_thread::sleep_for(1ms);
    }
    ::_exit(code);
}

/// Whether every frame of a round at `perMs` frames each millisecond arrived, in order, polling each millisecond.
bool lossless(const can::Route& reader, const can::Route& writer, int perMs) {
    const auto channel = can::open(reader, can::bitTimingFor(1000));
    const pid_t child = ::fork();
    if (child == 0)
        writeRound(writer, perMs);
    uint32_t expected = 0;
    bool intact = true;
    std::optional<uint32_t> sent;
    const auto giveUp = can::Clock::now() + roundLength + 5s;
    for (auto tick = can::Clock::now(); !sent && tick < giveUp; tick += 1ms) {
        std::this_thread::sleep_until(tick);
        can::Frame frame;
        while (!sent && channel->read(frame) == 0) {
            uint32_t number = 0;
            std::memcpy(&number, frame.data.data(), sizeof number);
            if (frame.id == endId)
                sent = number;
            else
                intact = intact && number == expected++;
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    const bool overrun = channel->status() & can::status::QueueOverrun;
    return intact && sent == expected && !overrun && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main() {
    const std::string bus = fmt::format("bench_can_{}", ::getpid());
    const can::Route reader{"PCI1", can::Backend::Virtual, bus};
    const can::Route writer{"USB1", can::Backend::Virtual, bus};
    int best = 0;
    for (int perMs = fullBusFramesPerSecond / 1000; perMs <= 4096; perMs *= 2) {
        if (!lossless(reader, writer, perMs))
            break;
        best = perMs * 1000;
    }
    fmt::print("canbus_frames_per_s {}\ncanbus_frames_vs_full_bus {:.1f}\n", best,
               static_cast<double>(best) / fullBusFramesPerSecond);
}

/*
 * Speaks the driver's protocol: a request starts with a 32-bit message code, and a reply with a
 * 32-bit result. `exchange` sends the request, splits off the result and returns the count of
 * bytes behind it, which `judged` compares with the size needed and turns into 0 or -1. In the
 * other direction, `open` hands the driver one pulse handle per code, and `pulse` maps an arriving
 * code to its callback.
 */
#include "plugins/vistral_plugin/remote/remotedrvcomm.hpp"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace remdrv {

using vorn::Str;
using Sent = vorn::ipcpart;
using Room = vorn::ipcdest;
using vorn::partOf;
using vorn::roomFor;

namespace {

// Flushed per line, because stdout is normally buffered in blocks when it goes to a file or pipe.
void print(const char* line) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Copies the bytes, since a byte buffer need not be aligned for `T` and a cast pointer would be
// undefined behaviour. The caller keeps `offset + sizeof(T)` within `bytes`.
template <class T>
T at(std::span<const std::uint8_t> bytes, std::size_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

vorn::Drect rectAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return {at<double>(bytes, offset), at<double>(bytes, offset + 8), at<double>(bytes, offset + 16),
            at<double>(bytes, offset + 24)};
}

/// What a failed send and a failed reply print; null prints nothing.
struct Failures {
    const char* send = nullptr;
    const char* rsp = "ERROR rsp";
};
// Only `loud` prints a failed send; with the other two the caller just gets -1.
constexpr Failures quiet{nullptr, "ERROR rsp"};
constexpr Failures loud{"ERROR send", "ERROR rsp"};
constexpr Failures position{nullptr, "ERROR rsp 1"};

} // namespace

remotedrvcomm::remotedrvcomm(Callbacks callbacks)
    : callbacks_(std::move(callbacks)), pulses_([this](std::int16_t code) { pulse(code); }) {}

int remotedrvcomm::open(const Str& channel, std::int16_t sideFlag, const Str& address) {
    close();
    if (sender_.open(channel) < 0)
        return failedOpen("ERROR ipcsnd_open");
    std::array<vorn::sigpulse, pulseCount> handles;
    for (std::size_t code = 0; code < pulseCount; ++code)
        handles[code] = vorn::ipcman::make_sigpulse(sender_, std::int16_t(code));
    const std::int32_t code = std::int32_t(Message::open);
    // The length travels as a signed 16-bit number, so an address of 40000 bytes is sent as its
    // first 32767 with that length.
    const auto length = std::int16_t(std::min<std::size_t>(address.size(), 0x7fff));
    const Sent request[] = {partOf(code),
                            partOf(sideFlag),
                            {handles.data(), sizeof handles},
                            partOf(length),
                            {address.data(), std::size_t(length)}};
    std::int32_t result = -1;
    const Room reply[] = {roomFor(result)};
    const int received = sender_.sendv(request, reply);
    // The size is tested first, because `result` holds the driver's answer only once its four
    // bytes have arrived. Of the answers, -1 and 1 fail and any other value opens the link.
    const char* failure = received < int(sizeof result) ? "ERROR ipcsnd_sendv"
                          : result == -1                ? "ERROR rsp"
                          : result == 1                 ? "NOT READY"
                                                        : nullptr;
    if (failure) {
        sender_.close();
        return failedOpen(failure);
    }
    // Registered only after the driver has accepted, so the failure paths above have nothing to
    // unregister. Clearing `lastFailure_` lets the next failure print again, even for the same
    // reason.
    pulses_.registerOn(sender_);
    open_ = true;
    lastFailure_ = nullptr;
    return 0;
}

// Compares addresses, not text: each reason is one literal in `open`, so retries that keep failing
// the same way print a single line.
int remotedrvcomm::failedOpen(const char* reason) {
    if (reason != lastFailure_)
        print(("remotedrvcomm_open(): " + std::string(reason)).c_str());
    lastFailure_ = reason;
    return -1;
}

void remotedrvcomm::close() {
    // The message needs the channel and therefore precedes `sender_.close()`. Its outcome is
    // ignored, as the local side is torn down either way.
    if (open_) {
        const std::int32_t code = std::int32_t(Message::close);
        const Sent request[] = {partOf(code)};
        sender_.send(request);
    }
    sender_.close();
    pulses_.unregister();
    open_ = false;
}

// Gives -2 when the send fails and -1 when the result is incomplete or is itself -1. A full
// `getCommState` reply has 4 + 2 = 6 bytes and gives 2.
int remotedrvcomm::exchange(std::span<const Sent> request, std::span<const Room> reply) {
    std::int32_t result = -1;
    std::vector<Room> into{roomFor(result)};
    into.insert(into.end(), reply.begin(), reply.end());
    const int length = sender_.sendv(request, into);
    if (length < 0)
        return -2;
    if (length < int(sizeof result) || result == -1)
        return -1;
    return length - int(sizeof result);
}

namespace {

/// The outcome of `exchange` for a reply of `wanted` bytes: 0 or -1, with the failure printed.
int judged(int length, std::size_t wanted, Failures failures) {
    if (length == -2) {
        if (failures.send)
            print(failures.send);
        return -1;
    }
    // The -1 of `exchange` lands here too, even when `wanted` is 0, so a refusal and a short reply
    // end alike.
    if (length < int(wanted)) {
        print(failures.rsp);
        return -1;
    }
    return 0;
}

} // namespace

int remotedrvcomm::getVersion(std::array<std::int16_t, 3>& version) {
    const std::int32_t code = std::int32_t(Message::version);
    const Sent request[] = {partOf(code)};
    const Room reply[] = {{version.data(), sizeof version}};
    return judged(exchange(request, reply), sizeof version, loud);
}

int remotedrvcomm::getImgHeader(ImageHeader& header) {
    const std::int32_t code = std::int32_t(Message::imageHeader);
    const Sent request[] = {partOf(code)};
    // The flag is at 0, the width at 4, the height at 8 and the key at 16; bytes 2 to 3 and 12 to
    // 15 are not read.
    std::array<std::uint8_t, 20> bytes{};
    const Room reply[] = {{bytes.data(), bytes.size()}};
    if (judged(exchange(request, reply), bytes.size(), quiet) < 0)
        return -1;
    header.noImage = at<std::int16_t>(bytes, 0) == 1;
    header.width = at<std::int32_t>(bytes, 4);
    header.height = at<std::int32_t>(bytes, 8);
    header.key = at<std::int32_t>(bytes, 16);
    return 0;
}

int remotedrvcomm::getImgData(std::int32_t key, std::span<std::uint8_t> into) {
    const std::int32_t code = std::int32_t(Message::imageData);
    const auto length = std::int32_t(into.size());
    const Sent request[] = {partOf(code), partOf(key), partOf(length)};
    const Room reply[] = {{into.data(), into.size()}};
    // The whole span must be filled: a shorter reply gives -1, though part of `into` may already
    // be overwritten.
    return judged(exchange(request, reply), into.size(), quiet);
}

int remotedrvcomm::getCurPos(CurrentPosition& current) {
    const std::int32_t code = std::int32_t(Message::currentPosition);
    const Sent request[] = {partOf(code)};
    std::array<std::uint8_t, 48> bytes{};
    const Room reply[] = {{bytes.data(), bytes.size()}};
    // The flag's eight bytes and four doubles make the 40 that are needed; the buffer has room for
    // 48, so a longer reply passes as well.
    if (judged(exchange(request, reply), 40, position) < 0)
        return -1;
    current.valid = at<std::int16_t>(bytes, 0) != 1;
    current.rect = rectAt(bytes, 8);
    return 0;
}

int remotedrvcomm::getHistPos(vorn::Drect& rect) {
    const std::int32_t code = std::int32_t(Message::historyPosition);
    const Sent request[] = {partOf(code)};
    std::array<std::uint8_t, 40> bytes{};
    const Room reply[] = {{bytes.data(), bytes.size()}};
    // No flag precedes the rectangle here, so it starts at 0 and 32 bytes are enough.
    if (judged(exchange(request, reply), 32, position) < 0)
        return -1;
    rect = rectAt(bytes, 0);
    return 0;
}

int remotedrvcomm::setState(std::int16_t flag, std::int16_t width, std::int16_t height) {
    const std::int32_t code = std::int32_t(Message::state);
    const Sent request[] = {partOf(code), partOf(flag), partOf(width), partOf(height)};
    // Nothing is expected behind the result, so any complete result except -1 counts as success.
    return judged(exchange(request, {}), 0, position);
}

int remotedrvcomm::getCommState(std::int16_t& state) {
    const std::int32_t code = std::int32_t(Message::commState);
    const Sent request[] = {partOf(code)};
    const Room reply[] = {roomFor(state)};
    return judged(exchange(request, reply), sizeof state, loud);
}

// A code without a case leaves `callback` null and is ignored, as is a callback that was not set.
void remotedrvcomm::pulse(std::int16_t code) {
    const Callback* callback = nullptr;
    switch (Pulse(code)) {
    case Pulse::alive: callback = &callbacks_.alive; break;
    case Pulse::newPosition: callback = &callbacks_.newpos; break;
    case Pulse::newHistory: callback = &callbacks_.newhistpos; break;
    case Pulse::newImage: callback = &callbacks_.newimg; break;
    case Pulse::commState: callback = &callbacks_.commstate; break;
    }
    if (callback && *callback)
        (*callback)();
}

} // namespace remdrv

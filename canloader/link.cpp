/*
 * Opens a CAN channel, by a given name or the first of a fixed list that opens, and exchanges
 * request and answer frames over it. A request goes out through send, which notes the time; await
 * counts its patience from that time and reads frames until accepts recognises one as the answer.
 * The channel stays attached to the signal handling while the link holds it, and is detached there
 * before it is destroyed.
 */
#include "canloader/link.hpp"

#include "canloader/signals.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace canloader {

namespace {

using namespace std::chrono_literals;

constexpr uint32_t requestBase = 0x600;
constexpr uint32_t answerBase = 0x580;
constexpr uint8_t abortCommand = 0x80;
constexpr std::array<const char*, 4> searchOrder{"PCI1", "PCI2", "USB1", "USB2"};

/// The longest that a wait goes without looking whether a signal asked the tool to end.
constexpr auto signalLatency = 5ms;

/// The channel, or nothing when it cannot be opened; the cause of anything but an unmapped name is told.
std::unique_ptr<can::Channel> openChannel(const std::string& name, uint16_t bitTiming) {
    try {
        return can::open(name, bitTiming);
    } catch (const can::Error& error) {
        if (error.code() != can::ErrorCode::NotMapped)
            fmt::print(stderr, "canloader: {}\n", error.what());
        return nullptr;
    }
}

/// The first channel of the search order that opens.
std::optional<std::string> findChannel(uint16_t bitTiming) {
    for (const char* name : searchOrder) {
        try {
            if (!can::routeOf(name))
                continue;
        } catch (const can::Error& error) { // VORN_CAN cannot be read: no name will do
            fmt::print(stderr, "canloader: {}\n", error.what());
            return std::nullopt;
        }
        // The channel opened here closes again at once, as only the name is returned. Link::open
        // opens it a second time, which can fail in its turn.
        if (openChannel(name, bitTiming))
            return name;
    }
    return std::nullopt;
}

} // namespace

bool accepts(const can::Frame& request, const can::Frame& answer, uint8_t lastSegmentCommand) {
    // Request 0x605 pairs with answer 0x585, as both lie 5 above their base. The signed
    // differences let an id below its base come out negative.
    if (answer.type != can::FrameType::Data ||
        static_cast<int64_t>(answer.id) - answerBase != static_cast<int64_t>(request.id) - requestBase)
        return false;
    const uint8_t sent = request.data[0];
    const uint8_t got = answer.data[0];
    // Bytes 1 to 3 repeating the request's are enough. Otherwise the command bytes must pair up,
    // such as 0x20 after 0x00, or the answer's must be odd and at most 0x1F. An abort, 0x80, fits
    // none of these, so it passes only by the repeated bytes.
    return std::equal(answer.data.begin() + 1, answer.data.begin() + 4, request.data.begin() + 1) ||
           (got == 0x20 && (sent == 0x00 || sent == lastSegmentCommand)) ||
           (got == 0x30 && (sent == 0x10 || sent == lastSegmentCommand)) || (sent == 0x60 && got == 0x00) ||
           (sent == 0x70 && got == 0x10) || (got % 2 == 1 && got <= 0x1F);
}

std::unique_ptr<Link> Link::open(const std::optional<std::string>& hardware, int kbitPerSecond) {
    const uint16_t bitTiming = can::bitTimingFor(kbitPerSecond);
    const auto name = hardware ? hardware : findChannel(bitTiming);
    if (!name)
        return nullptr;
    auto channel = openChannel(*name, bitTiming);
    if (!channel)
        return nullptr;
    // Attached at once, so that a signal during the wait of a failed opening still closes the channel.
    auto link = std::unique_ptr<Link>(new Link(std::move(channel)));
    signals::attach(*link, *link->channel_);
    can::Channel& opened = *link->channel_;
    if (opened.resetFilter() != 0 || opened.resetClient() != 0 || opened.filter(0, 0x7FF) != 0) {
        fmt::print(stderr, "canloader: the channel {} does not respond\n", *name);
        link->close();
        return nullptr;
    }
    return link;
}

Link::Link(std::unique_ptr<can::Channel> channel) : channel_(std::move(channel)) {}

Link::~Link() {
    if (channel_) {
        signals::detach();
        channel_.reset();
    }
}

bool Link::send(const can::Frame& frame) {
    signals::takeUp();
    // Taken before the write, so that the time spent writing counts against the patience in await.
    sentAt_ = can::Clock::now();
    if (channel_->write(frame) == 0)
        return true;
    std::fputs("Error: CAN-Write function failure", stdout);
    return false;
}

Link::Answer Link::await(const can::Frame& request, Patience patience) {
    const auto deadline = sentAt_ + (patience == Patience::Scan ? scanPatience : answerPatience);
    do {
        // Reads until the channel has no more frames, dropping those that do not match. This comes
        // before the first wait, so an answer already received is found even past the deadline.
        for (can::Frame frame; channel_->read(frame) == 0;) {
            if (!accepts(request, frame, lastSegmentCommand_))
                continue;
            if (frame.data[0] != abortCommand)
                return {Outcome::Answered, frame};
            if (!quietAborts_)
                std::fputs("\nAn error message with the beginning of 0x80 received!", stdout);
            return {Outcome::Aborted, frame};
        }
    } while (waitUntil(deadline));
    if (patience == Patience::Scan)
        return {Outcome::Silent, {}};
    std::fputs("\nTimeout!", stdout);
    return {Outcome::TimedOut, {}};
}

bool Link::waitUntil(can::Clock::time_point deadline) {
    while (true) {
        signals::takeUp();
        const auto now = can::Clock::now();
        if (now >= deadline)
            return false;
        // With 12 ms left and no frame, the waits are about 5, 5 and 2 ms, with a look at the
        // signals before each.
        if (channel_->wait(std::min(deadline, now + signalLatency)))
            return true;
    }
}

// A second call does nothing. send and await use the channel unchecked, so neither may follow.
void Link::close() {
    if (!channel_)
        return;
    signals::pause(answerPatience);
    signals::detach();
    channel_.reset();
}

} // namespace canloader

// The tool's one CAN channel: opened by adapter name at a bit rate, it sends one frame at a time and awaits the
// addressed node's SDO answer, which it tells from the other traffic of the bus by a fixed list of rules.
#pragma once

#include "platform/can/channel.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace canloader {

/// How long an answer is awaited from its request: one node of a scan, and any other answer.
inline constexpr std::chrono::milliseconds scanPatience{6};
inline constexpr std::chrono::milliseconds answerPatience{500};

/// Whether `answer` is the addressed node's answer to `request` (SDO answers come on 0x580 plus the node that
/// 0x600 plus the node asked). `lastSegmentCommand` is the command byte of the last download segment sent.
bool accepts(const can::Frame& request, const can::Frame& answer, uint8_t lastSegmentCommand);

class Link {
public:
    /// The channel `hardware`, or without one the first of "PCI1", "PCI2", "USB1", "USB2" that opens; nothing when
    /// none does. The cause of a failure other than an unmapped name goes to standard error.
    static std::unique_ptr<Link> open(const std::optional<std::string>& hardware, int kbitPerSecond);
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;
    ~Link();

    /// False, after saying so, when the adapter refuses the frame.
    bool send(const can::Frame& frame);

    enum class Outcome {
        Answered,
        Silent,   ///< no answer to a scan's request: the node is absent
        TimedOut, ///< no answer in time, which has been said
        Aborted,  ///< the node answered with an abort, which has been said unless aborts are quiet
    };
    struct Answer {
        Outcome outcome;
        can::Frame frame; ///< when answered or aborted
        bool answered() const { return outcome == Outcome::Answered; }
    };
    enum class Patience { Scan, Transfer };

    /// Awaits the answer to `request`, the frame sent last, until the patience has passed since it was sent.
    /// Other frames are passed over without shortening the wait.
    Answer await(const can::Frame& request, Patience patience = Patience::Transfer);

    void setLastSegmentCommand(uint8_t command) { lastSegmentCommand_ = command; }
    /// While the found nodes are listed, an abort answer is not reported.
    void setQuietAborts(bool quiet) { quietAborts_ = quiet; }

    /// Waits half a second for the last frames to leave, then closes the channel. Once only.
    void close();

private:
    explicit Link(std::unique_ptr<can::Channel> channel);
    /// False at the deadline; takes up a signal at once.
    bool waitUntil(can::Clock::time_point deadline);

    std::unique_ptr<can::Channel> channel_;
    can::Clock::time_point sentAt_{};
    uint8_t lastSegmentCommand_ = 0;
    bool quietAborts_ = false;
};

} // namespace canloader

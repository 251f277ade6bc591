// The one way out of the process, which keeps the order of all that its ports send.
#pragma once

#include "platform/vorn/broker/client.hpp"
#include "platform/vorn/values/wire.hpp"

#include <deque>
#include <functional>

namespace vorn::remote {

using broker::PeerId;

/// Writes a line about a fault of the traffic between processes to standard error.
void report(std::string_view text);

/// A finished message.
class Parcel {
public:
    /// Throws WireError if the message is too large to travel.
    Parcel(PeerId addressee, Writer message);

    void operator()(broker::Line& line) const;

private:
    PeerId addressee_;
    mdata bytes_;
};

class Outbox {
public:
    using Step = std::function<void(broker::Line&)>;

    explicit Outbox(broker::Line& line) : line_(line) {}

    /// Takes the step now, or behind those that are waiting.
    void inOrder(Step step);
    /// Takes the step from the main loop; all later ones wait for it.
    void later(Step step);
    /// Takes the waiting steps now.
    void flush();

private:
    broker::Line& line_;
    std::deque<Step> waiting_;
    const std::shared_ptr<const void> lifetime_ = std::make_shared<char>();
};

} // namespace vorn::remote

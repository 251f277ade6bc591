/*
 * Sends finished messages through the broker's line in the order in which they were handed over.
 * While no step waits, a new one runs at once; as soon as `later` has queued one, the rest line up
 * behind it until `flush`.
 */
#include "platform/vorn/remote/outbox.hpp"

#include "platform/vorn/loop/loop.hpp"

#include <fmt/format.h>

namespace vorn::remote {

void report(std::string_view text) {
    std::fputs(fmt::format("remote ports: {}\n", text).c_str(), stderr);
}

Parcel::Parcel(PeerId addressee, Writer message) : addressee_(addressee) {
    // Checked on construction, so that the maker of the message can still send something else.
    if (message.size() > broker::maxMessageSize)
        throw WireError(fmt::format("a message of {} bytes is too large", message.size()));
    bytes_ = message.take();
}

void Parcel::operator()(broker::Line& line) const {
    line.send(addressee_, {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()});
}

void Outbox::inOrder(Step step) {
    if (waiting_.empty())
        step(line_);
    else
        waiting_.push_back(std::move(step));
}

void Outbox::later(Step step) {
    waiting_.push_back(std::move(step));
    // Each call posts its own flush; the first to run empties the queue.
    loop().post([this, alive = std::weak_ptr(lifetime_)] {
        if (!alive.expired())
            flush();
    });
}

void Outbox::flush() {
    while (!waiting_.empty()) {
        // Its place stays taken while it runs: a getter that it calls may send in its turn.
        if (const Step step = std::exchange(waiting_.front(), nullptr))
            step(line_);
        waiting_.pop_front();
    }
}

} // namespace vorn::remote

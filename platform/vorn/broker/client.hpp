// A process's line to the broker. It joins whenever the broker can be reached, and joins again after every loss.
#pragma once

#include "platform/vorn/broker/endpoint.hpp"
#include "platform/vorn/broker/envelope.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <span>

namespace vorn::broker {

/// What a `Client` reports, always from the main loop. A handler may use the client, but not destroy it.
class Listener {
public:
    /// A watched address has a new provider, or none (`noPeer`).
    virtual void onProvider(const std::string& address, PeerId provider) = 0;
    virtual void onMessage(PeerId sender, std::string_view message) = 0;
    /// Nothing more comes from this peer, and nothing reaches it.
    virtual void onGone(PeerId peer) = 0;
    /// The session has ended: every peer and provider is gone, and their numbers mean nothing any more.
    virtual void onLost(const std::string& reason) = 0;

protected:
    ~Listener() = default;
};

/// What a process can ask of the broker.
class Line {
public:
    /// These four hold across sessions. An address has at most `maxTextSize` bytes.
    virtual void provide(const std::string& address) = 0;
    virtual void withdraw(const std::string& address) = 0;
    virtual void watch(const std::string& address) = 0;
    virtual void unwatch(const std::string& address) = 0;

    /// Messages to one peer arrive complete and in order, or else `onGone` or `onLost` follows. Blocks while the
    /// broker is far behind. A message has at most `maxMessageSize` bytes.
    virtual void send(PeerId addressee, std::string_view message) = 0;

protected:
    ~Line() = default;
};

using Seconds = std::chrono::duration<double>;

/// How long a session may hear nothing from its broker before it is given up: VORN_BROKER_SILENCE, else 5 s. Throws
/// `std::invalid_argument` if the variable is not a number of seconds, or one below 0.002 s.
Seconds silenceLimit();

/// Connects when the first address is provided or watched. Takes its silence limit from `silenceLimit`.
class Client final : public Line {
public:
    Client(Endpoint broker, std::string processName, Listener& listener);
    /// Waits a moment for what has been sent to leave the process.
    ~Client();

    void provide(const std::string& address) override;
    void withdraw(const std::string& address) override;
    void watch(const std::string& address) override;
    void unwatch(const std::string& address) override;
    void send(PeerId addressee, std::string_view message) override;
    /// The same for a message that lies in several parts, which are cut into pieces without being joined first.
    void send(PeerId addressee, std::span<const std::string_view> parts);

    /// This process's number in the present session; `noPeer` while it has not joined.
    PeerId id() const;
    /// Receives on the calling thread, and reports to the listener from there, until `done` holds (true), or
    /// `limit` has passed or the session has ended (false). Nothing else of the loop runs meanwhile: this is for a
    /// caller that must block until its answer is there.
    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit);

private:
    class Connection;

    std::unique_ptr<Connection> connection_;
};

} // namespace vorn::broker

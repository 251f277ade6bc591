#include "platform/vorn/broker/client.hpp"

#include "platform/os/program.hpp"
#include "platform/vorn/broker/assembler.hpp"
#include "platform/vorn/broker/socket.hpp"
#include "platform/vorn/loop/timer.hpp"

#include <fmt/format.h>

#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>
#include <set>

namespace vorn::broker {

namespace {

constexpr int retryMs = 100;
constexpr int maxRetryMs = 500;
/// How long a closing connection still tries to hand its last messages to the broker. A broker on this machine takes
/// them at once; one that has gone must not hold up the end of a program, which waits this long for each of its
/// connections in turn (the image server and the camera drivers have several) and must end within 3 s.
constexpr int lingerMs = 250;
/// A broker that takes nothing from a full queue for this long is given up.
constexpr int sendTimeoutMs = 10'000;
/// The cost of received envelopes that is worth a report.
constexpr std::uint64_t reportThreshold = 256 << 10;
/// A broker that has said nothing for this long is asked for a sign of life: a message to ourselves, which it sends
/// back. The kernel keeps a connection alive whose far end still acknowledges but no longer reads or forwards: a
/// stopped relay, a broker whose computer is held up. Under a silence limit of 2 s, the probe goes after half of it.
constexpr Seconds probeAfter{1};
/// A session from which nothing has come for this long, not even the answer to a probe or the welcome, is given up.
/// TCP has given up a computer that vanished after 3 s already; a broker that is only held up for a few seconds (a
/// loaded computer) keeps its peers, and their lines go on without a restart.
constexpr Seconds defaultSilenceLimit{5};
/// The loop's timers count whole milliseconds, and the probe and the wait for its answer take at least one each.
constexpr Seconds leastSilenceLimit{0.002};

} // namespace

Seconds silenceLimit() {
    const std::string text = os::environmentVariable("VORN_BROKER_SILENCE").value_or("");
    if (text.empty())
        return defaultSilenceLimit;
    double seconds = 0;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, seconds);
    if (error != std::errc() || end != last || !std::isfinite(seconds) || seconds <= 0)
        throw std::invalid_argument(
            fmt::format("VORN_BROKER_SILENCE={} is no silence limit; it takes a positive number of seconds", text));
    if (Seconds(seconds) < leastSilenceLimit)
        throw std::invalid_argument(fmt::format(
            "VORN_BROKER_SILENCE={} is too short a silence limit; the least is {} s", text, leastSilenceLimit.count()));
    return Seconds(seconds);
}

/// Each session has a socket of its own, so that nothing meant for one session can reach the next.
class Client::Connection {
public:
    Connection(Endpoint broker, std::string processName, Listener& listener)
        : broker_(std::move(broker)),
          processName_(std::move(processName)),
          listener_(listener),
          silenceLimit_(silenceLimit()),
          probeAfter_(std::min(probeAfter, silenceLimit_ / 2)),
          answerLimit_(silenceLimit_ - probeAfter_) {}

    ~Connection() {
        if (joined())
            session_->socket.zmq().set(zmq::sockopt::linger, lingerMs);
    }

    void start() {
        if (!session_ && !retryTimer_.armed())
            connect();
    }

    bool joined() const { return session_ && session_->welcomed && !session_->endReason; }
    PeerId id() const { return joined() ? session_->id : noPeer; }

    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (done())
                return true;
            if (!session_ || session_->endReason)
                return false;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            session_->socket.receiveWithin(left);
        }
    }

    void send(const Envelope& envelope, std::string_view body = {}) {
        send(envelope, zmq::message_t(body.data(), body.size()));
    }
    void send(const Envelope& envelope, zmq::message_t body) {
        if (joined() && !transmit(envelope, std::move(body)))
            end("the broker has stopped reading");
    }

    /// While there is a session: when a probe is due, then every `probeAfter_` while nothing comes, and when the
    /// answer is overdue, so that the session ends as soon as its limit has passed.
    void checkSilence() {
        if (!session_ || session_->endReason)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now - session_->lastHeard < probeAfter_)
            return armSilenceCheck(session_->lastHeard + probeAfter_ - now);
        if (!session_->probedAt)
            session_->probedAt = now; // before the welcome, the Hello is the probe
        else if (now - *session_->probedAt >= answerLimit_)
            return end(fmt::format("the broker has been silent for {} s", silenceLimit_.count()));
        if (joined()) {
            std::array frames{zmq::message_t(Envelope{Kind::Message, session_->id}.encode()), zmq::message_t()};
            session_->socket.offer(frames); // a full queue is no sign of life either
        }
        armSilenceCheck(std::min<Seconds>(probeAfter_, *session_->probedAt + answerLimit_ - now));
    }

    std::set<std::string> provided;
    std::set<std::string> watched;

private:
    struct Session {
        Socket socket;
        Assembler assembler;
        std::set<PeerId> shunned; // senders of oversized messages
        std::uint64_t unreported = 0;
        PeerId id = noPeer;
        bool welcomed = false;
        bool deaf = false;
        std::optional<std::string> endReason;
        std::chrono::steady_clock::time_point lastHeard = std::chrono::steady_clock::now();
        std::optional<std::chrono::steady_clock::time_point> probedAt; // the first unanswered probe
    };

    void connect() {
        session_.reset(new Session{{context_, zmq::socket_type::dealer, [this](Frames& frames) { receive(frames); }}});
        zmq::socket_t& socket = session_->socket.zmq();
        socket.set(zmq::sockopt::rcvhwm, 0); // the broker bounds this queue, by our reports
        socket.set(zmq::sockopt::sndtimeo, sendTimeoutMs);
        socket.set(zmq::sockopt::reconnect_ivl, retryMs);
        socket.set(zmq::sockopt::reconnect_ivl_max, maxRetryMs);
        session_->socket.onDisconnect([this] { end("the connection has ended"); });
        socket.connect("tcp://" + broker_.text());
        transmit({Kind::Hello, protocolVersion, processName_.substr(0, maxTextSize)}, zmq::message_t());
        armSilenceCheck(probeAfter_);
    }

    void armSilenceCheck(Seconds delay) { silenceTimer_.arm(std::chrono::ceil<std::chrono::milliseconds>(delay)); }

    bool transmit(const Envelope& envelope, zmq::message_t body) {
        std::array frames{zmq::message_t(envelope.encode()), std::move(body)};
        return session_->socket.send(frames);
    }

    void receive(Frames& frames) {
        session_->lastHeard = std::chrono::steady_clock::now();
        session_->probedAt.reset();
        if (session_->deaf)
            return;
        const auto envelope = frames.size() == 2 ? Envelope::decode(frames[0].to_string_view()) : std::nullopt;
        if (!envelope) {
            session_->deaf = true; // what follows a gap must not be delivered
            return end("the broker sent a malformed envelope");
        }
        session_->unreported += costOf(frames[1].size());
        if (session_->unreported >= reportThreshold)
            send({Kind::Consumed, std::exchange(session_->unreported, 0)});
        handle(*envelope, std::move(frames[1]));
    }

    void handle(const Envelope& envelope, zmq::message_t body) {
        switch (envelope.kind) {
        case Kind::Welcome: return join(envelope.number);
        case Kind::Bye: return end("disconnected by the broker: " + envelope.text);
        case Kind::Provider:
            if (watched.contains(envelope.text) && !session_->shunned.contains(envelope.number))
                listener_.onProvider(envelope.text, envelope.number);
            return;
        case Kind::Gone:
            session_->assembler.forget(envelope.number);
            session_->shunned.erase(envelope.number);
            return listener_.onGone(envelope.number);
        case Kind::Piece:
        case Kind::Message: return assemble(envelope.number, std::move(body), envelope.kind == Kind::Message);
        default: return;
        }
    }

    void join(PeerId id) {
        session_->welcomed = true;
        session_->id = id;
        for (const auto& address : provided)
            send({.kind = Kind::Provide, .text = address});
        for (const auto& address : watched)
            send({.kind = Kind::Watch, .text = address});
    }

    void assemble(PeerId sender, zmq::message_t piece, bool last) {
        Assembler& assembler = session_->assembler;
        if (session_->shunned.contains(sender))
            return;
        if (sender == session_->id && last && piece.size() == 0)
            return; // the answer to a probe
        if (last && !assembler.holdsPiecesOf(sender))
            return listener_.onMessage(sender, piece.to_string_view());
        if (!assembler.add(sender, std::move(piece))) {
            session_->shunned.insert(sender);
            return listener_.onGone(sender);
        }
        if (last)
            listener_.onMessage(sender, assembler.take(sender).to_string_view());
    }

    /// Sends nothing more, and closes the session once what has arrived is delivered.
    void end(const std::string& reason) {
        if (session_->endReason)
            return;
        session_->endReason = reason;
        closeTimer_.arm(0);
    }

    void close() {
        const std::string reason = *session_->endReason;
        const bool welcomed = session_->welcomed;
        session_.reset();
        retryTimer_.arm(welcomed ? retryMs : maxRetryMs);
        const bool repeated = reason == std::exchange(lastReason_, reason);
        if (welcomed || !repeated) // one report for attempts that fail alike
            listener_.onLost(reason);
    }

    Endpoint broker_;
    std::string processName_;
    Listener& listener_;
    const Seconds silenceLimit_;
    const Seconds probeAfter_;
    /// How long the first probe of a silence (or the Hello) may go unanswered. It is counted from the probe, not from
    /// the last message: a process whose own loop stood still for a while has heard nothing because it did not
    /// listen, and its broker is given this long to answer once it listens again.
    const Seconds answerLimit_;
    zmq::context_t context_;
    std::unique_ptr<Session> session_;
    std::string lastReason_;
    Timer closeTimer_{[this] { close(); }};
    Timer retryTimer_{[this] { connect(); }};
    Timer silenceTimer_{[this] { checkSilence(); }};
};

Client::Client(Endpoint broker, std::string processName, Listener& listener)
    : connection_(std::make_unique<Connection>(std::move(broker), std::move(processName), listener)) {}

Client::~Client() = default;

PeerId Client::id() const {
    return connection_->id();
}

bool Client::waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return connection_->waitFor(done, limit);
}

void Client::provide(const std::string& address) {
    connection_->start();
    if (connection_->provided.insert(address).second)
        connection_->send({.kind = Kind::Provide, .text = address});
}

void Client::withdraw(const std::string& address) {
    if (connection_->provided.erase(address))
        connection_->send({.kind = Kind::Withdraw, .text = address});
}

void Client::watch(const std::string& address) {
    connection_->start();
    if (connection_->watched.insert(address).second)
        connection_->send({.kind = Kind::Watch, .text = address});
}

void Client::unwatch(const std::string& address) {
    if (connection_->watched.erase(address))
        connection_->send({.kind = Kind::Unwatch, .text = address});
}

void Client::send(PeerId addressee, std::string_view message) {
    send(addressee, std::span(&message, 1));
}

void Client::send(PeerId addressee, std::span<const std::string_view> parts) {
    std::size_t left = 0;
    for (const std::string_view part : parts)
        left += part.size();
    assert(left <= maxMessageSize);
    auto part = parts.begin();
    std::size_t taken = 0; // of `*part`
    do {
        zmq::message_t piece(std::min(left, maxPieceSize));
        for (std::size_t filled = 0; filled < piece.size();) {
            if (taken == part->size()) {
                ++part;
                taken = 0;
                continue;
            }
            const std::size_t size = std::min(part->size() - taken, piece.size() - filled);
            std::memcpy(piece.data<char>() + filled, part->data() + taken, size);
            filled += size;
            taken += size;
        }
        left -= piece.size();
        connection_->send({left > 0 ? Kind::Piece : Kind::Message, addressee}, std::move(piece));
    } while (left > 0);
}

} // namespace vorn::broker

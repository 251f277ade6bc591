#include "platform/vorn/ports/svrp.hpp"

#include "platform/vorn/ports/directory.hpp"
#include "platform/vorn/ports/request_queue.hpp"
#include "platform/vorn/ports/session.hpp"

namespace vorn {

using Kind = PortEvent::Kind;

Svrp::Svrp(const Interface& interface, commque* queue)
    : Port(interface), mQueue(queue ? queue->mQueue : std::make_shared<RequestQueue>()) {}

Svrp::~Svrp() {
    withdraw();
}

int Svrp::setName(const std::string& address) {
    if (address != mName) {
        withdraw();
        mName = address;
        if (isprovided())
            directory().add(*this);
    }
    return mName.empty() ? -1 : 0;
}

int Svrp::provide(const std::string& address) {
    if (!address.empty())
        setName(address);
    if (!std::exchange(mProvided, true) && isprovided())
        directory().add(*this);
    return isprovided() ? 0 : -1;
}

void Svrp::finish() {
    withdraw();
    mProvided = false;
}

void Svrp::withdraw() {
    for (const auto& session : sessionsOf(nullptr)) {
        session->send({.kind = Kind::Disconnect});
        session->detach();
    }
    if (isprovided())
        directory().remove(*this);
}

void Svrp::open() {
    if (std::exchange(mOpen, true))
        return;
    traceLine("open");
    ++mPeriod;
    for (const auto& session : sessionsOf(nullptr))
        session->send({.kind = Kind::Open, .period = mPeriod});
}

void Svrp::close() {
    if (!std::exchange(mOpen, false))
        return;
    traceLine("close");
    for (const auto& session : sessionsOf(nullptr)) {
        session->endRequests();
        // A payload that was stored but not raised must not surface in a later period.
        for (const CallbackInfo& callback : interface().callbacks)
            if (callback.kind == CallbackInfo::Kind::Data && !callback.keep)
                session->mSlots[callback.source].reset();
        session->send({.kind = Kind::Close});
    }
}

std::vector<cltpctxt> Svrp::clients() const {
    std::vector<cltpctxt> all;
    for (const auto& session : mSessions)
        all.push_back(session->context());
    return all;
}

std::shared_ptr<Session> Svrp::connect(std::shared_ptr<Sink> sink) {
    const auto alive = lifetime();
    const auto session = std::make_shared<Session>(*this, nullptr);
    if (!onAttach(session->context()) || alive.expired()) {
        session->mServer = nullptr;
        sink->push({.kind = Kind::Refuse});
        return nullptr;
    }
    traceLine("attach");
    session->mSink = std::move(sink);
    mSessions.push_back(session);
    session->send({.kind = Kind::Connect});
    if (mOpen)
        session->send({.kind = Kind::Open, .period = mPeriod});
    onConnection(Notice::Attached, session->context());
    return session;
}

Svrp::Sessions Svrp::sessionsOf(const cltpctxt* client) const {
    if (!client)
        return mSessions;
    if (client->mSession && client->mSession->mServer == this)
        return {client->mSession};
    return {};
}

void Svrp::storePayload(std::size_t slot, const cltpctxt* client, const Box& payload) {
    if (!mOpen)
        return;
    for (const auto& session : sessionsOf(client))
        session->mSlots[slot] = payload;
}

void Svrp::stashPayload(std::size_t slot, const cltpctxt& client, const Box& payload) {
    for (const auto& session : sessionsOf(&client))
        session->mSlots[slot] = payload;
}

void Svrp::raiseCallback(std::size_t callback, const cltpctxt* client) {
    if (!mOpen)
        return;
    const CallbackInfo& info = interface().callbacks[callback];
    traceLine(info.name);
    const auto dataFor = [&info](Session& session) -> Box {
        if (info.kind == CallbackInfo::Kind::Value)
            return session.get(info.source, nullptr);
        if (info.kind == CallbackInfo::Kind::Void || !session.attached())
            return nullptr;
        Box& slot = session.mSlots[info.source];
        return info.keep ? slot : std::move(slot);
    };

    // Every client has the event before the first handler runs: that handler may raise the next callback,
    // close this port or destroy it.
    const Sessions sessions = sessionsOf(client);
    for (const auto& session : sessions)
        session->send({.kind = Kind::Callback, .index = callback, .data = dataFor(*session)});
    for (const auto& session : sessions)
        session->flush();
}

Box Svrp::runningArguments(const Interface& interface, std::size_t request, const cltpctxt& client) {
    const auto* running = client ? client.mSession->running(client.mRequest, interface, request) : nullptr;
    return running ? running->request.arguments : nullptr;
}

void Svrp::storeResults(const Interface& interface, std::size_t request, const cltpctxt& client, Box results) {
    if (auto* running = client ? client.mSession->running(client.mRequest, interface, request) : nullptr)
        running->results = std::move(results);
}

} // namespace vorn

#include "platform/vorn/ports/session.hpp"

#include "platform/vorn/loop/loop.hpp"
#include "platform/vorn/ports/request_queue.hpp"
#include "platform/vorn/ports/svrp.hpp"

namespace vorn {
namespace {

std::uint64_t nextSessionId() {
    static std::uint64_t last = 0;
    return ++last;
}

} // namespace

Session::Session(Svrp& server, std::shared_ptr<Sink> sink)
    : mId(nextSessionId()), mServer(&server), mSink(std::move(sink)), mSlots(server.interface().slots) {}

void Session::request(Request request) {
    if (!mServer || !mServer->isopen() || request.period != mServer->mPeriod)
        return;
    const RequestInfo& info = mServer->interface().requests[request.index];
    if (!info.queued) {
        if (mOutstanding != 0) {
            send({.kind = PortEvent::Kind::Respond, .request = request.id, .status = -1, .index = request.index});
            return flush();
        }
        mOutstanding = request.id;
    }
    mServer->mQueue->add(shared_from_this(), std::move(request), info.unheld);
}

void Session::abort() {
    if (!mServer)
        return;
    mServer->mQueue->withdraw(*this, std::exchange(mOutstanding, 0));
    mRunning.reset();
    loop().post([server = mServer, alive = mServer->lifetime(), client = context()] {
        if (alive.expired())
            return;
        server->traceLine("abort");
        server->onConnection(Svrp::Notice::Abort, client);
    });
}

Box Session::get(std::size_t getter, const void* input) {
    return mServer ? mServer->onGet(getter, context(), input) : nullptr;
}

void Session::detach() {
    if (!mServer)
        return;
    const cltpctxt client = context();
    endRequests();
    mSink.reset();
    mSlots.clear();
    Svrp* const server = std::exchange(mServer, nullptr);
    std::erase(server->mSessions, client.mSession);
    loop().post([server, alive = server->lifetime(), client] {
        if (!alive.expired()) {
            server->traceLine("detach");
            server->onConnection(Svrp::Notice::Detach, client);
        }
        client.slot().reset();
    });
}

void Session::execute(const Request& request) {
    const RequestInfo& info = mServer->interface().requests[request.index];
    const bool outputs = info.answer == RequestInfo::Answer::Outputs;
    (info.queued ? mRunningQueued : mRunning) = Running{request, outputs ? request.arguments : nullptr};
    mServer->traceLine(info.name);
    mServer->onRequest(request.index, {shared_from_this(), request.id}, request.arguments);
}

std::optional<Session::Running>* Session::running(std::uint64_t id) {
    if (mRunning && (id == cltpctxt::anyRequest || id == mRunning->request.id))
        return &mRunning;
    if (mRunningQueued && id == mRunningQueued->request.id)
        return &mRunningQueued;
    return nullptr;
}

Session::Running* Session::running(std::uint64_t id, const Interface& interface, std::size_t index) {
    auto* const slot = running(id);
    return slot && &mServer->interface() == &interface && (*slot)->request.index == index ? &**slot : nullptr;
}

void Session::respond(std::uint64_t id, int status) {
    auto* const slot = running(id);
    if (!slot)
        return;
    Running ended = *std::exchange(*slot, std::nullopt);
    if (slot == &mRunning)
        mOutstanding = 0;
    // The status is a 16-bit code; it is cut here, so that results, retval and cbRespond agree on its sign.
    status = static_cast<std::int16_t>(status);
    if (status < 0 && mServer->interface().requests[ended.request.index].answer == RequestInfo::Answer::Results)
        ended.results.reset();
    send({.kind = PortEvent::Kind::Respond,
          .request = ended.request.id,
          .status = status,
          .index = ended.request.index,
          .data = std::move(ended.results)});
    flush();
}

void Session::endRequests() {
    if (mServer)
        mServer->mQueue->withdrawAll(*this);
    mOutstanding = 0;
    mRunning.reset();
    mRunningQueued.reset();
}

void Session::send(PortEvent event) {
    if (const auto sink = mSink)
        sink->push(std::move(event));
}

void Session::flush() {
    if (const auto sink = mSink)
        sink->flush();
}

} // namespace vorn

#include "platform/vorn/ports/local_link.hpp"

#include "platform/vorn/loop/loop.hpp"
#include "platform/vorn/ports/session.hpp"
#include "platform/vorn/ports/svrp.hpp"

#include <deque>

namespace vorn {

/// Keeps the server's events in the order raised until the client may have them.
class LocalLink::Inbox final : public Sink, public std::enable_shared_from_this<Inbox> {
public:
    Inbox(Cltp& client, Delivery delivery) : mClient(&client), mDelivery(delivery) {}

    void push(PortEvent event) override {
        if (!mClient)
            return;
        const bool mayNest = event.kind == PortEvent::Kind::Respond || event.kind == PortEvent::Kind::Callback;
        const bool nested = mayNest && mDelivery == Delivery::Nested && mEvents.empty();
        mEvents.push_back(std::move(event));
        ++mPushed;
        if (nested)
            mNested = mPushed;
        else
            loop().post([self = shared_from_this(), last = mPushed] { self->deliverUpTo(last); });
    }

    void flush() override { deliverUpTo(mNested); }

    void sever() {
        mClient = nullptr;
        mEvents.clear();
    }

private:
    void deliverUpTo(std::uint64_t last) {
        while (mClient && mDelivered < last) {
            const PortEvent event = std::move(mEvents.front());
            mEvents.pop_front();
            ++mDelivered;
            mClient->deliver(event);
        }
    }

    Cltp* mClient;
    const Delivery mDelivery;
    std::deque<PortEvent> mEvents;
    std::uint64_t mPushed = 0;
    std::uint64_t mDelivered = 0;
    std::uint64_t mNested = 0; ///< number of the latest event that may be delivered inside the server's call
};

LocalLink::LocalLink(Cltp& client, Delivery delivery) : mInbox(std::make_shared<Inbox>(client, delivery)) {}

LocalLink::~LocalLink() {
    sever();
}

void LocalLink::connect(Svrp& server) {
    mSession = server.connect(mInbox);
}

void LocalLink::sever() {
    mInbox->sever();
    if (const auto session = std::exchange(mSession, nullptr))
        session->detach();
}

bool LocalLink::request(Request request) {
    mSession->request(std::move(request));
    return true;
}

void LocalLink::abort() {
    mSession->abort();
}

Box LocalLink::get(std::size_t getter, const void* input) {
    return mSession->get(getter, input);
}

std::string LocalLink::serverClass() const {
    const Svrp* server = mSession ? mSession->server() : nullptr;
    return server ? server->ownerClass() : std::string{};
}

} // namespace vorn

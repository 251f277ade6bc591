/*
 * The client end of a port: finds the server of an address in this process or through the
 * transport, sends it requests and passes its events to the owner. Attaching only posts resolve()
 * to the loop, which makes the link; the link's events then come in through deliver(). mConnected
 * and mOpen hold the actual state, mToldConnected and mToldOpen what the owner has heard, so a
 * loss can be announced later than it happens. A handler may destroy the port, hence the checks of
 * lifetime().
 */
#include "platform/vorn/ports/cltp.hpp"

#include "platform/vorn/loop/loop.hpp"
#include "platform/vorn/ports/directory.hpp"
#include "platform/vorn/ports/local_link.hpp"
#include "platform/vorn/ports/svrp.hpp"

#include <fmt/core.h>

namespace vorn {

Cltp::Cltp(const Interface& interface, Delivery delivery)
    : Port(interface), mDelivery(delivery), mResults(interface.requests.size()), mSlots(interface.slots) {}

// Gives no notices: dropLink() only changes state, so no handler runs for a port being destroyed.
Cltp::~Cltp() {
    dropLink();
    if (isattached())
        directory().remove(*this);
}

int Cltp::setName(const std::string& address) {
    if (address != mName) {
        // Read before detach(), which clears mAttached; attach() registers the port only if that
        // flag was false.
        const bool attached = mAttached;
        detach();
        mName = address;
        if (attached)
            attach();
    }
    return mName.empty() ? -1 : 0;
}

int Cltp::attach(const std::string& address) {
    if (!address.empty())
        setName(address);
    if (!std::exchange(mAttached, true) && isattached()) {
        directory().add(*this);
        resolveSoon();
    }
    return isattached() ? 0 : -1;
}

// The owner hears of the loss from the loop, through the posted resolve(), and not during this
// call.
void Cltp::detach() {
    if (isattached()) {
        directory().remove(*this);
        dropLink();
        resolveSoon();
    }
    mAttached = false;
}

// With mAwaited at 0, an answer already under way is ignored by receiveAnswer().
void Cltp::abort() {
    if (!mOpen)
        return;
    traceLine("abort");
    mBusy = false;
    mAwaited = 0;
    mStoreOutputs = nullptr;
    mLink->abort();
}

std::string Cltp::serverClass() const {
    return mOpen && mLink ? mLink->serverClass() : std::string{};
}

void Cltp::resolveSoon() {
    loop().post([this, alive = lifetime()] {
        if (!alive.expired())
            resolve();
    });
}

void Cltp::resolve() {
    if (mLink && !mLinkIsLocal && findProvider(mName))
        dropLink();
    // The loss of the old link has to be told before a new one can report an open. The handler may
    // destroy, detach or reattach the port, so the state is checked afterwards.
    if (!announceLoss() || !isattached() || mLink)
        return;

    Svrp* const server = findProvider(mName);
    mLinkIsLocal = server != nullptr;
    if (!server) {
        if (Transport* transport = directory().transport(); transport && interface().remote) {
            mLink = transport->connect(*this);
            // No other process can serve this address either: told at once, as a server's refusal is. A server of
            // this process that provides it later is still found.
            if (!mLink)
                onConnection(Notice::Refused);
        }
        return;
    }
    if (server->interface().name != interface().name) {
        fmt::print(stderr, "port \"{}\" serves {}, but a client of {} attaches to it\n", mName,
                   server->interface().name, interface().name);
        return;
    }
    const auto link = std::make_shared<LocalLink>(*this, mDelivery);
    // Stored before connect(), as events may arrive during it. The local pointer keeps the link
    // alive even if a refusal resets mLink meanwhile.
    mLink = link;
    link->connect(*server);
}

void Cltp::dropLink() {
    setClosed();
    mConnected = false;
    if (mLink && mLinkIsLocal)
        static_cast<LocalLink&>(*mLink).sever();
    mLink.reset();
}

void Cltp::setClosed() {
    mOpen = false;
    mBusy = false;
    mAwaited = 0;
    mStoreOutputs = nullptr;
}

// Tells close before disconnect, and clears each flag before its notice so that a nested call does
// not repeat it. A port that connected but never opened gets only the disconnect. Returns false if
// a handler destroyed the port.
bool Cltp::announceLoss() {
    const auto alive = lifetime();
    if (mToldOpen && !mOpen) {
        mToldOpen = false;
        traceLine("cbClose");
        onConnection(Notice::Close);
    }
    if (!alive.expired() && mToldConnected && !mConnected) {
        mToldConnected = false;
        onConnection(Notice::Disconn);
    }
    return !alive.expired();
}

void Cltp::deliver(const PortEvent& event) {
    using Kind = PortEvent::Kind;
    switch (event.kind) {
    case Kind::Connect:
        if (std::exchange(mConnected, true))
            return;
        mToldConnected = true;
        return onConnection(Notice::Connect);
    case Kind::Refuse:
        // The port stays attached and asks again when the address is provided anew.
        if (mLinkIsLocal)
            dropLink();
        return onConnection(Notice::Refused);
    case Kind::Open:
        if (std::exchange(mOpen, true))
            return;
        mPeriod = event.period;
        mToldOpen = true;
        traceLine("cbOpen");
        return onConnection(Notice::Open);
    case Kind::Disconnect:
        mConnected = false;
        if (mLinkIsLocal) {
            dropLink();
            // Posted before the notices below, whose handlers may destroy the port.
            resolveSoon();
        }
        [[fallthrough]];
    case Kind::Close:
        setClosed();
        announceLoss();
        return;
    case Kind::Respond: return receiveAnswer(event);
    case Kind::Callback: return receiveCallback(event);
    }
}

void Cltp::receiveAnswer(const PortEvent& event) {
    const bool named = event.index != PortEvent::unnamed;
    // An mAwaited of 0 means that nothing is awaited. Late answers to aborted or superseded
    // requests fail the comparison of ids.
    if (mAwaited == 0 || event.request != mAwaited || (named && event.index != mAwaitedIndex))
        return;
    traceLine("cbRespond");
    mBusy = false;
    mAwaited = 0;
    mStatus = event.status;
    if (const auto storeOutputs = std::exchange(mStoreOutputs, nullptr))
        storeOutputs(event.data);
    else
        mResults[mAwaitedIndex] = event.data;
    onConnection(Notice::Respond);
}

void Cltp::receiveCallback(const PortEvent& event) {
    if (!mOpen)
        return;
    const CallbackInfo& info = interface().callbacks[event.index];
    traceLine(info.name);
    if (info.kind != CallbackInfo::Kind::Data)
        return onCallback(event.index, event.data);

    // What was in the slot is an outer, still running callback's payload, or nothing.
    const auto alive = lifetime();
    const Box outer = std::exchange(mSlots[info.source], event.data);
    onCallback(event.index, event.data);
    // If callback B arrives while A's handler runs and shares its slot, this puts A's payload back
    // once B is done.
    if (!info.keep && !alive.expired())
        mSlots[info.source] = outer;
}

// One answer is awaited at a time. A queued request does not set mBusy, so if 7 is queued and 8
// follows, 8 becomes the awaited one and the answer to 7 is ignored. If 8 is not a queued kind and
// 9 is queued behind it, 8 stays awaited.
int Cltp::sendRequest(std::size_t request, Box arguments, std::function<void(const Box&)> storeOutputs) {
    const RequestInfo& info = interface().requests[request];
    if (!mOpen || (mBusy && !info.queued))
        return -1;
    traceLine(info.name);
    const std::uint64_t id = ++mLastRequest;
    // The answer to a request that was queued behind another would be taken for that one's.
    const bool awaits = !mBusy;
    if (awaits) {
        mBusy = !info.queued;
        mAwaited = id;
        mAwaitedIndex = request;
        mStoreOutputs = std::move(storeOutputs);
    }
    if (mLink->request({id, mPeriod, request, std::move(arguments)}))
        return 0;
    // Compares the id because the awaited request may have changed while the link was being
    // called; a newer one must not be cleared.
    if (awaits && mAwaited == id) {
        mBusy = false;
        mAwaited = 0;
        mStoreOutputs = nullptr;
    }
    return -1;
}

Box Cltp::callGetter(std::size_t getter, const void* input) const {
    return mOpen ? mLink->get(getter, input) : nullptr;
}

} // namespace vorn

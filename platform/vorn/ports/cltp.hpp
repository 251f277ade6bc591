// The client port, less its interface's own operations, which the generated `Client` class adds.
#pragma once

#include "platform/vorn/ports/port.hpp"

#include <cstdint>
#include <functional>
#include <vector>

namespace vorn {

class Link;
struct PortEvent;

/// How answers and callbacks of a server in the same process arrive.
enum class Delivery {
    Nested,   ///< inside the server's call, unless something undelivered lies ahead
    MainLoop, ///< for owners that are not re-entrant
};

/// Attaches once, whether or not the server exists, and is connected and reconnected from then on.
class Cltp : public Port {
public:
    ~Cltp() override;

    /// An attached port moves to the new address. -1 when the port is left without an address, as `attach` says it.
    int setName(const std::string& address);
    /// Attaches to `address`, or to the name already set when that is empty.
    /// -1 while the port has no address; it then attaches as soon as it gets one.
    int attach(const std::string& address = {});
    /// The port is closed at once; the `cbClose` that matches the last `cbOpen` follows from the main loop.
    void detach();

    /// Gives up the outstanding request, if any, and always tells the server. Nothing on a closed port.
    void abort();

    bool isattached() const { return mAttached && !mName.empty(); }
    bool isconnected() const { return mConnected; }
    bool isopen() const { return mOpen; }
    bool isready() const { return mOpen && !mBusy; }
    /// The status of the latest answer.
    int retval() const { return mStatus; }
    /// The class of the object whose server port this open port is connected to; empty while it is closed, or when
    /// that server belongs to no object or lies in another process.
    std::string serverClass() const;

    /// For connections: runs the handler of the event.
    void deliver(const PortEvent& event);

protected:
    enum class Notice { Connect, Disconn, Refused, Open, Close, Respond };

    Cltp(const Interface& interface, Delivery delivery);

    virtual void onConnection(Notice notice) = 0;
    virtual void onCallback(std::size_t callback, const Box& data) = 0;

    /// `storeOutputs` writes the server's `out` arguments to the caller's variables.
    int sendRequest(std::size_t request, Box arguments, std::function<void(const Box&)> storeOutputs = {});
    Box callGetter(std::size_t getter, const void* input = nullptr) const;
    const Box& resultsOf(std::size_t request) const { return mResults[request]; }
    const Box& payloadIn(std::size_t slot) const { return mSlots[slot]; }
    Box takePayload(std::size_t slot) { return std::move(mSlots[slot]); }
    /// Expires when this connection ends.
    std::weak_ptr<const void> connection() const { return mLink; }

private:
    friend class Directory;

    void resolveSoon();
    void resolve();
    void dropLink();
    void setClosed();
    /// Tells the owner that the port is no longer open or connected, where it believes so. False when that
    /// destroyed the port.
    bool announceLoss();
    void receiveAnswer(const PortEvent& event);
    void receiveCallback(const PortEvent& event);

    const Delivery mDelivery;
    std::shared_ptr<Link> mLink;
    bool mLinkIsLocal = false;
    bool mAttached = false;
    bool mConnected = false;
    bool mOpen = false;
    bool mToldConnected = false;
    bool mToldOpen = false;
    std::uint32_t mPeriod = 0;

    bool mBusy = false;
    std::uint64_t mLastRequest = 0;
    std::uint64_t mAwaited = 0; ///< id of the request whose answer the owner will hear
    std::size_t mAwaitedIndex = 0;
    std::function<void(const Box&)> mStoreOutputs;
    int mStatus = 0;
    std::vector<Box> mResults;
    std::vector<Box> mSlots;
};

} // namespace vorn

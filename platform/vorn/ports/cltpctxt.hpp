// A server's handle on one of its clients.
#pragma once

#include <any>
#include <compare>
#include <cstdint>
#include <memory>

namespace vorn {

class Session;

/// One stable identity from attach to detach, safe to keep for any time: whatever is done with it after
/// the detach does nothing. The handle that a request handler receives equals the client's other handles,
/// but answers only that request. A default-made handle is nobody.
class cltpctxt {
public:
    cltpctxt() = default;

    /// False for nobody.
    explicit operator bool() const { return mSession != nullptr; }
    bool isattached() const;

    /// Whether `respond` would answer a request.
    bool ispending() const;
    /// Ends the request with `status`, a 16-bit code (negative: failed); does nothing when none is pending.
    void respond(int status) const;

    /// The same client, answering whichever request is pending.
    cltpctxt context() const { return {mSession, anyRequest}; }

    /// The server's own data for this client, made on first use and released after the `detach` handler.
    /// Not for nobody.
    template <class T>
    T& data() const {
        if (!slot().has_value())
            slot().emplace<T>();
        return std::any_cast<T&>(slot());
    }

    /// Rises in the order of attachment; 0 for nobody. Also orders handles, so that maps iterate alike in every run.
    std::uint64_t id() const;
    bool operator==(const cltpctxt& other) const { return mSession == other.mSession; }
    std::strong_ordering operator<=>(const cltpctxt& other) const { return id() <=> other.id(); }

private:
    friend class Session;
    friend class Svrp;

    static constexpr std::uint64_t anyRequest = 0;

    cltpctxt(std::shared_ptr<Session> session, std::uint64_t request)
        : mSession(std::move(session)), mRequest(request) {}
    std::any& slot() const;

    std::shared_ptr<Session> mSession;
    std::uint64_t mRequest = anyRequest;
};

} // namespace vorn

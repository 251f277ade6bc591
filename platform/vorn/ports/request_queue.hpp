// The inside of a commque.
#pragma once

#include "platform/vorn/ports/link.hpp"

#include <deque>
#include <functional>

namespace vorn {

class Session;

class RequestQueue : public std::enable_shared_from_this<RequestQueue> {
public:
    void add(std::shared_ptr<Session> session, Request request, bool unheld);
    void withdraw(const Session& session, std::uint64_t request);
    void withdrawAll(const Session& session);

    void halt() { mHalted = true; }
    void run();
    bool halted() const { return mHalted; }

private:
    struct Entry {
        std::uint64_t ticket;
        std::shared_ptr<Session> session;
        Request request;
        bool unheld;
    };

    void deliverDue();

    std::deque<Entry> mEntries;
    std::uint64_t mLastTicket = 0;
    /// A request is due once the main loop has reached the moment it was sent, so it never overtakes the
    /// abort that preceded it.
    std::uint64_t mDueTicket = 0;
    bool mHalted = false;
};

} // namespace vorn

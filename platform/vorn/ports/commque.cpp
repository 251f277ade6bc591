#include "platform/vorn/ports/commque.hpp"

#include "platform/vorn/loop/loop.hpp"
#include "platform/vorn/ports/request_queue.hpp"
#include "platform/vorn/ports/session.hpp"

#include <algorithm>

namespace vorn {

commque::commque() : mQueue(std::make_shared<RequestQueue>()) {}

void commque::halt() {
    mQueue->halt();
}

void commque::run() {
    mQueue->run();
}

bool commque::ishalted() const {
    return mQueue->halted();
}

void RequestQueue::add(std::shared_ptr<Session> session, Request request, bool unheld) {
    mEntries.push_back({++mLastTicket, std::move(session), std::move(request), unheld});
    loop().post([self = shared_from_this(), ticket = mLastTicket] {
        self->mDueTicket = ticket;
        self->deliverDue();
    });
}

void RequestQueue::withdraw(const Session& session, std::uint64_t request) {
    std::erase_if(mEntries,
                  [&](const Entry& entry) { return entry.session.get() == &session && entry.request.id == request; });
}

void RequestQueue::withdrawAll(const Session& session) {
    std::erase_if(mEntries, [&](const Entry& entry) { return entry.session.get() == &session; });
}

void RequestQueue::run() {
    if (std::exchange(mHalted, false) && !mEntries.empty())
        loop().post([self = shared_from_this()] { self->deliverDue(); });
}

void RequestQueue::deliverDue() {
    for (;;) {
        const auto next = mHalted ? std::ranges::find(mEntries, true, &Entry::unheld) : mEntries.begin();
        if (next == mEntries.end() || next->ticket > mDueTicket)
            return;
        const Entry entry = std::move(*next);
        mEntries.erase(next);
        entry.session->execute(entry.request);
    }
}

} // namespace vorn

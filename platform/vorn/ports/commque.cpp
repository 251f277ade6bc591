#include "platform/vorn/ports/commque.hpp"

#include "platform/vorn/loop/loop.hpp"
#include "platform/vorn/ports/request_queue.hpp"
#include "platform/vorn/ports/session.hpp"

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

void RequestQueue::add(std::shared_ptr<Session> session, Request request) {
    mEntries.push_back({++mLastTicket, std::move(session), std::move(request)});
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
    while (!mHalted && !mEntries.empty() && mEntries.front().ticket <= mDueTicket) {
        const Entry entry = std::move(mEntries.front());
        mEntries.pop_front();
        entry.session->execute(entry.request);
    }
}

} // namespace vorn

/*
 * Carries frames between the members of a bus through one queue per member in shared memory. A
 * writer holds the bus mutex while it copies its frame into the queue of each other member whose
 * filter lets it through, and then wakes that member; a reader takes frames from its own queue
 * only. Reported status is put together on demand from the bits of the bus, the bits of the
 * member, its recorded events and the state of its queue. The control changes the first two, and
 * the members learn of it through the same queues.
 */
#include "platform/can/virtual_bus.hpp"

#include "platform/can/bus_memory.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <stdexcept>

namespace can {

using bus::Kind;
using bus::Locked;
using bus::Membership;
using bus::Slot;

namespace {

// QueueOverrun is not among them, so a member that has lost frames can still send.
constexpr Status refusingWrites = status::TransmitFull | status::BusOff | status::NotResponding;

/// What the member of `slot` reports, under the bus mutex.
Status currentStatus(const bus::Header& header, const Slot& slot) {
    // Whether the queue is empty is worked out here and never stored, which is why the setters of
    // the control mask QueueEmpty out.
    const Status empty = slot.head == slot.tail ? status::QueueEmpty : 0;
    return header.busStatus | slot.ownStatus | slot.events | empty;
}

// Without a filter everything passes, and status frames pass any filter. With one, only Data and
// Remote frames within the range do, both ends included.
bool passes(const Slot& slot, const Frame& frame) {
    if (!slot.filtered || frame.type == FrameType::Status)
        return true;
    const bool standard = frame.type == FrameType::Data || frame.type == FrameType::Remote;
    return standard && frame.id >= slot.filterFirst && frame.id <= slot.filterLast;
}

/// Queues the frame, or drops it and records the overrun, and wakes the member; under the bus mutex.
void deliver(Slot& slot, const Frame& frame) {
    // `head` counts the frames taken and `tail` those queued, so their difference is the fill
    // level; the modulo is applied only on access. When the queue is full, the new frame is lost
    // and the older ones stay.
    if (slot.tail - slot.head >= bus::queueLength) {
        // Only the first loss counts as a status change. Further ones add nothing until status()
        // or resetClient() clears the event.
        if (!(slot.events & status::QueueOverrun)) {
            slot.events |= status::QueueOverrun;
            ++slot.statusChanges;
        }
    } else {
        slot.queue[slot.tail % bus::queueLength] = frame;
        ++slot.tail;
    }
    // Counted for a dropped frame too, so that a waiting member wakes and sees the overrun. The
    // release pairs with the acquire in wait().
    slot.changes.fetch_add(1, std::memory_order_release);
    os::wakeAll(slot.changes);
}

class VirtualChannel final : public Channel {
public:
    VirtualChannel(const Route& route, uint16_t bitTiming)
        : membership_(route.target, Kind::Member, route.channel, bitTiming) {}

    Status write(const Frame& frame) override {
        Frame sent = frame;
        sent.length = std::min<uint8_t>(sent.length, 8); // as a bus takes a length code above 8
        Locked lock(membership_);
        const auto& header = membership_.header();
        if (const Status refused = currentStatus(header, own()) & refusingWrites)
            return refused;
        // All queues are filled under one lock, so the frames of several senders stand in the same
        // order in each of them. A receiver whose queue is full does not make the write fail.
        for (uint32_t index = 0; index < header.capacity; ++index) {
            Slot& slot = membership_.slot(index);
            if (index != membership_.index() && slot.kind == Kind::Member && passes(slot, sent))
                deliver(slot, sent);
        }
        return 0;
    }

    Status read(Frame& frame) override {
        Locked lock(membership_);
        Slot& slot = own();
        // NotResponding hides even frames that are queued. An empty queue returns the whole
        // status, which is never 0 because it contains QueueEmpty, so callers can loop while
        // read() returns 0. With a frame the result is 0, whatever other bits are set.
        const Status current = currentStatus(membership_.header(), slot);
        if (current & status::NotResponding)
            return status::NotResponding;
        if (slot.head == slot.tail)
            return current;
        frame = slot.queue[slot.head % bus::queueLength];
        ++slot.head;
        return 0;
    }

    bool wait(Clock::time_point deadline) override {
        while (true) {
            // Must be read before the queue is checked. A frame that arrives between the check and
            // the sleep then changes the counter, and waitWhileEqual() returns at once; read
            // later, that wake-up would be missed.
            const uint32_t before = own().changes.load(std::memory_order_acquire);
            {
                Locked lock(membership_);
                // A status change that was not yet seen also ends the wait, so true does not
                // promise a frame.
                if (own().head != own().tail || own().statusChanges != seenChanges_) {
                    seenChanges_ = own().statusChanges;
                    return true;
                }
            }
            const auto now = Clock::now();
            if (now >= deadline)
                return false;
            // Sleeps without the bus mutex, since no member could deliver anything otherwise. Each
            // wake-up goes round the loop again, with only the time that is left.
            os::waitWhileEqual(own().changes, before, deadline - now);
        }
    }

    Status status() override {
        Locked lock(membership_);
        const Status current = currentStatus(membership_.header(), own());
        // Reading the status clears the recorded events, so an overrun is reported here once.
        own().events = 0;
        return current;
    }

    Status resetClient() override {
        Locked lock(membership_);
        if (const Status refused = notResponding())
            return refused;
        // Discards what is queued by declaring it read. The filter and the bits set by the control
        // stay.
        own().head = own().tail;
        own().events = 0;
        return 0;
    }

    Status filter(uint32_t first, uint32_t last) override {
        Locked lock(membership_);
        if (const Status refused = notResponding())
            return refused;
        Slot& slot = own();
        // A further range widens the filter to one span: 0x100 to 0x10F and then 0x200 to 0x20F
        // let everything from 0x100 to 0x20F through, the identifiers between them too. The first
        // range after resetFilter() replaces the old limits.
        slot.filterFirst = slot.filtered ? std::min(slot.filterFirst, first) : first;
        slot.filterLast = slot.filtered ? std::max(slot.filterLast, last) : last;
        slot.filtered = true;
        return 0;
    }

    Status resetFilter() override {
        Locked lock(membership_);
        if (const Status refused = notResponding())
            return refused;
        own().filtered = false;
        return 0;
    }

private:
    Slot& own() const { return membership_.own(); }
    /// Under the bus mutex.
    Status notResponding() const { return currentStatus(membership_.header(), own()) & status::NotResponding; }

    Membership membership_;
    uint32_t seenChanges_ = 0;
};

/// Sets bits that a test controls and tells each member whose status they change; under the bus mutex.
template <class Change>
void changeStatus(Membership& membership, Change change) {
    const auto& header = membership.header();
    // The combined bits are compared before and after, so a bit that is already set by the bus or
    // the member causes no second message.
    std::vector<Status> before(header.capacity);
    for (uint32_t index = 0; index < header.capacity; ++index)
        before[index] = header.busStatus | membership.slot(index).ownStatus;
    change();
    for (uint32_t index = 0; index < header.capacity; ++index) {
        Slot& slot = membership.slot(index);
        const Status after = header.busStatus | slot.ownStatus;
        if (slot.kind != Kind::Member || after == before[index])
            continue;
        ++slot.statusChanges;
        // Goes straight to deliver(), after the count is raised, so wait() reports the change even
        // if the queue has no room for the status frame.
        deliver(slot, statusFrame(after));
    }
}

} // namespace

std::unique_ptr<Channel> openVirtual(const Route& route, uint16_t bitTiming) {
    return std::make_unique<VirtualChannel>(route, bitTiming);
}

VirtualBusControl::VirtualBusControl(const std::string& busName, uint32_t capacity)
    : membership_(std::make_unique<Membership>(busName, Kind::Control, "", 0, capacity)) {}

// Defined here because the header only declares Membership, and unique_ptr needs the whole type to
// delete it.
VirtualBusControl::~VirtualBusControl() = default;

std::vector<MemberInfo> VirtualBusControl::members() const {
    std::vector<MemberInfo> found;
    Locked lock(*membership_);
    for (uint32_t index = 0; index < membership_->header().capacity; ++index) {
        const Slot& slot = membership_->slot(index);
        if (slot.kind != Kind::Member || !membership_->alive(index))
            continue;
        // strnlen stops at the end of the array, so a name that fills it without a terminator is
        // read correctly.
        const std::string channel(slot.channel.data(), strnlen(slot.channel.data(), slot.channel.size()));
        found.push_back({index, slot.pid, channel, slot.bitTiming, slot.ownStatus});
    }
    return found;
}

MemberInfo VirtualBusControl::member(std::string_view channel) const {
    const auto all = members();
    // If several members were opened by the same name, the one in the lowest slot is returned.
    const auto found = std::ranges::find(all, channel, &MemberInfo::channel);
    if (found == all.end())
        throw std::out_of_range(fmt::format("no member of the bus was opened as '{}'", channel));
    return *found;
}

void VirtualBusControl::setBusStatus(Status bits) {
    Locked lock(*membership_);
    // The given bits replace the earlier ones, so 0 clears them all.
    changeStatus(*membership_, [&] { membership_->header().busStatus = bits & ~status::QueueEmpty; });
}

void VirtualBusControl::setMemberStatus(uint32_t slot, Status bits) {
    if (slot >= membership_->header().capacity)
        throw std::out_of_range(fmt::format("the bus has no place {}", slot));
    Locked lock(*membership_);
    changeStatus(*membership_, [&] { membership_->slot(slot).ownStatus = bits & ~status::QueueEmpty; });
}

} // namespace can

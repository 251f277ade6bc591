#include "platform/can/bus_memory.hpp"

#include "platform/can/channel.hpp"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>
#include <new>
#include <system_error>
#include <unistd.h>

namespace can::bus {

namespace {

constexpr uint32_t magicWord = 0x564E4342; // "VNCB"
constexpr uint32_t layoutVersion = 1;
/// Byte locks: the guard serialises joining and leaving; each slot's byte is held by its participant.
constexpr std::size_t guardByte = 0;
constexpr std::size_t slotByte(uint32_t index) {
    return 1 + index;
}

constexpr std::size_t maximumCapacity = 256;

void checkName(const std::string& name) {
    const bool good = !name.empty() && name.size() <= 64 && std::ranges::all_of(name, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.';
    });
    if (!good)
        throw Error(ErrorCode::OpenFailed,
                    fmt::format("'{}' is no name for a virtual bus: up to 64 letters, digits, '_', '-', '.'", name));
}

/// Holds the guard lock of a segment.
class Guard {
public:
    explicit Guard(os::SharedSegment& segment) : segment_(segment) { segment_.lock(guardByte); }
    Guard(const Guard&) = delete;
    ~Guard() { segment_.unlock(guardByte); }

private:
    os::SharedSegment& segment_;
};

} // namespace

Membership::Membership(const std::string& busName, Kind kind, std::string_view channel, uint16_t bitTiming,
                       uint32_t capacity)
    : objectName_("vorn_can." + busName), kind_(kind), channel_(channel.substr(0, 8)), bitTiming_(bitTiming) {
    checkName(busName);
    if (capacity == 0 || capacity > maximumCapacity)
        throw Error(ErrorCode::OpenFailed, fmt::format("a virtual bus has 1 to {} members", maximumCapacity));
    try {
        // Each round ends in a bus that we made or joined, or finds the bus changed under it by a participant
        // that came or went at the same moment.
        for (int round = 0; round < 1000; ++round)
            if (create(capacity) || join())
                return;
    } catch (const std::system_error& error) {
        throw Error(ErrorCode::OpenFailed, fmt::format("virtual bus '{}': {}", busName, error.what()));
    }
    throw Error(ErrorCode::OpenFailed, fmt::format("virtual bus '{}' keeps changing; cannot join it", busName));
}

Membership::~Membership() {
    Guard guard(*segment_);
    {
        Locked lock(*this);
        own().kind = Kind::Free;
    }
    segment_->unlock(slotByte(index_));
    if (!segment_->lockedByOther(slotByte(0), header_->capacity) && segment_->named())
        os::SharedSegment::removeName(objectName_);
}

bool Membership::alive(uint32_t index) const {
    return index == index_ || segment_->lockedByOther(slotByte(index));
}

bool Membership::create(uint32_t capacity) {
    segment_ = os::SharedSegment::createNew(objectName_);
    if (!segment_)
        return false;
    bool made = false;
    {
        Guard guard(*segment_);
        segment_->resize(sizeFor(capacity));
        const auto bytes = segment_->map();
        auto* header = new (bytes.data()) Header{.magic = magicWord, .version = layoutVersion, .capacity = capacity};
        header->mutex.initialize();
        auto* slots = reinterpret_cast<Slot*>(bytes.data() + slotsOffset);
        for (uint32_t index = 0; index < capacity; ++index)
            new (&slots[index]) Slot{};
        useMapping(bytes);
        segment_->tryLock(slotByte(0)); // the object is new: nobody else holds its bytes
        claim(0);
        header->ready = 1;
        // A participant that came while we were making it took it for abandoned and removed its name.
        made = segment_->named();
    }
    if (!made)
        segment_.reset();
    return made;
}

bool Membership::join() {
    segment_ = os::SharedSegment::openExisting(objectName_);
    if (!segment_)
        return false;
    Outcome outcome;
    uint32_t capacity = 0;
    {
        Guard guard(*segment_);
        outcome = takePlace(capacity);
    }
    if (outcome != Outcome::Joined)
        segment_.reset();
    const std::string bus = objectName_.substr(objectName_.find('.') + 1);
    if (outcome == Outcome::Foreign)
        throw Error(ErrorCode::OpenFailed,
                    fmt::format("virtual bus '{}' is in use by programs of another version", bus));
    if (outcome == Outcome::Full)
        throw Error(ErrorCode::OpenFailed, fmt::format("virtual bus '{}' has all its {} places taken", bus, capacity));
    return outcome == Outcome::Joined;
}

/// Under the guard of an object that we opened by its name.
Membership::Outcome Membership::takePlace(uint32_t& capacity) {
    // Only holders of this guard remove the name of this object, and nobody can make another of that name while
    // it is there: so while it is named, the name is ours to remove.
    if (!segment_->named())
        return Outcome::Vanished;
    if (!segment_->lockedByOther(slotByte(0), maximumCapacity)) {
        // Everyone on it died, or its maker did while making it: a new bus is to be made under the name.
        os::SharedSegment::removeName(objectName_);
        return Outcome::Vanished;
    }
    const auto bytes = segment_->map();
    const auto* header = reinterpret_cast<const Header*>(bytes.data());
    if (bytes.size() < sizeof(Header) || header->magic != magicWord || header->version != layoutVersion ||
        header->ready != 1 || header->capacity > maximumCapacity || bytes.size() != sizeFor(header->capacity))
        return Outcome::Foreign;
    useMapping(bytes);
    capacity = header->capacity;
    for (uint32_t index = 0; index < capacity; ++index) {
        if (segment_->tryLock(slotByte(index))) {
            claim(index);
            return Outcome::Joined;
        }
    }
    return Outcome::Full;
}

void Membership::useMapping(std::span<std::byte> bytes) {
    header_ = reinterpret_cast<Header*>(bytes.data());
    slots_ = reinterpret_cast<Slot*>(bytes.data() + slotsOffset);
}

/// Called with the guard and the slot's byte held; the slot may hold what a participant that died left.
void Membership::claim(uint32_t index) {
    index_ = index;
    Locked lock(*this);
    Slot& slot = own();
    slot.kind = kind_;
    slot.pid = ::getpid();
    slot.channel = {};
    std::memcpy(slot.channel.data(), channel_.data(), channel_.size());
    slot.bitTiming = bitTiming_;
    slot.ownStatus = 0;
    slot.events = 0;
    slot.statusChanges = 0;
    slot.filtered = false;
    slot.head = slot.tail;
}

} // namespace can::bus

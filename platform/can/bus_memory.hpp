// The virtual bus in shared memory: its layout, and joining and leaving it. No process runs the bus; every
// participant changes it under one mutex, and the kernel's byte locks on the object tell who is still alive.
#pragma once

#include "platform/can/frame.hpp"
#include "platform/os/process_shared.hpp"
#include "platform/os/shared_segment.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace can::bus {

inline constexpr uint32_t queueLength = 1024;
inline constexpr uint32_t defaultCapacity = 16;

enum class Kind : uint32_t { Free = 0, Member = 1, Control = 2 };

/// One participant's place. Guarded by Header::mutex, except `changes`.
struct Slot {
    Kind kind;
    int32_t pid;
    std::array<char, 8> channel; ///< the member's channel name, for tests to find it by
    uint16_t bitTiming;
    Status ownStatus; ///< set by a test
    Status events;    ///< QueueOverrun, reported once
    uint32_t statusChanges;
    bool filtered;
    uint32_t filterFirst, filterLast;
    uint64_t head, tail; ///< frames read and written; tail - head are waiting
    /// Grows with every frame and status change for this slot; a waiting member sleeps on it.
    std::atomic<uint32_t> changes;
    std::array<Frame, queueLength> queue;
};

struct Header {
    uint32_t magic;
    uint32_t version;
    uint32_t capacity; ///< slots, chosen by the first participant
    uint32_t ready;    ///< set last by the creator, while it holds the guard lock
    Status busStatus;  ///< set by a test, reported by every member
    os::RobustMutex mutex;
};

/// The slot array starts here.
inline constexpr std::size_t slotsOffset = (sizeof(Header) + alignof(Slot) - 1) / alignof(Slot) * alignof(Slot);

inline constexpr std::size_t sizeFor(uint32_t capacity) {
    return slotsOffset + capacity * sizeof(Slot);
}

/// This process's place on a named bus, from joining to leaving. The last participant to leave removes the bus;
/// a participant that finds none alive on it makes it anew.
class Membership {
public:
    /// Throws can::Error(OpenFailed) when the bus is full or its memory cannot be had.
    Membership(const std::string& busName, Kind kind, std::string_view channel, uint16_t bitTiming,
               uint32_t capacity = defaultCapacity);
    Membership(const Membership&) = delete;
    Membership& operator=(const Membership&) = delete;
    ~Membership();

    Header& header() const { return *header_; }
    Slot& slot(uint32_t index) const { return slots_[index]; }
    Slot& own() const { return slots_[index_]; }
    uint32_t index() const { return index_; }
    /// Whether a participant still holds the slot.
    bool alive(uint32_t index) const;

private:
    enum class Outcome { Joined, Vanished, Foreign, Full };

    bool create(uint32_t capacity);
    bool join();
    Outcome takePlace(uint32_t& capacity);
    void claim(uint32_t index);
    void useMapping(std::span<std::byte> bytes);

    std::string objectName_;
    Kind kind_;
    std::string channel_;
    uint16_t bitTiming_;
    std::optional<os::SharedSegment> segment_;
    Header* header_ = nullptr;
    Slot* slots_ = nullptr;
    uint32_t index_ = 0;
};

/// Under the bus mutex, as one statement.
class Locked {
public:
    explicit Locked(const Membership& membership) : header_(membership.header()) { header_.mutex.lock(); }
    Locked(const Locked&) = delete;
    ~Locked() { header_.mutex.unlock(); }

private:
    Header& header_;
};

} // namespace can::bus

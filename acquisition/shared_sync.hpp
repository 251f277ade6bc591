// How the two processes signal each other: token counts in shared memory, polled every millisecond.
#pragma once

#include "platform/os/shared_memory.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <stop_token>

namespace acq {

/// A 32-bit count inside a shared object; one side raises it, the other lowers it.
class SharedCount {
public:
    SharedCount(const os::SharedMemory& memory, std::size_t offset);

    uint32_t value() const { return mWord.load(); }
    void post() { ++mWord; }
    /// Lowers the count unless it is 0.
    bool take();
    void drain() { mWord = 0; }

    /// Takes a token as soon as there is one; false if `stop` came first.
    bool wait(const std::stop_token& stop);
    /// False if no token came in time; a limit of 0 fails without looking.
    bool timedWait(std::chrono::milliseconds limit);

private:
    static_assert(std::atomic_ref<uint32_t>::is_always_lock_free);
    std::atomic_ref<uint32_t> mWord;
};

/// A token count behind a data area. Whichever side comes first creates the object; both leave the count at 0.
class SharedTokens {
public:
    bool wait(const std::stop_token& stop) { return mCount.wait(stop); }
    bool timedWait(std::chrono::milliseconds limit) { return mCount.timedWait(limit); }
    void post() { mCount.post(); }
    void drain() { mCount.drain(); }
    uint32_t count() const { return mCount.value(); }

protected:
    SharedTokens(const std::string& name, uint32_t dataBytes);
    std::span<std::byte> data() const;

private:
    os::SharedMemory mMemory;
    SharedCount mCount;
};

/// Counts the entries of the frame-information ring that the client has still to take.
class SharedSemaphore : public SharedTokens {
public:
    explicit SharedSemaphore(const std::string& name) : SharedTokens(name, 0) {}
};

/// A mailbox for one record; a second write replaces the record and adds a token.
class SharedMemSync : public SharedTokens {
public:
    /// `sizeInBytes` is a multiple of 4.
    SharedMemSync(const std::string& name, uint32_t sizeInBytes) : SharedTokens(name, sizeInBytes) {}

    /// Overwrites the leading bytes, then posts a token.
    void writeData(const void* source, std::size_t sizeInBytes);
    /// Copies the leading bytes; the reader takes a token before.
    void readData(void* destination, std::size_t sizeInBytes) const;

    template <class Record>
    void write(const Record& record) {
        writeData(&record, sizeof record);
    }
    template <class Record>
    Record read() const {
        Record record;
        readData(&record, sizeof record);
        return record;
    }
};

} // namespace acq

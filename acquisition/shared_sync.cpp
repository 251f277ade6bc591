#include "acquisition/shared_sync.hpp"

#include <cstring>
#include <stdexcept>
#include <thread>

namespace acq {

namespace {
constexpr std::chrono::milliseconds pollInterval{1};
}

SharedCount::SharedCount(const os::SharedMemory& memory, std::size_t offset)
    : mWord(*reinterpret_cast<uint32_t*>(memory.bytes().data() + offset)) {}

bool SharedCount::take() {
    uint32_t seen = mWord.load();
    while (seen != 0)
        if (mWord.compare_exchange_weak(seen, seen - 1))
            return true;
    return false;
}

bool SharedCount::wait(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        if (take())
            return true;
        std::this_thread::sleep_for(pollInterval);
    }
    return false;
}

bool SharedCount::timedWait(std::chrono::milliseconds limit) {
    if (limit.count() <= 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!take()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return take();
        std::this_thread::sleep_for(pollInterval);
    }
    return true;
}

SharedTokens::SharedTokens(const std::string& name, uint32_t dataBytes)
    : mMemory(os::SharedMemory::openOrCreate(name, dataBytes + sizeof(uint32_t))), mCount(mMemory, dataBytes) {
    mCount.drain();
}

std::span<std::byte> SharedTokens::data() const {
    return mMemory.bytes().first(mMemory.bytes().size() - sizeof(uint32_t));
}

void SharedMemSync::writeData(const void* source, std::size_t sizeInBytes) {
    if (sizeInBytes > data().size())
        throw std::runtime_error("SharedMemSync.writeData() failed: sizeInBytes to big.");
    std::memcpy(data().data(), source, sizeInBytes);
    post();
}

void SharedMemSync::readData(void* destination, std::size_t sizeInBytes) const {
    if (sizeInBytes > data().size())
        throw std::runtime_error("SharedMemSync.readData() failed: sizeInBytes to big.");
    std::memcpy(destination, data().data(), sizeInBytes);
}

} // namespace acq

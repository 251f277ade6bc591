/*
 * Replaces the global operator new and delete so that a single allocation can be made to fail. The
 * thread that arms it is spared from then on; the failure goes to another thread that has asked
 * for an image-sized block.
 */
#include "zel/src/ipm/inspection/pixcomp/test/failing_allocation.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t imageBytes = 100'000;

std::atomic<bool> armed = false;
thread_local bool spared = false;
thread_local bool hasImages = false;

} // namespace

void test::failNextAllocationOfWorker() {
    spared = true;
    armed = true;
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    hasImages |= size >= imageBytes;
    // exchange() comes last, so only a thread that qualifies uses up the failure, and just one
    // gets it. The size is at least 1 because malloc(0) may return null, which would pass for a
    // failure.
    return hasImages && !spared && armed.exchange(false) ? nullptr : std::malloc(std::max<std::size_t>(size, 1));
}

void* operator new(std::size_t size) {
    if (void* memory = operator new(size, std::nothrow))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

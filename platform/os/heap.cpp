#include "platform/os/heap.hpp"

#include <malloc.h>

namespace os {

void keepFreedMemory() {
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20); // the most that is allowed; larger blocks always go back to the kernel
    ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

void releaseFreedMemory() {
    ::malloc_trim(0);
}

} // namespace os

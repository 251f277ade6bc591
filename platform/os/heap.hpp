// Tuning of the process's heap.
#pragma once

namespace os {

/// Makes the heap keep up to 256 MiB of freed memory for reuse. By default it hands the memory of each freed image
/// back to the kernel, and faulting it in again for the next costs several times as much as copying the image.
void keepFreedMemory();
/// Hands the freed memory of every arena back to the kernel, whatever `keepFreedMemory` keeps.
void releaseFreedMemory();

} // namespace os

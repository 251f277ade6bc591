#include "zel/src/tools/heapctrl.hpp"

#include "zel/src/tools/log.hpp"

#include <cerrno>
#include <malloc.h>

namespace zel::tools {

void setHeapLowFragmentation() {
    // Without fast bins, small freed blocks merge with their neighbours at once and cannot pin the gaps
    // between images. The thresholds for mapping and trimming stay adaptive, which keeps images cheap.
    errno = 0;
    const bool accepted = mallopt(M_MXFAST, 0) == 1;
    const int error = errno;
    if (accepted)
        ZEL_LOG(STARTUP) << "The low-fragmentation heap has been enabled.";
    else if (mallinfo2().arena == 0) // nothing lies on the C library's heap: a sanitizer or another allocator serves us
        ZEL_LOG(STARTUP) << "The allocator in use has no low-fragmentation setting.";
    else
        ZEL_LOG(ERROR) << "Failed to enable the low-fragmentation heap with LastError ." << error;
}

} // namespace zel::tools

// Heap set-up for programs that allocate and free whole images for weeks.
#pragma once

namespace zel::tools {

/// Call once, before any thread starts. The outcome is logged; a refusal is harmless.
void setHeapLowFragmentation();

} // namespace zel::tools

// Lets a worker thread run out of memory, by replacing the test program's operator new.
#pragma once

namespace test {

/// The next `new` on another thread that has allocated an image before throws std::bad_alloc, once.
void failNextAllocationOfWorker();

} // namespace test

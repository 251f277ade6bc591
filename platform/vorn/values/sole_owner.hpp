// The test on which copy-on-write rests.
#pragma once

#include <memory>

namespace vorn {

/// Whether nobody else shares the object, so that it may be changed in place. Safe while other threads copy, read and
/// drop their own pointers to it.
template <class T>
bool isSoleOwner(const std::shared_ptr<T>& pointer) {
    if (pointer.use_count() != 1)
        return false;
    // use_count() orders nothing. Dropping a reference does: it puts our writes after the last reader's reads.
    std::shared_ptr<T>(pointer).reset();
    return true;
}

} // namespace vorn

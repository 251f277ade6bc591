// The pieces that a request is gathered from and a reply is scattered into.
#pragma once

#include <cstddef>

namespace vorn {

/// `size` bytes at `data`.
struct ipcpart {
    const void* data = nullptr;
    std::size_t size = 0;
};

/// Room for up to `size` bytes at `data`. Without `data` it takes nothing, whatever its size.
struct ipcdest {
    void* data = nullptr;
    std::size_t size = 0;
};

/// The bytes of one value, as a request sends them.
template <class T>
ipcpart partOf(const T& value) {
    return {&value, sizeof value};
}

/// Room for the bytes of one value, as a reply fills it.
template <class T>
ipcdest roomFor(T& value) {
    return {&value, sizeof value};
}

} // namespace vorn

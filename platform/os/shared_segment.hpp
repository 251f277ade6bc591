// A named POSIX shared-memory object at its lowest level: made only if new, joined only if there, and with
// advisory locks on single bytes that the kernel drops when their holder closes it or dies. The CAN virtual
// bus builds its membership on these locks (docs/framework/can.md).
#pragma once

#include "platform/os/descriptor.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace os {

/// Accessible to the owning account only. A lock belongs to this object, not to the process or thread, so two
/// objects of one name in one process exclude each other. Failures throw `std::system_error`.
class SharedSegment {
public:
    /// Nothing when the name is taken.
    static std::optional<SharedSegment> createNew(const std::string& name);
    /// Nothing when there is no object of that name.
    static std::optional<SharedSegment> openExisting(const std::string& name);
    /// Removes the name; users keep their objects. False when there was none.
    static bool removeName(const std::string& name);

    SharedSegment(SharedSegment&&) noexcept = default;
    SharedSegment& operator=(SharedSegment&&) noexcept;
    ~SharedSegment();

    /// Sets the size and reserves the pages, so that a full file system is an error here and no SIGBUS later.
    void resize(std::size_t size);
    std::size_t size() const;
    /// False once the name has been removed, or given to another object.
    bool named() const;
    /// Maps the whole object for reading and writing; the mapping lasts as long as this object.
    std::span<std::byte> map();

    /// Waits while another holds the byte.
    void lock(std::size_t byte);
    /// False while another holds the byte.
    bool tryLock(std::size_t byte);
    void unlock(std::size_t byte);
    /// Whether another object holds a lock on any of `count` bytes from `byte` on.
    bool lockedByOther(std::size_t byte, std::size_t count = 1) const;

private:
    SharedSegment(Descriptor fd, std::string name) : fd_(std::move(fd)), name_(std::move(name)) {}
    void unmap();

    Descriptor fd_;
    std::string name_;
    std::span<std::byte> mapping_;
};

} // namespace os

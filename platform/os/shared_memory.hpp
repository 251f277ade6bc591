// A named block of shared memory that lasts as long as some process uses it, although POSIX
// objects outlive their users (docs/acquisition.md).
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>

namespace os {

/// Mapped whole for reading and writing, and accessible to the creating account only. Every
/// failure is a boost::interprocess::interprocess_exception with the system's error; an object of another
/// account is named in it with its owner.
class SharedMemory {
public:
    /// Joins the object of that name, or makes it; either way it has `size` bytes afterwards.
    static SharedMemory openOrCreate(const std::string& name, std::size_t size);
    /// Makes a new, zeroed object. Users of an earlier one of that name keep theirs.
    static SharedMemory create(const std::string& name, std::size_t size);
    /// Joins an object made by create(), at whatever size it has.
    static SharedMemory open(const std::string& name);

    SharedMemory(SharedMemory&&) noexcept;
    /// The last user removes the name, here or in std::quick_exit.
    ~SharedMemory();

    std::span<std::byte> bytes() const { return bytes_; }
    /// For a user that open()ed it: false once the creator has closed the object or died.
    bool creatorAlive() const;

private:
    class Object;
    explicit SharedMemory(std::unique_ptr<Object> object);

    std::unique_ptr<Object> object_;
    std::span<std::byte> bytes_;
};

} // namespace os

/*
 * Manages a named POSIX shared memory object: its name, size, mapping and byte locks. A new object
 * is empty, so resize comes before map, while one that exists is mapped at the size it has. The
 * locks are advisory and guard no memory by themselves; the users agree on what each byte number
 * means. Removing a name leaves open segments and their mappings usable.
 */
#include "platform/os/shared_segment.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

constexpr mode_t ownerOnly = S_IRUSR | S_IWUSR;

std::string objectName(const std::string& name) {
    // The explicit length 2 puts the null character into the set; without it the literal would end
    // at the slash.
    if (name.empty() || name.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
        errno = EINVAL;
        throwErrno("shared memory name '" + name + "'");
    }
    return "/" + name;
}

struct stat status(int fd) {
    struct stat result {};
    checked(::fstat(fd, &result), "fstat");
    return result;
}

// The process id stays zero, which the kernel demands for the F_OFD commands used below.
flock byteLock(std::size_t byte, short type) {
    return {.l_type = type, .l_whence = SEEK_SET, .l_start = static_cast<off_t>(byte), .l_len = 1};
}

} // namespace

std::optional<SharedSegment> SharedSegment::createNew(const std::string& name) {
    // O_EXCL makes the existence check and the creation one step, so of several processes that
    // race for a name just one gets the object.
    const int fd = ::shm_open(objectName(name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, ownerOnly);
    if (fd < 0 && errno == EEXIST)
        return std::nullopt;
    return SharedSegment(Descriptor(checked(fd, "shm_open")), name);
}

std::optional<SharedSegment> SharedSegment::openExisting(const std::string& name) {
    const int fd = ::shm_open(objectName(name).c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0 && errno == ENOENT)
        return std::nullopt;
    SharedSegment segment(Descriptor(checked(fd, "shm_open")), name);
    // The open descriptor is asked, not the name, which could meanwhile stand for another object.
    if (status(segment.fd_.get()).st_uid != ::geteuid()) {
        errno = EACCES;
        throwErrno("shared memory '" + name + "' belongs to another account");
    }
    return segment;
}

bool SharedSegment::removeName(const std::string& name) {
    if (::shm_unlink(objectName(name).c_str()) == 0)
        return true;
    if (errno != ENOENT)
        throwErrno("shm_unlink");
    return false;
}

SharedSegment& SharedSegment::operator=(SharedSegment&& other) noexcept {
    unmap();
    fd_ = std::move(other.fd_);
    name_ = std::move(other.name_);
    // Emptying the source keeps its destructor from unmapping the memory taken over here.
    mapping_ = std::exchange(other.mapping_, {});
    return *this;
}

SharedSegment::~SharedSegment() {
    unmap();
}

void SharedSegment::unmap() {
    if (!mapping_.empty())
        ::munmap(mapping_.data(), mapping_.size());
    mapping_ = {};
}

void SharedSegment::resize(std::size_t size) {
    checked(::ftruncate(fd_.get(), static_cast<off_t>(size)), "ftruncate");
    // Reserving the pages turns a lack of memory into an error here; otherwise the first access to
    // a page could end in SIGBUS. The call returns its error without setting errno. It refuses a
    // size of 0.
    if (const int error = ::posix_fallocate(fd_.get(), 0, static_cast<off_t>(size))) {
        errno = error;
        throwErrno("posix_fallocate");
    }
}

std::size_t SharedSegment::size() const {
    return static_cast<std::size_t>(status(fd_.get()).st_size);
}

// The link count falls to 0 once the name is removed, even if a new object has since taken that
// name.
bool SharedSegment::named() const {
    return status(fd_.get()).st_nlink > 0;
}

// Spans from an earlier call become invalid. After a resize, map again to reach the new length.
std::span<std::byte> SharedSegment::map() {
    unmap();
    const std::size_t length = size();
    void* address = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_.get(), 0);
    if (address == MAP_FAILED)
        throwErrno("mmap");
    mapping_ = {static_cast<std::byte*>(address), length};
    return mapping_;
}

// The lock belongs to the open file description, so two segments that opened the object separately
// exclude each other even within one process. The kernel drops it when the last descriptor of that
// description closes.
void SharedSegment::lock(std::size_t byte) {
    flock request = byteLock(byte, F_WRLCK);
    while (::fcntl(fd_.get(), F_OFD_SETLKW, &request) != 0)
        if (errno != EINTR)
            throwErrno("fcntl(F_OFD_SETLKW)");
}

bool SharedSegment::tryLock(std::size_t byte) {
    flock request = byteLock(byte, F_WRLCK);
    if (::fcntl(fd_.get(), F_OFD_SETLK, &request) == 0)
        return true;
    if (errno != EAGAIN && errno != EACCES)
        throwErrno("fcntl(F_OFD_SETLK)");
    return false;
}

void SharedSegment::unlock(std::size_t byte) {
    flock request = byteLock(byte, F_UNLCK);
    ::fcntl(fd_.get(), F_OFD_SETLK, &request); // unlocking cannot fail on an open descriptor
}

// Asking for a write lock reveals read locks too, while this segment's own locks do not count.
// Byte 2 with count 3 covers bytes 2 to 4; a count of 0 covers everything from the byte on.
bool SharedSegment::lockedByOther(std::size_t byte, std::size_t count) const {
    flock request = byteLock(byte, F_WRLCK);
    request.l_len = static_cast<off_t>(count);
    checked(::fcntl(fd_.get(), F_OFD_GETLK, &request), "fcntl(F_OFD_GETLK)");
    return request.l_type != F_UNLCK;
}

} // namespace os

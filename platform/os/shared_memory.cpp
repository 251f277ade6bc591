#include "platform/os/shared_memory.hpp"

#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace ipc = boost::interprocess;

namespace {

constexpr mode_t ownerOnly = S_IRUSR | S_IWUSR;

/// Advisory locks on these two bytes tell who is there; the kernel drops them when a process dies.
enum class Presence { User = 0, Creator = 1 };

[[noreturn]] void fail(int error) {
    throw ipc::interprocess_exception(ipc::error_info(error));
}

std::string accountName(uid_t uid) {
    std::array<char, 1024> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->pw_name;
    return "uid " + std::to_string(uid);
}

/// An object of another account, such as one that a crashed run of another user left behind.
[[noreturn]] void failForOwner(const std::string& name, uid_t owner) {
    const std::string ownerName = accountName(owner);
    const std::string text = "/dev/shm/" + name + " belongs to " + ownerName + ", not to " + accountName(::geteuid()) +
                             ": remove it if no program of " + ownerName + " uses it, or run as " + ownerName + ": " +
                             std::strerror(EACCES);
    throw ipc::interprocess_exception(text.c_str()); // with an error code, Boost would print that alone
}

/// Opens or makes the object, which must belong to this account.
template <class Mode, class... Rest>
ipc::shared_memory_object ofThisAccount(Mode mode, const char* name, const Rest&... rest) {
    try {
        ipc::shared_memory_object handle(mode, name, rest...);
        struct stat status {};
        ::fstat(handle.get_mapping_handle().handle, &status);
        if (status.st_uid != ::geteuid())
            failForOwner(name, status.st_uid);
        return handle;
    } catch (const ipc::interprocess_exception& error) {
        struct stat status {};
        if (error.get_native_error() == EACCES && ::stat(("/dev/shm/" + std::string(name)).c_str(), &status) == 0 &&
            status.st_uid != ::geteuid())
            failForOwner(name, status.st_uid);
        throw;
    }
}

const char* validName(const std::string& name) {
    if (name.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
        fail(EINVAL);
    return name.c_str();
}

flock lockOn(Presence who, short type) {
    return {.l_type = type, .l_whence = SEEK_SET, .l_start = static_cast<off_t>(who), .l_len = 1};
}

} // namespace

/// An open object, with this process counted among its users.
class SharedMemory::Object {
public:
    template <class... Arguments>
    explicit Object(const Arguments&... arguments) : handle_(ofThisAccount(arguments...)) {
        announce(Presence::User);
        std::lock_guard lock(inUse().mutex);
        inUse().objects.insert(this);
    }

    ~Object() {
        std::lock_guard lock(inUse().mutex);
        inUse().objects.erase(this);
        leave();
    }

    /// Tries again when the last user removed the name between our opening and our being counted.
    static std::unique_ptr<Object> openOrCreate(const std::string& name) {
        while (true) {
            auto object = std::make_unique<Object>(ipc::open_or_create, validName(name), ipc::read_write,
                                                   ipc::permissions(ownerOnly));
            if (object->hasName())
                return object;
        }
    }

    void announce(Presence who) {
        while (!setLock(F_OFD_SETLKW, who, F_RDLCK))
            if (errno != EINTR)
                fail(errno);
    }

    bool isOtherPresent(Presence who) const {
        flock lock = lockOn(who, F_WRLCK);
        return ::fcntl(descriptor(), F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    }

    /// Reserves the pages too, so that a full file system is an error here and no SIGBUS later.
    void prepare(std::size_t size) {
        if (::fchmod(descriptor(), ownerOnly) != 0 || ::ftruncate(descriptor(), static_cast<off_t>(size)) != 0)
            fail(errno);
        if (const int error = ::posix_fallocate(descriptor(), 0, static_cast<off_t>(size)))
            fail(error);
    }

    std::span<std::byte> map() {
        region_ = ipc::mapped_region(handle_, ipc::read_write);
        return {static_cast<std::byte*>(region_.get_address()), region_.get_size()};
    }

    void removeName() {
        if (hasName())
            ipc::shared_memory_object::remove(handle_.get_name());
    }

private:
    struct InUse {
        std::mutex mutex;
        std::set<Object*> objects;
    };

    /// Programs that end by std::quick_exit destroy nothing, and yet are to leave nothing behind.
    static InUse& inUse() {
        static InUse& all = *[] {
            std::at_quick_exit([] {
                std::lock_guard lock(inUse().mutex);
                std::ranges::for_each(inUse().objects, &Object::leave);
            });
            return new InUse;
        }();
        return all;
    }

    void leave() {
        if (::getpid() != process_) // a forked child shares its parent's locks
            return;
        // Unlocking first lets one of two users that leave together see that it is the last.
        setLock(F_OFD_SETLK, Presence::User, F_UNLCK);
        if (setLock(F_OFD_SETLK, Presence::User, F_WRLCK))
            removeName();
        setLock(F_OFD_SETLK, Presence::User, F_UNLCK);
    }

    int descriptor() const { return handle_.get_mapping_handle().handle; }
    bool hasName() const { return status().st_nlink > 0; }

    struct stat status() const {
        struct stat result {};
        ::fstat(descriptor(), &result);
        return result;
    }

    bool setLock(int command, Presence who, short type) {
        flock lock = lockOn(who, type);
        return ::fcntl(descriptor(), command, &lock) == 0;
    }

    const pid_t process_ = ::getpid();
    ipc::shared_memory_object handle_;
    ipc::mapped_region region_;
};

SharedMemory SharedMemory::openOrCreate(const std::string& name, std::size_t size) {
    auto object = Object::openOrCreate(name);
    object->prepare(size);
    return SharedMemory(std::move(object));
}

SharedMemory SharedMemory::create(const std::string& name, std::size_t size) {
    Object::openOrCreate(name)->removeName();
    auto object = Object::openOrCreate(name);
    object->announce(Presence::Creator);
    object->prepare(size);
    return SharedMemory(std::move(object));
}

SharedMemory SharedMemory::open(const std::string& name) {
    auto object = std::make_unique<Object>(ipc::open_only, validName(name), ipc::read_write);
    if (!object->isOtherPresent(Presence::Creator))
        fail(ENOENT);
    return SharedMemory(std::move(object));
}

SharedMemory::SharedMemory(std::unique_ptr<Object> object) : object_(std::move(object)), bytes_(object_->map()) {}
SharedMemory::SharedMemory(SharedMemory&&) noexcept = default;
SharedMemory::~SharedMemory() = default;

bool SharedMemory::creatorAlive() const {
    return object_->isOtherPresent(Presence::Creator);
}

} // namespace os

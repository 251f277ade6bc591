// Request arguments that refer to the caller's own storage.
#pragma once

#include "platform/vorn/values/record.hpp"

#include <memory>
#include <type_traits>

namespace vorn {

/// How an `out` argument of type T travels. A type that is partly input specialises this.
template <class T>
struct OutTraits {
    /// What the server sees of the caller's variable: of a record list its columns, otherwise nothing.
    static T question(const T& callers) {
        if constexpr (std::is_same_v<T, Mrcrd>) {
            Mrcrd columns = callers;
            columns.clear();
            return columns;
        } else {
            return T{};
        }
    }
    /// What goes back to another process of the value that the server wrote.
    static const T& answer(const T& servers) { return servers; }
    static void store(T& callers, const T& servers) { callers = servers; }
};

/// An `out` or `inout` argument. The client passes the address of its variable, or nullptr when it does
/// not want the result. The server works on a copy of its own, which it may keep, or hand on to a request
/// of its own; what it wrote reaches the client's variable just before `cbRespond`, and never after an
/// abort, a close or a detach.
template <class T>
class Out {
public:
    Out(T* variable = nullptr) : mValue(variable) {}

    static Out holding(T value, bool wanted) {
        Out out;
        out.mCopy = std::make_shared<Copy>(Copy{std::move(value), wanted});
        out.mValue = &out.mCopy->value;
        return out;
    }

    bool wanted() const { return mCopy ? mCopy->wanted : mValue != nullptr; }
    bool written() const { return mCopy && mCopy->written; }

    /// Reads without counting as a result.
    const T& peek() const {
        static const T zero{};
        return mValue ? *mValue : zero;
    }

    /// For the server: the value to write.
    T& operator*() const {
        if (mCopy)
            mCopy->written = true;
        return *mValue;
    }
    T* operator->() const { return &**this; }

    Out asOutput() const { return holding(OutTraits<T>::question(peek()), wanted()); }
    Out asInput() const { return holding(peek(), wanted()); }

    void storeFrom(const Out& servers) const {
        if (mValue && servers.written())
            OutTraits<T>::store(**this, servers.peek());
    }

private:
    struct Copy {
        T value;
        bool wanted = true;
        bool written = false;
    };

    T* mValue;
    std::shared_ptr<Copy> mCopy;
};

/// A server's handle on storage that a client of the same process has lent it. It survives answers,
/// aborts and closes, and expires when the client detaches.
template <class T>
class Buffer {
public:
    Buffer() = default;
    Buffer(T* storage, std::weak_ptr<const void> connection) : mStorage(storage), mConnection(std::move(connection)) {}

    /// Null once expired.
    T* get() const { return mConnection.expired() ? nullptr : mStorage; }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Buffer& other) const { return get() == other.get(); }

private:
    T* mStorage = nullptr;
    std::weak_ptr<const void> mConnection;
};

} // namespace vorn

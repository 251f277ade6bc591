// The record through which a script reads the payload of a data callback.
#pragma once

#include "platform/vorn/ports/interface.hpp"
#include "python/runtime/pointer.hpp"

#include <optional>

namespace python {

/// Stays at one address and follows one payload slot of a connector, so that the script may keep its pointer.
class HeldRecord {
public:
    /// Returns what it showed before.
    vorn::Box show(vorn::Box payload) {
        if (mRecord)
            mAssign(mRecord.get(), payload);
        return std::exchange(mPayload, std::move(payload));
    }

    /// `T` is the slot's type and `type` the name of its pointer.
    template <class T>
    Ref pointer(const char* type) {
        if (!mLoan) {
            mRecord = std::make_shared<T>(vorn::unbox<T>(mPayload));
            mAssign = [](void* record, const vorn::Box& payload) {
                *static_cast<T*>(record) = vorn::unbox<T>(payload);
            };
            mLoan.emplace(mRecord.get(), type);
        }
        return mLoan->pointer();
    }

private:
    vorn::Box mPayload;
    std::shared_ptr<void> mRecord; ///< made when the script first asks
    void (*mAssign)(void*, const vorn::Box&) = nullptr;
    std::optional<Loan> mLoan;
};

} // namespace python

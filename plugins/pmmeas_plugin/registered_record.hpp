// The result record that one client of the evaluation or of a sensor registers, and that the server fills for it.
#pragma once

#include "platform/vorn/ports/arguments.hpp"

#include <cstdint>

namespace pmmeas {

template <class Result>
class RegisteredRecord {
public:
    /// 0; -1, and nothing changed, for no record or another one than that registered first.
    int16_t register_(const vorn::Buffer<Result>& record) {
        if (!record || (record_ && !(record_ == record)))
            return -1;
        record_ = record;
        return 0;
    }
    void unregister() { record_ = {}; }

    /// Null when none is registered or its client has gone.
    Result* get() const { return record_.get(); }
    explicit operator bool() const { return bool(record_); }

private:
    vorn::Buffer<Result> record_;
};

} // namespace pmmeas

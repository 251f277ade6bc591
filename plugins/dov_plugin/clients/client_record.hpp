// What the sheet inspection's servers keep of each attached client: the buffer that it has registered, into which
// the server writes its results.
#pragma once

#include "platform/vorn/ports/arguments.hpp"

/// How a registration went.
enum class Registration {
    Refused = -1, ///< the client has registered another buffer
    Same = 0,     ///< that buffer was registered already
    New = 1,      ///< the buffer is registered now
};

/// The answer to a register request: 0, or -1 when refused.
constexpr int16_t answerOf(Registration registration) {
    return registration == Registration::Refused ? -1 : 0;
}

/// One client's registered buffer. A client registers one buffer at a time; after unregister, any.
template <class T>
struct ClientRecord {
    vorn::Buffer<T> record;

    Registration register_(const vorn::Buffer<T>& buffer) {
        if (record)
            return record == buffer ? Registration::Same : Registration::Refused;
        record = buffer;
        return Registration::New;
    }
    void unregister() { record = {}; }
    /// Null when nothing is registered, or the client has gone.
    T* get() const { return record.get(); }
};

// What the sender, the receiver and the pulses share inside this library.
#pragma once

#include "platform/vorn/ipc/sender.hpp"

#include <cstdint>
#include <functional>
#include <memory>

namespace vorn::ipc {

/// Where the pulses of one connection go; it ends with the connection.
struct Delivery {
    std::function<void(std::int16_t)>* receive = nullptr;
};

/// The secret of a connection, in the low 48 bits; 0 for none.
using PulseKey = std::uint64_t;
inline constexpr PulseKey pulseKeyMask = (PulseKey{1} << 48) - 1;

struct Access {
    /// 0 while the sender is not open.
    static PulseKey keyOf(const ipcsnd& sender);
    /// Nothing while the sender is not open.
    static std::shared_ptr<Delivery> deliveryOf(ipcsnd& sender);
};

/// The connections of this process's channels, by their secret, so that a fired handle finds its way.
class Routes {
public:
    using Send = std::function<void(std::int16_t code)>;

    /// False if the key is taken, or 0.
    static bool add(PulseKey key, Send send);
    static void remove(PulseKey key);
    /// False if no connection has the key.
    static bool fire(PulseKey key, std::int16_t code);
};

} // namespace vorn::ipc

/*
 * Packs a connection's secret and a code into an 8-byte handle, and unpacks a fired handle to find
 * the connection's send function in one table for the whole process. On the receiving side a
 * handler puts a pointer to its own callback into the connection's shared Delivery, which it holds
 * weakly.
 */
#include "platform/vorn/ipc/pulses.hpp"

#include "platform/vorn/ipc/inside.hpp"

#include <cstring>
#include <map>

namespace vorn {

namespace {

std::map<ipc::PulseKey, ipc::Routes::Send>& routes() {
    static std::map<ipc::PulseKey, ipc::Routes::Send> routes;
    return routes;
}

} // namespace

bool ipc::Routes::add(PulseKey key, Send send) {
    return key != 0 && routes().emplace(key, std::move(send)).second;
}

void ipc::Routes::remove(PulseKey key) {
    routes().erase(key);
}

bool ipc::Routes::fire(PulseKey key, std::int16_t code) {
    const auto route = routes().find(key);
    if (route == routes().end())
        return false;
    route->second(code);
    return true;
}

// Bytes 0 to 5 are the key, 6 and 7 the code, each little-endian.
sigpulse ipcman::make_sigpulse(const ipcsnd& sender, std::int16_t code) {
    const ipc::PulseKey key = ipc::Access::keyOf(sender);
    sigpulse pulse{};
    std::memcpy(pulse.data(), &key, 6);
    std::memcpy(pulse.data() + 6, &code, 2);
    // Without a key the code is dropped too: the handle is all zero, and `Routes::add` takes no
    // key 0.
    return key ? pulse : sigpulse{};
}

int ipcman::trigger_sigpulse(const sigpulse& pulse) {
    ipc::PulseKey key = 0;
    std::int16_t code = 0;
    std::memcpy(&key, pulse.data(), 6);
    std::memcpy(&code, pulse.data() + 6, 2);
    return ipc::Routes::fire(key, code) ? 0 : -1;
}

pulshnd::pulshnd(Receive receive) : receive_(std::move(receive)) {}

int pulshnd::registerOn(ipcsnd& sender) {
    unregister();
    const auto delivery = ipc::Access::deliveryOf(sender);
    if (!delivery)
        return -1;
    delivery->receive = &receive_;
    delivery_ = delivery;
    return 0;
}

void pulshnd::unregister() {
    // Another handler may have registered on the same connection since; its pointer must stay.
    if (const auto delivery = delivery_.lock(); delivery && delivery->receive == &receive_)
        delivery->receive = nullptr;
    delivery_.reset();
}

} // namespace vorn

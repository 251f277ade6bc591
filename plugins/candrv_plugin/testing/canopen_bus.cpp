/*
 * Connects simulated devices and peers to one virtual CAN channel. `pump` drains the channel,
 * offers each frame to the devices in the order they were added and then to the peers, and writes
 * their answers before it reads the next frame. Only when nothing is left to read does it send
 * what the devices have due.
 */
#include "plugins/candrv_plugin/testing/canopen_bus.hpp"

#include "platform/can/virtual_bus.hpp"

#include <stdexcept>

namespace test {

CanopenBus::CanopenBus(const std::string& busName)
    : channel_(can::openVirtual({"nodes", can::Backend::Virtual, busName}, can::bitTimingFor(250))) {}

CanopenDevice& CanopenBus::add(uint8_t node, ObjectDictionary dictionary) {
    // Each device is held by pointer, so the returned reference stays valid when the vector grows.
    devices_.push_back(std::make_unique<CanopenDevice>(node, std::move(dictionary)));
    return *devices_.back();
}

CanopenDevice& CanopenBus::device(uint8_t node) {
    for (const auto& device : devices_)
        if (device->node() == node)
            return *device;
    throw std::out_of_range("no device " + std::to_string(node));
}

void CanopenBus::pump(std::chrono::milliseconds now) {
    can::Frame frame;
    while (channel_->read(frame) == 0) {
        for (const auto& device : devices_)
            for (const can::Frame& answer : device->take(frame))
                send(answer);
        for (const Peer& peer : peers_)
            for (const can::Frame& answer : peer(frame))
                send(answer);
    }
    for (const auto& device : devices_)
        for (const can::Frame& due : device->tick(now))
            send(due);
}

void CanopenBus::send(const can::Frame& frame) {
    if (const can::Status refused = channel_->write(frame))
        throw std::runtime_error("the bus refused a frame of the devices: status " + std::to_string(refused));
}

} // namespace test

// Devices on a virtual bus, served from the test's own thread: `pump` reads every frame that reached the devices'
// member and writes their answers at once, so that a test under a manual clock decides exactly when they answer.
#pragma once

#include "platform/can/channel.hpp"
#include "plugins/candrv_plugin/testing/canopen_device.hpp"

#include <functional>
#include <memory>

namespace test {

class CanopenBus {
public:
    /// Joins the virtual bus `busName` as the member "nodes".
    explicit CanopenBus(const std::string& busName);

    /// The device stays where it is; the bus keeps a reference.
    CanopenDevice& add(uint8_t node, ObjectDictionary dictionary);
    CanopenDevice& device(uint8_t node);
    /// A device that is no CANopen node, such as a press controller: it hears every frame and answers with frames.
    using Peer = std::function<std::vector<can::Frame>(const can::Frame&)>;
    void join(Peer peer) { peers_.push_back(std::move(peer)); }

    /// Hands every waiting frame to the devices and sends their answers, then what falls due at `now`.
    void pump(std::chrono::milliseconds now = {});
    void send(const can::Frame& frame);

private:
    std::unique_ptr<can::Channel> channel_;
    std::vector<std::unique_ptr<CanopenDevice>> devices_;
    std::vector<Peer> peers_;
};

} // namespace test

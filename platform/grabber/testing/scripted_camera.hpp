// A camera whose frames, input signals and failures come from the test.
#pragma once

#include "platform/grabber/camera.hpp"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>

namespace grabber::testing {

/// The test's side of one camera; it outlives the Camera objects that a ScriptedSystem opens on it.
/// Safe from any thread. It starts as a BGR8 camera 4096 pixels wide.
class ScriptedDevice {
public:
    /// Adds the feature if it is new.
    void set(const std::string& feature, const std::string& value);
    std::string get(const std::string& feature) const;
    /// Writing to or executing this feature fails from now on.
    void refuse(const std::string& feature);
    std::vector<std::string> executedCommands() const;
    bool started() const;

    /// Queues a frame of the present window and format whose rows are followed by `padding` bytes.
    /// Its bytes are `byteAt(x, y, channel)`; `adjust` may change the frame before it is handed out.
    void deliver(const std::function<uint8_t(int x, int y, int channel)>& byteAt, std::size_t padding = 0,
                 const std::function<void(Frame&)>& adjust = {});
    void fireInput(Clock::time_point time);
    /// The camera leaves the network: grabs fail, searches miss it and it cannot be opened.
    void remove();
    /// A removed camera answers again: searches find it and it opens.
    void reconnect();
    bool removed() const;

private:
    friend class ScriptedCamera;

    struct Delivery {
        std::vector<uint8_t> memory;
        Frame frame;
        std::function<void(Frame&)> adjust;
    };

    mutable std::recursive_mutex mutex_;
    std::condition_variable_any changed_;
    std::map<std::string, std::string> features_{
        {"SensorWidth", "4096"}, {"Width", "4096"}, {"Height", "100"}, {"OffsetX", "0"}, {"PixelFormat", "BGR8"}};
    std::set<std::string> refused_;
    std::vector<std::string> commands_;
    bool started_ = false;
    bool removed_ = false;
    std::deque<Delivery> deliveries_;
    std::function<void(Clock::time_point)> inputHandler_;
    std::function<void()> removalHandler_;
};

/// Its cameras are found on every transport, each announcing the serial number "serial-<id>".
class ScriptedSystem final : public System {
public:
    /// Adds the camera if it is new.
    ScriptedDevice& device(const std::string& id) { return devices_[id]; }

    std::string description() const override { return "scripted"; }
    void setErrorPrinting(bool) override {}
    std::vector<CameraInfo> findCameras(Transport) override;
    std::unique_ptr<Camera> open(Transport, const std::string& id, const StreamSettings& = {}) override;

private:
    std::map<std::string, ScriptedDevice> devices_;
};

} // namespace grabber::testing

/*
 * Plays a camera from what a test scripts: the test writes features and queues frames on a
 * ScriptedDevice, and the Camera opened on it works on that same state under the device's one
 * mutex. A frame goes from the delivery queue through grab into a buffer slot, and requeue gives
 * the slot back. Buffers must be allocated and then start called before a grab can hand out a
 * frame, since start fills the list of free slots. The mutex is recursive, because methods that
 * hold it call others that lock it again.
 */
#include "platform/grabber/testing/scripted_camera.hpp"

#include <fmt/format.h>

namespace grabber::testing {

class ScriptedCamera final : public Camera {
public:
    explicit ScriptedCamera(ScriptedDevice& device) : device_(device) {}
    // The device outlives the camera, so the handlers are dropped here; otherwise a later
    // fireInput or remove would call into something that may be gone. Queued deliveries stay for
    // the next camera.
    ~ScriptedCamera() override {
        std::lock_guard lock(device_.mutex_);
        device_.started_ = false;
        device_.inputHandler_ = nullptr;
        device_.removalHandler_ = nullptr;
    }

    bool hasFeature(const std::string& name) override {
        std::lock_guard lock(device_.mutex_);
        return device_.features_.contains(name);
    }
    int64_t getInteger(const std::string& name) override { return std::stoll(getText(name)); }
    void setInteger(const std::string& name, int64_t value) override { setText(name, std::to_string(value)); }
    Range<int64_t> integerRange(const std::string&) override { return {0, 65535}; }
    double getFloat(const std::string& name) override { return std::stod(getText(name)); }
    void setFloat(const std::string& name, double value) override { setText(name, fmt::to_string(value)); }
    Range<double> floatRange(const std::string&) override { return {0, 65535}; }
    std::string getText(const std::string& name) override { return device_.get(name); }

    void setText(const std::string& name, const std::string& value) override {
        std::lock_guard lock(device_.mutex_);
        device_.get(name); // throws if there is none
        failIfRefused(name);
        device_.set(name, value);
    }

    void execute(const std::string& command) override {
        std::lock_guard lock(device_.mutex_);
        failIfRefused(command);
        device_.commands_.push_back(command);
    }

    // Drops the memory of earlier frames, and leaves the free list as it is until start.
    void allocateBuffers(uint32_t count) override { buffers_.assign(count, {}); }

    void start() override {
        std::lock_guard lock(device_.mutex_);
        failIfRefused("AcquisitionStart");
        free_.clear();
        for (uint32_t index = 0; index < buffers_.size(); ++index)
            free_.push_back(index);
        device_.started_ = true;
    }

    std::optional<Frame> grab(const std::stop_token& cancel) override {
        std::unique_lock lock(device_.mutex_);
        // A delivery without a free slot waits, as does a free slot without a delivery. Removal
        // ends the wait by itself and is tested first below, so frames still queued are not handed
        // out while the camera is removed.
        const auto ready = [&] { return device_.removed_ || (!device_.deliveries_.empty() && !free_.empty()); };
        if (!device_.changed_.wait(lock, cancel, ready))
            return std::nullopt;
        if (device_.removed_)
            throw Error(ErrorCode::CameraRemoved, "grab", "the camera was removed");

        auto [memory, frame, adjust] = std::move(device_.deliveries_.front());
        device_.deliveries_.pop_front();
        frame.index = free_.front();
        free_.pop_front();
        // Moving a vector keeps its storage, so pixels points into the slot and stays valid until
        // the slot is filled again or the buffers are reallocated.
        frame.pixels = (buffers_[frame.index] = std::move(memory)).data();
        frame.arrival = Clock::now();
        // Runs last, so a test can override the index, pixels and arrival set above.
        if (adjust)
            adjust(frame);
        return frame;
    }

    void requeue(const Frame& frame) override {
        std::lock_guard lock(device_.mutex_);
        free_.push_back(frame.index);
        device_.changed_.notify_all();
    }

    void stop() override {
        std::lock_guard lock(device_.mutex_);
        device_.started_ = false;
        device_.deliveries_.clear();
    }

    // There is one handler for the whole device: a later call replaces it, and fireInput calls it
    // whichever feature was named.
    void watchInput(const std::string& feature, std::function<void(Clock::time_point)> handler) override {
        std::lock_guard lock(device_.mutex_);
        device_.get(feature); // throws if there is none
        device_.inputHandler_ = std::move(handler);
    }

    void watchRemoval(std::function<void()> handler) override {
        std::lock_guard lock(device_.mutex_);
        device_.removalHandler_ = std::move(handler);
    }

private:
    // Reads refused_ without locking, so the caller must hold the device's mutex.
    void failIfRefused(const std::string& name) const {
        if (device_.refused_.contains(name))
            throw Error(ErrorCode::Feature, name, "refused");
    }

    ScriptedDevice& device_;
    std::vector<std::vector<uint8_t>> buffers_;
    std::deque<uint32_t> free_;
};

void ScriptedDevice::set(const std::string& feature, const std::string& value) {
    std::lock_guard lock(mutex_);
    features_[feature] = value;
}

std::string ScriptedDevice::get(const std::string& feature) const {
    std::lock_guard lock(mutex_);
    const auto found = features_.find(feature);
    if (found == features_.end())
        throw Error(ErrorCode::Feature, feature, "the camera has no such feature");
    return found->second;
}

void ScriptedDevice::refuse(const std::string& feature) {
    std::lock_guard lock(mutex_);
    refused_.insert(feature);
}

std::vector<std::string> ScriptedDevice::executedCommands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

bool ScriptedDevice::started() const {
    std::lock_guard lock(mutex_);
    return started_;
}

// Width, height and format are read now, so later changes of the features leave queued frames
// alone. With width 4 and padding 5 the pitch is 17, and byte i = 7 of row 1 lands at 24 as
// byteAt(2, 1, 1); the padding keeps 0xEE.
void ScriptedDevice::deliver(const std::function<uint8_t(int, int, int)>& byteAt, std::size_t padding,
                             const std::function<void(Frame&)>& adjust) {
    std::lock_guard lock(mutex_);
    Frame frame{.width = std::stoi(get("Width")),
                .height = std::stoi(get("Height")),
                .format = get("PixelFormat") == "RGB8" ? PixelFormat::Rgb8 : PixelFormat::Bgr8,
                .complete = true};
    frame.pitch = 3 * frame.width + padding;
    std::vector<uint8_t> memory(frame.pitch * frame.height, 0xEE);
    for (int y = 0; y < frame.height; ++y)
        for (int i = 0; i < 3 * frame.width; ++i)
            memory[y * frame.pitch + i] = byteAt(i / 3, y, i % 3);
    deliveries_.push_back({std::move(memory), frame, adjust});
    changed_.notify_all();
}

void ScriptedDevice::fireInput(Clock::time_point time) {
    std::lock_guard lock(mutex_);
    if (started_ && inputHandler_)
        inputHandler_(time);
}

void ScriptedDevice::remove() {
    std::lock_guard lock(mutex_);
    // Set before the handler runs, so the handler already sees the camera as removed. A grab
    // waiting on another thread wakes up but gets the lock only after the handler has returned.
    removed_ = true;
    changed_.notify_all();
    if (removalHandler_)
        removalHandler_();
}

void ScriptedDevice::reconnect() {
    std::lock_guard lock(mutex_);
    removed_ = false;
}

bool ScriptedDevice::removed() const {
    std::lock_guard lock(mutex_);
    return removed_;
}

std::vector<CameraInfo> ScriptedSystem::findCameras(Transport) {
    // A camera's address follows from its place among all devices, so it keeps it while another is away.
    std::vector<CameraInfo> cameras;
    int place = 0;
    for (const auto& [id, device] : devices_) {
        // Counted before the removed ones are skipped: of a, b and c with b away, c still gets
        // 127.0.0.3.
        ++place;
        if (device.removed())
            continue;
        cameras.push_back({.id = id,
                           .physicalId = fmt::format("02:00:00:00:00:{:02x}", place),
                           .address = fmt::format("127.0.0.{}", place),
                           .serial = "serial-" + id});
    }
    return cameras;
}

std::unique_ptr<Camera> ScriptedSystem::open(Transport, const std::string& id, const StreamSettings&) {
    // Looked up first, because device(id) would create an unknown camera instead of failing.
    const auto found = devices_.find(id);
    if (found == devices_.end() || found->second.removed())
        throw Error(ErrorCode::CameraNotFound, "open", "no camera " + id);
    return std::make_unique<ScriptedCamera>(device(id));
}

} // namespace grabber::testing

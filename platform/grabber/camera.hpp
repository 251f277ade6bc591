// The cameras of the system behind one small interface: GenICam features by name, and a stream of
// frames through a fixed set of grab buffers (docs/grabber.md).
#pragma once

#include "platform/grabber/error.hpp"
#include "platform/grabber/frame.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace grabber {

template <class Number>
struct Range {
    Number minimum, maximum;
};

/// The columns of the sensor that make a frame, and the frame's lines.
struct Window {
    int32_t xOffset, width, height;

    bool operator==(const Window&) const = default;
};

/// Every failure is an Error. Features and requeue() are safe from any thread; one thread at a time
/// grabs, and has left grab() before another stops.
class Camera {
public:
    virtual ~Camera() = default;

    virtual bool hasFeature(const std::string& name) = 0;
    /// A boolean feature reads as 0 or 1.
    virtual int64_t getInteger(const std::string& name) = 0;
    virtual void setInteger(const std::string& name, int64_t value) = 0;
    virtual Range<int64_t> integerRange(const std::string& name) = 0;
    virtual double getFloat(const std::string& name) = 0;
    virtual void setFloat(const std::string& name, double value) = 0;
    virtual Range<double> floatRange(const std::string& name) = 0;
    /// Any feature as text; for an enumeration, the entry's name.
    virtual std::string getText(const std::string& name) = 0;
    virtual void setText(const std::string& name, const std::string& value) = 0;
    virtual void execute(const std::string& command) = 0;

    int32_t sensorWidth();
    PixelFormat pixelFormat();
    Window window();
    /// Throws unless the camera takes exactly this window.
    void setWindow(const Window& window);

    /// Replaces the grab buffers by `count` white ones for the present window and format. Only while stopped.
    virtual void allocateBuffers(uint32_t count) = 0;
    /// Starts filling the buffers in turn.
    virtual void start() = 0;
    /// Waits for the next frame; nothing once `cancel` is requested. Throws when the camera is gone.
    virtual std::optional<Frame> grab(const std::stop_token& cancel) = 0;
    /// Lets the frame's buffer be filled again.
    virtual void requeue(const Frame& frame) = 0;
    /// Never fails, so that a camera that is gone can be stopped too.
    virtual void stop() = 0;

    /// While started, `handler` hears on a thread of the camera of every rise of `feature`: the status
    /// of an input line, or a counter of its pulses. Only while stopped.
    virtual void watchInput(const std::string& feature, std::function<void(Clock::time_point)> handler) = 0;
    /// `handler` is called on a thread of the camera when the camera goes away.
    virtual void watchRemoval(std::function<void()> handler) = 0;
};

enum class Transport { GigEVision, USB3Vision, Fake };

struct CameraInfo {
    std::string id;
    std::string physicalId; ///< of a network camera, its MAC address
    std::string address;    ///< of a network camera, its IP address
    std::string serial;     ///< as the camera announces itself; may be empty
};

/// How a camera's frames reach this computer. A setting left out is as the camera library has it.
struct StreamSettings {
    /// GigE Vision: whether Aravis may read the frames from a packet socket, which it does by default when the
    /// process may open one (as root). Where such a socket does not get a camera's frames, false is the remedy.
    std::optional<bool> packetSocket;
};

/// Finds and opens cameras. Only the transport that is asked for is ever touched.
class System {
public:
    virtual ~System() = default;

    virtual std::string description() const = 0;
    /// Whether the camera library prints warnings of its own.
    virtual void setErrorPrinting(bool on) = 0;
    virtual std::vector<CameraInfo> findCameras(Transport transport) = 0;
    virtual std::unique_ptr<Camera> open(Transport transport, const std::string& id,
                                         const StreamSettings& stream = {}) = 0;
};

/// The GenICam cameras that Aravis reaches, its simulated "Fake_1" included.
std::unique_ptr<System> makeAravisSystem();

/// As the enumerator is spelt.
const char* toString(Transport transport);

} // namespace grabber

// Camera and System on top of Aravis; no other file includes that library.

#include "platform/grabber/camera.hpp"

#include <arv.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

namespace grabber {

namespace {

using namespace std::chrono_literals;

// grab() waits in slices of this length, so it notices a stop request or a removed camera after
// about 10 ms. The unit is the one that Aravis expects for its timeout.
constexpr std::chrono::microseconds cancelLatency = 10ms;
constexpr auto inputPollInterval = 1ms;
/// A larger step of the frame ids is a camera that counts anew, and no loss.
constexpr uint64_t longestGap = 1000;

// Gives back one reference and not necessarily the object, so an Owned stands for exactly one
// reference that its holder must have been given.
struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class Object>
using Owned = std::unique_ptr<Object, Unref>;

/// Calls an Aravis function whose last parameter takes its error, and throws that error.
template <class Function, class... Arguments>
auto checked(ErrorCode code, const std::string& subject, Function function, Arguments... arguments) {
    // GLib wants the error pointer to be null before the call, and it stays null on success.
    GError* error = nullptr;
    const auto throwIfFailed = [&] {
        // Owns the error before the throw, so it is freed on that path too; for null the deleter
        // is not run.
        const std::unique_ptr<GError, decltype(&g_error_free)> owner(error, g_error_free);
        if (error)
            throw Error(code, subject, error->message);
    };
    if constexpr (std::is_void_v<decltype(function(arguments..., &error))>) {
        function(arguments..., &error);
        throwIfFailed();
    } else {
        const auto result = function(arguments..., &error);
        throwIfFailed();
        return result;
    }
}

std::string textOf(const char* text) {
    return text ? text : "";
}

/// Aravis would take any text that is no number as 0.
bool isNumber(const std::string& text) {
    // Parsing must reach the end of the text, so "12a" is refused. Empty text also ends at the
    // terminator and needs its own test. The g_ascii function reads "1.5" alike in every locale.
    char* end = nullptr;
    g_ascii_strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0';
}

/// Fills in the image fields of a frame; they stay empty unless the buffer holds a whole image.
void describeImage(ArvBuffer* buffer, Frame& frame) {
    // A buffer that failed or holds no part is left undescribed, and frameIn() then does not use
    // its frame id.
    if (arv_buffer_get_status(buffer) != ARV_BUFFER_STATUS_SUCCESS || arv_buffer_get_n_parts(buffer) == 0)
        return;
    const ArvPixelFormat format = arv_buffer_get_image_pixel_format(buffer);
    std::size_t size = 0;
    int rowPadding = 0;
    int imagePadding = 0;
    arv_buffer_get_image_padding(buffer, &rowPadding, &imagePadding);
    frame.pixels = static_cast<const uint8_t*>(arv_buffer_get_image_data(buffer, &size));
    frame.width = arv_buffer_get_image_width(buffer);
    frame.height = arv_buffer_get_image_height(buffer);
    // With 24 bits per pixel, 638 pixels take 1914 bytes, and a row padding of 6 makes a pitch of
    // 1920.
    frame.pitch = std::size_t(frame.width) * ARV_PIXEL_FORMAT_BIT_PER_PIXEL(format) / 8 + rowPadding;
    frame.format = format == ARV_PIXEL_FORMAT_BGR_8_PACKED   ? PixelFormat::Bgr8
                   : format == ARV_PIXEL_FORMAT_RGB_8_PACKED ? PixelFormat::Rgb8
                                                             : PixelFormat::Other;
    // The last row may come without its padding. At 480 rows of 1920 bytes, 6 of them padding,
    // 921594 bytes are enough instead of 921600.
    frame.complete = frame.pixels && frame.pitch * frame.height <= size + rowPadding;
}

class AravisCamera final : public Camera {
public:
    explicit AravisCamera(Owned<ArvCamera> camera) : camera_(std::move(camera)) {
        // With this policy a value outside the bounds of a feature comes back as an error, which
        // the setters throw.
        arv_device_set_range_check_policy(device(), ARV_RANGE_CHECK_POLICY_ENABLE);
        // The swapped form passes `this` as the first argument, as the callback expects.
        g_signal_connect_swapped(device(), "control-lost",
                                 G_CALLBACK(+[](AravisCamera* self) { self->onControlLost(); }), this);
    }

    // Ends the input thread and the acquisition while the members they use still exist.
    ~AravisCamera() override { stop(); }

    bool hasFeature(const std::string& name) override { return feature(arv_device_is_feature_available, name); }

    int64_t getInteger(const std::string& name) override {
        // Held across the look at the node and the read that follows. feature() locks the same
        // mutex again, which is why it is recursive.
        std::lock_guard lock(deviceMutex_);
        // A boolean feature has its own access function, so callers can read a switch as 0 or 1
        // through the integer call.
        if (ARV_IS_GC_BOOLEAN(node(name)))
            return feature(arv_device_get_boolean_feature_value, name) ? 1 : 0;
        return feature(arv_device_get_integer_feature_value, name);
    }

    void setInteger(const std::string& name, int64_t value) override {
        feature(arv_device_set_integer_feature_value, name, value);
    }

    Range<int64_t> integerRange(const std::string& name) override {
        Range<int64_t> range{};
        feature(arv_device_get_integer_feature_bounds, name, &range.minimum, &range.maximum);
        return range;
    }

    double getFloat(const std::string& name) override { return feature(arv_device_get_float_feature_value, name); }

    void setFloat(const std::string& name, double value) override {
        feature(arv_device_set_float_feature_value, name, value);
    }

    Range<double> floatRange(const std::string& name) override {
        Range<double> range{};
        feature(arv_device_get_float_feature_bounds, name, &range.minimum, &range.maximum);
        return range;
    }

    std::string getText(const std::string& name) override {
        std::lock_guard lock(deviceMutex_);
        return textOf(checked(ErrorCode::Feature, name, arv_gc_feature_node_get_value_as_string, node(name)));
    }

    void setText(const std::string& name, const std::string& value) override {
        std::lock_guard lock(deviceMutex_);
        ArvGcFeatureNode* target = node(name);
        // An enumeration node counts as an integer to Aravis as well, so it is excluded first;
        // otherwise its entry names would be refused as no numbers.
        const bool numeric = !ARV_IS_GC_ENUMERATION(target) && (ARV_IS_GC_INTEGER(target) || ARV_IS_GC_FLOAT(target));
        if (ARV_IS_GC_BOOLEAN(target) ? value != "true" && value != "false" : numeric && !isNumber(value))
            throw Error(ErrorCode::Feature, name, fmt::format("'{}' is no value of this feature", value));
        checked(ErrorCode::Feature, name, arv_gc_feature_node_set_value_from_string, target, value.c_str());
    }

    void execute(const std::string& command) override { feature(arv_device_execute_command, command); }

    void allocateBuffers(uint32_t count) override {
        std::lock_guard lock(deviceMutex_);
        // The payload size follows from the camera's current settings, so whatever changes the
        // image size has to be set before this call.
        const std::size_t size = checked(ErrorCode::Feature, "PayloadSize", arv_camera_get_payload, camera_.get());
        buffers_.clear();
        try {
            while (buffers_.size() < count) {
                std::vector<uint8_t> memory(size, 255);
                // The Aravis buffer only points into `memory`. Moving the vector keeps its heap
                // block, so the pointer stays valid here and when `buffers_` grows.
                Owned<ArvBuffer> buffer(arv_buffer_new(size, memory.data()));
                buffers_.push_back({std::move(memory), std::move(buffer)});
            }
        } catch (const std::bad_alloc&) {
            // Leaves no partial set behind when memory runs out halfway.
            buffers_.clear();
            throw Error(ErrorCode::Stream, "allocateBuffers", "out of memory");
        }
    }

    void start() override {
        std::scoped_lock lock(deviceMutex_, streamMutex_);
        // Kept local until the acquisition runs. If a step before that throws, the stream is
        // released and `stream_` stays as it was.
        Owned<ArvStream> stream(
            checked(ErrorCode::Stream, "start", arv_camera_create_stream, camera_.get(), nullptr, nullptr));
        // The stream takes over the reference it is given, so each push gets an extra one and
        // `buffers_` keeps its own.
        for (const Buffer& buffer : buffers_)
            arv_stream_push_buffer(stream.get(), g_object_ref(buffer.handle.get()));
        // Read before the acquisition starts, as the level to compare with: an input that is
        // already high is no edge. A failing read also throws before the camera is running.
        const int64_t level = inputHandler_ ? getInteger(inputFeature_) : 0;
        checked(ErrorCode::Stream, "start", arv_camera_start_acquisition, camera_.get());

        stream_ = std::move(stream);
        // A new acquisition may count from anywhere, so its first complete frame reports no loss.
        nextFrameId_.reset();
        if (inputHandler_)
            inputThread_ = std::jthread([this, level](const std::stop_token& stop) { pollInput(level, stop); });
    }

    std::optional<Frame> grab(const std::stop_token& cancel) override {
        if (!stream_)
            throw Error(ErrorCode::Stream, "grab", "the camera is not started");
        while (!cancel.stop_requested()) {
            if (removed_)
                throw Error(ErrorCode::CameraRemoved, "grab", "the camera was removed");
            // The popped reference is dropped at the end of this statement. The pixels stay in
            // place, since `buffers_` holds both the memory and a reference, and the frame names
            // its buffer by index for requeue().
            if (const Owned<ArvBuffer> buffer{arv_stream_timeout_pop_buffer(stream_.get(), cancelLatency.count())})
                return frameIn(buffer.get());
        }
        return std::nullopt;
    }

    void requeue(const Frame& frame) override {
        std::lock_guard lock(streamMutex_);
        // After stop() there is no stream to give the buffer to, and nothing is lost, because
        // start() queues all the buffers anew.
        if (stream_)
            arv_stream_push_buffer(stream_.get(), g_object_ref(buffers_.at(frame.index).handle.get()));
    }

    void stop() override {
        // Assigning an empty jthread asks the old one to stop and joins it. This must come before
        // the locks: the thread takes `deviceMutex_` for each read, and joining it with that mutex
        // held would never end.
        inputThread_ = {};
        std::scoped_lock lock(deviceMutex_, streamMutex_);
        // A camera that is gone is not sent the stop command. For one that is present, a failure
        // is ignored, so stop() can serve the destructor.
        if (stream_ && !removed_)
            arv_camera_stop_acquisition(camera_.get(), nullptr);
        stream_.reset();
    }

    void watchInput(const std::string& name, std::function<void(Clock::time_point)> handler) override {
        getInteger(name); // fails now if there is no such feature
        // Takes effect at the next start(), which creates the polling thread. The handler is
        // called on that thread.
        inputFeature_ = name;
        inputHandler_ = std::move(handler);
    }

    void watchRemoval(std::function<void()> handler) override {
        std::lock_guard lock(removalMutex_);
        removalHandler_ = std::move(handler);
    }

private:
    struct Buffer {
        std::vector<uint8_t> memory;
        Owned<ArvBuffer> handle; ///< the stream has a reference of its own while the buffer is queued
    };

    ArvDevice* device() const { return arv_camera_get_device(camera_.get()); }

    template <class Result, class... Parameters, class... Arguments>
    Result feature(Result (*function)(Parameters...), const std::string& name, Arguments... arguments) {
        // The common path for access by feature name: it serializes the call and turns an Aravis
        // error into Error(Feature) with the name as its subject.
        std::lock_guard lock(deviceMutex_);
        return checked(ErrorCode::Feature, name, function, device(), name.c_str(), arguments...);
    }

    ArvGcFeatureNode* node(const std::string& name) const {
        // Callers hold `deviceMutex_`, as the lookup goes through the feature tree. The type check
        // is false for null as well, so an unknown name and a node that is no feature end in the
        // same error.
        ArvGcNode* found = arv_device_get_feature(device(), name.c_str());
        if (!ARV_IS_GC_FEATURE_NODE(found))
            throw Error(ErrorCode::Feature, name, "the camera has no such feature");
        return ARV_GC_FEATURE_NODE(found);
    }

    Frame frameIn(ArvBuffer* buffer) {
        // Only buffers from `buffers_` are ever queued, so the search finds the one that was
        // popped, and its position becomes the frame's index.
        const auto own = std::ranges::find(buffers_, buffer, [](const Buffer& each) { return each.handle.get(); });
        Frame frame{.index = static_cast<uint32_t>(own - buffers_.begin()), .arrival = Clock::now()};
        describeImage(buffer, frame);

        if (frame.complete) {
            const uint64_t id = arv_buffer_get_frame_id(buffer);
            // If 5 was expected and 8 arrives, 3 frames are missing. An id below the expected one
            // wraps round to a huge gap and is ignored like a restart of the count. Without an
            // expected id the gap is 0.
            if (const uint64_t gap = id - nextFrameId_.value_or(id); gap <= longestGap)
                frame.missedBefore = static_cast<uint32_t>(gap);
            // Set to the id of this frame and raised by the step below, so after frame 8 the next
            // one expected is 9.
            nextFrameId_ = id;
        }
        if (nextFrameId_)
            ++*nextFrameId_; // a damaged frame counts too, although it may not carry its own id
        return frame;
    }

    /// Aravis delivers no camera events, so the input is read over and over.
    void pollInput(int64_t level, const std::stop_token& stop) {
        // The pause stands in the loop header, so it follows a failed read too. A pulse that rises
        // and falls between two reads goes unseen.
        for (; !stop.stop_requested() && !removed_; std::this_thread::sleep_for(inputPollInterval)) {
            try {
                // getInteger() runs before the exchange, so a read that throws leaves `level` as
                // it was, and an edge during the failure is still found by the next read. Only a
                // rise from the previous level calls the handler, not a fall or a steady level.
                const int64_t previous = std::exchange(level, getInteger(inputFeature_));
                if (level > previous)
                    inputHandler_(Clock::now());
            } catch (const Error&) {
                // A read that was lost is made up by the next; a camera that is gone is reported by grab().
            }
        }
    }

    void onControlLost() {
        std::lock_guard lock(removalMutex_);
        // The exchange lets the handler run once, however often the signal comes. It runs with
        // `removalMutex_` held, so it must not call watchRemoval().
        if (!removed_.exchange(true) && removalHandler_)
            removalHandler_();
    }

    std::mutex removalMutex_;
    std::function<void()> removalHandler_;
    std::atomic<bool> removed_ = false;

    std::recursive_mutex deviceMutex_; ///< Aravis's feature tree is not thread-safe
    Owned<ArvCamera> camera_;          ///< after the members that its heartbeat thread uses

    std::vector<Buffer> buffers_;
    std::mutex streamMutex_; ///< against a requeue() during start() or stop()
    Owned<ArvStream> stream_;
    std::optional<uint64_t> nextFrameId_;

    std::string inputFeature_;
    std::function<void(Clock::time_point)> inputHandler_;
    std::jthread inputThread_;
};

class AravisSystem final : public System {
public:
    std::string description() const override { return "Aravis " ARAVIS_VERSION; }

    void setErrorPrinting(bool on) override { arv_debug_enable(on ? "all:1" : "all:0"); }

    std::vector<CameraInfo> findCameras(Transport transport) override {
        // Held until the list is copied: the index functions below read one list for the whole
        // process, which another search could replace meanwhile.
        const auto lock = select(transport);
        arv_update_device_list();
        std::vector<CameraInfo> cameras;
        for (unsigned index = 0; index < arv_get_n_devices(); ++index)
            cameras.push_back({.id = textOf(arv_get_device_id(index)),
                               .physicalId = textOf(arv_get_device_physical_id(index)),
                               .address = textOf(arv_get_device_address(index)),
                               .serial = textOf(arv_get_device_serial_nbr(index))});
        return cameras;
    }

    std::unique_ptr<Camera> open(Transport transport, const std::string& id, const StreamSettings& stream) override {
        const auto lock = select(transport);
        // The lock from select() is still held, so the id is looked up on the chosen transport
        // only.
        Owned<ArvCamera> camera(checked(ErrorCode::CameraNotFound, "open", arv_camera_new, id.c_str()));
        if (!camera)
            throw Error(ErrorCode::CameraNotFound, "open", "no camera " + id);
        // Read when a stream is made, so before the first start.
        if (stream.packetSocket && arv_camera_is_gv_device(camera.get()))
            arv_camera_gv_set_stream_options(camera.get(), *stream.packetSocket
                                                               ? ARV_GV_STREAM_OPTION_NONE
                                                               : ARV_GV_STREAM_OPTION_PACKET_SOCKET_DISABLED);
        return std::make_unique<AravisCamera>(std::move(camera));
    }

private:
    /// Leaves only `transport` enabled, for as long as the lock is held: the switches are process-wide.
    static std::unique_lock<std::mutex> select(Transport transport) {
        // Static, so that all AravisSystem objects share it, as they share the switches.
        static std::mutex mutex;
        std::unique_lock lock(mutex);
        for (unsigned index = 0; index < arv_get_n_interfaces(); ++index)
            arv_disable_interface(arv_get_interface_id(index));
        // Comes after all interfaces are disabled, so exactly the chosen one is left. This needs
        // toString() to give the name that Aravis uses for the interface.
        arv_enable_interface(toString(transport));
        return lock;
    }
};

} // namespace

std::unique_ptr<System> makeAravisSystem() {
    return std::make_unique<AravisSystem>();
}

} // namespace grabber

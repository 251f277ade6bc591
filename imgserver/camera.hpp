// What every camera of the server shares: identity, rectangle, images, colour tables, mirroring and rotation,
// health, linked views, digital zoom and the parameters a client may change. A derived class acquires the frames
// and reaches the camera's own features. Main thread, but for `getId` and `commitParam`, which a grab thread calls.
#pragma once

#include "ifaces/vistral_ifc/zurovo.hpp"
#include "imgserver/config.hpp"
#include "imgserver/sources.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace imgserver {

class Camera;
class CamobjMng;
class Filter;

/// A camera feature that a client may read and change.
class Param {
public:
    Param(std::string name) : name_(std::move(name)) {}
    virtual ~Param() = default;

    virtual void init(Camera& camera) = 0;
    /// Takes the new value as the current one, once the camera has taken it.
    virtual void commit() = 0;

    virtual int setNewVal(double);
    virtual int getValue(double&);
    virtual int getRange(double&, double&);
    virtual int setNewVal(int32_t);
    virtual int getValue(int32_t&);
    virtual int getRange(int32_t&, int32_t&);
    virtual int setNewVal(const std::string&);
    virtual int getValue(std::string&);
    virtual int getRange(std::string&);

    const std::string& getName() const { return name_; }
    bool supported() const { return supported_; }

protected:
    int wrongType(const char* operation);

    std::string name_;
    bool supported_ = false;
};

/// Where a frame comes from and how it is turned.
struct FrameShape {
    const uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    int32_t bpl = 0;
    bool swap = false;
    uint16_t mirror = 0, rotation = 0;
};

class Camera {
public:
    explicit Camera(CamobjMng& manager);
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;
    virtual ~Camera();

    /// True once for each new state of the client's single-image grab, which it writes.
    virtual bool getGrabState(uint16_t& state);
    virtual int startGrab() = 0;
    virtual int cancelGrab() = 0;
    virtual void printInfo() = 0;
    virtual int doCommitParams() = 0;
    virtual void doCloseApp() = 0;
    /// On the main thread, for each message that a frame is there.
    virtual void processImage() = 0;
    virtual void stopLoop() = 0;
    virtual int startLoop() = 0;
    virtual int createBuffers() = 0;
    virtual void destroyBuffers() = 0;
    virtual int initDouble(const std::string& name, double& minimum, double& maximum, double& value) = 0;
    virtual int initInt32(const std::string& name, int32_t& minimum, int32_t& maximum, int32_t& value) = 0;
    virtual int initEnum(const std::string& name, std::string& value) = 0;
    virtual int doSetDouble(Param& parameter, double value) = 0;
    virtual int doSetInt32(Param& parameter, int32_t value) = 0;
    virtual int doSetEnum(Param& parameter, const std::string& value) = 0;
    virtual int doExecCommand(Param& parameter) = 0;
    virtual void doTrgCntChg() = 0;

    /// Any thread: a camera's threads report under its id.
    int16_t getId() const { return id_.load(std::memory_order_relaxed); }
    void setId(int16_t id) { id_ = id; }
    const std::string& getMac() const { return mac_; }
    const std::string& getMacOrig() const { return macOrig_; }
    void setMac(const std::string& address);
    const std::string& getIp() const { return ip_; }
    void setIp(const std::string& ip) { ip_ = ip; }
    int16_t getLivemode() const { return livemode_; }
    void setLivemode(int16_t mode) { livemode_ = mode; }
    void getMrt(uint16_t& mirror, uint16_t& rotation) const { mirror = mirror_, rotation = rotation_; }
    void setMrt(uint16_t mirror, uint16_t rotation) { mirror_ = mirror, rotation_ = rotation; }
    void setLut(const zurovo::zurovo_lut& lut) { lut_ = lut; }
    const vorn::Lrect& getCamrect() const { return camrect_; }
    void setCamrect(const vorn::Lrect& rect);
    vorn::Lrect getCliprect() const { return cliprect_; }
    const zurovo::zurovo_imghdr& getImageHdr() const { return header_; }
    const std::vector<uint8_t>& getImageData() const { return grabImage_; }
    SourceImage liveImage() const;
    const zurovo::zurovo_cam_health& getHealth() const { return health_; }
    uint32_t getTrgCnt() const { return trgcnt_; }
    bool running() const { return running_; }

    void linkView(ViewLink& view);
    void unlinkView(ViewLink& view);
    void refreshViews();
    bool isLinked() const { return !views_.empty(); }

    bool supportsDouble(const std::string& name);
    bool supportsInt32(const std::string& name);
    bool supportsEnum(const std::string& name);
    int getDouble(const std::string& name, double& value);
    int getDoubleRange(const std::string& name, double& minimum, double& maximum);
    int setDouble(const std::string& name, double value);
    int getInt32(const std::string& name, int32_t& value);
    int getInt32Range(const std::string& name, int32_t& minimum, int32_t& maximum);
    int setInt32(const std::string& name, int32_t value);
    int getEnum(const std::string& name, std::string& value);
    int getEnumRange(const std::string& name, std::string& range);
    int setEnum(const std::string& name, const std::string& value);
    int execCommand(const std::string& name);
    Param* findParam(const std::string& name);

    void createParams(const std::string& model, bool withParams);
    void initParams();
    void destroyParams();

    void initZoom();
    int setZoom(double value);
    const vorn::Lrect& zoomRect() const { return zoomRect_; }

    /// Applies the camera's configuration section, restarting acquisition when the rectangle changed.
    int commitParams(const SvrCfg& config);
    void closeApp();
    void setHealth(zurovo::Health state);
    void setTrgCnt(uint32_t count);

    /// The live image from a frame: colour tables, turn, zoom, filter, monitor tables and the zoom label.
    void prepareShowImage(const FrameShape& frame);
    /// The grab image from a frame: colour tables, turn and zoom only.
    void prepareGrabImage(const FrameShape& frame);
    /// Into a destination of dw x dh pixels.
    void convertImage(const FrameShape& frame, uint8_t* destination, int32_t dw, int32_t dh) const;
    /// One line through the colour tables; backward lines are written from their end.
    void copyImgLine(const uint8_t* source, uint8_t* destination, int32_t pixels, bool forward, bool swap) const;

protected:
    CamobjMng& manager() { return manager_; }
    /// The client's single-image grab: whether one waits for its image, and its three reported states.
    bool grabActive() const { return grabActive_; }
    void grabStarted();
    void grabDelivered();
    void grabCancelled();
    /// Takes a parameter's new value as its current one; any thread.
    void commitParam(Param& parameter);
    int32_t interPacketDelay() const { return interPacketDelay_; }
    bool zoomOn() const;

private:
    void magnify(const uint8_t* source, uint8_t* destination) const;
    void computeZoomRect();

    CamobjMng& manager_;
    std::string mac_, macOrig_, ip_;
    vorn::Lrect camrect_, cliprect_;
    std::atomic<int16_t> id_ = -1; // set on the main thread
    int16_t livemode_ = 1;
    uint16_t mirror_ = 0, rotation_ = 0;
    std::vector<uint8_t> grabImage_, liveImage_, zoomImage_, convertedImage_;
    uint32_t imageSize_ = 0, liveBpl_ = 0;
    uint32_t trgcnt_ = 0;
    std::vector<ViewLink*> views_;
    std::vector<std::unique_ptr<Param>> params_;
    mutable std::mutex values_; // guards the parameters' current values, which a grab thread commits
    zurovo::zurovo_lut lut_ = CamCfg::identityLut();
    zurovo::zurovo_imghdr header_{};
    bool running_ = false;
    bool grabActive_ = false;
    bool grabStateChanged_ = false;
    uint16_t grabState_ = uint16_t(zurovo::GrabState::done);
    vorn::Lrect zoomRect_{0, 0, 1280, 1024};
    double zoomMin_ = 1.0, zoomMax_ = 4.0, zoomValue_ = 1.0;
    int32_t labelX_ = 5, labelY_ = 5;
    int32_t interPacketDelay_ = -1;
    zurovo::zurovo_cam_health health_;
};

/// A camera without parameters or buffers of its own: it commits, loops and closes with nothing to do, and every
/// parameter request fails with -1. A derived class supplies the grabbing and the image processing.
class PlainCamera : public Camera {
public:
    using Camera::Camera;

    void printInfo() override {}
    int doCommitParams() override { return 0; }
    void doCloseApp() override {}
    void stopLoop() override {}
    int startLoop() override { return 0; }
    int createBuffers() override { return 0; }
    void destroyBuffers() override {}
    int initDouble(const std::string&, double&, double&, double&) override { return -1; }
    int initInt32(const std::string&, int32_t&, int32_t&, int32_t&) override { return -1; }
    int initEnum(const std::string&, std::string&) override { return -1; }
    int doSetDouble(Param&, double) override { return -1; }
    int doSetInt32(Param&, int32_t) override { return -1; }
    int doSetEnum(Param&, const std::string&) override { return -1; }
    int doExecCommand(Param&) override { return -1; }
    void doTrgCntChg() override {}
};

} // namespace imgserver

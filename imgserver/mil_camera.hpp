// A network camera of the grabber layer: its identity, its features, and one grab thread that grabs back to back
// into the camera's buffers while the main thread prepares the frames the thread hands it. A second thread ends a
// grab that waits too long, so that queued feature writes are served while the web stands.
#pragma once

#include "imgserver/camera.hpp"
#include "platform/grabber/camera.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace imgserver {

class CamobjMil final : public Camera {
public:
    /// Grab errors as the main thread judges them: no frame before the time-out, and any other failure.
    static constexpr int32_t errorTimeout = 4418;

    CamobjMil(CamobjMng& manager, std::unique_ptr<grabber::Camera> camera, std::string deviceId, int32_t device,
              int32_t buffers, bool withParams);
    ~CamobjMil() override;

    const std::string& deviceId() const { return deviceId_; }
    int32_t device() const { return device_; }
    int initDigitizer(const grabber::CameraInfo& info);

    int startGrab() override;
    int cancelGrab() override;
    void printInfo() override;
    /// Names the camera in the trace when its grabs begin or cease to time out.
    void noteSilence(bool silent);
    int doCommitParams() override;
    void doCloseApp() override {}
    void processImage() override;
    void stopLoop() override { haltThread(); }
    int startLoop() override { return runThread(); }
    int createBuffers() override;
    void destroyBuffers() override;
    int initDouble(const std::string& name, double& minimum, double& maximum, double& value) override;
    int initInt32(const std::string& name, int32_t& minimum, int32_t& maximum, int32_t& value) override;
    int initEnum(const std::string& name, std::string& value) override;
    int doSetDouble(Param& parameter, double value) override;
    int doSetInt32(Param& parameter, int32_t value) override;
    int doSetEnum(Param& parameter, const std::string& value) override;
    int doExecCommand(Param& parameter) override;
    void doTrgCntChg() override;

private:
    /// Work for the grab thread.
    enum Request : uint32_t {
        none = 0x01,
        stop = 0x02,
        grabNext = 0x04,
        writeDouble = 0x08,
        writeInt32 = 0x10,
        writeText = 0x20,
        executeCommand = 0x100,
    };
    /// A grab into one of the camera's buffers, good or not.
    struct Grabbed {
        std::optional<grabber::Frame> frame;
        int32_t error = 0;
        bool grabMark = false;
    };

    void inquireInfo();
    std::string text(const std::string& feature);
    int queue(Param& parameter, uint32_t request, const std::function<void()>& keep);
    int runThread();
    void haltThread();
    void threadMainloop();
    void timeoutLoop(std::stop_token stop);
    void serveRequests(uint32_t flags);
    void grabOne();
    void signal();
    bool cameraHook();
    FrameShape shapeOf(const grabber::Frame& frame, bool swap) const;

    std::unique_ptr<grabber::Camera> camera_;
    std::string deviceId_;
    int32_t device_;
    int32_t buffers_;

    std::mutex mutex_; // guards this group
    std::condition_variable wake_;
    bool signalled_ = false; // the auto-reset event
    std::deque<Grabbed> ready_;
    int32_t free_ = 0;
    bool grabbing_ = false;
    bool grabbingMarked_ = false; // the running grab delivers the client's single image
    bool stopping_ = false;
    uint32_t requestFlags_ = none;
    int32_t threadState_ = 0;
    bool grabRequest_ = false;
    bool commandActive_ = false;
    Param* pending_ = nullptr;
    std::string pendingName_, pendingText_;
    double pendingDouble_ = 0;
    int32_t pendingInt32_ = 0;
    std::stop_source grabStop_;
    std::optional<std::chrono::steady_clock::time_point> grabDeadline_;
    std::condition_variable deadlineChanged_;

    std::jthread thread_;
    std::jthread timeoutThread_;

    // main thread only
    int32_t grabCounter_ = 0; // grab thread only
    int32_t good_ = 0, bad_ = 0, watchdog_ = 0;
    uint32_t triggersAtCheck_ = 0;
    bool silent_ = false; ///< the last grab timed out

    std::string vendor_, model_, version_, serial_, info_, userName_;
};

/// Finds the network cameras of one transport, makes a camera of each and hands it to the manager.
class CamdrvMil {
public:
    CamdrvMil(CamobjMng& manager, grabber::System& system, std::optional<grabber::Transport> transport, int32_t buffers,
              int32_t devices, bool withParams);
    ~CamdrvMil();

    int init();
    int searchCameras();
    void term();
    void removeCamera(int32_t id);
    void remAllCameras();
    bool hasCamera(const std::string& deviceId) const;

private:
    void remove(std::unique_ptr<CamobjMil>& camera);

    CamobjMng& manager_;
    grabber::System& system_;
    std::optional<grabber::Transport> transport_;
    int32_t buffers_, devices_;
    bool withParams_;
    bool open_ = false;
    std::vector<std::unique_ptr<CamobjMil>> cameras_;
};

/// How a failure of the camera layer reaches standard output: its function and its text.
void printCameraError(const grabber::Error& error, int32_t code);

} // namespace imgserver

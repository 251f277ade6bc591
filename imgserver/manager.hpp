// The camera manager: owns every camera through its two drivers, addresses cameras by their configured id,
// processes configuration commits, restarts the network-camera driver when cameras are missing or fail, and tells
// the request server what its clients must hear. Grab threads reach it only through `post`; everything else runs on
// the main thread.
#pragma once

#include "imgserver/camera.hpp"
#include "imgserver/sources.hpp"
#include "platform/grabber/camera.hpp"
#include "platform/vorn/loop/event.hpp"
#include "platform/vorn/loop/timer.hpp"

#include <deque>
#include <mutex>
#include <optional>

namespace imgserver {

class CamdrvMil;
class CamdrvZel;
class Filter;

/// What the manager tells the request server, on the main thread.
class Reports {
public:
    virtual void informCamlist() = 0;
    virtual void informCfgready() = 0;
    virtual void informHealthstate() = 0;
    virtual void informGrabstate() = 0;
    virtual void informParamresult(int16_t camera, bool ok) = 0;

protected:
    ~Reports() = default;
};

/// The messages by which cameras and their threads reach the main thread; the camera id travels with them.
enum class Message : int32_t {
    processImage = 1024,
    paramDone = 1025,
    paramFailed = 1026,
    commit = 1027,
    unused = 1028,
    removed = 1029,
    notFunctioning = 1030,
};

struct ManagerSettings {
    grabber::System& system;
    /// Nothing: no network camera is searched.
    std::optional<grabber::Transport> transport;
    bool withParams = false;
    /// The address of the live-image server.
    std::string zelPort = "zel_liveimg";
};

class CamobjMng final : public CameraAccess {
public:
    static constexpr std::chrono::milliseconds retryPeriod{10000};

    CamobjMng(Filter& filter, Reports& reports, SvrCfg& config, const ManagerSettings& settings);
    ~CamobjMng();

    /// Any thread, under any lock.
    void post(Message message, int16_t camera);
    Filter& getFilter() { return filter_; }
    const SvrCfg& config() const { return config_; }

    void insertCamobj(Camera& camera);
    void removeCamobj(Camera& camera);
    void updateCamlist();
    void informCamlist() { reports_.informCamlist(); }
    void informHealthstate() { reports_.informHealthstate(); }
    void informGrabstate() { reports_.informGrabstate(); }

    std::vector<int16_t> getCamlist() const;
    std::vector<int16_t> getValidCamlist() const;
    /// The first camera with a new grab state: its id and state; -1 and 0 without one.
    std::pair<int16_t, uint16_t> getGrabState();
    Camera* find(int32_t id) const;

    int commitConfig();
    int closeApp();
    int searchCameras();

    /// A parameter of a camera with its support: 0 with zeros when the camera lacks it, -1 without the camera or
    /// when a supported value cannot be read.
    int getInt32(int32_t id, const std::string& name, int32_t& value, int32_t& minimum, int32_t& maximum,
                 uint32_t& support);
    int getDouble(int32_t id, const std::string& name, double& value, double& minimum, double& maximum,
                  uint32_t& support);
    /// The texts stay as they were unless both are read.
    int getEnum(int32_t id, const std::string& name, std::string& value, std::string& range, uint32_t& support);

    std::optional<SourceImage> liveImage(int32_t id) const override;
    std::optional<vorn::Lrect> clipRect(int32_t id) const override;
    int link(int32_t id, ViewLink& view) override;
    void unlink(int32_t id, ViewLink& view) override;
    void unlinkAll(ViewLink& view) override;

    bool timerArmed() const { return timer_.armed(); }
    CamdrvZel* zelDriver() { return zel_.get(); }

private:
    struct Entry {
        std::string key;
        Camera* camera;
    };

    void drain();
    void messageProc(Message message, int16_t camera);
    void processCommit();
    void removeDriver();
    void timerProc();
    void startupSearch();

    Filter& filter_;
    Reports& reports_;
    SvrCfg& config_;
    bool withParams_;
    std::vector<Entry> cameras_;
    vorn::Timer timer_;
    bool commitInProgress_ = false;
    bool removalInProgress_ = false;

    std::mutex mutex_; // guards `messages_`
    std::deque<std::pair<Message, int16_t>> messages_;
    vorn::kernel_event wakeup_;

    std::unique_ptr<CamdrvMil> mil_;
    std::unique_ptr<CamdrvZel> zel_;
};

} // namespace imgserver

// Cameras fed with the inspection's live images: one client of the inspection's image-view server, and a camera
// for every view that the configuration names with the type "ZEL" and the server offers. Main thread only.
#pragma once

#include "ifaces/vistral_ifc/iimgview.hpp"
#include "imgserver/camera.hpp"

#include <list>

namespace imgserver {

class CamobjZel final : public PlainCamera {
public:
    CamobjZel(CamobjMng& manager, const std::string& view);

    /// Takes the image as the camera's newest frame.
    void updateImage(const vorn::image& image);
    const std::string& viewName() const { return view_; }

    int startGrab() override;
    int cancelGrab() override;
    void processImage() override;

private:
    std::string view_;
    vorn::image image_;
    std::vector<uint8_t> grey_; // a grey image's pixels, blue first
};

class CamdrvZel {
public:
    CamdrvZel(CamobjMng& manager, const std::string& portAddress);
    ~CamdrvZel();

    /// Connects the configured live-image cameras whose views the server offers: their number.
    int searchCameras(const SvrCfg& config);
    /// Asks the server to stop sending the views of all cameras; the cameras stay.
    void detachAllCameras();

private:
    struct SearchCam {
        std::string name;
        int32_t id;
    };

    void cbOpen();
    void cbClose();
    void cbRespond(int16_t result);
    void cbRefresh();
    void checkCamAssign(const vorn::Mstr& views);
    bool connectCamera(const std::string& name);
    CamobjZel* findCamera(const std::string& name, bool validOnly);
    void addCamera(const std::string& name);
    void removeCamera(const std::string& name);
    void remAllCameras();
    void remove(std::list<std::unique_ptr<CamobjZel>>::iterator camera);
    void enableViews();

    CamobjMng& manager_;
    iimgview::Client scpZelLiveimg_;
    vorn::Mstr views_, enable_, disable_;
    std::vector<SearchCam> search_;
    std::list<std::unique_ptr<CamobjZel>> cameras_;
    bool inFlight_ = false;
};

} // namespace imgserver

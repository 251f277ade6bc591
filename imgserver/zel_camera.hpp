// Cameras fed with the inspection's live images: one client of the inspection's image-view server, and a camera
// for every view that the configuration names with the type "ZEL" and the server offers. Main thread only.
//
// A grab asks the image-view server a question on the port that brings the images, and takes the first image that
// comes after the answer. The grab's request comes on a connection of its own, which may overtake images the server
// sent long before: a view moved like a camera (its move told done only once the server answered the move) would
// otherwise be grabbed at a place it has left. The server's messages to this process keep their order, so an image
// after the answer was sent after the server heard of the grab.
#pragma once

#include "ifaces/vistral_ifc/iimgview.hpp"
#include "imgserver/camera.hpp"

#include <list>

namespace imgserver {

class CamdrvZel;

class CamobjZel final : public PlainCamera {
public:
    CamobjZel(CamobjMng& manager, CamdrvZel& driver, const std::string& view);

    /// Takes the image as the camera's newest frame.
    void updateImage(const vorn::image& image);
    const std::string& viewName() const { return view_; }
    /// The server has answered a question asked since the grab began, or cannot be asked: the next image delivers it.
    void serverCaughtUp() { awaitsServer_ = false; }

    int startGrab() override;
    int cancelGrab() override;
    void processImage() override;

private:
    CamdrvZel& driver_;
    std::string view_;
    vorn::image image_;
    std::vector<uint8_t> grey_; // a grey image's pixels, blue first
    bool awaitsServer_ = false; // the active grab waits for the server's answer before an image delivers it
};

class CamdrvZel {
public:
    CamdrvZel(CamobjMng& manager, const std::string& portAddress);
    ~CamdrvZel();

    /// Connects the configured live-image cameras whose views the server offers: their number.
    int searchCameras(const SvrCfg& config);
    /// Asks the server to stop sending the views of all cameras; the cameras stay.
    void detachAllCameras();
    /// Asks the server about the camera's view, and tells the camera when it has answered.
    void catchUp(CamobjZel& camera);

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
    /// Sends the next request: the pending enable and disable lists first, then the question for grabs.
    void sendRequest();
    void queryViews();
    void caughtUp(const vorn::Mstr& views);

    /// The one request that the port may have outstanding.
    enum class InFlight { none, enable, query };

    CamobjMng& manager_;
    iimgview::Client scpZelLiveimg_;
    vorn::Mstr views_, enable_, disable_;
    vorn::Mstr catchUp_, querying_; // the views of grabs whose question is still to be sent, and the ones it asks
    std::vector<SearchCam> search_;
    std::list<std::unique_ptr<CamobjZel>> cameras_;
    InFlight inFlight_ = InFlight::none;
};

} // namespace imgserver

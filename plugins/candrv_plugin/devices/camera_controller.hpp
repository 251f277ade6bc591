// The `iwscctrl` server that the camera controller and its simulator share: the camera's data as the class holds
// it, and the flash with its one pending change. The class writes the change in its own way and then confirms it
// with `action_FlashStateRsp`; the client whose change is pending and who leaves gets no answer, and a flash left on
// by it is switched off.
#pragma once

#include "ifaces/candrv_ifc/iwscctrl.hpp"
#include "platform/vorn/fsm/tables.hpp"
#include "platform/vorn/objects/applobjct.hpp"

#include <array>

#include <utility>

namespace canbus {

/// What `iwscctrl` tells of the camera.
struct CameraData {
    vorn::Str name;
    vorn::Str macAddress;
    vorn::Lpnt resolution;
    vorn::Lpnt offset;
    vorn::Lpnt imageSize;
    uint8_t mirror = 0; ///< 0 none, 1 vertical, 2 horizontal
    uint16_t rotation = 0;
    vorn::Mstr flashList;
    std::vector<vorn::rgb24> lut;
};

/// The answer of `getCameraId` for a node: the low four bits less one, and -1 (as the interface's uint16) for 0.
constexpr uint16_t cameraIdOfNode(int nodeId) {
    const int id = (nodeId & 0x0F) - 1;
    return static_cast<uint16_t>(id < 0 ? -1 : id);
}

constexpr const char* mirrorName(uint8_t mirror) {
    return mirror == 1 ? "vertical" : mirror == 2 ? "horizontal" : "off";
}

/// The start-up chain: the configuration, the flash names, the colour table, each state of a read moving on by
/// `done`, each group by `next` and `restart`; the last group leaves for stReady.
template <class T, class State, class Done>
constexpr auto cameraReadRows(Done done, vorn::rows::Call<T, bool> next, vorn::rows::Call<T, void> restart) {
    using namespace vorn::rows;
    using R = Transition<T, State>;
    return std::array{
        R{State::stReadCnf, done, State::stReadCnfInfo},
        R{State::stReadCnfInfo, evTrans, State::stReadFlsName, when(next), then(restart)},
        R{State::stReadCnfInfo, evTrans, State::stReadCnf},
        R{State::stReadFlsName, done, State::stReadFlsNameInfo},
        R{State::stReadFlsNameInfo, evTrans, State::stReadLut, when(next), then(restart)},
        R{State::stReadFlsNameInfo, evTrans, State::stReadFlsName},
        R{State::stReadLut, done, State::stReadLutInfo},
        R{State::stReadLutInfo, evTrans, State::stReady, when(next), then(restart), leaving(State::stInitRsc)},
        R{State::stReadLutInfo, evTrans, State::stReadLut},
    };
}

class camera_controller : public vorn::applobjct {
protected:
    enum Event { evRspOk, evRspFail, evChange, evPoll };

    virtual const CameraData& camera() const = 0;
    virtual uint16_t cameraId() const = 0;

    Port<iwscctrl::Server> spWscCtrl{
        this,
        "spWscCtrl",
        {.detach = [this](const vorn::cltpctxt& client) { clientLeft(client, ".spWscCtrl_detach\n"); },
         .abort = [this](const vorn::cltpctxt& client) { clientLeft(client, ".spWscCtrl_abort\n"); },
         .getTriggerCnt = [this] { return triggerCount; },
         .getMacAddress = [this] { return camera().macAddress; },
         .getCameraId = [this] { return cameraId(); },
         .getCameraName = [this] { return camera().name; },
         .getCameraResolution = [this] { return camera().resolution; },
         .getCameraOffset = [this] { return camera().offset; },
         .getCameraImageSize = [this] { return camera().imageSize; },
         .getCameraMirror = [this] { return vorn::Str(mirrorName(camera().mirror)); },
         .getCameraRotation = [this] { return static_cast<int16_t>(camera().rotation); },
         .getFlashList = [this] { return camera().flashList; },
         .getFlashState = [this] { return flashState != 0; },
         .getLut = [this] { return camera().lut; },
         .setFlashState = on(&camera_controller::spWscCtrl_setFlashState)}};

    int step = 0;              ///< of the current group of start-up reads
    bool configReady = false;  ///< the group is complete
    uint32_t triggerCount = 0; ///< as last published
    uint32_t flashState = 0;   ///< 0 off, 1 on, as last written to the device
    uint32_t flashReq = 0;     ///< asked for
    uint32_t flashWriting = 0; ///< being written
    bool changeDue = false;    ///< a change waits for stIdle
    vorn::cltpctxt pending;    ///< whose change is being written

    void action_InitConfig() {
        diagn(".action_InitConfig()\n");
        step = 0;
        configReady = false;
    }

    bool guard_ConfigReady() const { return configReady; }

    void spWscCtrl_setFlashState(const vorn::cltpctxt& client, bool on) {
        diagn(".WscCtrl_setFlashState=%u\n", on);
        if (on == (flashState != 0))
            return client.respond(0);
        flashReq = on;
        pending = client;
        requestChange();
    }

    void clientLeft(const vorn::cltpctxt& client, const char* trace) {
        diagn(trace);
        if (!pending || client != pending)
            return;
        pending = {};
        // A change still on its way may switch the flash on; it is switched off after it.
        if (flashState == 0 && flashReq == 0)
            return;
        flashReq = 0;
        requestChange();
    }

    void requestChange() {
        changeDue = true;
        fsm_event(evChange);
    }

    /// stIdle: a change that was asked for while the class was busy is carried out now.
    void enter_stIdle() {
        diagn(".enter_stIdle()\n");
        run();
        if (changeDue)
            fsm_event(evChange);
    }

    void leave_stIdle() {
        diagn(".leave_stIdle()\n");
        halt();
    }

    /// The value to write now; the change is no longer due.
    bool beginFlashWrite() {
        changeDue = false;
        flashWriting = flashReq != 0 ? 1 : 0;
        return flashWriting != 0;
    }

    /// The device holds what was written; a change asked for meanwhile follows from stIdle.
    void action_FlashStateRsp() {
        diagn(".action_FlashStateRsp()\n");
        flashState = flashWriting;
        spWscCtrl.cbFlashState();
        std::exchange(pending, {}).respond(0);
    }

    /// A change that can no longer be written is refused.
    void closeServer() {
        changeDue = false;
        if (pending)
            std::exchange(pending, {}).respond(-1);
        spWscCtrl.close();
    }
};

} // namespace canbus

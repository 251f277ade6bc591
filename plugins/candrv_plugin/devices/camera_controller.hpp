// The `iwscctrl` server that the camera controller and its simulator share: the camera's data as the class holds
// it, and the flash with its one pending change. The class writes the change in its own way and then confirms it
// with `action_FlashStateRsp`; the client whose change is pending and who leaves gets no answer, and a flash left on
// by it is switched off. Each class lists its whole machine in its own table, with its own entries of the start-up
// reads (enter_stReadCnf and the others) and its own close_rsc.
#pragma once

#include "ifaces/candrv_ifc/iwscctrl.hpp"
#include "platform/vorn/fsm/tables.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "plugins/candrv_plugin/common/period_timer.hpp"
#include "plugins/common/canopen/prelude.hpp"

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

class camera_controller : public vorn::applobjct {
public:
    /// The states of the start-up reads and of the service, which each class lists in its table beside its own.
    enum CameraState {
        stReadCnf,
        stReadCnfInfo,
        stReadFlsName,
        stReadFlsNameInfo,
        stReadLut,
        stReadLutInfo,
        stIdle,
        stFlashState
    };

protected:
    enum Event { evRspOk, evRspFail, evChange, evPoll };

    virtual const CameraData& camera() const = 0;
    virtual uint16_t cameraId() const = 0;

    /// Once a second while the server is open; the class arms the timer again.
    virtual void poll() = 0;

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

    int step = 0;                                    ///< of the current group of start-up reads
    bool configReady = false;                        ///< the group is complete
    uint32_t triggerCount = 0;                       ///< as last published
    uint32_t flashState = 0;                         ///< 0 off, 1 on, as last written to the device
    uint32_t flashReq = 0;                           ///< asked for
    uint32_t flashWriting = 0;                       ///< being written
    bool changeDue = false;                          ///< a change waits for stIdle
    vorn::cltpctxt pending;                          ///< whose change is being written
    PeriodTimer pollTimer{[this] { poll(); }, 1000}; // ms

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

    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        spWscCtrl.open();
        pollTimer.arm();
        halt();
    }

    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        pollTimer.disarm();
        closeServer();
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

/// The state type of a controller, with the states of its own enumeration if it has one.
template <class... Own>
struct CameraStates : vorn::rows::StateOf<prelude::Common, camera_controller::CameraState, Own...> {
    using vorn::rows::StateOf<prelude::Common, camera_controller::CameraState, Own...>::StateOf;
    using enum prelude::Common;
    using enum camera_controller::CameraState;
};

} // namespace canbus

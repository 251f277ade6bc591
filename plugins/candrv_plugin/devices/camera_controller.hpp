// The `iwscctrl` server that the camera controller and its simulator share: the camera's data as the class holds
// it, and the flash with its one pending change. The class writes the change in its own way and then confirms it
// with `action_FlashStateRsp`; the client whose change is pending and who leaves gets no answer, and a flash left on
// by it is switched off.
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
    /// The states of the start-up reads and of the service, beside the prelude's.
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

    /// The start-up reads: each state's entry reads one value of its group, or takes it, and counts the step.
    virtual void enter_stReadCnf() = 0;
    virtual void enter_stReadCnfInfo() = 0;
    virtual void enter_stReadFlsName() = 0;
    virtual void enter_stReadFlsNameInfo() = 0;
    virtual void enter_stReadLut() = 0;
    virtual void enter_stReadLutInfo() = 0;
    virtual void close_rsc() = 0;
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

    /// A row's call of one of the virtual members above, which runs the class's own. The compiler cannot take a
    /// base's virtual member as a member of the class while it builds the tables, so the row calls this instead.
    template <class T, void (camera_controller::*member)()>
    static void virtualCall(T& self) {
        (static_cast<camera_controller&>(self).*member)();
    }

    template <class T, class State>
    friend constexpr auto cameraStartStates(State first, State firstStep);
    template <class T, class State, class Done>
    friend constexpr auto cameraStartRows(State first, Done done);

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

    virtual void leave_stOperational() {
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

/// The prelude beginning in `first`, the reads below stInitRsc from `firstStep` on, and the service up to stIdle.
template <class T, class State>
constexpr auto cameraStartStates(State first, State firstStep) {
    using namespace prelude;
    using S = StateRow<T, State>;
    using C = camera_controller;
    using enum C::CameraState;
    // clang-format off
    return join(formAStates<T, State>(&C::action_InitConfig, C::virtualCall<T, &C::close_rsc>, stOperational, firstStep, first), std::array{
        S{stReadCnf,         stInitRsc,     leaf,            C::virtualCall<T, &C::enter_stReadCnf>},
        S{stReadCnfInfo,     stInitRsc,     leaf,            C::virtualCall<T, &C::enter_stReadCnfInfo>},
        S{stReadFlsName,     stInitRsc,     leaf,            C::virtualCall<T, &C::enter_stReadFlsName>},
        S{stReadFlsNameInfo, stInitRsc,     leaf,            C::virtualCall<T, &C::enter_stReadFlsNameInfo>},
        S{stReadLut,         stInitRsc,     leaf,            C::virtualCall<T, &C::enter_stReadLut>},
        S{stReadLutInfo,     stInitRsc,     leaf,            C::virtualCall<T, &C::enter_stReadLutInfo>},
        S{stOperational,     stReady,       initial(stIdle), &C::enter_stOperational, C::virtualCall<T, &C::leave_stOperational>},
        S{stIdle,            stOperational, leaf,            &C::enter_stIdle,        &C::leave_stIdle},
    });
    // clang-format on
}

/// The prelude's rows from `first`, a refusal in the start-up or in the service, the start-up chain and a change
/// from stIdle. The chain reads the configuration, the flash names and the colour table, each state of a read
/// moving on by `done`, each group when it is complete; the last group leaves for stReady.
template <class T, class State, class Done>
constexpr auto cameraStartRows(State first, Done done) {
    using namespace prelude;
    using R = Transition<T, State>;
    using C = camera_controller;
    using enum C::Event;
    using enum C::CameraState;
    constexpr auto next = &C::guard_ConfigReady;
    constexpr auto restart = &C::action_InitConfig;
    // clang-format off
    return join(formAReadinessRows<T, State>(first), std::array{
        R{stInitRsc,         evRspFail,   stFailure},
        R{stFailure,         evRscChange, stInitRsc},
        R{stReady,           evRscChange, stInitRsc},
        R{stReady,           evRspFail,   stFailure},
        R{stIdle,            evChange,    stFlashState},
        R{stReadCnf,         done,        stReadCnfInfo},
        R{stReadCnfInfo,     evTrans,     stReadFlsName,     when(next), then(restart)},
        R{stReadCnfInfo,     evTrans,     stReadCnf},
        R{stReadFlsName,     done,        stReadFlsNameInfo},
        R{stReadFlsNameInfo, evTrans,     stReadLut,         when(next), then(restart)},
        R{stReadFlsNameInfo, evTrans,     stReadFlsName},
        R{stReadLut,         done,        stReadLutInfo},
        R{stReadLutInfo,     evTrans,     stReady,           when(next), then(restart), leaving(stInitRsc)},
        R{stReadLutInfo,     evTrans,     stReadLut},
    });
    // clang-format on
}

/// The state type of a controller, with the states of its own enumeration if it has one.
template <class... Own>
struct CameraStates : vorn::rows::StateOf<prelude::Common, camera_controller::CameraState, Own...> {
    using vorn::rows::StateOf<prelude::Common, camera_controller::CameraState, Own...>::StateOf;
    using enum prelude::Common;
    using enum camera_controller::CameraState;
};

} // namespace canbus

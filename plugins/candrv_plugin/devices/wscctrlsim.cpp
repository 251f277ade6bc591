/*
 * Runs the start-up loops of a camera controller on evTrans alone, so no state waits for an answer
 * and only the counter step with configReady ends each loop. The loops count and log but store
 * nothing: clients get their data from camera(), which copies the attributes at each call, and
 * from a colour table built with the object. In operation a flash change passes through
 * stFlashState and straight back to stIdle, where action_FlashStateRsp completes it.
 */
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/candrv_plugin/devices/camera_controller.hpp"
#include "plugins/common/canopen/prelude.hpp"

namespace {

using canbus::CameraData;
using vorn::Str;

// Two fewer than the twelve reads of wscctrl: the trigger counter and the flash state have no step
// here.
constexpr int configurationSteps = 10;
constexpr int flashNames = 16;
constexpr int lutEntries = 256;

// Entry k has the value k in all three components: entry 0 is black, 128 is (128, 128, 128) and
// 255 is white. The index stays below 256, so the casts lose nothing.
std::vector<vorn::rgb24> greyRamp() {
    std::vector<vorn::rgb24> lut(lutEntries);
    for (int k = 0; k < lutEntries; ++k)
        lut[k] = vorn::rgb(static_cast<uint8_t>(k), static_cast<uint8_t>(k), static_cast<uint8_t>(k));
    return lut;
}

/// A camera controller without a device, for a system without one: the camera's identity and geometry are
/// attributes, the colour table is a grey ramp, the trigger count stays 0 and a flash change is confirmed at once.
/// It passes through the start-up states of `wscctrl` without traffic.
class wscctrlsim : public canbus::camera_controller {
    // By default Size equals Resol and Offset is 0, so the image covers the full resolution.
    // Nothing here checks the three against each other when one is changed.
    Attr<vorn::Lpnt> Resol{this, "Resol", {.init = {1280, 1024}}};
    Attr<vorn::Lpnt> Size{this, "Size", {.init = {1280, 1024}}};
    Attr<vorn::Lpnt> Offset{this, "Offset", {.init = {0, 0}}};
    // Takes the place of the node number that wscctrl asks its CANopen client for; both go through
    // cameraIdOfNode.
    Attr<int16_t> NodeId{this, "NodeId", {.init = 65, .min = 65, .max = 79}};
    Attr<Str> MacAddr{this, "MacAddr"};
    Attr<Str> CamName{this, "CamName"};
    Attr<vorn::Mstr> FlashList{this, "FlashList"};

    // Mutable because camera() is const and still refreshes it. The colour table is set here once;
    // camera() leaves it alone, as it does mirror and rotation, which have no attribute.
    mutable CameraData data{.lut = greyRamp()};

    /// The attributes as they are now.
    const CameraData& camera() const override {
        // Copied at each call, so a changed attribute shows at the next one without a restart. The
        // reference returned is to the same object each time, so a call also changes what earlier
        // callers see through theirs.
        data.name = *CamName;
        data.macAddress = *MacAddr;
        data.resolution = *Resol;
        data.offset = *Offset;
        data.imageSize = *Size;
        data.flashList = *FlashList;
        return data;
    }

    uint16_t cameraId() const override { return canbus::cameraIdOfNode(*NodeId); }

    // Counts before the step is logged, so enter_stReadCnfInfo sees 1 to 10, and configReady is
    // set with step 10.
    void enter_stReadCnf() {
        diagn(".enter_stReadCnf()\n");
        configReady = ++step == configurationSteps;
    }

    // Only logs, straight from the attributes, and so does not depend on an earlier call of
    // camera(). Step 9, the mirror in wscctrl, falls to the default and logs nothing; the rotation
    // comes from data.
    void enter_stReadCnfInfo() {
        const auto info = [this](const char* format, const auto& value) {
            diagn((Str(".enter_stReadCnfInfo():  ") + format + "\n").c_str(), value);
        };
        switch (step) {
        case 1: info("CameraName = %s", *CamName); break;
        case 2: info("MacAddress = %s", *MacAddr); break;
        case 3: info("CameraResolutionX = %u", Resol->x); break;
        case 4: info("CameraResolutionY = %u", Resol->y); break;
        case 5: info("CameraOffsetX = %u", Offset->x); break;
        case 6: info("CameraOffsetY = %u", Offset->y); break;
        case 7: info("CameraImageWidth = %u", Size->x); break;
        case 8: info("CameraImageHeight = %u", Size->y); break;
        case 10: info("CameraRotation = %u", data.rotation); break;
        default: break;
        }
    }

    void enter_stReadFlsName() { diagn(".enter_stReadFlsName()\n"); }
    // Advances after each round, from 0: the sixteenth makes step 16 and lets the machine go on to
    // the colour table. The names themselves come from FlashList.
    void enter_stReadFlsNameInfo() { configReady = ++step == flashNames; }
    void enter_stReadLut() { diagn(".enter_stReadLut()\n"); }
    // Takes 256 rounds like the real table, although the entries have existed since construction;
    // the last one opens the way to stReady.
    void enter_stReadLutInfo() { configReady = ++step == lutEntries; }

    void close_rsc() { diagn(".close_rsc\n"); }

    // Keeps the timer going but raises no event: there is no counter to read, so clients get no
    // trigger callback from here.
    void poll() override {
        diagn(".wscctrlsim_poll\n");
        pollTimer.arm();
    }

    // The returned bit, which wscctrl sends to its node, is not needed. The call is still made,
    // before action_FlashStateRsp runs on the way back to stIdle.
    void enter_stFlashState() {
        diagn(".enter_stFlashState()\n");
        beginFlashWrite();
    }

    // Differs from the tables of wscctrl in that start-up begins directly with stReadCnf and
    // evTrans replaces evRspOk throughout. The guarded row of each pair must stay ahead of the
    // unguarded one, or its loop would not end.
    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = wscctrlsim;
        using St = canbus::CameraStates<>;
        using S = StateRow<T, St>;
        using R = Transition<T, St>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, St>({.names = {.start = stStart, .fault = stRscCntFail, .ready = stRscCntOk}, .first = stInitRsc}), rowsOf<S>({
            {stInitRsc,         stRscCntOk,    initial(stReadCnf),     &T::action_InitConfig},
            {stFailure,         stRscCntOk},
            {stReady,           stRscCntOk,    initial(stOperational), none,                    &T::close_rsc},
            {stReadCnf,         stInitRsc,     leaf,                   &T::enter_stReadCnf},
            {stReadCnfInfo,     stInitRsc,     leaf,                   &T::enter_stReadCnfInfo},
            {stReadFlsName,     stInitRsc,     leaf,                   &T::enter_stReadFlsName},
            {stReadFlsNameInfo, stInitRsc,     leaf,                   &T::enter_stReadFlsNameInfo},
            {stReadLut,         stInitRsc,     leaf,                   &T::enter_stReadLut},
            {stReadLutInfo,     stInitRsc,     leaf,                   &T::enter_stReadLutInfo},
            {stOperational,     stReady,       initial(stIdle),        &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,            stOperational, leaf,                   &T::enter_stIdle,        &T::leave_stIdle},
            {stFlashState,      stOperational, leaf,                   &T::enter_stFlashState},
        }));
        // The start-up reads the configuration, the flash names and the colour table, each read moving on at once, each
        // group when it is complete; the last group leaves for stReady.
        static constexpr auto transitions = join(resourceRows<T, St>({.start = stStart, .fault = stRscCntFail, .ready = stRscCntOk}), rowsOf<R>({
            {stInitRsc,         evRspFail,   stFailure},
            {stFailure,         evRscChange, stInitRsc},
            {stReady,           evRscChange, stInitRsc},
            {stReady,           evRspFail,   stFailure},
            {stIdle,            evChange,    stFlashState},
            {stReadCnf,         evTrans,     stReadCnfInfo},
            {stReadCnfInfo,     evTrans,     stReadFlsName, when(&T::guard_ConfigReady), then(&T::action_InitConfig)},
            {stReadCnfInfo,     evTrans,     stReadCnf},
            {stReadFlsName,     evTrans,     stReadFlsNameInfo},
            {stReadFlsNameInfo, evTrans,     stReadLut,     when(&T::guard_ConfigReady), then(&T::action_InitConfig)},
            {stReadFlsNameInfo, evTrans,     stReadFlsName},
            {stReadLut,         evTrans,     stReadLutInfo},
            {stReadLutInfo,     evTrans,     stReady,       when(&T::guard_ConfigReady), then(&T::action_InitConfig), leaving(stInitRsc)},
            {stReadLutInfo,     evTrans,     stReadLut},
            {stFlashState,      evTrans,     stIdle,        then(&T::action_FlashStateRsp)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_wscctrlsim = vorn::applclass<wscctrlsim>("wscctrlsim");

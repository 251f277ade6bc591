#include "platform/os/descriptor.hpp"
#include "platform/vorn/interfaces/idigout.hpp"
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/common/canopen/prelude.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

using vorn::cltpctxt;

/// The device file of the I2C input/output expander, unless VORN_I2C_INOUT names another.
std::string devicePath() {
    const char* path = std::getenv("VORN_I2C_INOUT");
    return path && *path ? path : "/dev/i2c/inout.txt";
}

/// Commands of the expander; the output is bit 11.
constexpr const char* configure = "cnf=0xf7ff"; // every bit an input but the output
constexpr const char* noInversion = "inv=0x0000";
constexpr const char* outputOn = "out=0x0800";
constexpr const char* outputOff = "out=0x0000";

/// Bit 11 of an I2C input/output expander as a digital output, driven through the text commands of its device
/// file. The physical output is on while the state differs from `Inv`; `DefVal` is its level at start-up.
class i2cdigout : public vorn::applobjct {
    enum State { stDefaultValue, stIdle, stWaitRspChange };
    enum Event { evChange };

    Port<idigout::Server> CtrlPort{this,
                                   "CtrlPort",
                                   {.detach = [this](const cltpctxt&) { diagn(".CtrlPort_detach\n"); },
                                    .abort = [this](const cltpctxt&) { diagn(".CtrlPort_abort\n"); },
                                    .getState = on(&i2cdigout::CtrlPort_getState),
                                    .setState = on(&i2cdigout::CtrlPort_setState)}};
    Attr<bool> Inv{this, "Inv", restarts};
    Attr<bool> DefVal{this, "DefVal", restarts}; // the physical level at start-up

    os::Descriptor device;
    bool inv = false; ///< `Inv` as taken at start-up
    bool state = false;
    bool reqState = false;
    bool written = false; ///< the last change reached the device
    cltpctxt reqCtx;

    bool CtrlPort_getState() const {
        diagn(".CtrlPort_getState = %d\n", state);
        return state;
    }

    void CtrlPort_setState(const cltpctxt& client, bool requested) {
        diagn(".CtrlPort_setState=%d\n", requested);
        if (requested == state)
            return client.respond(0);
        reqState = requested;
        reqCtx = client;
        fsm_event(evChange);
    }

    /// One command in one write; false, traced with `where`, if the device did not take it whole.
    bool command(const std::string& text, const char* where) {
        const ssize_t done = ::write(device.get(), text.data(), text.size());
        if (done == static_cast<ssize_t>(text.size()))
            return true;
        diagn(".%s  unable to write %s  errno %d\n", where, text, done < 0 ? errno : 0);
        return false;
    }

    void open_rsc() {
        diagn(".open_rsc\n");
        device = os::Descriptor(::open(devicePath().c_str(), O_RDWR | O_CLOEXEC));
        if (!device) {
            diagn(".open_rsc  unable to open device\n");
            return;
        }
        command(configure, "open_rsc");
        command(noInversion, "open_rsc");
    }

    bool open_check() const { return static_cast<bool>(device); }

    void close_rsc() {
        diagn(".close_rsc\n");
        device = os::Descriptor();
    }

    void enter_stOperational() {
        CtrlPort.open();
        halt();
    }

    void enter_DefaultValue() {
        diagn(".enter_DefaultValue\n");
        command(*DefVal ? outputOn : outputOff, "enter_DefaultValue");
        inv = *Inv;
        state = reqState = *DefVal != *Inv;
    }

    void enter_stWaitRspChange() {
        diagn(".enter_stWaitRspChange()\n");
        written = command(reqState != inv ? outputOn : outputOff, "enter_stWaitRspChange");
    }

    /// A change that the device did not take keeps the old state and fails.
    void action_IO() {
        if (!written)
            return std::exchange(reqCtx, {}).respond(-1);
        state = reqState;
        CtrlPort.cbState();
        std::exchange(reqCtx, {}).respond(0);
    }

    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = i2cdigout;
        using S = StateRow<T, States<State>>;
        using R = Transition<T, States<State>>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, States<State>>({.names = formA<States<State>>, .first = stInitRsc}), rowsOf<S>({
            {stInitRsc,       stRscCntOk,    leaf,                    &T::open_rsc},
            {stFailure,       stRscCntOk},
            {stReady,         stRscCntOk,    initial(stOperational),  none,                    &T::close_rsc},
            {stOperational,   stReady,       initial(stDefaultValue), &T::enter_stOperational, [](T& t) { t.CtrlPort.close(); }},
            {stDefaultValue,  stOperational, leaf,                    &T::enter_DefaultValue},
            {stIdle,          stOperational, leaf,                    &T::run,                 &T::halt},
            {stWaitRspChange, stOperational, leaf,                    &T::enter_stWaitRspChange},
        }));
        static constexpr auto transitions = join(resourceRows<T, States<State>>(formA<States<State>>), rowsOf<R>({
            {stInitRsc,       evTrans,     stReady, when(&T::open_check)},
            {stInitRsc,       evTrans,     stFailure},
            {stFailure,       evRscChange, stInitRsc},
            {stReady,         evRscChange, stInitRsc},
            {stDefaultValue,  evTrans,     stIdle},
            {stIdle,          evChange,    stWaitRspChange},
            {stWaitRspChange, evTrans,     stIdle,  then(&T::action_IO)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_i2cdigout = vorn::applclass<i2cdigout>("i2cdigout");

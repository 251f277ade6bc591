#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/loop/loop.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/candrv_plugin/common/mux_client.hpp"
#include "plugins/candrv_plugin/common/period_timer.hpp"
#include "plugins/common/canopen/prelude.hpp"

#include <cstdio>

namespace {

using vorn::Str;

/// The heartbeat between the PC and a press control unit: it sends eight zero bytes every `HbSendCyc` ms, counted
/// from each confirmation, and keeps `spHbMonitoring` open while the unit's heartbeat ([00 00 ...]) comes at least
/// every `HbRecCycMax` ms. The motor, state and print-unit classes of the unit require that port, so a lost
/// heartbeat stops them. `HbRecTimeIf` shows "HB error", or with `Diag` the interval between heartbeats.
class aihbctrlfl : public vorn::applobjct {
    enum State { stPrepare, stWaitRecHb, stSendHb, stWait };
    enum Event { evRspOkTra, evRspFailTra, evRspOkRec, evRspFailRec, evHbRec, evHbErr, evSendHb };

    Port<idigin::Server> spHbMonitoring{this, "spHbMonitoring", {.getState = [this] {
                                            diagn(".spHbMonitoring_getState\n");
                                            return true;
                                        }}};
    vorn::StrDisplay HbRecTimeIf{
        this,
        "HbRecTimeIf",
        {.onGetInfo = [] { return Str(); }, .onGetValue = on(&aihbctrlfl::HbRecTimeIf_onGetValue)}};
    Attr<int32_t> HbRecCycMax{this, "HbRecCycMax", {.init = 0, .min = 0, .max = 100000}, restarts}; // ms; 0 off
    Attr<int32_t> HbSendCyc{this, "HbSendCyc", {.init = 2000, .min = 1, .max = 100000}, restarts};  // ms
    Attr<int16_t> Diag{this, "Diag", {.init = 0, .min = 0, .max = 1}};
    canbus::MuxClient scpCanMuxTra{this, "scpCanMuxTra", evRspOkTra, evRspFailTra};
    canbus::MuxClient scpCanMuxRec{this, "scpCanMuxRec", evRspOkRec, evRspFailRec,
                                   on(&aihbctrlfl::scpCanMuxRec_cbDataReceive)};

    canbus::PeriodTimer recTimer{[this] {
        diagn(".timer_handler_hbErr()\n");
        fsm_event(evHbErr);
    }};
    canbus::PeriodTimer sendTimer{[this] {
        diagn(".timer_handler_sendHbEv()\n");
        fsm_event(evSendHb);
    }};
    bool hbErr = false;
    uint32_t lastRec = 0;  // ms of the framework clock
    uint32_t lastSend = 0; // ms
    double hbRecTime = 0;  // s between the last two heartbeats

    Str HbRecTimeIf_onGetValue() const {
        if (hbErr)
            return "HB error";
        if (hbRecTime > 0 && hbRecTime < 10000) {
            char text[32];
            std::snprintf(text, sizeof text, "%.5f sec", hbRecTime);
            return text;
        }
        return "---";
    }

    void attr_postupd() override {
        diagn(".__aihbctrlfl_attr_postupd\n");
        if (*Diag > 0)
            lastRec = lastSend = vorn::platform_getclock();
    }

    void scpCanMuxRec_cbDataReceive(const candata& data) {
        diagn(".scpCanMuxRec_cbDataReceive()\n");
        if (data[0] != 0 || data[1] != 0)
            return;
        recTimer.disarm();
        if (*Diag > 0) {
            const uint32_t now = vorn::platform_getclock();
            hbRecTime = static_cast<uint32_t>(now - lastRec) / 1000.0;
            diagn(".scpCanMuxRec_cbDataReceive() hbRecTime=%f sec\n", hbRecTime);
            lastRec = now;
            HbRecTimeIf.update();
        }
        if (*HbRecCycMax > 0) {
            recTimer.setPeriod(*HbRecCycMax);
            recTimer.arm();
        }
        fsm_event(evHbRec);
    }

    void setHbErr(bool error) {
        hbErr = error;
        HbRecTimeIf.update();
    }

    void enter_stRscReady() { HbRecTimeIf.open(); }
    void leave_stRscReady() {
        HbRecTimeIf.close();
        scpCanMuxRec.abort();
    }

    void resetPrepare() {
        diagn(".aihbctrlfl_resetPrepare()\n");
        scpCanMuxRec.abort();
    }

    void enter_stRcvEnable() {
        diagn(".aihbctrlfl_rcvEnable()\n");
        scpCanMuxRec.enableReception();
    }

    void enter_stOperational() {
        diagn(".aihbctrlfl_enter_stOperational()\n");
        spHbMonitoring.open();
    }

    void leave_stOperational() {
        diagn(".aihbctrlfl_leave_stOperational()\n");
        spHbMonitoring.close();
        scpCanMuxTra.abort();
        sendTimer.disarm();
    }

    void sendHb() {
        diagn(".aihbctrlfl_sendHb()\n");
        if (*Diag > 0) {
            const uint32_t now = vorn::platform_getclock();
            diagn(".aihbctrlfl_sendHb() hbTraTime=%f sec\n", static_cast<uint32_t>(now - lastSend) / 1000.0);
            lastSend = now;
        }
        scpCanMuxTra.write({});
    }

    void armHbTimer() {
        sendTimer.setPeriod(*HbSendCyc);
        sendTimer.arm();
    }

    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = aihbctrlfl;
        using S = StateRow<T, States<State>>;
        using R = Transition<T, States<State>>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, States<State>>({.first = stPrepare, .entry = &T::enter_stRscReady, .exit = &T::leave_stRscReady}), rowsOf<S>({
            {stPrepare,     stRscReady,    initial(stRcvEnable)},
            {stFailure,     stRscReady},
            {stRcvEnable,   stPrepare,     leaf,              &T::enter_stRcvEnable},
            {stWaitRecHb,   stPrepare},
            {stOperational, stRscReady,    initial(stSendHb), &T::enter_stOperational, &T::leave_stOperational},
            {stSendHb,      stOperational, leaf,              &T::sendHb},
            {stWait,        stOperational},
        }));
        static constexpr auto transitions = join(resourceRows<T, States<State>>(), rowsOf<R>({
            {stPrepare,     evRspFailRec, stFailure},
            {stPrepare,     evRscChange,  stPrepare,     then(&T::resetPrepare)},
            {stFailure,     evRscChange,  stPrepare},
            {stRcvEnable,   evRspOkRec,   stWaitRecHb},
            {stWaitRecHb,   evHbRec,      stOperational, then([](T& t) { t.setHbErr(false); }), leaving(stPrepare)},
            {stOperational, evRspFailTra, stFailure},
            {stOperational, evHbErr,      stPrepare,     then([](T& t) { t.setHbErr(true); })},
            {stOperational, evRscChange,  stPrepare},
            {stSendHb,      evRspOkTra,   stWait,        then(&T::armHbTimer)},
            {stWait,        evSendHb,     stSendHb},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_aihbctrlfl = vorn::applclass<aihbctrlfl>("aihbctrlfl");

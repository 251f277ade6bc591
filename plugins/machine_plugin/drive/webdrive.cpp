/*
 * Translates the trigger unit's encoder readings into web movement for the clients of its server
 * port. Once the resources are there, the wanted sync names are cut down to those the trigger unit
 * knows; if some remain they are registered and the answer is awaited, otherwise operation starts
 * at once. The server port is open only in operation. Encoder and input callbacks then recompute
 * move state, speed and acceleration into shared fields that the getters return, and clients are
 * called when the move state changes or a value leaves its hysteresis.
 */
#include "ifaces/machine_ifc/iwebdrive.hpp"
#include "ifaces/trigger_ifc/iencoder.hpp"
#include "ifaces/trigger_ifc/itrgsync.hpp"
#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/machine_plugin/classes.hpp"

#include <algorithm>

namespace {

using vorn::Mstr;

/// How the web moves, from the trigger unit's encoder: format length, speed and acceleration in mm, the move state
/// (also forced to standing by an optional input), a clock per format and the state of the watched sync sensors.
class webdrive : public vorn::applobjct {
    enum State { stIni, stFault, stRscReady, stWaitRegister, stWaitAttach, stOperational, stIdle };
    enum Event { evTrgSyncRsp };

    Port<iwebdrive::Server> WebStatePort{this,
                                         "WebStatePort",
                                         {.getFormat = [this] { return format; },
                                          .getSpeed = [this] { return speed; },
                                          .getAccel = [this] { return acceleration; },
                                          .getMove = [this] { return move; },
                                          .getClock = [] { return 0u; },
                                          .getSyncState = [this] { return syncState; }}};
    Port<iencoder::Client> scpTrgEnc{this,
                                     "scpTrgEnc",
                                     required,
                                     {.cbMoveState = [this] { moveChanged("scpTrgEnc_cbMoveState", false); },
                                      .cbFormatClock = [this] { WebStatePort.cbClock(); },
                                      .cbSpeedAcc = on(&webdrive::scpTrgEnc_cbSpeedAcc)}};
    Port<itrgsync::Client> scpTrgSync{
        this,
        "scpTrgSync",
        required,
        {.cbRespond = on(&webdrive::scpTrgSync_cbRespond), .cbSyncState = on(&webdrive::scpTrgSync_cbSyncState)}};
    Port<idigin::Client> StandstillPort{this,
                                        "StandstillPort",
                                        plain,
                                        {.cbOpen = [this] { moveChanged("StandstillPort_cbOpen", true); },
                                         .cbClose = [this] { moveChanged("StandstillPort_cbClose", true); },
                                         .cbState = [this] { moveChanged("StandstillPort_cbState", true); }}};
    Attr<double> SheetH{this, "SheetH", {.init = 100.0, .min = 0.0, .max = 99999.0}, restarts};
    Attr<Mstr> SyncStateList{this, "SyncStateList", restarts};
    // In m/min, while speed is kept in mm/s: 0.5 is about 8.33 mm/s.
    Attr<double> SpeedHyst{this, "SpeedHyst", {.init = 0.5, .min = 0.000001, .max = 999999.0}, restarts};
    // In m/min²; divided by 3.6 it gives mm/s², so 40 is about 11.1.
    Attr<double> AccelHyst{this, "AccelHyst", {.init = 40.0, .min = 0.01, .max = 999999.0}, restarts};

    // The trigger unit's answer to the registration; a negative one is a refusal.
    std::int32_t status = 0;
    bool move = false;
    // Encoder increments per format; 0 when it could not be read, which holds speed and
    // acceleration at 0.
    std::uint32_t resolution = 0;
    std::int16_t syncState = 0;
    double format = 0;
    double speed = 0;        ///< mm/s
    double acceleration = 0; ///< mm/s²
    double reportedSpeed = 0;
    double reportedAccel = 0;
    Mstr syncList;

    /// The encoder's move state, unless the standstill input is on; a move state that cannot be read is standing.
    bool moving() const {
        const std::int16_t encoder = scpTrgEnc.getMoveState().value_or(0);
        // An input that is not open or cannot be read does not force standing, so the drive also
        // works without it.
        const bool standstill = StandstillPort.isopen() && StandstillPort.getState().value_or(false);
        return encoder != 0 && !standstill;
    }

    // Shared by the encoder and input callbacks. moving() reads both sources again, so the result
    // does not depend on which one called; fromInput only adds a speed call when the state has
    // changed.
    void moveChanged(const char* handler, bool fromInput) {
        const bool old = move;
        move = moving();
        diagn(move ? ".%s() MOVING\n" : ".%s() STANDING\n", handler);
        if (move == old)
            return;
        WebStatePort.cbMove();
        if (fromInput)
            WebStatePort.cbSpeed();
    }

    void readSpeedAcc() {
        // With 10000 increments per format, 20000 per second and a 600 mm format, the web runs 2
        // formats per second, which is 1200 mm/s. A failed read counts as 0 for both values.
        const vorn::Dpair encoder = scpTrgEnc.getSpeedAcc().value_or(vorn::Dpair{});
        // Increments per second over increments per format are formats per second.
        speed = resolution != 0 ? encoder.first / resolution * format : 0;
        acceleration = resolution != 0 ? encoder.second / resolution * format : 0;
    }

    void scpTrgEnc_cbSpeedAcc() {
        readSpeedAcc();
        diagn(".scpTrgEnc_cbSpeedAcc() v=%8.2fm/min  a=%8.2fm/min^2\n", speed * 60 / 1000, acceleration * 3.6);
        // The comparison is with the last value announced, not the last one read, so a slow drift
        // is passed on once it adds up: after 1000 mm/s and with a hysteresis of 0.5, 1005 stays
        // silent and 1009 is announced. The getter returns the latest speed either way.
        if (std::abs(speed - reportedSpeed) > *SpeedHyst * 1000 / 60) {
            diagn(". %8.2f-%8.2f > SpeedHyst(%f)\tcbSpeed\n", speed * 60 / 1000, reportedSpeed * 60 / 1000, *SpeedHyst);
            reportedSpeed = speed;
            WebStatePort.cbSpeed();
        }
        if (std::abs(acceleration - reportedAccel) > *AccelHyst / 3.6) {
            diagn(". %8.2f-%8.2f > AccelHyst(%f)\tcbAcceleration\n", acceleration * 3.6, reportedAccel * 3.6,
                  *AccelHyst);
            reportedAccel = acceleration;
            WebStatePort.cbAccel();
        }
    }

    void scpTrgSync_cbSyncState(const itrgsync::SyncState& state) {
        syncState = state.SyncFail;
        diagn(".scpTrgSync_cbSyncState %s active=%d  SyncFail:%d\n", state.Name, state.Active, state.SyncFail);
        WebStatePort.cbSyncState();
    }

    void scpTrgSync_cbRespond(std::int16_t answer) {
        // The first refusal sticks: a later good answer does not cover it, and only a new entry to
        // stRscReady sets the status back to 0.
        if (status >= 0)
            status = answer;
        diagn(".scpTrgSync_cbRespond %d\n", status);
        fsm_event(evTrgSyncRsp);
    }

    void enter_stRscReady() {
        diagn(".enter_stRscReady\n");
        // A refusal of an earlier registration does not keep the drive out of operation for good.
        status = 0;
        // An unreadable list counts as empty, so nothing is registered and operation starts
        // without watched sensors.
        const Mstr known = scpTrgSync.getSyncList().value_or(Mstr{});
        diagn(".webdrive_set_synclist() \n");
        // A SyncStateList of A and B against a known list of B and C leaves B. The order of the
        // attribute is kept.
        syncList.clear();
        for (const vorn::Str& name : *SyncStateList)
            if (std::ranges::find(known, name) != known.end()) {
                diagn(".webdrive_set_synclist()\t%s\n", name);
                syncList.push_back(name);
            }
    }
    void leave_stRscReady() {
        diagn(".leave_stRscReady\n");
        scpTrgSync.abort();
    }

    void enter_stFault() { diagn(".enter_stFault()\n"); }
    void enter_stIdle() { diagn(".enter_stIdle()\n"); }

    bool syncListEmpty() const { return syncList.empty(); }
    // Clears a state left over from an earlier registration when no names are watched now.
    void clearSyncState() { syncState = 0; }
    bool statusOk() const { return status >= 0; }

    void enter_stWaitAttach() {
        diagn(".enter_stWaitAttach() \n");
        // The answer arrives in scpTrgSync_cbRespond, whose event takes the machine out of
        // stWaitAttach.
        scpTrgSync.notify_enable({}, syncList);
    }

    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        // Format and resolution have to be set before readSpeedAcc(), which calculates with both.
        // The port opens last, so that clients find current values at once.
        format = *SheetH;
        resolution = scpTrgEnc.getResolution().value_or(0);
        readSpeedAcc();
        move = moving();
        WebStatePort.open();
    }
    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        WebStatePort.close();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = webdrive;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stFault,        top,           leaf,             &T::enter_stFault},
            {stRscReady,     top,           initial(stWaitRegister), &T::enter_stRscReady,    &T::leave_stRscReady},
            {stWaitRegister, stRscReady},
            {stWaitAttach,   stRscReady,    leaf,             &T::enter_stWaitAttach},
            {stOperational,  stRscReady,    initial(stIdle),  &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,         stOperational, leaf,             &T::enter_stIdle},
        };
        // For stWaitRegister and stWaitAttach the row without a guard stands last and leads to
        // stFault when no guard holds. On evRscChange stRscReady is left and entered again, which
        // resets the status, builds the sync list anew and registers it again.
        static constexpr auto transitions = join(resourceRows<T, State>({.fault = stFault}), rowsOf<Transition<T, State>>({
            {stRscReady,     evRscChange,  stRscReady},
            {stWaitRegister, evTrans,      stOperational, when(&T::syncListEmpty), then(&T::clearSyncState)},
            {stWaitRegister, evTrans,      stWaitAttach,  when(&T::statusOk)},
            {stWaitRegister, evTrans,      stFault},
            {stWaitAttach,   evTrgSyncRsp, stOperational, when(&T::statusOk)},
            {stWaitAttach,   evTrgSyncRsp, stFault},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_webdrive = vorn::applclass<webdrive>("webdrive");

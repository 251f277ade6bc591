/*
 * Turns reports of the reference tool and presses of the shift buttons into commands for the
 * trigger synchronisation, one at a time. A callback or a button first stores its value and then
 * raises an event, which idle accepts if the gate is active. The state entered computes the
 * command from the stored value and the attributes, sends it and waits for the answer. A search
 * outlives its command: the button stays shown as active until the trigger unit reports the end or
 * a fault.
 */
#include "ifaces/trigger_ifc/iencoder.hpp"
#include "ifaces/trigger_ifc/itrgsync.hpp"
#include "ifaces/vistral_ifc/ireftool.hpp"
#include "platform/vorn/fsm/tables.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/trigger_plugin/classes.hpp"
#include "plugins/trigger_plugin/tcu/messages.hpp"

#include <cmath>

namespace {

using vorn::Mrcrd;
using vorn::Str;

namespace Dir {
constexpr vorn::Field<Str> Id{"Id"};
constexpr vorn::Field<std::int16_t> Direction{"Direction"};
} // namespace Dir

/// Places the sensor gate of the print-mark synchronisation where the reference tool reports it, and switches the
/// synchronisation on unless the web is traversed. Two buttons search the mark one gate width up or down; pressing
/// the same one again cancels the search.
class triggate : public vorn::applobjct {
    // Each of the last four states stands for one command in progress, and all four return to
    // stIdle.
    enum State { stIni, stFault, stRscReady, stOperational, stIdle, stSetGate, stSyncEna, stShiftGate, stCancelFind };
    enum Event { evRspOk, evRspFail, evNewGat, evShiftGat, evCancelFind };

    // The answer to a command and the end of a search are separate. The first moves the state
    // machine, while the other two only reset the search flags and their displays.
    Port<itrgsync::Client> scpTrgSync{this,
                                      "scpTrgSync",
                                      required,
                                      {.cbRespond = raise(evRspOk, evRspFail),
                                       .cbDone = on(&triggate::searchEnded),
                                       .cbFault = on(&triggate::searchEnded)}};
    Port<iencoder::Client> scpTrgEnc{this, "scpTrgEnc", required};
    Port<ireftool::Client> RefToolPort{this, "RefToolPort", required, {.cbNew = on(&triggate::RefToolPort_cbNew)}};
    // Pressing it changes nothing here; it is only enabled and disabled together with the two
    // shift buttons.
    vorn::Activator GateShiftModeIf{this,
                                    "GateShiftModeIf",
                                    {.onActivate = [this] { diagn(".GateShiftModeIf_activate()\n"); },
                                     .onAbort = [this] { diagn(".GateShiftModeIf_abort()\n"); }}};
    // The display of the other direction comes before the own one in the argument list. Down
    // counts as positive and up as negative.
    vorn::Activator GateShiftDwnIf{this,
                                   "GateShiftDwnIf",
                                   {.onActivate = [this] { press(downSearch, upSearch, GateUpStrIf, GateDwnStrIf, 1); },
                                    .onAbort = [this] { diagn(".GateShiftDwnIf_abort()\n"); }}};
    vorn::Activator GateShiftUpIf{this,
                                  "GateShiftUpIf",
                                  {.onActivate = [this] { press(upSearch, downSearch, GateDwnStrIf, GateUpStrIf, -1); },
                                   .onAbort = [this] { diagn(".GateShiftUpIf_abort()\n"); }}};
    // The text is computed from the flag whenever the display asks, so each change of the flag
    // must be followed by an update.
    vorn::StrDisplay GateDwnStrIf{
        this, "GateDwnStrIf", {.onGetInfo = [] { return Str(); }, .onGetValue = [this] { return shown(downSearch); }}};
    vorn::StrDisplay GateUpStrIf{
        this, "GateUpStrIf", {.onGetInfo = [] { return Str(); }, .onGetValue = [this] { return shown(upSearch); }}};
    // This table and the next each contribute a factor to the direction of a search; a -1 in both
    // cancels out.
    Attr<Mrcrd> EffDir{this, "EffDir", {.columns = {Dir::Id, Dir::Direction}}};
    Attr<Mrcrd> DsplDir{this, "DsplDir", {.columns = {Dir::Id, Dir::Direction}}};
    Attr<Str> SensorCam{this, "SensorCam"};
    // The minimum of 1 keeps the division in incrementsPerMm away from zero.
    Attr<double> PrintCylCirc{this, "PrintCylCirc", {.init = 600, .min = 1, .max = 100000}};
    // Used as encoder increments: it is cut to a whole number and never converted, unlike the gate
    // position and the overlap, which are given in mm.
    Attr<double> SigGatWid{this, "SigGatWid", {.init = 0, .min = 0, .max = 1000000}};
    Attr<double> GateOverlap{this, "GateOverlap", {.init = 1, .min = 0, .max = 100}};
    Attr<Str> GateSens{this, "GateSens"};
    // While this is set, placing the gate ends in idle without switching the synchronisation on.
    Attr<bool> Traverse{this, "Traverse", {.init = true}};
    Attr<bool> GateActive{this, "GateActive", {.init = true}};

    double gatePos = 0; ///< mm, from the reference tool
    // The signed gate width of the last search, before the direction tables are applied. It is
    // stored because the command is built only on entering stShiftGate.
    std::int32_t shift = 0;
    // At most one of the two flags is set, since press() clears the other direction before it sets
    // its own.
    bool upSearch = false;
    bool downSearch = false;

    static Str shown(bool searching) { return searching ? "ACTIVE" : "INACTIVE"; }

    void RefToolPort_cbNew() {
        // The value is stored before the event because stSetGate works from the member. A position
        // that can't be read counts as 0.
        gatePos = RefToolPort.getGatPos().value_or(0);
        diagn(".RefToolPort_cbNew Pos=%f\n", gatePos);
        fsm_event(evNewGat);
    }

    /// A shift button: it ends the other direction's search, then starts its own or, if that runs, cancels it.
    void press(bool& own, bool& other, vorn::StrDisplay& otherDisplay, vorn::StrDisplay& ownDisplay, int sign) {
        diagn(sign < 0 ? ".GateShiftUpIf_activate()\n" : ".GateShiftDwnIf_activate()\n");
        // The exchange clears the flag and tells whether it was set, so the other display is
        // refreshed only if it really changes.
        if (std::exchange(other, false))
            otherDisplay.update();
        if (std::exchange(own, false)) {
            fsm_event(evCancelFind);
        } else {
            own = true;
            // With a width of 250.7 the up button gives -1 * 250 = -250 and the down button 250.
            // The value must be in place before the event, whose state reads it.
            shift = sign * std::int32_t(std::trunc(*SigGatWid));
            fsm_event(evShiftGat);
        }
        ownDisplay.update();
    }

    // Called for a found mark as well as for a fault. It needn't know which direction was
    // searching, as it resets whichever flag is set.
    void searchEnded() {
        if (std::exchange(upSearch, false))
            GateUpStrIf.update();
        if (std::exchange(downSearch, false))
            GateDwnStrIf.update();
    }

    // Any attribute change enters stRscReady anew, which ends a running command and clears the
    // search flags, so that no command mixes old and new values.
    void attr_postupd() override {
        enableButtons();
        rsc_change();
    }
    void enableButtons() {
        GateShiftModeIf.enable(*GateActive);
        GateShiftDwnIf.enable(*GateActive);
        GateShiftUpIf.enable(*GateActive);
    }

    bool gateActive() const { return *GateActive; }
    bool traverse() const { return *Traverse; }

    // With a resolution of 6000 and a circumference of 600 mm this gives 10 increments per mm, so
    // a gate at 12.5 mm lies at 125. An unknown resolution counts as 1.
    double incrementsPerMm() const { return scpTrgEnc.getResolution().value_or(1) / *PrintCylCirc; }

    /// The direction of `SensorCam` in a direction table; 1 where it has no row.
    std::int16_t direction(const Mrcrd& rows, const char* table) {
        // The first row with the camera's id decides; later ones with the same id are not looked
        // at.
        for (std::size_t row = 0; row < rows.size(); ++row)
            if (rows.get(row, Dir::Id) == *SensorCam)
                return rows.get(row, Dir::Direction);
        diagn(".triggate_direction() %s has no row for %s: 1\n", table, *SensorCam);
        return 1;
    }

    /// A command value from mm or increments, or none with a trace when it does not fit.
    std::optional<std::int32_t> fitted(double value, const char* what) {
        const std::optional<std::int32_t> fits = tcu::roundedValue(value);
        // Negative values are refused as well, because callers cast the result to unsigned, where
        // -1 would become 4294967295.
        if (!fits || *fits < 0)
            diagn(".triggate %s %f does not fit\n", what, value);
        return fits && *fits >= 0 ? fits : std::nullopt;
    }

    void enter_stOperational() {
        svrp_open();
        enableButtons();
    }
    void leave_stOperational() {
        // A search doesn't survive a restart, so both buttons begin as inactive the next time.
        upSearch = downSearch = false;
        svrp_close();
        scpTrgSync.abort();
    }

    void enter_stSetGate() {
        const auto position = fitted(gatePos * incrementsPerMm(), "position");
        const auto width = fitted(std::trunc(*SigGatWid), "width");
        // Nothing was sent, so no answer would ever come. The state raises the failure itself to
        // get back to idle.
        if (!position || !width)
            return fsm_event(evRspFail);
        diagn(".enter_stSetGate() %s pos=%d wid=%d  \n", *GateSens, *position, *width);
        scpTrgSync.gate_set(*GateSens, std::uint32_t(*position), std::uint32_t(*width));
    }

    // Reached only after the gate was set successfully and while the web isn't traversed.
    void enter_stSyncEna() {
        diagn(".enter_stSyncEna() %s\n", *GateSens);
        scpTrgSync.sync_enable({*GateSens});
    }

    void enter_stShiftGate() {
        // Multiplied in 64 bits, since two 16-bit factors and a shift of up to a million can
        // exceed 32 bits. With factors -1 and 1, a shift of -250 becomes 250.
        const std::int64_t directed =
            std::int64_t(direction(*EffDir, "EffDir")) * direction(*DsplDir, "DsplDir") * shift;
        const auto overlap = fitted(*GateOverlap * incrementsPerMm(), "overlap");
        const auto width = fitted(std::trunc(*SigGatWid), "width");
        // Rounded without the check for negative values used above: here the sign is the direction
        // of the search and must be kept.
        const auto moved = tcu::roundedValue(double(directed));
        if (!overlap || !width || !moved) {
            diagn(".enter_stShiftGate() %s shift=%d does not fit\n", *GateSens, directed);
            return fsm_event(evRspFail);
        }
        diagn(".enter_stShiftGate() %s shift=%d  overlap=%d\n", *GateSens, *moved, *overlap);
        scpTrgSync.sync_find(*GateSens, std::uint32_t(*width), *moved, std::uint32_t(*overlap));
    }

    void enter_stCancelFind() { scpTrgSync.cancel_find(); }

    // Leaving stOperational for any reason closes the servers and aborts an open command,
    // whichever child state is active.
    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = triggate;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stFault},
            {stRscReady,    top,           initial(stOperational)},
            {stOperational, stRscReady,    initial(stIdle), &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,        stOperational, leaf,            &T::run,                 &T::halt},
            {stSetGate,     stOperational, leaf,            &T::enter_stSetGate},
            {stSyncEna,     stOperational, leaf,            &T::enter_stSyncEna},
            {stShiftGate,   stOperational, leaf,            &T::enter_stShiftGate},
            {stCancelFind,  stOperational, leaf,            &T::enter_stCancelFind},
        };
        // The internal rows consume an event while the gate is inactive, without leaving idle. For
        // a successful stSetGate the row with the traverse guard must come first, or the
        // synchronisation would be switched on in every case. A failed command isn't repeated; the
        // next report or press starts a new one.
        static constexpr Transition<T, State> transitions[] = {
            {stIni,         evTrans,      stRscReady,   when(&T::rsc_check)},
            {stIni,         evTrans,      stFault},
            {stFault,       evRscReady,   stRscReady},
            {stRscReady,    evRscFault,   stFault},
            {stRscReady,    evRscChange,  stRscReady},
            {stIdle,        evNewGat,     stSetGate,    when(&T::gateActive)},
            {stIdle,        evNewGat,     internal},
            {stIdle,        evShiftGat,   stShiftGate,  when(&T::gateActive)},
            {stIdle,        evShiftGat,   internal},
            {stIdle,        evCancelFind, stCancelFind, when(&T::gateActive)},
            {stIdle,        evCancelFind, internal},
            {stSetGate,     evRspOk,      stIdle,       when(&T::traverse)},
            {stSetGate,     evRspOk,      stSyncEna},
            {stSetGate,     evRspFail,    stIdle},
            {stSyncEna,     evRspOk,      stIdle},
            {stSyncEna,     evRspFail,    stIdle},
            {stShiftGate,   evRspOk,      stIdle},
            {stShiftGate,   evRspFail,    stIdle},
            {stCancelFind,  evRspOk,      stIdle},
            {stCancelFind,  evRspFail,    stIdle},
        };
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

// Gets its external linkage from the declaration in classes.hpp, through which the module's list
// refers to it.
const vorn::ApplClass class_triggate = vorn::applclass<triggate>("triggate");

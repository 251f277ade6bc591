/*
 * Turns key presses on a panel into step requests to one print unit and keeps the displayed
 * position up to date with the answers. Unit callbacks refresh the data cached for each unit and
 * notify the selection, which holds update() as its callback; update() works out the display, the
 * target unit and the enabling of the keys. A press stores the step and raises an event, and the
 * state machine sends the request and waits for an answer or a close. The cached positions are set
 * up again for the configured device before operation begins.
 */
#include "ifaces/cicontrol_ifc/iciunit.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/cicontrol_plugin/classes.hpp"
#include "plugins/cicontrol_plugin/controls/selected_unit.hpp"
#include "plugins/cicontrol_plugin/core/viewchn.hpp"

namespace {

using cicontrol::ciadjchn;
using vorn::Mstr;
using vorn::Str;

/// Moves one adjustment device of the print unit selected on the panel by fixed steps, forwards or backwards, small
/// or large, and shows the device's position. The steps go to the unit's controller as `adjust` of the device
/// (`DeviceId`); the state of the function `FctId` decides, through the locks, whether the keys are enabled.
class ciadjctrl : public vorn::applobjct {
    // stStartup stands apart from stOperational so that the cached positions are renewed before
    // the selection is entered. A request starts only from stIdle, and stAdjust lasts while its
    // answer is outstanding.
    enum State { stIni, stRscFault, stRscReady, stStartup, stOperational, stIdle, stAdjust };
    enum Event { evUnitRsp, evUnitClose, evAdjust };

    using Units = MultiPort<iciunit::Client, ciadjchn>;
    using Unit = Units::Channel;

    // Dir and DspDir are sign factors of the step sizes. The range also admits 0, which makes both
    // step sizes 0.
    Attr<int16_t> Dir{this, "Dir", {.init = 1, .min = -1, .max = 1}};
    Attr<int16_t> DspDir{this, "DspDir", {.init = 1, .min = -1, .max = 1}};
    Attr<int32_t> IncrLarge{this, "IncrLarge", {.init = 0, .min = -1000, .max = 1000}};
    Attr<int32_t> IncrSmall{this, "IncrSmall", {.init = 0, .min = -1000, .max = 1000}};
    Attr<Str> FctId{this, "FctId", restarts};
    Attr<Str> DeviceId{this, "DeviceId", restarts};
    Attr<bool> ActiveLock{this, "ActiveLock"};   ///< while the function is in state 3 or 4
    Attr<bool> AlarmLock{this, "AlarmLock"};     ///< in state 4
    Attr<bool> KeyunitLock{this, "KeyunitLock"}; ///< in state 3 in the key unit
    Attr<bool> AutoadjLock{this, "AutoadjLock"}; ///< while the function corrects (sub-state 1)
    cicontrol::SelectedUnit selected{this, [this] { update(); }};
    Units mcpUnit{this, "mcpUnit", plain | restarts, [this](Unit& unit) {
                      return iciunit::Client::Handlers{
                          .cbOpen = on(&ciadjctrl::mcpUnit_cbOpen, unit),
                          .cbClose = on(&ciadjctrl::mcpUnit_cbClose, unit),
                          .cbRespond = on(&ciadjctrl::mcpUnit_cbRespond, unit),
                          .cbState = selected.traced(".mcpUnit_cbState(): %s\n", unit.name),
                          .cbFctState = selected.traced(".mcpUnit_cbFctState(): %s\n", unit.name),
                          .cbAdjust = on(&ciadjctrl::mcpUnit_cbAdjust, unit)};
                  }};
    vorn::StrDisplay DevicePosIf{this, "DevicePosIf", {.onGetValue = [this] { return postext; }}};
    vorn::Activator FwrdLaActIf{this, "FwrdLaActIf", key(".FwrdLaActIf_onActivate()\n", &ciadjctrl::largestep, 1),
                                vorn::startsDisabled};
    vorn::Activator FwrdSmActIf{this, "FwrdSmActIf", key(".FwrdSmActIf_onActivate()\n", &ciadjctrl::smallstep, 1),
                                vorn::startsDisabled};
    vorn::Activator RvrsLaActIf{this, "RvrsLaActIf", key(".RvrsLaActIf_onActivate()\n", &ciadjctrl::largestep, -1),
                                vorn::startsDisabled};
    vorn::Activator RvrsSmActIf{this, "RvrsSmActIf", key(".RvrsSmActIf_onActivate()\n", &ciadjctrl::smallstep, -1),
                                vorn::startsDisabled};

    Mstr devlist; ///< the device that the steps move
    Str unitchn;  ///< the selected unit while adjusting is allowed
    Str rspchn;   ///< the unit whose answer or close came last
    int16_t rspstatus = 0;
    double smallstep = 0, largestep = 0;
    double step = 0; ///< of the pending request
    Str postext;

    // The size is passed as a pointer to member and read at the press, not when the key is built.
    // The keys are constructed before smallstep and largestep are initialised, and attr_postupd()
    // may change both later.
    vorn::Activator::Handlers key(const char* line, double ciadjctrl::*size, int sign) {
        return {.onActivate = [this, line, size, sign] {
            diagn(line);
            // An empty unitchn means that no selected unit may be adjusted, so the press ends here
            // even if it arrives while the key is being disabled.
            if (unitchn.empty())
                return;
            step = sign * (this->*size);
            fsm_event(evAdjust);
        }};
    }

    void attr_postupd() override {
        // With DspDir 1, Dir -1 and IncrSmall 5 the small step is -5; the forward key then sends
        // -5 and the reverse key, with its sign of -1, sends 5.
        smallstep = double(*DspDir * *Dir * *IncrSmall);
        largestep = double(*DspDir * *Dir * *IncrLarge);
    }

    // Units

    void mcpUnit_cbOpen(Unit& unit) {
        diagn(".mcpUnit_cbOpen(): %s\n", unit.name);
        // Without adjustment rows the data is not seeded here, and update() shows no position as
        // long as the data is not valid.
        if (const auto rows = unit.getAdjust())
            unit.data.onopen(*rows, *DeviceId);
        selected.follow(unit.name);
    }

    void mcpUnit_cbAdjust(Unit& unit, const vorn::Mrcrd&) {
        diagn(".mcpUnit_cbAdjust(): %s\n", unit.name);
        const auto rows = unit.getAdjust();
        // onAdjust() stands before the selection test so that the cached position of an unselected
        // unit is renewed too. Only the selected unit may touch the display.
        if (rows && unit.data.onAdjust(*rows, *DeviceId) && selected.is(unit.name))
            showPosition(&unit);
    }

    void mcpUnit_cbClose(Unit& unit) {
        diagn(".mcpUnit_cbClose(): %s\n", unit.name);
        // The cached data is closed before the selection is told, so that a refresh started from
        // there no longer works with the position from before the close.
        unit.data.onclose();
        selected.follow(unit.name);
        rspchn = unit.name;
        fsm_event(evUnitClose);
    }

    void mcpUnit_cbRespond(Unit& unit, int16_t status) {
        diagn(".mcpUnit_cbRespond(): %s %d\n", unit.name, status);
        // Unit and status are stored before the event is raised, because refused() and advance()
        // read them while the transition is chosen and carried out.
        rspchn = unit.name;
        rspstatus = status;
        fsm_event(evUnitRsp);
    }

    // Decides from the unit's reported states whether the keys may work. Missing tables, or a
    // function missing from either table, count as not allowed. The locks are independent, and one
    // that applies is enough to refuse: in state 3 with only KeyunitLock set, the keys work unless
    // the unit reports its key unit; in state 4 with only KeyunitLock set, they work.
    bool allowed(const Unit& unit) const {
        namespace St = iciunit::StateData;
        namespace Fs = iciunit::FctStateData;
        const auto states = unit.getState();
        const auto fctstates = unit.getFctState();
        if (!states || !fctstates)
            return false;
        const auto state = (*states)[states->find(St::FctId, *FctId)];
        const auto fctstate = (*fctstates)[fctstates->find(Fs::FctId, *FctId)];
        if (!state || !fctstate)
            return false;
        const int16_t s = state[St::State];
        const int16_t f = fctstate[Fs::State];
        if (*ActiveLock && (s == 3 || s == 4))
            return false;
        if (*AlarmLock && s == 4)
            return false;
        // A unit that has not reported its key unit status is treated as not being in the key
        // unit.
        if (*KeyunitLock && s == 3 && unit.getKeyunit().value_or(false))
            return false;
        return !(*AutoadjLock && f == 1);
    }

    void update() {
        const Unit* unit = selected.in(mcpUnit);
        const bool valid = unit && unit->data.valid;
        // The validity test comes first because allowed() takes a reference and unit may be null.
        const bool allow = valid && allowed(*unit);
        showPosition(valid ? unit : nullptr);
        // Clearing the name together with disabling the keys keeps both guards in agreement: key()
        // tests the name, the panel the enabling.
        unitchn = allow ? unit->name : Str();
        for (vorn::Activator* key : {&FwrdLaActIf, &FwrdSmActIf, &RvrsLaActIf, &RvrsSmActIf})
            key->enable(allow);
    }

    void showPosition(const Unit* unit) {
        const Str text = unit && unit->data.valid ? vorn::toText(unit->data.last) : Str();
        // The display is notified only when the text changes. The new text has to be stored before
        // the notification, since the display fetches its value from postext.
        if (text == postext)
            return;
        postext = text;
        DevicePosIf.update();
    }

    // Requests

    /// A request that the unit refuses at once counts as a failed answer.
    void adjust() {
        // The unit is looked up by name again because it may have gone since the press. A unit
        // that is not found takes the same path as a refused request.
        Unit* unit = mcpUnit.find(unitchn);
        if (unit && unit->adjust(devlist, step) >= 0)
            return;
        rspchn = unitchn;
        rspstatus = -1;
        fsm_event(evUnitRsp);
    }

    // Only negative values are failures; 0 and positive values let advance() move the position.
    bool refused() const { return rspstatus < 0; }

    /// The display moves on by the step until the unit reports where the device stands.
    void advance() {
        // The unit that answered is moved, not the one selected now, since the selection may have
        // changed while the request was pending. A last position of 20 and a step of 5 give 25,
        // which is shown only if that unit is still selected.
        Unit* unit = mcpUnit.find(rspchn);
        if (step == 0 || !unit)
            return;
        unit->data.last += step;
        if (selected.is(unit->name))
            showPosition(unit);
    }

    /// Another device is followed from its own position in every unit, so that the keys never move a device other
    /// than the one shown.
    void startup() {
        devlist = {*DeviceId};
        for (Unit& unit : mcpUnit) {
            // Closing the data first drops the position of the former device even in units that
            // are closed or have no rows to seed from.
            unit.data.onclose();
            const auto rows = unit.isopen() ? unit.getAdjust() : std::nullopt;
            if (rows)
                unit.data.onopen(*rows, *DeviceId);
        }
    }

    void abort_units() { mcpUnit.abort(); }

    void enter_stOperational() { selected.enter(); }

    // Clears what belongs to the ended operation, so that the next entry finds neither a target
    // unit nor a step left over from it.
    void leave_stOperational() {
        selected.leave();
        devlist.clear();
        unitchn.clear();
        rspchn.clear();
        step = 0;
        postext.clear();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = ciadjctrl;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stStartup}), rowsOf<S>({
            {stStartup,     stRscReady,    leaf,            &T::startup},
            {stOperational, stRscReady,    initial(stIdle), &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,        stOperational, leaf,            &T::run,                 &T::halt},
            {stAdjust,      stOperational, leaf,            &T::adjust},
        }));
        // The guarded row for evUnitRsp stands before the plain one, so a refused step returns to
        // stIdle without advance() and the shown position stays. A close of any unit also ends the
        // wait without moving the position.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stStartup,     evTrans,     stOperational},
            {stOperational, evRscChange, stStartup,  then(&T::abort_units)},
            {stIdle,        evAdjust,    stAdjust},
            {stAdjust,      evUnitRsp,   stIdle,     when(&T::refused)},
            {stAdjust,      evUnitRsp,   stIdle,     then(&T::advance)},
            {stAdjust,      evUnitClose, stIdle},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_ciadjctrl = vorn::applclass<ciadjctrl>("ciadjctrl");

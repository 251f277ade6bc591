#include "ifaces/cicontrol_ifc/ciufct.hpp"
#include "ifaces/cicontrol_ifc/iciunit.hpp"
#include "plugins/cicontrol_plugin/classes.hpp"
#include "plugins/cicontrol_plugin/core/viewchn.hpp"
#include "plugins/cicontrol_plugin/views/unit_browser.hpp"
#include "plugins/cicontrol_plugin/views/view_states.hpp"

namespace {

using cicontrol::cistatechn;
using vorn::Field;
using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Str;

namespace Column {
constexpr Field<Str> State{"State"};
constexpr Field<Str> FctState{"FctState"};
constexpr Field<Str> Enable{"Enable"};
} // namespace Column

Str stateText(int16_t state) {
    static const char* const texts[] = {"DOWN", "OFF", "INACTIVE", "ACTIVE", "ALARM"};
    return state >= 0 && state <= 4 ? texts[state] : "";
}

/// A register function's sub-state reads as the deviation, an impression's as its setup.
Str substateText(const Str& fctId, int16_t substate) {
    if (substate < 0 || substate > 2)
        return "";
    static const char* const registerTexts[] = {"UNDEF", "DEVIAT", "MATCH"};
    static const char* const impressionTexts[] = {"UNDEF", "SETUP", "READY"};
    if (ciufct_regfct(fctId) >= 0)
        return registerTexts[substate];
    if (ciufct_impfct(fctId) >= 0)
        return impressionTexts[substate];
    return "";
}

Str aggregateText(int16_t aggregate) {
    static const char* const texts[] = {"UNDEF", "PROCESS", "READY"};
    return aggregate >= 0 && aggregate <= 2 ? texts[aggregate] : "";
}

/// Lowers an aggregate by one sub-state: 0 (idle) wins over 1 (correcting), which wins over 2 (settled).
void lower(int16_t& aggregate, int16_t substate) {
    if (substate == 0)
        aggregate = 0;
    else if (substate == 1 && aggregate == 2)
        aggregate = 1;
}

/// The state of every function of `FctSet` in every print unit, a sub-state aggregated over all units, and one alarm
/// for any function without a valid measurement.
class cistateview : public vorn::applobjct {

    using Units = MultiPort<iciunit::Client, cistatechn>;
    using Unit = Units::Channel;

    Attr<Mstr> FctSet{this, "FctSet", restarts};
    Units mcpUnit{this, "mcpUnit", plain | restarts, [this](Unit& unit) {
                      return iciunit::Client::Handlers{
                          .cbOpen = on(&cistateview::mcpUnit_cbOpen, unit),
                          .cbClose = on(&cistateview::mcpUnit_cbClose, unit),
                          .cbState = record(".mcpUnit_cbState(): %s\n", unit, &cistatechn::onState),
                          .cbFctState = record(".mcpUnit_cbFctState(): %s\n", unit, &cistatechn::onFctState),
                          .cbEnable = record(".mcpUnit_cbEnable(): %s\n", unit, &cistatechn::onEnable)};
                  }};
    vorn::StrDisplay AlarmDspIf{this, "AlarmDspIf", {.onGetValue = [this] { return Str(alarm ? "ON" : "OFF"); }}};
    vorn::StrDisplay FctStateDspIf{this, "FctStateDspIf", {.onGetValue = [this] { return aggregateText(aggregate); }}};
    cicontrol::UnitBrowser StateBrwsIf{this, "StateBrwsIf", on(&cistateview::StateBrwsIf_onQryValue)};

    int16_t aggregate = 0;
    bool alarm = false;

    /// A callback that brings one record: the list is told only when a function of the set changed.
    vorn::Handler<const Mrcrd&> record(const char* line, Unit& unit,
                                       bool (cistatechn::*store)(const Mstr&, const Mrcrd&)) {
        return [this, line, &unit, store](const Mrcrd& rows) {
            diagn(line, unit.name);
            if (!unit.data.inView)
                return;
            if ((unit.data.*store)(*FctSet, rows))
                StateBrwsIf.changed(unit.name);
            globalUpdate();
        };
    }

    void readAll(Unit& unit) {
        if (const auto rows = unit.getState())
            unit.data.onState(*FctSet, *rows);
        if (const auto rows = unit.getFctState())
            unit.data.onFctState(*FctSet, *rows);
        if (const auto rows = unit.getEnable())
            unit.data.onEnable(*FctSet, *rows);
    }

    void mcpUnit_cbOpen(Unit& unit) {
        diagn(".mcpUnit_cbOpen(): %s\n", unit.name);
        if (!unit.data.inView)
            return;
        readAll(unit);
        unit.data.reference = unit.getKeyunit().value_or(false);
        StateBrwsIf.changed(unit.name);
        globalUpdate();
    }

    void mcpUnit_cbClose(Unit& unit) {
        diagn(".mcpUnit_cbClose(): %s\n", unit.name);
        if (!unit.data.inView)
            return;
        unit.data.clear();
        StateBrwsIf.changed(unit.name);
        globalUpdate();
    }

    /// One row per unit and function of the set; a function that the unit does not offer shows its sub-state and
    /// enable as "UNDEF".
    void StateBrwsIf_onQryValue(const Mstr& items, const Str&, Mrcrd& rows) const {
        for (const Unit& unit : mcpUnit) {
            if (std::ranges::find(items, unit.name) == items.end())
                continue;
            for (const Str& fct : *FctSet) {
                const auto data = unit.data.getData(fct);
                const bool down = data.state == 0;
                cicontrol::functionRow(rows, unit.name, fct)
                    .set(Column::State, stateText(data.state))
                    .set(Column::FctState, down ? Str("UNDEF") : substateText(fct, data.substate))
                    .set(Column::Enable, down ? Str("UNDEF") : Str(data.enable ? "ON" : "OFF"));
            }
        }
    }

    /// Working functions decide the aggregate; without any, the available ones do. The register functions of the
    /// reference unit take no part, but their alarm counts.
    void globalUpdate() {
        bool working = false, idle = false, anyAlarm = false;
        int16_t workAggregate = 2, idleAggregate = 2;
        for (const Unit& unit : mcpUnit) {
            for (const Str& fct : *FctSet) {
                const auto data = unit.data.getData(fct);
                if (data.state == 4)
                    anyAlarm = true;
                if (ciufct_regfct(fct) >= 0 && unit.data.reference)
                    continue;
                if (data.state == 3 || data.state == 4) {
                    working = true;
                    lower(workAggregate, data.substate);
                } else if (data.state == 1 || data.state == 2) {
                    idle = true;
                    lower(idleAggregate, data.substate);
                }
            }
        }
        const int16_t result = working ? workAggregate : idle ? idleAggregate : 0;
        if (result != aggregate) {
            aggregate = result;
            FctStateDspIf.update();
        }
        if (anyAlarm != alarm) {
            alarm = anyAlarm;
            AlarmDspIf.update();
        }
    }

    /// The reference flag is read here too, for the units that opened before the view was operational.
    void startup() {
        for (Unit& unit : mcpUnit) {
            if (!unit.isopen())
                continue;
            readAll(unit);
            unit.data.reference = unit.getKeyunit().value_or(false);
        }
        StateBrwsIf.rebuild(mcpUnit, [](const Unit&) { return true; });
    }

    void enter_stOperational() {
        diagn(".enter_stOperational\n");
        for (Unit& unit : mcpUnit)
            unit.data.inView = true;
        globalUpdate();
        svrp_open();
    }

    void leave_stOperational() {
        diagn(".leave_stOperational\n");
        svrp_close();
        StateBrwsIf.clear();
        for (Unit& unit : mcpUnit) {
            unit.data.inView = false;
            unit.data.clear();
        }
        aggregate = 0;
        alarm = false;
    }

    friend cicontrol::ViewStates<cistateview>;
    vorn::Tables tables() override { return cicontrol::ViewStates<cistateview>::tables(this); }
};

} // namespace

const vorn::ApplClass class_cistateview = vorn::applclass<cistateview>("cistateview");

/*
 * Serves a list of register values, one row per available register function, for the units whose
 * register is up. `open` looks up the unit's two marks and fills its `ciregchn` record with them,
 * the states and the nominal values; later callbacks keep the record current and tell `MeasBrwsIf`
 * what became of the unit. `MeasBrwsIf_onQryValue` reads only the records. Whether a unit is
 * listed hangs on `isdown`, so the list is rebuilt when that changes and merely refreshed
 * otherwise.
 */
#include "ifaces/cicontrol_ifc/ciufct.hpp"
#include "ifaces/cicontrol_ifc/iciunit.hpp"
#include "plugins/cicontrol_plugin/classes.hpp"
#include "plugins/cicontrol_plugin/core/viewchn.hpp"
#include "plugins/cicontrol_plugin/views/unit_browser.hpp"
#include "plugins/cicontrol_plugin/views/view_states.hpp"

#include <algorithm>

namespace {

using cicontrol::ciregchn;
using vorn::Field;
using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Str;

namespace Column {
constexpr Field<double> NomVal{"NomVal"};
constexpr Field<double> ActVal{"ActVal"};
constexpr Field<Str> ValidState{"ValidState"};
} // namespace Column

/// The register of every print unit whose register control is up: per function its nominal value, the actual value
/// measured from the unit's two register marks, and whether that is valid.
class ciregview : public vorn::applobjct {

    using Units = MultiPort<iciunit::Client, ciregchn>;
    using Unit = Units::Channel;

    // Together with `RegFirst` and `RegSecond` this forms the two usages that `marks` searches
    // for. The search runs only in `open`, so a changed value reaches the records only when the
    // units are opened anew.
    Attr<Str> UsageReg{this, "UsageReg", restarts};
    Attr<Str> RegFirst{this, "RegFirst", restarts};
    Attr<Str> RegSecond{this, "RegSecond", restarts};
    Units mcpUnit{this, "mcpUnit", plain | restarts, [this](Unit& unit) {
                      return iciunit::Client::Handlers{.cbOpen = on(&ciregview::mcpUnit_cbOpen, unit),
                                                       .cbClose = on(&ciregview::mcpUnit_cbClose, unit),
                                                       .cbState = on(&ciregview::mcpUnit_cbState, unit),
                                                       .cbRegPosNom = nominals(".mcpUnit_cbRegPosNom(): %s\n", unit),
                                                       .cbRegDefNom = nominals(".mcpUnit_cbRegDefNom(): %s\n", unit),
                                                       .cbMeasure = on(&ciregview::mcpUnit_cbMeasure, unit)};
                  }};
    cicontrol::UnitBrowser MeasBrwsIf{this, "MeasBrwsIf", on(&ciregview::MeasBrwsIf_onQryValue)};

    /// The last locations with the usages of the first and the second mark; the first serves for both when the
    /// second is missing, and without a first there is no second.
    std::pair<Str, Str> marks(const Mrcrd& measloc) const {
        namespace M = iciunit::MeaslocData;
        // Say L1 and L3 have the first usage and L2 the second: the result is (L3, L2). Without L2
        // it is (L3, L3), and with L2 alone both names are empty.
        const vorn::Strpair firstUsage{*UsageReg, *RegFirst}, secondUsage{*UsageReg, *RegSecond};
        Str first, second;
        for (auto row : measloc) {
            const vorn::Mstrpair usage = row[M::Usage];
            // The two tests are independent, so one location may serve as both marks.
            if (std::ranges::find(usage, firstUsage) != usage.end())
                first = row[M::MlocId];
            if (std::ranges::find(usage, secondUsage) != usage.end())
                second = row[M::MlocId];
        }
        if (second.empty())
            second = first;
        if (first.empty())
            second.clear();
        return {first, second};
    }

    void open(Unit& unit) {
        const auto states = unit.getState();
        const auto [first, second] = marks(unit.getMeasloc().value_or(Mrcrd(iciunit::rdfMeaslocData())));
        unit.data.onopen(states.value_or(Mrcrd(iciunit::rdfStateData())), first, second,
                         unit.getRegPosNom().value_or(vorn::Dpair{}), unit.getRegDefNom().value_or(vorn::Dpair{}));
    }

    // Reads both pairs from the unit although a callback announces only one of them, because
    // `onNomval` takes them together.
    void applyNominals(Unit& unit) {
        unit.data.onNomval(unit.getRegPosNom().value_or(vorn::Dpair{}), unit.getRegDefNom().value_or(vorn::Dpair{}));
    }

    /// A unit is listed while its register is up.
    static bool listed(const Unit& unit) { return !unit.data.isdown(); }

    void rebuild() { MeasBrwsIf.rebuild(mcpUnit, &ciregview::listed); }

    void mcpUnit_cbOpen(Unit& unit) {
        diagn(".mcpUnit_cbOpen(): %s\n", unit.name);
        MeasBrwsIf.opened(
            mcpUnit, unit, [this](Unit& opening) { open(opening); }, &ciregview::listed);
    }

    void mcpUnit_cbClose(Unit& unit) {
        diagn(".mcpUnit_cbClose(): %s\n", unit.name);
        MeasBrwsIf.closed(mcpUnit, unit, &ciregview::listed);
    }

    /// A unit whose register comes up is added, one that goes down removed; any other change refreshes its rows.
    void mcpUnit_cbState(Unit& unit, const Mrcrd&) {
        diagn(".mcpUnit_cbState(): %s\n", unit.name);
        if (!unit.data.inView)
            return;
        // Taken before `onState`, which may change the answer; it later separates a register that
        // comes up from one that was up already.
        const bool wasDown = unit.data.isdown();
        const auto states = unit.getState();
        if (!states || !unit.data.onState(*states))
            return;
        if (unit.data.isdown()) {
            // The list is rebuilt before the removal is announced, so it no longer holds the unit
            // by then.
            rebuild();
            MeasBrwsIf.removed(unit.name);
            return;
        }
        // Done before the unit is announced, so that rows queried in response already carry the
        // current nominal values.
        applyNominals(unit);
        if (wasDown) {
            rebuild();
            MeasBrwsIf.added(unit.name);
        } else {
            MeasBrwsIf.changed(unit.name);
        }
    }

    // Makes the handlers of both nominal callbacks, which differ only in their log line. The
    // handler keeps `line` as a bare pointer, so the text must outlive it, as a string literal
    // does.
    vorn::Handler<const vorn::Dpair&> nominals(const char* line, Unit& unit) {
        return [this, line, &unit](const vorn::Dpair&) {
            diagn(line, unit.name);
            if (!unit.data.inView)
                return;
            applyNominals(unit);
            MeasBrwsIf.changed(unit.name);
        };
    }

    void mcpUnit_cbMeasure(Unit& unit, const iciunit::Measure& measure) {
        diagn(".mcpUnit_cbMeasure(): %s\n", unit.name);
        MeasBrwsIf.measured(unit, measure);
    }

    /// One row per available register function of each unit asked for.
    void MeasBrwsIf_onQryValue(const Mstr& items, const Str&, Mrcrd& rows) const {
        for (const Unit& unit : mcpUnit) {
            if (std::ranges::find(items, unit.name) == items.end())
                continue;
            // The index links an entry to its name, so `entries` and `ciuRegisterFunctions` must
            // keep the same order.
            for (std::size_t i = 0; i < unit.data.entries.size(); ++i) {
                const ciregchn::Entry& entry = unit.data.entries[i];
                // State 0 means that the function is not available: a unit with two such entries
                // out of four yields two rows.
                if (entry.state == 0)
                    continue;
                cicontrol::functionRow(rows, unit.name, Str(ciuRegisterFunctions[i]))
                    .set(Column::NomVal, entry.nominal)
                    .set(Column::ActVal, entry.actual)
                    .set(Column::ValidState, cicontrol::validityText(entry.validity));
            }
        }
    }

    void startup() {
        // Comes first because `rebuild` asks each record whether its register is down.
        cicontrol::openEach(mcpUnit, [this](Unit& unit) { open(unit); });
        rebuild();
    }

    void enter_stOperational() { cicontrol::enterView(*this, mcpUnit); }

    void leave_stOperational() { cicontrol::leaveView(*this, mcpUnit, MeasBrwsIf); }

    // The shared state tables call the private `startup`, `enter_stOperational` and
    // `leave_stOperational`.
    friend cicontrol::ViewStates<ciregview>;
    vorn::Tables tables() override { return cicontrol::ViewStates<ciregview>::tables(this); }
};

} // namespace

const vorn::ApplClass class_ciregview = vorn::applclass<ciregview>("ciregview");

/*
 * Serves a list of measured impression values, one row per lane, for the units whose impression
 * state is not 0. The unit callbacks bring each channel's `ciimpchn` record up to date and tell
 * `MeasBrwsIf` which units to add, remove or refresh; `MeasBrwsIf_onQryValue` later builds the
 * rows from the records alone. A change of `impState` from or to 0 alters the membership and needs
 * a rebuild, while other changes only refresh the unit's rows.
 */
#include "ifaces/cicontrol_ifc/iciunit.hpp"
#include "plugins/cicontrol_plugin/classes.hpp"
#include "plugins/cicontrol_plugin/core/viewchn.hpp"
#include "plugins/cicontrol_plugin/views/unit_browser.hpp"
#include "plugins/cicontrol_plugin/views/view_states.hpp"

#include <algorithm>
#include <set>

namespace {

using cicontrol::ciimpchn;
using vorn::Field;
using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Str;

namespace Column {
constexpr Field<Str> Lane{"Lane"};
constexpr Field<Str> ValidState{"ValidState"};
constexpr Field<double> StddevFtAct{"StddevFtAct"};
constexpr Field<double> StddevFtNom{"StddevFtNom"};
constexpr Field<double> CovrgHt1Act{"CovrgHt1Act"};
constexpr Field<double> CovrgHt1Nom{"CovrgHt1Nom"};
constexpr Field<double> CovrgHt2Act{"CovrgHt2Act"};
constexpr Field<double> CovrgHt2Nom{"CovrgHt2Nom"};
} // namespace Column

/// The impression of every print unit whose impression function is available: per lane the measured values and
/// whether they are valid. The reference columns read 0, as the units keep no impression reference.
class ciimpview : public vorn::applobjct {

    using Units = MultiPort<iciunit::Client, ciimpchn>;
    using Unit = Units::Channel;

    Attr<bool> Revers{this, "Revers"}; ///< accepted for the panels' configurations; the list does not depend on it
    Units mcpUnit{this, "mcpUnit", plain | restarts, [this](Unit& unit) {
                      return iciunit::Client::Handlers{.cbOpen = on(&ciimpview::mcpUnit_cbOpen, unit),
                                                       .cbClose = on(&ciimpview::mcpUnit_cbClose, unit),
                                                       .cbState = on(&ciimpview::mcpUnit_cbState, unit),
                                                       .cbFctState = on(&ciimpview::mcpUnit_cbFctState, unit),
                                                       .cbImpRef = on(&ciimpview::mcpUnit_cbImpRef, unit),
                                                       .cbMeasure = on(&ciimpview::mcpUnit_cbMeasure, unit)};
                  }};
    cicontrol::UnitBrowser MeasBrwsIf{this, "MeasBrwsIf", on(&ciimpview::MeasBrwsIf_onQryValue)};

    // The single test of membership: the list and the query both use it, so they agree on which
    // units have rows.
    static bool listed(const Unit& unit) { return unit.data.impState != 0; }

    void rebuild() { MeasBrwsIf.rebuild(mcpUnit, &ciimpview::listed); }

    // A value that the unit cannot deliver is replaced by an empty record set of the same row
    // type, so `onopen` gets three valid arguments in either case.
    void open(Unit& unit) {
        unit.data.onopen(unit.getState().value_or(Mrcrd(iciunit::rdfStateData())),
                         unit.getImpRef().value_or(Mrcrd(iciunit::rdfImpRefData())),
                         unit.getMeasloc().value_or(Mrcrd(iciunit::rdfMeaslocData())));
    }

    void mcpUnit_cbOpen(Unit& unit) {
        diagn(".mcpUnit_cbOpen(): %s\n", unit.name);
        MeasBrwsIf.opened(
            mcpUnit, unit, [this](Unit& opening) { open(opening); }, &ciimpview::listed);
    }

    void mcpUnit_cbClose(Unit& unit) {
        diagn(".mcpUnit_cbClose(): %s\n", unit.name);
        MeasBrwsIf.closed(mcpUnit, unit, &ciimpview::listed);
    }

    void mcpUnit_cbState(Unit& unit, const Mrcrd&) {
        diagn(".mcpUnit_cbState(): %s\n", unit.name);
        if (!unit.data.inView)
            return;
        // Taken before `onState`, which may overwrite it; only both values together tell a unit
        // that appears from one that disappears.
        const int16_t before = unit.data.impState;
        const auto states = unit.getState();
        if (!states || !unit.data.onState(*states))
            return;
        // From 0 to 3 the unit is added, from 3 to 0 it is removed, and from 3 to 4 it stays
        // listed and only its rows are refreshed. The list is rebuilt before the addition or
        // removal is announced.
        if (unit.data.impState == 0 || before == 0) {
            rebuild();
            if (before == 0)
                MeasBrwsIf.added(unit.name);
            else
                MeasBrwsIf.removed(unit.name);
            return;
        }
        MeasBrwsIf.changed(unit.name);
    }

    void mcpUnit_cbFctState(Unit& unit, const Mrcrd&) {
        diagn(".mcpUnit_cbFctState(): %s\n", unit.name);
        // A unit out of view is treated like one without function states: `rows` stays empty and
        // nothing is refreshed.
        const auto rows = unit.data.inView ? unit.getFctState() : std::nullopt;
        if (rows && unit.data.onFctState(*rows))
            MeasBrwsIf.changed(unit.name);
    }

    void mcpUnit_cbImpRef(Unit& unit, const Mrcrd&) {
        diagn(".mcpUnit_cbImpRef(): %s\n", unit.name);
        if (!unit.data.inView)
            return;
        if (const auto rows = unit.getImpRef())
            unit.data.onImpRef(*rows);
        // Runs even if the unit has no reference to read; the record then keeps what it had.
        MeasBrwsIf.changed(unit.name);
    }

    void mcpUnit_cbMeasure(Unit& unit, const iciunit::Measure& measure) {
        diagn(".mcpUnit_cbMeasure(): %s\n", unit.name);
        MeasBrwsIf.measured(unit, measure);
    }

    /// One row per lane, in the order in which the unit's measuring locations name the lanes.
    void MeasBrwsIf_onQryValue(const Mstr& items, const Str&, Mrcrd& rows) const {
        namespace M = iciunit::MeaslocData;
        // Walking the units instead of `items` gives rows in channel order, yields a unit only
        // once even if it is asked for twice, and ignores names that match no listed unit.
        for (const Unit& unit : mcpUnit) {
            if (!listed(unit) || std::ranges::find(items, unit.name) == items.end())
                continue;
            // Starts anew for each unit, so two units may use the same lane name.
            std::set<Str> done;
            for (auto location : unit.data.measloc) {
                const Str laneId = location[M::LaneId];
                const auto lane = unit.data.lanes.find(laneId);
                // Several locations can name one lane, and `insert` reports false from the second
                // on: locations on lanes A, B, A give the rows A and B. A lane without an entry in
                // the record gets no row.
                if (lane == unit.data.lanes.end() || !done.insert(laneId).second)
                    continue;
                cicontrol::unitRow(rows, unit.name)
                    .set(Column::Lane, laneId)
                    .set(Column::ValidState, cicontrol::validityText(lane->second.state))
                    .set(Column::StddevFtAct, lane->second.stddev)
                    .set(Column::StddevFtNom, 0.0)
                    .set(Column::CovrgHt1Act, lane->second.coverage1)
                    .set(Column::CovrgHt1Nom, 0.0)
                    .set(Column::CovrgHt2Act, lane->second.coverage2)
                    .set(Column::CovrgHt2Nom, 0.0);
            }
        }
    }

    void startup() {
        // The records must be filled before `rebuild`, because `listed` reads them.
        cicontrol::openEach(mcpUnit, [this](Unit& unit) { open(unit); });
        rebuild();
    }

    void enter_stOperational() { cicontrol::enterView(*this, mcpUnit); }

    void leave_stOperational() { cicontrol::leaveView(*this, mcpUnit, MeasBrwsIf); }

    // Lets the shared state tables reach the private `startup`, `enter_stOperational` and
    // `leave_stOperational`.
    friend cicontrol::ViewStates<ciimpview>;
    vorn::Tables tables() override { return cicontrol::ViewStates<ciimpview>::tables(this); }
};

} // namespace

const vorn::ApplClass class_ciimpview = vorn::applclass<ciimpview>("ciimpview");

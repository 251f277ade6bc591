// The list browser of a view whose items are print units: the units shown, the unit whose rows changed last and the
// units that came or went. The view answers the value queries; selecting is not what these lists are for, and by
// default they refuse it.
#pragma once

#include "platform/vorn/panel/elements.hpp"

namespace cicontrol {

class UnitBrowser {
public:
    using OnQryValue = vorn::OnRequest<const vorn::Mstr&, const vorn::Str&, vorn::Mrcrd&>;

    struct Options {
        /// Selecting and the cursor are accepted and change nothing.
        bool acceptsSelect = false;
        /// The state difference names every unit.
        bool allStatesChange = false;
    };

    UnitBrowser(vorn::applobjct* owner, vorn::Str name, OnQryValue onQryValue, Options options);
    UnitBrowser(vorn::applobjct* owner, vorn::Str name, OnQryValue onQryValue)
        : UnitBrowser(owner, std::move(name), std::move(onQryValue), Options{}) {}

    const vorn::Mstr& items() const { return items_; }

    /// The names of the channels for which `shown(channel)` holds, in port order.
    template <class Units, class Shown>
    void rebuild(const Units& units, Shown shown) {
        items_.clear();
        for (const auto& unit : units)
            if (shown(unit))
                items_.push_back(unit.name);
    }

    /// Tells the panels that the rows of `unit` changed.
    void changed(const vorn::Str& unit);
    /// Tells them that the unit came or went, after a `rebuild`.
    void added(const vorn::Str& unit);
    void removed(const vorn::Str& unit);

    void clear();

    /// The steps of a view that lists the units in view for which `shown(unit)` holds, for the unit callbacks that
    /// come after the view's trace. A unit that opens is read by `open(unit)` and added when it is shown.
    template <class Units, class Open, class Shown>
    void opened(const Units& units, typename Units::Channel& unit, Open open, Shown shown) {
        if (!unit.data.inView)
            return;
        open(unit);
        if (!shown(unit))
            return;
        rebuild(units, shown);
        added(unit.name);
    }

    /// A shown unit that closes forgets what it showed, stays in view and leaves the list.
    template <class Units, class Shown>
    void closed(const Units& units, typename Units::Channel& unit, Shown shown) {
        if (!unit.data.inView || !shown(unit))
            return;
        unit.data.clear();
        unit.data.inView = true;
        rebuild(units, shown);
        removed(unit.name);
    }

    /// A measurement changes the rows of a unit in view when it changes what the unit shows.
    template <class Unit, class Measure>
    void measured(Unit& unit, const Measure& measure) {
        if (unit.data.inView && unit.data.onMeasval(measure))
            changed(unit.name);
    }

private:
    vorn::Mstr items_;
    vorn::Mstr valueDiff_;
    vorn::ListDiff listDiff_;
    vorn::ListBrowser element_;
};

/// Opens each unit of `units` that was open before the view started up, as if it had just come.
template <class Units, class Open>
void openEach(Units& units, Open open) {
    for (auto& unit : units)
        if (unit.isopen())
            open(unit);
}

/// Puts every unit in view, or takes it out of view and forgets what it showed.
template <class Units>
void setInView(Units& units, bool inView) {
    for (auto& unit : units) {
        if (!inView)
            unit.data.clear();
        unit.data.inView = inView;
    }
}

/// Appends the row of `unit` to a list of print units, with the columns that every such list begins with: the item
/// name by which the panel asks for it and the unit's name in `Pu`. The caller sets the list's own columns on it.
inline vorn::Mrcrd::Row unitRow(vorn::Mrcrd& rows, const vorn::Str& unit) {
    static constexpr vorn::Field<vorn::Str> Pu{"Pu"};
    return rows.append().set(vorn::ItemName, unit).set(Pu, unit);
}

/// The same in a list with a row per function of a unit, which names the function in `FctId`.
inline vorn::Mrcrd::Row functionRow(vorn::Mrcrd& rows, const vorn::Str& unit, const vorn::Str& fct) {
    static constexpr vorn::Field<vorn::Str> FctId{"FctId"};
    return unitRow(rows, unit).set(FctId, fct);
}

/// The operational state of a view with one browser of its units: entering it puts every unit in view and opens the
/// server ports; leaving it closes them, empties the browser and takes every unit out of view.
template <class Units>
void enterView(vorn::applobjct& view, Units& units) {
    view.diagn(".enter_stOperational\n");
    setInView(units, true);
    view.svrp_open();
}

template <class Units>
void leaveView(vorn::applobjct& view, Units& units, UnitBrowser& browser) {
    view.diagn(".leave_stOperational\n");
    view.svrp_close();
    browser.clear();
    setInView(units, false);
}

/// The text of a measured value's validity: 0 nothing measured, 1 measured without success, 2 valid.
inline vorn::Str validityText(int16_t validity) {
    static const char* const texts[] = {"UNDEF", "INVALID", "VALID"};
    return validity >= 0 && validity <= 2 ? texts[validity] : "";
}

} // namespace cicontrol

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

/// The text of a measured value's validity: 0 nothing measured, 1 measured without success, 2 valid.
inline vorn::Str validityText(int16_t validity) {
    static const char* const texts[] = {"UNDEF", "INVALID", "VALID"};
    return validity >= 0 && validity <= 2 ? texts[validity] : "";
}

} // namespace cicontrol

/*
 * Builds one record of colour and impression form for each configured print unit and keeps a
 * single selected name beside these records. Start-up fills the records from the configuration
 * tables and selects the first unit. From then on the browser pulls what it shows through the
 * query handlers, which read the records, `selunit`, `statediff` and `cursor`. A pick by the
 * operator and the pick at start-up both end in `select`, which stores the new state first and
 * only then tells the clients and the browser, since both read it back.
 */
#include "platform/vorn/interfaces/istrin.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/cicontrol_plugin/classes.hpp"
#include "plugins/cicontrol_plugin/core/unitcolour.hpp"
#include "plugins/cicontrol_plugin/tables.hpp"
#include "plugins/cicontrol_plugin/views/unit_browser.hpp"
#include "plugins/cicontrol_plugin/views/view_states.hpp"

#include <algorithm>

namespace {

using vorn::Field;
using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Str;

namespace Column {
constexpr Field<Str> PuName{"PuName"};
constexpr Field<vorn::rgb24> Color{"Color"};
constexpr Field<Str> Imp{"Imp"};
constexpr Field<bool> KeyUnit{"KeyUnit"};
} // namespace Column

/// The operator's list of print units, each with its colour, its impression form and whether it is the key unit. One
/// unit is selected; its name is served on `spSelect` to the controls that act on the selected unit.
class ciunitsel : public vorn::applobjct {

    struct Props {
        Str pu;
        vorn::rgb24 colour;
        Str imp;
    };

    Attr<vorn::rgb24> DfltColor{this, "DfltColor", {.init = vorn::rgb(0xAA, 0xAA, 0xAA)}, restarts};
    Attr<Str> KeyUnit{this, "KeyUnit"};
    Attr<Mstr> UnitList{this, "UnitList", restarts};
    Attr<Mrcrd> PrintForm{this, "PrintForm", {.columns = tables::rdfCiPrintFormDef()}, restarts};
    Attr<Mrcrd> PrintColor{this, "PrintColor", {.columns = tables::rdfPrintColorDef()}, restarts};
    Attr<Mrcrd> ImpFormCfg{this, "ImpFormCfg", {.columns = tables::rdfImpFormIdDef()}, restarts};
    Port<istrin::Server> spSelect{this, "spSelect", {.getValue = [this] { return selunit; }}};
    // Select-all gets -1, the same answer as a pick of an unlisted unit, because `selunit` can
    // hold just one name. The cursor is kept apart from the selection, so moving it changes
    // neither `selunit` nor `statediff`.
    vorn::ListBrowser UnitBrwsIf{this,
                                 "UnitBrwsIf",
                                 {.onQryState = on(&ciunitsel::UnitBrwsIf_onQryState),
                                  .onQryValue = on(&ciunitsel::UnitBrwsIf_onQryValue),
                                  .onSelect = on(&ciunitsel::UnitBrwsIf_onSelect),
                                  .onSelectAll = [](bool) { return -1; },
                                  .onGetItemList = [this] { return *UnitList; },
                                  .onGetStateDiff = [this] { return statediff; },
                                  .onSetCursor = [this](const Str& item) { cursor = item; },
                                  .onGetCursor = [this] { return cursor; }}};

    std::vector<Props> props; ///< in the order of UnitList
    Mstr statediff;           ///< the units whose selection changed last
    Str selunit;
    Str cursor;

    bool listed(const Str& unit) const { return std::ranges::find(*UnitList, unit) != UnitList->end(); }

    void UnitBrwsIf_onQryState(const Mstr& items, Mrcrd& rows) const {
        vorn::fillItemStates(items, rows, [this](const Str& item) { return item == selunit; });
    }

    void UnitBrwsIf_onQryValue(const Mstr& items, const Str&, Mrcrd& rows) const {
        for (const Str& item : items) {
            const auto unit = std::ranges::find(props, item, &Props::pu);
            // An item without a record gets no row at all, rather than a row with default values.
            if (unit == props.end())
                continue;
            cicontrol::unitRow(rows, item)
                .set(Column::PuName, item)
                .set(Column::Color, unit->colour)
                .set(Column::Imp, unit->imp)
                .set(Column::KeyUnit, item == *KeyUnit);
        }
    }

    // Picking the selected unit again succeeds without a callback. A name outside `UnitList` is
    // refused and the old selection stands.
    int UnitBrwsIf_onSelect(const Str& unit) {
        diagn(".UnitBrwsIf_onSelect(): %s\n", unit);
        if (unit == selunit)
            return 0;
        if (!listed(unit))
            return -1;
        select(unit);
        return 0;
    }

    void select(const Str& unit) {
        // The old name has to be noted before `selunit` is overwritten, because both rows change
        // their look: going from A to B gives {A, B}. The handlers serve `selunit` and `statediff`
        // on demand, so both are set before the two notifications below.
        statediff = {selunit, unit};
        selunit = unit;
        spSelect.cbValue();
        UnitBrwsIf.state();
    }

    /// A unit without a print form, or whose form has no impression form or colour, shows "UNDEF" and `DfltColor`.
    void startup() {
        namespace Form = tables::CiPrintFormDef;
        namespace Imp = tables::ImpFormIdDef;
        props.clear();
        for (const Str& unit : *UnitList) {
            Str imp = "UNDEF";
            // The way to the impression form takes two lookups: the unit's name finds its print
            // form row, and that row's PfId finds the impression form. A miss in either one leaves
            // "UNDEF" standing.
            if (const auto form = (*PrintForm)[PrintForm->find(Form::PuId, unit)])
                if (const auto row = (*ImpFormCfg)[ImpFormCfg->find(Imp::PfId, Str(form[Form::PfId]))])
                    imp = row[Imp::ImpId];
            props.push_back({unit, cicontrol::unitColour(*PrintForm, *PrintColor, unit, *DfltColor), imp});
        }
        // The records are complete before the first selection is announced. With an empty list
        // nothing is selected and nobody is told.
        if (!UnitList->empty())
            select(UnitList->front());
    }

    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        svrp_open();
    }

    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        props.clear();
        statediff.clear();
        selunit.clear();
        cursor.clear();
        svrp_close();
    }

    friend cicontrol::ViewStates<ciunitsel>;
    vorn::Tables tables() override { return cicontrol::ViewStates<ciunitsel>::tables(this); }
};

} // namespace

const vorn::ApplClass class_ciunitsel = vorn::applclass<ciunitsel>("ciunitsel");

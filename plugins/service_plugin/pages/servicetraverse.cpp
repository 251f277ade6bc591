// The traverse page: per traverse of `Traverse` whose motor is connected at `XMotor` (the channel named like its
// `TravId`), the calibration and working directions, the zero point and the travel length, beside the motor's place in
// mm. "ZeroConfirm" takes that place as the zero point. The page never moves a motor.
#include "plugins/service_plugin/classes.hpp"
#include "plugins/service_plugin/pages/cells.hpp"
#include "plugins/service_plugin/pages/rows.hpp"
#include "plugins/service_plugin/tables.hpp"

#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/values/text.hpp"

#include <cmath>
#include <limits>

namespace service {
namespace {

namespace Trav = tables::Traverse;

using vorn::Str;

/// The zero point and travel length are stored as int16.
bool storable(double value) {
    // The bounds apply to the value before its fraction is cut, so 32767.5 is refused although it
    // would be cut to 32767. NaN fails both comparisons and is refused too.
    return value >= std::numeric_limits<std::int16_t>::min() && value <= std::numeric_limits<std::int16_t>::max();
}

} // namespace

// A load rebuilds `traverses` from the table and `XMotor` keeps the motor place of each entry
// current. Operator entries pass through `enter()`, which checks them and changes only the entry;
// `put_values()` later cuts the numbers to whole ones for the table. Channel and entry find each
// other by name, the `TravId`.
class servicetraverse : public servicepage {
public:
    servicetraverse()
        : servicepage({.modifyTrace = ".DataPort_cbTaModify()\n",
                       .traceName = "servicetraverse",
                       .ctrlTrace = ".spCtrl_ctrl()cmd=%d\n"}) {}

private:
    using Motor = vorn::MultiClientPort<imotor::Client>::Channel;

    /// Each traverse starts from the motor's current position, so that a zero confirmed at once is the motor's place.
    void take_loaded() override {
        // The list starts empty at each load, so traverses that are gone disappear and entries not
        // yet written are dropped.
        traverses.rows.clear();
        for (const auto row : table.rows) {
            const Str id = row[Trav::TravId];
            const double offset = row[Trav::Offset];
            const double scale = row[Trav::Scale];
            diagn(".servicetraverse_get_loadeddata()OK! TravId: '%s', bCalibDir: %d, bDirection: %d, ZeroPoint: %d, "
                  "TravLength: %d\n",
                  id, row[Trav::HomDir] >= 0, scale >= 0, row[Trav::Offset], row[Trav::PosRng]);
            // The first row of a `TravId` wins; a later one with the same id must not reach
            // `create()`. On writing, all rows with that id get the entry's values.
            if (id.empty() || traverses.rows.contains(id))
                continue;
            // The sign of the scale gives the working direction, with 0 counting as forward.
            // `scale` and `loadedZero` stay as loaded while the operator edits, so only the next
            // load changes them.
            servicetravdscr entry{.dirCalib = row[Trav::HomDir] >= 0,
                                  .dirWork = scale >= 0,
                                  .scale = scale,
                                  .loadedZero = offset,
                                  .zero = offset,
                                  .length = static_cast<double>(row[Trav::PosRng])};
            // Without a channel the entry keeps its default place; with a channel that has no
            // position yet it starts at 0.
            if (Motor* motor = XMotor.find(id))
                entry.motor = motor->getPosition().value_or(0.0);
            traverses.rows.create(id, entry);
        }
        traverses.loaded();
    }

    // Zero point and length are cut toward zero, 120.8 to 120 and -12.7 to -12. The casts stay in
    // range because loaded values come from int16 columns and `enter()` lets in only storable
    // ones; half of a storable length is storable as well.
    void put_values() override {
        diagn(".enter_stWriteUserData\n");
        for (auto row : table.rows)
            if (const servicetravdscr* entry = traverses.rows.find(row[Trav::TravId]))
                row.set(Trav::HomDir, static_cast<std::int16_t>(entry->dirCalib ? 1 : -1))
                    .set(Trav::Scale, entry->dirWork ? 1.0 : -1.0)
                    .set(Trav::Offset, static_cast<std::int16_t>(std::trunc(entry->zero)))
                    .set(Trav::PosRng, static_cast<std::int16_t>(std::trunc(entry->length)));
    }

    std::vector<vorn::PanelElement*> editables() override { return {&traverses.List, &traverses.Edit}; }

    void XMotor_cbPosition(Motor& motor) {
        const std::optional<double> position = motor.getPosition();
        servicetravdscr* entry = traverses.rows.find(motor.name);
        // Without a position the last known place stays, and a motor that is not in the table has
        // no entry to update.
        if (!position || !entry)
            return;
        diagn(".servicetraverse_update_motpos()Cam: %s, Val: %f \n", motor.name, *position);
        entry->motor = *position;
        // The entry is updated first, so that the refreshed cell shows the new place.
        traverses.changed(motor.name);
    }

    /// The traverses listed are those whose motor is connected now.
    void XMotor_cbOpenClose(Motor& motor) {
        // The place is taken over before the list is rebuilt, so a traverse that appears is listed
        // with its current position. The list is rebuilt even if there was no position to take.
        XMotor_cbPosition(motor);
        traverses.List.list();
    }

    // `ZeroConfirm` has no value of its own: its cell holds a fixed text and serves to trigger the
    // confirmation in `enter()`.
    static void values(const servicetravdscr& entry, vorn::Mrcrd::Row row) {
        row.set(vorn::Field<double>{"MotPos"}, entry.place())
            .set(vorn::Field<Str>{"ZeroConfirm"}, "CONFIRM")
            .set(vorn::Field<double>{"TravLength"}, entry.length)
            .set(vorn::Field<double>{"ZeroPoint"}, entry.zero)
            .set(vorn::Field<Str>{"DirCalib"}, onOffText(entry.dirCalib))
            .set(vorn::Field<Str>{"DirWork"}, onOffText(entry.dirWork));
    }

    static std::optional<Str> cell(const servicetravdscr& entry, const Str& column) {
        if (column == "MotPos")
            return vorn::toText(entry.motor);
        if (column == "ZeroPoint")
            return vorn::toText(entry.zero);
        if (column == "TravLength")
            return vorn::toText(entry.length);
        if (column == "DirCalib" || column == "DirWork")
            return onOffText(column == "DirCalib" ? entry.dirCalib : entry.dirWork);
        // Covers `ZeroConfirm` and unknown columns, which have no text to offer.
        return std::nullopt;
    }

    // Returns 0 when the entry was taken and -1 when it was refused. Each check comes before the
    // assignment, so a refused entry leaves the traverse as it was.
    int enter(servicetravdscr& entry, const Str& column, const Str& text) {
        // Parsed for every column, but only the zero point and the length use the number.
        const double value = parseNumber(Parse::Decimal, text);
        if (column == "ZeroPoint") {
            // The limit attributes can be set beyond int16, hence the extra test: with a maximum
            // of 100000, an entry of 40000 passes the limit and is stopped by `storable()`. NaN
            // slips through both comparisons and is stopped there as well.
            if (value < *MinZeroPoint || value > *MaxZeroPoint || !storable(value))
                return -1;
            entry.zero = value;
        } else if (column == "TravLength") {
            if (value < *MinTravLength || value > *MaxTravLength || !storable(value))
                return -1;
            entry.length = value;
            // A new length also moves the zero point to its middle: 300 sets the zero point to 150
            // and replaces one entered before. A different zero point must therefore be entered
            // after the length.
            entry.zero = 0.5 * value;
        } else if (column == "DirCalib" || column == "DirWork") {
            (column == "DirCalib" ? entry.dirCalib : entry.dirWork) = activeEntry(text);
        } else if (column == "ZeroConfirm") {
            // A loaded scale of 0 is refused before `place()` is called. The test uses the scale
            // from the table, which a change of `DirWork` does not alter.
            if (entry.scale == 0.0 || !storable(entry.place()))
                return -1;
            entry.zero = entry.place();
            diagn(".CONFIRM ZERO rawpos=%f\n", entry.zero);
        } else {
            return -1;
        }
        return 0;
    }

    // The defaults admit only 0 to 1, so a useful range has to be set on the panel. The outer
    // bounds limit the attribute itself, not the entry.
    Attr<double> MinZeroPoint{this, "MinZeroPoint", {.init = 0.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MaxZeroPoint{this, "MaxZeroPoint", {.init = 1.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MinTravLength{this, "MinTravLength", {.init = 0.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MaxTravLength{this, "MaxTravLength", {.init = 1.0, .min = -1000000.0, .max = 1000000.0}};

    PageTable table{this, "Traverse", tables::rdfTraverse()};
    // Each channel gets its own handlers, which hold it by reference. The position handler ignores
    // its argument and reads the channel again, so all three events share one path.
    vorn::MultiClientPort<imotor::Client> XMotor{
        this, "XMotor", vorn::Role::plain, [this](Motor& motor) {
            return imotor::Client::Handlers{.cbOpen = [this, &motor] { XMotor_cbOpenClose(motor); },
                                            .cbClose = [this, &motor] { XMotor_cbOpenClose(motor); },
                                            .cbPosition = [this, &motor](double) { XMotor_cbPosition(motor); }};
        }};
    // This list uses its own functions instead of plain columns, since an entry here can change a
    // second value or take the motor's place.
    CellList<servicetravdscr> traverses{
        this,
        "ServSelectTrav",
        "TravEditIf",
        {.values = &servicetraverse::values,
         .cell = &servicetraverse::cell,
         .enter = [this](servicetravdscr& entry, const Str& column,
                         const Str& text) { return enter(entry, column, text); },
         .items =
             [this](const Str& id) {
                 // This only hides a traverse. Its entry stays in `rows`, and `put_values()` still
                 // writes it while the motor is disconnected.
                 const Motor* motor = XMotor.find(id);
                 return motor && motor->isopen();
             },
         .itemListTrace = "servicetraverse_build_itemlist",
         .selectTrace = "servicetraverse_senscam_sel_itm",
         .changeTrace = "servicetraverse_travctrl_build_chglist",
         .valuesTraces = {".ServSelectTrav_onQryValue\n", ".servicetraverse_build_cont()\n"},
         .valueKeyTrace = ".servicetraverse_build_cont(): Key= %s\n"}};
};

} // namespace service

const vorn::ApplClass class_servicetraverse = vorn::applclass<service::servicetraverse>("servicetraverse");

// The pivot motor page: per print unit of `PrintUnitDscr` the distances from the pivot to the motor and to the print
// unit, the drive direction and the motor side, one list row each. Rows without `PuId` are not shown and are written
// back as loaded; the selected cell survives every load.
#include "plugins/service_plugin/classes.hpp"
#include "plugins/service_plugin/pages/cells.hpp"
#include "plugins/service_plugin/pages/rows.hpp"
#include "plugins/service_plugin/tables.hpp"

namespace service {
namespace {

namespace Pu = tables::PrintUnitDscr;

// The way back from the test `>= 0` in `take_loaded()`. A column loaded as 0 reads as true and is
// therefore written as 1, a loaded -5 as -1.
std::int16_t direction(bool on) {
    return on ? 1 : -1;
}

} // namespace

// Each load copies the rows of `PrintUnitDscr` into `motors`, the cell list edits these entries,
// and `put_values()` finds them again by `PuId`. Only the four columns shown are written.
class servicesc : public servicepage {
public:
    servicesc()
        : servicepage({.modifyTrace = ".DataPort_cbTaModify()\n",
                       .traceName = "servicesc",
                       .takeTraces = false,
                       .ctrlTrace = ".spCtrl_ctrl()cmd=%d\n"}) {}

private:
    // The whole entry is replaced, so values not yet written give way to the loaded ones; an entry
    // whose row is gone stays.
    void take_loaded() override {
        for (const auto row : units.rows) {
            const vorn::Str id = row[Pu::PuId];
            // The motor distance lives in `UnitLength` and the print unit distance in `DistPiMC`;
            // `put_values()` must keep this pairing. Where a direction or side cannot be read, 1
            // stands in for it, which gives true.
            const servicescdscr motor{.pivotMot = row[Pu::UnitLength],
                                      .pivotPu = row[Pu::DistPiMC],
                                      .motDir = row.tryGet(Pu::DriveDir).value_or(1) >= 0,
                                      .motSide = row.tryGet(Pu::ScMotSide).value_or(1) >= 0};
            diagn(".servicesc_get_loadeddata()OK! PuId: '%s', DistPivotMot: %f, DistPivotPu: %f, bScMotDir: %d, "
                  "bScMotSide: %d\n",
                  id, motor.pivotMot, motor.pivotPu, motor.motDir, motor.motSide);
            if (!id.empty())
                motors.rows.findOrCreate(id) = motor;
        }
        // Called once all entries are in place, so that the list shows the complete load.
        motors.loaded();
    }

    void put_values() override {
        diagn(".enter_stWriteUserData\n");
        // Rows whose `PuId` has no entry are passed over, which keeps those without an id
        // unchanged.
        for (auto row : units.rows)
            if (const servicescdscr* motor = motors.rows.find(row[Pu::PuId]))
                row.set(Pu::UnitLength, motor->pivotMot)
                    .set(Pu::DistPiMC, motor->pivotPu)
                    .set(Pu::DriveDir, direction(motor->motDir))
                    .set(Pu::ScMotSide, direction(motor->motSide));
    }

    std::vector<vorn::PanelElement*> editables() override { return {&motors.List, &motors.Edit}; }

    // Declared before `motors`, whose columns take the addresses of both ranges.
    Attr<vorn::Dpnt> PivotPuRange{this, "PivotPuRange", {.init = {0.0, 999999.0}}};
    Attr<vorn::Dpnt> PivotMotRange{this, "PivotMotRange", {.init = {0.0, 999999.0}}};
    PageTable units{this, "PrintUnitDscr", tables::rdfPrintUnitDscr()};
    // Number columns carry a range, the two flag columns need none.
    CellList<servicescdscr> motors{
        this,
        "ServSelectScMot",
        "ScMotEditIf",
        {.columns = {{.name = "PivotPu", .number = &servicescdscr::pivotPu, .range = &PivotPuRange},
                     {.name = "PivotMot", .number = &servicescdscr::pivotMot, .range = &PivotMotRange},
                     {.name = "MotSide", .flag = &servicescdscr::motSide},
                     {.name = "MotDir", .flag = &servicescdscr::motDir}},
         .itemListTrace = "servicesc_build_itemlist",
         .selectTrace = "servicesc_sel_itm",
         .changeTrace = "servicesc_motctrl_build_chglist"}};
};

} // namespace service

const vorn::ApplClass class_servicesc = vorn::applclass<service::servicesc>("servicesc");

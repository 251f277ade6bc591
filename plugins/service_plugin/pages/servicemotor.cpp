// The register motor page: per print unit the direction and speed of its longitudinal motor (the `RegMotor` row of
// dimension "l") and of its side motor (the row of any other dimension), merged into one list row, and the web length
// before it (`WebLengthPu`), each list with its own edited cell. A commit or cancel clears the selections.
#include "plugins/service_plugin/classes.hpp"
#include "plugins/service_plugin/pages/cells.hpp"
#include "plugins/service_plugin/pages/rows.hpp"
#include "plugins/service_plugin/tables.hpp"

namespace service {
namespace {

namespace Mot = tables::RegMotor;
namespace WlPu = tables::WebLengthPu;

constexpr const char* longitudinal = "l";

} // namespace

class servicemotor : public servicepage {
public:
    // With `traceName` set, each load traces `servicemotor_loaddata`; `takeTraces` off leaves out
    // the two further traces of `take_data`.
    servicemotor() : servicepage({.traceName = "servicemotor", .takeTraces = false}) {}

private:
    // Folds the motor rows of a print unit into one list row. Rows ("1", "l", -1, 20) and ("1",
    // "s", 1, 30) for id, dimension, direction and speed become one entry "1": `dirLong` false,
    // `speedLong` 20, `dirSide` true, `speedSide` 30.
    void take_loaded() override {
        for (const auto row : regMotor.rows) {
            const vorn::Str id = row[Mot::PuId];
            diagn(".servicemotor_get_loadeddata() OK! MotId: '%s', MotDim: '%s', MotDir: %d, MotSpeed: %f\n", id,
                  row[Mot::Dim], row[Mot::Dir], row[Mot::Speed]);
            // A row without a unit gets no list entry. It stays in the `regMotor` buffer, so the
            // next write still sends it back.
            if (id.empty())
                continue;
            const bool isLong = row[Mot::Dim] == longitudinal;
            // The second motor row of a unit must reach the same entry as the first, and a reload
            // must overwrite it rather than add a duplicate.
            servicemotdscr& motor = motors.rows.findOrCreate(id);
            (isLong ? motor.dirLong : motor.dirSide) = row[Mot::Dir] >= 0;
            (isLong ? motor.speedLong : motor.speedSide) = row[Mot::Speed];
        }
        for (const auto row : webLength.rows)
            if (const vorn::Str id = row[WlPu::PuId]; !id.empty())
                lengths.rows.findOrCreate(id).delayDist = row[WlPu::Length];
        // The base page sets its reset flag for a commit, cancel or abort and clears it for an
        // apply.
        if (resetSelection()) {
            motors.clearSelection();
            lengths.clearSelection();
        }
        motors.loaded();
        lengths.loaded();
    }

    // Walks the loaded rows, not the lists, so a write neither adds nor drops rows. A row whose
    // unit has no list entry goes back unchanged.
    void put_values() override {
        diagn(".enter_stWriteUserData\n");
        for (auto row : regMotor.rows)
            if (const servicemotdscr* motor = motors.rows.find(row[Mot::PuId])) {
                const bool isLong = row[Mot::Dim] == longitudinal;
                // The list keeps only the sign of the direction, zero counting as forward: a
                // loaded -5 is written as -1 and a loaded 0 as 1.
                row.set(Mot::Dir, static_cast<std::int16_t>((isLong ? motor->dirLong : motor->dirSide) ? 1 : -1))
                    .set(Mot::Speed, isLong ? motor->speedLong : motor->speedSide);
            }
        for (auto row : webLength.rows)
            if (const servicewlpudscr* length = lengths.rows.find(row[WlPu::PuId]))
                row.set(WlPu::Length, length->delayDist);
    }

    std::vector<vorn::PanelElement*> editables() override {
        return {&motors.List, &motors.Edit, &lengths.List, &lengths.Edit};
    }

    Attr<vorn::Dpnt> SpeedLongRange{this, "SpeedLongRange", {.init = {1.0, 99999.0}}};
    Attr<vorn::Dpnt> SpeedSideRange{this, "SpeedSideRange", {.init = {1.0, 99999.0}}};
    Attr<vorn::Dpnt> DelayDistRange{this, "DelayDistRange", {.init = {0.0, 99999.0}}};
    // Both tables enter the page's table list as they are constructed, and load results are
    // matched to them by that order.
    PageTable regMotor{this, "RegMotor", tables::rdfRegMotor()};
    PageTable webLength{this, "WebLengthPu", tables::rdfWebLengthPu()};
    // Each column is bound to a member of `servicemotdscr`: speeds as numbers with a range
    // attribute, directions as flags, which need none.
    CellList<servicemotdscr> motors{
        this,
        "ServSelectMot",
        "MotEditIf",
        {.columns = {{.name = "SpeedLong", .number = &servicemotdscr::speedLong, .range = &SpeedLongRange},
                     {.name = "DirLong", .flag = &servicemotdscr::dirLong},
                     {.name = "SpeedSide", .number = &servicemotdscr::speedSide, .range = &SpeedSideRange},
                     {.name = "DirSide", .flag = &servicemotdscr::dirSide}},
         .changeTrace = "servicemotor_motctrl_build_chglist"}};
    CellList<servicewlpudscr> lengths{
        this,
        "ServSelectWlPu",
        "WlPuEditIf",
        {.columns = {{.name = "DelayDist", .number = &servicewlpudscr::delayDist, .range = &DelayDistRange}},
         .changeTrace = "servicemotor_wlpuctrl_build_chglist"}};
};

} // namespace service

const vorn::ApplClass class_servicemotor = vorn::applclass<service::servicemotor>("servicemotor");

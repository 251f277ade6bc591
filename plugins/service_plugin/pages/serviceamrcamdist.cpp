// The sensor camera distance page: the distances of the sensors to the reference camera `RefCam` (rows of
// `AMRCamDist` whose ids are both in `SensCamList`), and the trigger direction of the cameras of `TrigList` (the sign
// of `Factor` in `TriggerCtrl`). Every write derives the distance of a sensor to any other camera as its distance to
// the reference camera minus that camera's own; a negative stored distance is one with its direction flag off.
#include "plugins/service_plugin/classes.hpp"
#include "plugins/service_plugin/pages/cells.hpp"
#include "plugins/service_plugin/pages/rows.hpp"
#include "plugins/service_plugin/tables.hpp"

#include <algorithm>
#include <cmath>

namespace service {
namespace {

namespace Dist = tables::AMRCamDist;
namespace Trig = tables::TriggerCtrl;

using vorn::Str;

/// The magnitude and the flag of a stored distance; minus zero keeps its flag off.
std::pair<double, bool> distanceOf(std::optional<double> stored) {
    if (!stored)
        return {0.0, true};
    return {std::abs(*stored), !std::signbit(*stored)};
}

bool listed(const vorn::Mstr& list, const Str& id) {
    return std::ranges::find(list, id) != list.end();
}

} // namespace

class serviceamrcamdist : public servicepage {
public:
    serviceamrcamdist()
        : servicepage({.modifyTrace = ".DataPort_cbTaModify()\n",
                       .traceName = "serviceamrcamdist",
                       .ctrlTrace = ".spCtrl_ctrl()cmd=%d\n"}) {}

private:
    void take_loaded() override {
        reference.rows.clear();
        others.clear();
        controls.rows.clear();
        for (std::size_t i = 0; i < distances.rows.size(); ++i) {
            const auto row = distances.rows[i];
            const Str amrId = row[Dist::AMRId];
            const Str camId = row[Dist::CamId];
            const auto [normal, dirNorm] = distanceOf(row.tryGet(Dist::SensCamDist));
            const auto [reverse, dirRev] = distanceOf(row.tryGet(Dist::SensCamDistRevers));
            diagn(".serviceamrcamdist_get_loadeddata()OK! SensCamId: '%s', SensCamAmrId: '%s', SensCamCamId: '%s', "
                  "bDirSensCamDist: %d, SensCamDist: %f, SensCamDistRevers: %f\n",
                  amrId + " / " + camId, amrId, camId, dirNorm, normal, reverse);
            if (!listed(*SensCamList, amrId) || !listed(*SensCamList, camId))
                continue;
            const servicesenscamdscr entry{amrId, camId, dirNorm, dirRev, normal, reverse, i};
            (camId == *RefCam ? reference.rows : others).create(amrId + " / " + camId, entry);
        }
        for (std::size_t i = 0; i < triggers.rows.size(); ++i) {
            const auto row = triggers.rows[i];
            const Str camId = row[Trig::CamId];
            const bool direction = row.tryGet(Trig::Factor).value_or(1.0) >= 0.0;
            diagn(".serviceamrcamdist_get_loadeddata()OK! TrigCtrlId: '%s', bCamDirection: %d\n", camId, direction);
            if (camId.empty() || controls.rows.contains(camId))
                continue;
            controls.rows.create(camId, servicetrigctrldscr{direction, i});
        }
        reference.loaded();
        controls.loaded();
    }

    void put_values() override {
        diagn(".enter_stWriteUserData\n");
        for (const auto& [key, entry] : reference.rows)
            distances.rows[entry.row]
                .set(Dist::SensCamDist, entry.signedNormal())
                .set(Dist::SensCamDistRevers, entry.signedReverse());
        for (const auto& [key, entry] : others)
            derive(entry);
        for (const auto& [camId, control] : controls.rows)
            triggers.rows[control.row].set(Trig::Factor, control.direction ? 1.0 : -1.0);
    }

    /// Sensor S to camera K is S to the reference camera minus K to the reference camera; the reference camera itself
    /// stands at 0. Without K's distance the row stays as loaded.
    void derive(const servicesenscamdscr& entry) {
        const auto ofSensor = [this](const Str& id) {
            return reference.rows.findIf([&](const servicesenscamdscr& ref) { return ref.amrId == id; });
        };
        const servicesenscamdscr* camera = ofSensor(entry.camId);
        if (!camera)
            return;
        const servicesenscamdscr* sensor = ofSensor(entry.amrId);
        if (!sensor && entry.amrId != *RefCam)
            return;
        const double normal = sensor ? sensor->signedNormal() : 0.0;
        const double reverse = sensor ? sensor->signedReverse() : 0.0;
        distances.rows[entry.row]
            .set(Dist::SensCamDist, normal - camera->signedNormal())
            .set(Dist::SensCamDistRevers, reverse - camera->signedReverse());
    }

    std::vector<vorn::PanelElement*> editables() override {
        return {&reference.List, &reference.Edit, &controls.List, &controls.Edit};
    }

    /// `DistNormal` sets both distances and `DirNorm` both flags; the reverse columns only their own.
    static int enterDistance(servicesenscamdscr& entry, const Str& column, const Str& text) {
        const double value = parseNumber(Parse::Decimal, text);
        if (column == "DistNormal")
            entry.distNormal = entry.distReverse = value;
        else if (column == "DistReverse")
            entry.distReverse = value;
        else if (column == "DirNorm")
            entry.dirNorm = entry.dirRev = activeEntry(text);
        else if (column == "DirRev")
            entry.dirRev = activeEntry(text);
        else
            return -1;
        return 0;
    }

    Attr<vorn::Mstr> SensCamList{this, "SensCamList"};
    Attr<vorn::Mstr> TrigList{this, "TrigList"};
    Attr<Str> RefCam{this, "RefCam", {.init = "camTop"}};

    PageTable distances{this, "AMRCamDist", tables::rdfAMRCamDist()};
    PageTable triggers{this, "TriggerCtrl", tables::rdfTriggerCtrl()};
    vorn::objctreg<Str, servicesenscamdscr> others; ///< not shown: derived at every write
    CellList<servicesenscamdscr> reference{
        this,
        "ServSelectSensCam",
        "SensCamEditIf",
        {.columns = {{.name = "DistNormal", .number = &servicesenscamdscr::distNormal},
                     {.name = "DistReverse", .number = &servicesenscamdscr::distReverse},
                     {.name = "DirNorm", .flag = &servicesenscamdscr::dirNorm},
                     {.name = "DirRev", .flag = &servicesenscamdscr::dirRev}},
         .enter = &serviceamrcamdist::enterDistance,
         .itemListTrace = "serviceamrcamdist_senscam_build_itemlist",
         .selectTrace = "serviceamrcamdist_senscam_sel_itm",
         .changeTrace = "serviceamrcamdist_senscam_build_chglist",
         .valueKeyTrace = ".serviceamrcamdist_senscam_build_cont(): Key= %s\n",
         .statesTrace = ".serviceamrcamdist_senscam_selectlist()itm=%s sel=%s desel=%s\n"}};
    CellList<servicetrigctrldscr> controls{
        this,
        "ServSelectTrigCtrl",
        "TrigCtrlEditIf",
        {.columns = {{.name = "Direction", .flag = &servicetrigctrldscr::direction}},
         .items = [this](const Str& camId) { return listed(*TrigList, camId); },
         .itemListTrace = "serviceamrcamdist_trigctrl_build_itemlist",
         .selectTrace = "serviceamrcamdist_senscam_sel_itm",
         .changeTrace = "serviceamrcamdist_trigctrl_build_chglist",
         .statesTrace = ".serviceamrcamdist_trigctrl_selectlist()itm=%s sel=%s desel=%s\n"}};
};

} // namespace service

const vorn::ApplClass class_serviceamrcamdist = vorn::applclass<service::serviceamrcamdist>("serviceamrcamdist");

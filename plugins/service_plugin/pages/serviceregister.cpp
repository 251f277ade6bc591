// The register control page: the global settings of the register control, row 0 of `RegGlobal`, and the normal and
// reverse distance of each web-length camera in `WebLengthCam`. The other rows and columns of `RegGlobal` are written
// back as loaded. Cameras are never removed by a load, and the selected cell survives every load.
#include "plugins/service_plugin/classes.hpp"
#include "plugins/service_plugin/pages/cells.hpp"
#include "plugins/service_plugin/pages/rows.hpp"
#include "plugins/service_plugin/tables.hpp"

#include "platform/vorn/values/text.hpp"

namespace service {
namespace {

namespace Reg = tables::RegGlobal;
namespace WlCam = tables::WebLengthCam;

// The `Webguide` text that stands for the normal distance. Any other text, an empty one included,
// counts as reverse.
constexpr const char* frontside = "frontside";

} // namespace

// A load copies row 0 of `RegGlobal` into plain members and the camera rows into `wlCams`; the
// panel fields read and change only these copies. `put_values()` carries them back into the
// tables, so each value needs its counterpart in both methods.
class serviceregister : public servicepage {
public:
    serviceregister() : servicepage({.traceName = "serviceregister", .ctrlTrace = ".spCtrl_ctrl()cmd=%d\n"}) {}

private:
    // The members are all set before any field is updated, because the fields' getters read them.
    void take_loaded() override {
        cycleTime = global.value(Reg::CycleTime, 0);
        nAvMeas = global.value(Reg::NAvMeas, std::int16_t{0});
        xTrack = global.value(Reg::xTrack, false);
        yTrack = global.value(Reg::yTrack, false);
        deadBandPosS = global.value(Reg::DeadBandPosS, 0.0);
        deadBandPosL = global.value(Reg::DeadBandPosL, 0.0);
        deadBandDefL = global.value(Reg::DeadBandDefL, 0.0);
        noiseFilter = global.value(Reg::NoiseFilter, false);
        diagn(".serviceregister_get_loadeddata()OK! TimeMeasur: %d,  NAvMeas: %d, bXTrack: %d,  bYTrack: %d , "
              "DeadBandLength: %f , DeadBandSide: %f , DeadBandSkew: %f ,  bNoiseFilter: %d\n",
              cycleTime, nAvMeas, xTrack, yTrack, deadBandPosS, deadBandPosL, deadBandDefL, noiseFilter);
        // A camera's two distances come from separate rows that share its `CamId`. Rows (C1,
        // frontside, 120) and (C1, another guide, 80) become one entry with normal 120 and reverse
        // 80.
        for (const auto row : cameras.rows) {
            const vorn::Str camId = row[WlCam::CamId];
            const vorn::Str guide = row[WlCam::Webguide];
            diagn(".serviceregister_get_loadeddata()OK! CamGuideId: '%s', WlCamId: '%s', WlGuideId: '%s', "
                  "DelayDistance: %f\n",
                  camId, camId, guide, row[WlCam::Length]);
            // Rows without `CamId` get no entry, so `put_values()` leaves their length as loaded.
            if (camId.empty())
                continue;
            // The second argument gives a new camera its guide. An entry that exists must be kept
            // here, or the camera's second row would wipe out the distance taken from its first.
            servicewlcamdscr& camera = wlCams.rows.findOrCreate(camId, servicewlcamdscr{.webguide = guide});
            (guide == frontside ? camera.normal : camera.reverse) = row[WlCam::Length];
        }
        for (vorn::StrFillin* field :
             {&TimeMeasurIf, &NAvMeasInputIf, &DeadBandLengthIf, &DeadBandSideIf, &DeadBandSkewIf})
            field->update();
        for (Toggle* toggle : {&XTrack, &YTrack, &NoiseFilter})
            toggle->update();
        // Comes after the loop, when each camera has the distances of all its rows.
        wlCams.loaded();
    }

    // Only the named columns of row 0 are set; nothing else in `RegGlobal` is touched.
    void put_values() override {
        diagn(".enter_stWriteUserData\n");
        global.row0()
            .set(Reg::CycleTime, cycleTime)
            .set(Reg::NAvMeas, nAvMeas)
            .set(Reg::xTrack, xTrack)
            .set(Reg::yTrack, yTrack)
            .set(Reg::DeadBandPosS, deadBandPosS)
            .set(Reg::DeadBandPosL, deadBandPosL)
            .set(Reg::DeadBandDefL, deadBandDefL)
            .set(Reg::NoiseFilter, noiseFilter);
        // The test on `frontside` has to match the one in `take_loaded()`, so that each row gets
        // back the distance it supplied. In the example with 120 and 80, an edit of the normal
        // distance to 130 changes the frontside row only.
        for (auto row : cameras.rows)
            if (const servicewlcamdscr* camera = wlCams.rows.find(row[WlCam::CamId]))
                row.set(WlCam::Length, row[WlCam::Webguide] == frontside ? camera->normal : camera->reverse);
    }

    // Of a toggle only the `Act` part is listed, not its display. The camera cells need both the
    // list and its edit field.
    std::vector<vorn::PanelElement*> editables() override {
        return {&TimeMeasurIf,     &NAvMeasInputIf, &XTrack.Act,     &YTrack.Act,  &NoiseFilter.Act,
                &DeadBandLengthIf, &DeadBandSideIf, &DeadBandSkewIf, &wlCams.List, &wlCams.Edit};
    }

    // Builds the setup that the three dead band fields share. The lambdas hold `value` and `range`
    // by reference, so both must outlive the field, which members of this page do. Values are
    // shown with one decimal, 12 as 12.0, but stored as entered.
    NumberField::Setup deadBand(double& value, const Attr<vorn::Dpnt>& range) {
        return {.get = [&value] { return value; },
                .set = [&value](double entry) { value = entry; },
                .limits = rangeOf(range),
                .format = [](double shown) { return fixedText(shown, 1); },
                .info = [&range] { return vorn::toText(*range); }};
    }

    // The range attributes stand before the fields, as members are constructed in the order of
    // their declaration and the field setups below already refer to them. Each holds the lower
    // bound first.
    Attr<vorn::Dpnt> TimeMeasurRange{this, "TimeMeasurRange", {.init = {0, 999999}}};
    // By default the lower bound is 1, although `nAvMeas` itself holds 0 until a load sets it.
    Attr<vorn::Dpnt> NAvMeasInputRange{this, "NAvMeasInputRange", {.init = {1, 99}}};
    Attr<vorn::Dpnt> DeadBandLengthRange{this, "DeadBandLengthRange", {.init = {0, 99999}}};
    Attr<vorn::Dpnt> DeadBandSideRange{this, "DeadBandSideRange", {.init = {0, 99999}}};
    Attr<vorn::Dpnt> DeadBandSkewRange{this, "DeadBandSkewRange", {.init = {0, 99999}}};
    Attr<vorn::Dpnt> DistNormalRange{this, "DistNormalRange", {.init = {0, 99999}}};
    Attr<vorn::Dpnt> DistReverseRange{this, "DistReverseRange", {.init = {0, 99999}}};

    // The working copies of row 0: filled by a load, changed by the fields, read by
    // `put_values()`.
    std::int32_t cycleTime = 0;
    std::int16_t nAvMeas = 0;
    bool xTrack = false;
    bool yTrack = false;
    bool noiseFilter = false;
    double deadBandPosS = 0.0;
    double deadBandPosL = 0.0;
    double deadBandDefL = 0.0;
    PageTable global{this, "RegGlobal", tables::rdfRegGlobal()};
    PageTable cameras{this, "WebLengthCam", tables::rdfWebLengthCam()};

    // The field works in doubles, which hold every int32 exactly, so passing `cycleTime` through
    // it loses nothing.
    NumberField TimeMeasurIf{this,
                             "TimeMeasurIf",
                             {.parse = Parse::Int32,
                              .get = [this] { return static_cast<double>(cycleTime); },
                              .set = [this](double value) { cycleTime = static_cast<std::int32_t>(value); },
                              .limits = rangeOf(TimeMeasurRange),
                              .info = [this] { return vorn::toText(*TimeMeasurRange); }}};
    // Parsed as int16 to match the type of the member and of the column behind it.
    NumberField NAvMeasInputIf{this,
                               "NAvMeasInputIf",
                               {.parse = Parse::Int16,
                                .get = [this] { return static_cast<double>(nAvMeas); },
                                .set = [this](double value) { nAvMeas = static_cast<std::int16_t>(value); },
                                .limits = rangeOf(NAvMeasInputRange),
                                .info = [this] { return vorn::toText(*NAvMeasInputRange); }}};
    // The toggle is given the member itself, so a switch shows up in `xTrack`, from where
    // `put_values()` takes it.
    Toggle XTrack{this, "XTrackAct", "XTrackDsp", xTrack, "serviceregister_regler_GetXTrack"};
    Toggle YTrack{this, "YTrackAct", "YTrackDsp", yTrack, "serviceregister_regler_GetYTrack"};
    Toggle NoiseFilter{this, "NoiseFilterAct", "NoiseFilterDsp", noiseFilter, "serviceregister_regler_GetNoiseFilter"};
    // Mind the pairing: the length field works on `deadBandPosS` and the side field on
    // `deadBandPosL`. The trace in `take_loaded()` uses the same order.
    NumberField DeadBandLengthIf{this, "DeadBandLengthIf", deadBand(deadBandPosS, DeadBandLengthRange)};
    NumberField DeadBandSideIf{this, "DeadBandSideIf", deadBand(deadBandPosL, DeadBandSideRange)};
    NumberField DeadBandSkewIf{this, "DeadBandSkewIf", deadBand(deadBandDefL, DeadBandSkewRange)};
    // Each column ties its name to a member of the entry and to the range attribute that bounds
    // it. The cells edit the entries directly; the table rows follow in `put_values()`.
    CellList<servicewlcamdscr> wlCams{
        this,
        "ServSelectWlCam",
        "WlCamEditIf",
        {.columns = {{.name = "DistNormal", .number = &servicewlcamdscr::normal, .range = &DistNormalRange},
                     {.name = "DistReverse", .number = &servicewlcamdscr::reverse, .range = &DistReverseRange}},
         .itemListTrace = "serviceregister_web_length_build_itemlist",
         .selectTrace = "serviceregister_web_length_sel_itm",
         .changeTrace = "serviceregister_web_length_build_chglist",
         .enterTrace = ".WlCamEditIf_onSetValue\n"}};
};

} // namespace service

const vorn::ApplClass class_serviceregister = vorn::applclass<service::serviceregister>("serviceregister");

// The marker page: the defect marker of the core inspection, row 0 of `ZelMarkerGlobal`. The signal mode steps through
// the rows of `SignalModeAssign`; the pulse duration is shown and edited only in pulse mode (1) and otherwise written
// back as loaded. A refused registration or first load waits in `stFailure` for a resource change.
#include "plugins/service_plugin/classes.hpp"
#include "plugins/service_plugin/pages/servicepage.hpp"
#include "plugins/service_plugin/tables.hpp"

#include "platform/vorn/values/text.hpp"

namespace service {
namespace {

namespace Marker = tables::ZelMarkerGlobal;

// The columns that a row of `SignalModeAssign` must have; this page counts the rows and reads
// neither column.
constexpr vorn::Field<vorn::Str> AssignName{"Name"};
constexpr vorn::Field<std::int16_t> AssignId{"Id"};
// The only value of `sigMode` in which the pulse duration is shown and can be entered.
constexpr std::int16_t pulseMode = 1;

} // namespace

// The plain members hold the values under edit and the fields reach them through their getters and
// setters. Only `take_loaded` and `put_values` move them between the page and the table row.
class servicezelmarker : public servicepage {
public:
    servicezelmarker() : servicepage({.failureState = true, .rscTraces = true}) {}

private:
    void take_loaded() override {
        diagn(".get_loadeddata\n");
        lanes = table.value(Marker::NofLanes, std::int16_t{1});
        front = table.value(Marker::DistCamMarkerFront, 5000.0);
        reverse = table.value(Marker::DistCamMarkerRev, 5000.0);
        defectLen = table.value(Marker::MarkerDefectLen, 100.0);
        sigMode = table.value(Marker::MarkerSigMode, std::int16_t{0});
        pulse = table.value(Marker::PulseDuration, std::int16_t{50});
        // All six members are loaded before the first field is updated, because the text of the
        // pulse field depends on `sigMode` too and would otherwise follow the mode of the previous
        // load.
        for (vorn::StrFillin* field :
             {&NofLanesIf, &DistCamMarkerFrontIf, &DistCamMarkerRevIf, &MarkerDefectLenIf, &PulseDurationIf})
            field->update();
        SignalModeDspIf.update();
    }

    // A duration entered in pulse mode stays in `pulse` when the mode is stepped on, so it is
    // written even if the mode saved with it is 0.
    void put_values() override {
        diagn(".enter_stWriteUserData\n");
        table.row0()
            .set(Marker::NofLanes, lanes)
            .set(Marker::DistCamMarkerFront, front)
            .set(Marker::DistCamMarkerRev, reverse)
            .set(Marker::MarkerDefectLen, defectLen)
            .set(Marker::MarkerSigMode, sigMode)
            .set(Marker::PulseDuration, pulse);
    }

    std::vector<vorn::PanelElement*> editables() override {
        return {&NofLanesIf,      &DistCamMarkerFrontIf, &DistCamMarkerRevIf, &MarkerDefectLenIf,
                &PulseDurationIf, &SignalModeDspIf,      &SignalModeActIf};
    }

    // The base class goes first, so that the last word on the pulse field is spoken here: with
    // `on` true and `sigMode` 0 it ends up disabled.
    void enable_edit(bool on) override {
        servicepage::enable_edit(on);
        PulseDurationIf.enable(on && sigMode == pulseMode);
    }

    /// With no row of `SignalModeAssign` there is no mode to step to.
    int SignalModeActIf_onActivate() {
        diagn(".SignalModeActIf_onActivate\n");
        if (!acceptsEntries())
            return -1;
        const auto modes = static_cast<int>(SignalModeAssign->size());
        // This also keeps the remainder below from dividing by zero. The press counts as handled,
        // unlike the -1 for a page that takes no entries.
        if (modes == 0)
            return 0;
        // The mode is the position of a row counted from 0, not its `Id`. With two rows it goes 0,
        // 1, 0; a loaded mode 5 steps to (5 + 1) % 2 = 0 and so comes back into range.
        sigMode = static_cast<std::int16_t>((sigMode + 1) % modes);
        SignalModeDspIf.update();
        // A step does not pass through `enable_edit`, so the pulse field is switched here, and
        // updated because its text appears or vanishes with the mode.
        PulseDurationIf.enable(sigMode == pulseMode);
        PulseDurationIf.update();
        user_change();
        return 0;
    }

    // Only modes 0 and 1 have a text. A third row in `SignalModeAssign` makes mode 2 reachable,
    // which is shown as empty.
    vorn::Str SignalModeDspIf_onGetValue() const {
        return sigMode == 0 ? "T_SER_ZEL_DLY_MODEHOLD" : sigMode == pulseMode ? "T_SER_ZEL_DLY_MODEPULS" : "";
    }

    // The lambdas refer to the member passed in as `value`, not to the parameter, so they remain
    // valid after the return for as long as the page exists.
    NumberField::Setup distance(double& value, const Attr<double>& min, const Attr<double>& max) {
        return {.get = [&value] { return value; },
                .set = [&value](double entry) { value = entry; },
                .limits = minMax(min, max)};
    }

    // The limits stand above the fields because members are constructed in the order of their
    // declaration and the field setups are built from them. A lane limit can be configured from 1
    // to 16, the upper one being 12 unless set.
    Attr<std::int16_t> MinNofLanes{this, "MinNofLanes", {.init = 1, .min = 1, .max = 16}};
    Attr<std::int16_t> MaxNofLanes{this, "MaxNofLanes", {.init = 12, .min = 1, .max = 16}};
    Attr<double> MinDistCamMarkerFront{this, "MinDistCamMarkerFront", {.init = 0.0, .min = 0.0, .max = 999999.0}};
    Attr<double> MaxDistCamMarkerFront{this, "MaxDistCamMarkerFront", {.init = 999999.0, .min = 0.0, .max = 999999.0}};
    Attr<double> MinDistCamMarkerRev{this, "MinDistCamMarkerRev", {.init = 0.0, .min = 0.0, .max = 999999.0}};
    Attr<double> MaxDistCamMarkerRev{this, "MaxDistCamMarkerRev", {.init = 999999.0, .min = 0.0, .max = 999999.0}};
    Attr<double> MinMarkerDefectLen{this, "MinMarkerDefectLen", {.init = 0.0, .min = 0.0, .max = 99999.0}};
    Attr<double> MaxMarkerDefectLen{this, "MaxMarkerDefectLen", {.init = 99999.0, .min = 0.0, .max = 99999.0}};
    Attr<std::int16_t> MinPulseDuration{this, "MinPulseDuration", {.init = 0, .min = 0, .max = 9999}};
    // Even the largest configurable limit, 9999, fits an int16, so the cast in the field's setter
    // loses nothing for an entry within the limits.
    Attr<std::int16_t> MaxPulseDuration{this, "MaxPulseDuration", {.init = 1000, .min = 0, .max = 9999}};
    Attr<vorn::Mrcrd> SignalModeAssign{this, "SignalModeAssign", {.columns = {AssignName, AssignId}}};

    // An entry changes these members only; the table row gets them in `put_values`. The values
    // given here stand until the first load.
    std::int16_t lanes = 1;
    double front = 5000.0;
    double reverse = 5000.0;
    double defectLen = 0.0;
    std::int16_t sigMode = 0;
    std::int16_t pulse = 50;
    PageTable table{this, "ZelMarkerGlobal", tables::rdfZelMarkerGlobal()};

    // The field works with doubles. Every int16 has an exact double, so the casts in both
    // directions keep the lane number.
    NumberField NofLanesIf{this,
                           "NofLanesIf",
                           {.parse = Parse::Int16,
                            .get = [this] { return static_cast<double>(lanes); },
                            .set = [this](double value) { lanes = static_cast<std::int16_t>(value); },
                            .limits = minMax(MinNofLanes, MaxNofLanes)}};
    NumberField DistCamMarkerFrontIf{this, "DistCamMarkerFrontIf",
                                     distance(front, MinDistCamMarkerFront, MaxDistCamMarkerFront)};
    NumberField DistCamMarkerRevIf{this, "DistCamMarkerRevIf",
                                   distance(reverse, MinDistCamMarkerRev, MaxDistCamMarkerRev)};
    NumberField MarkerDefectLenIf{this, "MarkerDefectLenIf",
                                  distance(defectLen, MinMarkerDefectLen, MaxMarkerDefectLen)};
    // With `pulse` at 50 the field is empty in mode 0 and shows 50 once the mode is stepped to 1.
    // The mode is part of `editable` as well, so that a hidden duration cannot be overwritten by
    // an entry.
    NumberField PulseDurationIf{
        this,
        "PulseDurationIf",
        {.parse = Parse::Int16,
         .get = [this] { return static_cast<double>(pulse); },
         .set = [this](double value) { pulse = static_cast<std::int16_t>(value); },
         .limits = minMax(MinPulseDuration, MaxPulseDuration),
         .format = [this](double value) { return sigMode == pulseMode ? vorn::toText(std::int64_t(value)) : ""; },
         .editable = [this] { return acceptsEntries() && sigMode == pulseMode; }}};
    vorn::Activator SignalModeActIf{this,
                                    "SignalModeActIf",
                                    {.onActivate = on(&servicezelmarker::SignalModeActIf_onActivate)},
                                    vorn::startsDisabled};
    vorn::StrDisplay SignalModeDspIf{
        this,
        "SignalModeDspIf",
        {.onGetInfo = [] { return vorn::Str(); }, .onGetValue = on(&servicezelmarker::SignalModeDspIf_onGetValue)},
        vorn::startsDisabled};
};

} // namespace service

const vorn::ApplClass class_servicezelmarker = vorn::applclass<service::servicezelmarker>("servicezelmarker");

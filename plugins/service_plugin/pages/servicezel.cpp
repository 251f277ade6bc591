// The inspection settings page: the machine-wide values of the core inspection, row 0 of `ZelInspection`. The
// luminance ranges are stored as fractions and shown and typed in percent.
#include "plugins/service_plugin/classes.hpp"
#include "plugins/service_plugin/pages/servicepage.hpp"
#include "plugins/service_plugin/tables.hpp"

namespace service {
namespace {

namespace Zel = tables::ZelInspection;

constexpr vorn::AttrOptions<double> ranged(double init, double max) {
    return {.init = init, .min = 0.0, .max = max};
}

constexpr vorn::AttrOptions<std::int16_t> ranged16(std::int16_t init, std::int16_t max) {
    return {.init = init, .min = 0, .max = max};
}

} // namespace

class servicezel : public servicepage {
public:
    servicezel() : servicepage({.rscTraces = true}) {}

private:
    void take_loaded() override {
        learn = table.value(Zel::LuminanceRangeLearn, 0.0);
        inspect = table.value(Zel::LuminanceRangeInspect, 0.0);
        quality = table.value(Zel::MinAlgQuality, 0.6);
        formats = table.value(Zel::FormatsToTrain, std::int16_t{50});
        jitter = table.value(Zel::Jitter, vorn::Lpnt{3, 2});
        deepen = table.value(Zel::DeepenRef, std::int16_t{8});
        dynamic = table.value(Zel::DynamicDeepen, 0.2);
        for (vorn::PanelElement* field : editables())
            static_cast<vorn::StrFillin*>(field)->update();
    }

    void put_values() override {
        diagn(".enter_stEditWriteData\n");
        table.row0()
            .set(Zel::LuminanceRangeLearn, learn)
            .set(Zel::LuminanceRangeInspect, inspect)
            .set(Zel::MinAlgQuality, quality)
            .set(Zel::FormatsToTrain, formats)
            .set(Zel::Jitter, jitter)
            .set(Zel::DeepenRef, deepen)
            .set(Zel::DynamicDeepen, dynamic);
    }

    std::vector<vorn::PanelElement*> editables() override {
        return {&LuminanceRangeLearnIf,
                &LuminanceRangeInspectIf,
                &MinAlgQualityIf,
                &FormatsToTrainIf,
                &JitterXIf,
                &JitterYIf,
                &DeepenRefIf,
                &DynamicDeepenIf};
    }

    /// A fraction, typed and shown in percent.
    NumberField::Setup percent(double& value, const Attr<double>& min, const Attr<double>& max) {
        return {.get = [&value] { return value * 100; },
                .set = [&value](double entry) { value = entry / 100; },
                .limits = minMax(min, max)};
    }
    template <class T, class Limit>
    NumberField::Setup whole(T& value, const Attr<Limit>& min, const Attr<Limit>& max) {
        return {.parse = Parse::Int16,
                .get = [&value] { return static_cast<double>(value); },
                .set = [&value](double entry) { value = static_cast<T>(entry); },
                .limits = minMax(min, max)};
    }
    NumberField::Setup plain(double& value, const Attr<double>& min, const Attr<double>& max) {
        return {.get = [&value] { return value; },
                .set = [&value](double entry) { value = entry; },
                .limits = minMax(min, max)};
    }

    Attr<double> MinLuminanceRangeLearn{this, "MinLuminanceRangeLearn", ranged(0.0, 500.0)};
    Attr<double> MaxLuminanceRangeLearn{this, "MaxLuminanceRangeLearn", ranged(100.0, 500.0)};
    Attr<double> MinLuminanceRangeInspect{this, "MinLuminanceRangeInspect", ranged(0.0, 500.0)};
    Attr<double> MaxLuminanceRangeInspect{this, "MaxLuminanceRangeInspect", ranged(100.0, 500.0)};
    Attr<double> MinMinAlgQuality{this, "MinMinAlgQuality", ranged(0.0, 1.0)};
    Attr<double> MaxMinAlgQuality{this, "MaxMinAlgQuality", ranged(1.0, 1.0)};
    Attr<std::int16_t> MinFormatsToTrain{this, "MinFormatsToTrain", ranged16(0, 1000)};
    Attr<std::int16_t> MaxFormatsToTrain{this, "MaxFormatsToTrain", ranged16(500, 1000)};
    Attr<std::int16_t> MinJitterX{this, "MinJitterX", ranged16(0, 1000)};
    Attr<std::int16_t> MaxJitterX{this, "MaxJitterX", ranged16(100, 1000)};
    Attr<std::int16_t> MinJitterY{this, "MinJitterY", ranged16(0, 1000)};
    Attr<std::int16_t> MaxJitterY{this, "MaxJitterY", ranged16(100, 1000)};
    Attr<std::int16_t> MinDeepenRef{this, "MinDeepenRef", ranged16(0, 256)};
    Attr<std::int16_t> MaxDeepenRef{this, "MaxDeepenRef", ranged16(100, 256)};
    Attr<double> MinDynamicDeepen{this, "MinDynamicDeepen", ranged(0.0, 500.0)};
    Attr<double> MaxDynamicDeepen{this, "MaxDynamicDeepen", ranged(100.0, 500.0)};

    double learn = 0.0;
    double inspect = 0.0;
    double quality = 0.6;
    std::int16_t formats = 50;
    vorn::Lpnt jitter{3, 2};
    std::int16_t deepen = 8;
    double dynamic = 0.2;
    PageTable table{this, "ZelInspection", tables::rdfZelInspection()};

    NumberField LuminanceRangeLearnIf{this, "LuminanceRangeLearnIf",
                                      percent(learn, MinLuminanceRangeLearn, MaxLuminanceRangeLearn)};
    NumberField LuminanceRangeInspectIf{this, "LuminanceRangeInspectIf",
                                        percent(inspect, MinLuminanceRangeInspect, MaxLuminanceRangeInspect)};
    NumberField MinAlgQualityIf{this, "MinAlgQualityIf", plain(quality, MinMinAlgQuality, MaxMinAlgQuality)};
    NumberField FormatsToTrainIf{this, "FormatsToTrainIf", whole(formats, MinFormatsToTrain, MaxFormatsToTrain)};
    NumberField JitterXIf{this, "JitterXIf", whole(jitter.x, MinJitterX, MaxJitterX)};
    NumberField JitterYIf{this, "JitterYIf", whole(jitter.y, MinJitterY, MaxJitterY)};
    NumberField DeepenRefIf{this, "DeepenRefIf", whole(deepen, MinDeepenRef, MaxDeepenRef)};
    NumberField DynamicDeepenIf{this, "DynamicDeepenIf", plain(dynamic, MinDynamicDeepen, MaxDynamicDeepen)};
};

} // namespace service

const vorn::ApplClass class_servicezel = vorn::applclass<service::servicezel>("servicezel");

// The sheet-inspection camera page: the iris stored for each camera (`DovCamera`) beside the live positions of the
// iris motors, and the four correlation limits of the sheet alignment (row 0 of `DovCorrelation`), which show their
// values only during an edit.
#include "plugins/service_plugin/classes.hpp"
#include "plugins/service_plugin/pages/iris.hpp"
#include "plugins/service_plugin/tables.hpp"

namespace service {
namespace {

namespace Cam = tables::DovCamera;
namespace Corr = tables::DovCorrelation;

} // namespace

class servicedov : public servicepage {
public:
    servicedov() : servicepage({.modifyTrace = ".DataPort_cbTaModify()\n", .traceName = "servicedov"}) {}

private:
    void take_loaded() override {
        iris.load(cameras.rows, Cam::CamId, Cam::Iris);
        minVar = correlation.value(Corr::MinVar, 0.0);
        minCenterCorr = correlation.value(Corr::MinCenterCorr, 0.0);
        maxBorderCorr = correlation.value(Corr::MaxBorderCorr, 0.0);
        minCorr = correlation.value(Corr::MinCorr, 0.0);
        diagn(".servicedov_get_loadeddata()OK! MinVar: %f, MinCenterCorr: %f, MaxBorderCorr %f, MinCorr: %f\n", minVar,
              minCenterCorr, maxBorderCorr, minCorr);
        updateLimits();
    }

    void put_values() override {
        diagn(".enter_stWriteUserData\n");
        iris.write(cameras.rows, Cam::CamId, Cam::Iris);
        correlation.row0()
            .set(Corr::MinVar, minVar)
            .set(Corr::MinCenterCorr, minCenterCorr)
            .set(Corr::MaxBorderCorr, maxBorderCorr)
            .set(Corr::MinCorr, minCorr);
    }

    std::vector<vorn::PanelElement*> editables() override {
        return {&MinVarIf, &MinCenterCorrIf, &MaxBorderCorrIf, &MinCorrIf, &iris.Cameras.List};
    }

    void enable_edit(bool on) override {
        servicepage::enable_edit(on);
        iris.enable(on);
        updateLimits();
    }

    void updateLimits() {
        for (vorn::StrFillin* field : {&MinVarIf, &MinCenterCorrIf, &MaxBorderCorrIf, &MinCorrIf})
            field->update();
    }

    /// Shown with three decimals, and only during an edit.
    NumberField::Setup limit(double& value, const Attr<double>& min, const Attr<double>& max) {
        return {.get = [&value] { return value; },
                .set = [&value](double entry) { value = entry; },
                .limits = minMax(min, max),
                .format = [this](double shown) { return editActive() ? fixedText(shown, 3) : vorn::Str(); }};
    }

    Attr<double> MinIris{this, "MinIris", {.init = 0.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MaxIris{this, "MaxIris", {.init = 1.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MinMinVar{this, "MinMinVar", {.init = 0.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MaxMinVar{this, "MaxMinVar", {.init = 1.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MinMinCenterCorr{this, "MinMinCenterCorr", {.init = 0.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MaxMinCenterCorr{this, "MaxMinCenterCorr", {.init = 1.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MinMaxBorderCorr{this, "MinMaxBorderCorr", {.init = 0.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MaxMaxBorderCorr{this, "MaxMaxBorderCorr", {.init = 1.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MinMinCorr{this, "MinMinCorr", {.init = 0.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MaxMinCorr{this, "MaxMinCorr", {.init = 1.0, .min = -1000000.0, .max = 1000000.0}};

    static inline std::int16_t lastHead = -1;
    double minVar = 0.0;
    double minCenterCorr = 0.0;
    double maxBorderCorr = 0.0;
    double minCorr = 0.0;
    PageTable cameras{this, "DovCamera", tables::rdfDovCamera()};
    PageTable correlation{this, "DovCorrelation", tables::rdfDovCorrelation()};
    IrisTables iris{this,
                    {"VlIrisTableIf", "DovIrisTableIf", "EditDovIrisIf"},
                    {.motorOpened = ".IMotor_cbOpen()Cam: %s, Val: %f \n",
                     .motorMoved = ".IMotor_cbPosition()Cam: %s, Val: %f \n",
                     .motorCell = ".servicedov_get_cam_imotor():  %s=%s\n",
                     .loaded = ".servicedov_get_loadeddata()OK! CamId: '%s', Iris: %lf\n",
                     .selectedCell = ".servicedov_make_str() key=%s\n",
                     .storing = ".servicedov_set_DovIris()row=%d\n",
                     .stored = ".servicedov_set_DovIris()'%s'=%s\n"},
                    lastHead,
                    MinIris,
                    MaxIris};
    NumberField MinVarIf{this, "MinVarIf", limit(minVar, MinMinVar, MaxMinVar)};
    NumberField MinCenterCorrIf{this, "MinCenterCorrIf", limit(minCenterCorr, MinMinCenterCorr, MaxMinCenterCorr)};
    NumberField MaxBorderCorrIf{this, "MaxBorderCorrIf", limit(maxBorderCorr, MinMaxBorderCorr, MaxMaxBorderCorr)};
    NumberField MinCorrIf{this, "MinCorrIf", limit(minCorr, MinMinCorr, MaxMinCorr)};
};

} // namespace service

const vorn::ApplClass class_servicedov = vorn::applclass<service::servicedov>("servicedov");

// The barcode camera page: per camera of `BcCamera` the stored iris and the two direction corrections, shown beside the
// live position of its iris motor (the `IMotor` channel named like the camera), and the automatic zoom, lamp holding
// and test mode of row 0 of `BcInspection`. The iris limits count as whole numbers. The page never moves a motor.
#include "plugins/service_plugin/classes.hpp"
#include "plugins/service_plugin/pages/cells.hpp"
#include "plugins/service_plugin/pages/rows.hpp"
#include "plugins/service_plugin/tables.hpp"

#include "platform/vorn/interfaces/imotor.hpp"

#include <cmath>

namespace service {
namespace {

namespace Cam = tables::BcCamera;
namespace Insp = tables::BcInspection;

} // namespace

// Each entry of `cameras` joins two sources under the camera id: iris and direction flags from the
// table, and the position reported by the motor channel of the same name. Only the table part is
// written back.
class servicebc : public servicepage {
public:
    servicebc() : servicepage({.traceName = "servicebc"}) {}

private:
    using Motor = vorn::MultiClientPort<imotor::Client>::Channel;

    // The camera entries must exist before the motor loop, which looks them up by channel name,
    // and the values must be complete before the displays are refreshed at the end.
    void take_loaded() override {
        for (const auto row : cameraTable.rows) {
            const vorn::Str id = row[Cam::CamId];
            // Traced before the check for an empty id, so skipped rows appear in the trace as
            // well.
            diagn(".servicebc_get_loadeddata() OK! CamId: '%s', Iris: %8.2f, bXDirCorr: %d, bYDirCorr: %d\n", id,
                  row[Cam::BCIris], row[Cam::xDirCorr], row[Cam::yDirCorr]);
            if (id.empty())
                continue;
            // An existing entry is reused and only its stored fields are overwritten, so the last
            // known motor position survives a reload. If an id occurs twice, the later row wins.
            servicebccamdscr& camera = cameras.rows.findOrCreate(id);
            camera.iris = row[Cam::BCIris];
            camera.xDirCorr = row[Cam::xDirCorr];
            camera.yDirCorr = row[Cam::yDirCorr];
        }
        diagn(".servicebc_update_motors()\n");
        // A position that arrived before its camera was loaded found no entry and was dropped, so
        // the channels are asked again here. A channel without a position leaves the entry's last
        // value.
        for (Motor& motor : IMotor)
            if (servicebccamdscr* camera = cameras.rows.find(motor.name))
                camera->motor = motor.getPosition().value_or(camera->motor);
        autoZoom = inspection.value(Insp::AutoZoomOn, false);
        holding = inspection.value(Insp::Holding, 0);
        // The table holds a number and any value but 0 counts as on. Writing turns it into 0 or 1,
        // so a stored 5 comes back as 1 after a write.
        testMode = inspection.value(Insp::TestOn, std::int16_t{0}) != 0;
        diagn(".servicebc_get_loadeddata() OK!  bAutoZoom: %d, Holding: %d, bTestMode: %d\n", autoZoom, holding,
              testMode);
        if (resetSelection())
            cameras.clearSelection();
        cameras.loaded();
        AutoZoom.update();
        TestMode.update();
        HoldingIf.update();
    }

    // Rows are matched by camera id, and one without an entry, such as a row with an empty id,
    // keeps its loaded values. The motor position is left out because it is only displayed.
    void put_values() override {
        diagn(".enter_stEditWriteData\n");
        for (auto row : cameraTable.rows)
            if (const servicebccamdscr* camera = cameras.rows.find(row[Cam::CamId]))
                row.set(Cam::BCIris, camera->iris)
                    .set(Cam::xDirCorr, camera->xDirCorr)
                    .set(Cam::yDirCorr, camera->yDirCorr);
        inspection.row0()
            .set(Insp::AutoZoomOn, autoZoom)
            .set(Insp::Holding, holding)
            .set(Insp::TestOn, static_cast<std::int16_t>(testMode));
    }

    // For the two toggles only the operating half is listed, not the display.
    std::vector<vorn::PanelElement*> editables() override {
        return {&cameras.List, &cameras.Edit, &AutoZoom.Act, &TestMode.Act, &HoldingIf};
    }

    // Serves both the opening of a channel and each new position, and therefore asks the channel
    // instead of taking a value from the callback. Right after opening there may be no position
    // yet, in which case nothing changes.
    void IMotor_cbPosition(Motor& motor) {
        servicebccamdscr* camera = cameras.rows.find(motor.name);
        const std::optional<double> position = motor.getPosition();
        if (!position)
            return;
        // Traced before the check for a camera, so motors without a table row show up in the trace
        // too.
        diagn(".IMotor_cbOpen() Cam: %s, Val: %f \n", motor.name, *position);
        if (!camera)
            return;
        camera->motor = *position;
        cameras.changed(motor.name);
    }

    /// The whole parts of `MinIris` and `MaxIris`.
    std::pair<double, double> irisLimits() const { return {std::trunc(*MinIris), std::trunc(*MaxIris)}; }

    // irisLimits() cuts both values toward zero: 0.8 and 5.9 limit the iris to 0 through 5, and a
    // lower limit of -2.7 becomes -2.
    Attr<double> MinIris{this, "MinIris", {.init = 0.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MaxIris{this, "MaxIris", {.init = 1.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MinHolding{this, "MinHolding", {.init = 0.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MaxHolding{this, "MaxHolding", {.init = 1.0, .min = -1000000.0, .max = 1000000.0}};

    // These three hold the values between load and write; the operating elements below change them
    // and put_values() stores them in row 0.
    bool autoZoom = false;
    bool testMode = false;
    std::int32_t holding = 0;
    PageTable cameraTable{this, "BcCamera", tables::rdfBcCamera()};
    PageTable inspection{this, "BcInspection", tables::rdfBcInspection()};
    // IrisMotor is read-only because it shows the live position. Only IrisBc has limits, computed
    // anew each time they are asked for, so a changed attribute takes effect without rebuilding
    // the list.
    CellList<servicebccamdscr> cameras{
        this,
        "ServSelectBcCam",
        "BcCamEditIf",
        {.columns = {{.name = "IrisMotor", .number = &servicebccamdscr::motor, .readOnly = true},
                     {.name = "IrisBc", .number = &servicebccamdscr::iris, .limits = [this] { return irisLimits(); }},
                     {.name = "xDirCorr", .flag = &servicebccamdscr::xDirCorr},
                     {.name = "yDirCorr", .flag = &servicebccamdscr::yDirCorr}},
         .itemListTrace = "servicebc_camera_build_itemlist",
         .selectTrace = "servicebc_sel_itm"}};
    Toggle AutoZoom{this, "AutoZoomAct", "AutoZoomDsp", autoZoom, "servicebc_inspection_GetAutoZoom"};
    Toggle TestMode{this, "TestModeAct", "TestModeDsp", testMode, "servicebc_inspection_GetTestMode"};
    // The field works in double, which represents each 32-bit whole number exactly, so the
    // conversions in both directions lose nothing.
    NumberField HoldingIf{this,
                          "HoldingIf",
                          {.parse = Parse::Int32,
                           .get = [this] { return static_cast<double>(holding); },
                           .set = [this](double value) { holding = static_cast<std::int32_t>(value); },
                           .limits = minMax(MinHolding, MaxHolding)}};
    // The handlers are made per channel and keep a reference to it, so a channel must stay in
    // place as long as its handlers can be called. The position passed to the second handler is
    // ignored because IMotor_cbPosition() reads it from the channel.
    vorn::MultiClientPort<imotor::Client> IMotor{
        this, "IMotor", vorn::Role::plain, [this](Motor& motor) {
            return imotor::Client::Handlers{.cbOpen = [this, &motor] { IMotor_cbPosition(motor); },
                                            .cbPosition = [this, &motor](double) { IMotor_cbPosition(motor); }};
        }};
};

} // namespace service

const vorn::ApplClass class_servicebc = vorn::applclass<service::servicebc>("servicebc");

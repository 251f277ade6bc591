// The video camera page: whether each camera's image is turned by half a turn (`Rotate` of `Camera`) and the press
// direction of all cameras (`Direction` of their "D" transforms in `CoTransf`). While an edit runs it grabs from every
// channel of `mcpGrab` once a second and shows the image of the current camera, which the process-coordination event
// `CamselEvt` names, as the camera delivers it and as the monitor shows it, each turned to preview the changes since
// the last load.
#include "plugins/service_plugin/classes.hpp"
#include "plugins/service_plugin/pages/cells.hpp"
#include "plugins/service_plugin/pages/rows.hpp"
#include "plugins/service_plugin/tables.hpp"

#include "ifaces/vistral_ifc/iimgcpt.hpp"
#include "platform/vorn/images/geometry.hpp"
#include "platform/vorn/images/operator.hpp"
#include "platform/vorn/loop/timer.hpp"
#include "plugins/common/coordination/cop_port.hpp"

namespace service {
namespace {

namespace Cam = tables::Camera;
namespace Trf = tables::CoTransf;
namespace Sens = tables::AMRSens;

using vorn::Str;

constexpr std::int16_t turned = 180;
constexpr const char* pressDimension = "D";
constexpr std::chrono::milliseconds grabPeriod{1000};

/// An image of a grab channel: half turned when `turn` holds.
vorn::image halfTurned(const vorn::image& image, bool turn) {
    if (!turn)
        return image;
    vorn::image target(image.kind(), image.width(), image.height());
    vorn::rgbturnop operation;
    if (image.kind() != vorn::ImageKind::Bgr || vorn::image_filter(operation, image, {}, target) < 0)
        return image;
    return target;
}

} // namespace

class servicevideo : public servicepage {
public:
    servicevideo()
        : servicepage({.startUp = true,
                       .modifyTrace = ".DataPort_cbTaModify() \n",
                       .traceName = "servicevideo",
                       .operationalTrace = ".enter_stOperational()\n"}) {}

private:
    using Channel = vorn::MultiClientPort<iimgcpt::Client, svgrabchn>::Channel;

    // Start-up: the process coordination, then the camera-selection event.

    void start_up() override {
        copStep_ = CopStep::Register;
        if (scpCopCtrl.register_() < 0)
            start_up_done(false);
    }

    void scpCopCtrl_cbRespond(std::int16_t status) {
        diagn(".scpCopCtrl_cbRespond %d\n", status);
        if (copStep_ == CopStep::None)
            return;
        if (status < 0) {
            copStep_ = CopStep::None;
            return start_up_done(false);
        }
        if (copStep_ == CopStep::Register) {
            copStep_ = CopStep::Event;
            if (scpCopCtrl.event_register(*CamselEvt, "") < 0) {
                copStep_ = CopStep::None;
                start_up_done(false);
            }
            return;
        }
        copStep_ = CopStep::None;
        event_ = scpCopCtrl.notice().Handle;
        current_ = scpCopCtrl.notice().Text;
        diagn(".servicevideo_read_evthndl %s\n", current_);
        start_up_done(true);
    }

    void scpCopCtrl_cbNotify() {
        const icopctrl::Coordination& notice = scpCopCtrl.notice();
        diagn(".scpCopCtrl_cbNotify %s\n", notice.Text);
        if (notice.Handle != event_)
            return;
        current_ = notice.Text;
        refreshCamera();
    }

    // Load and write.

    void take_loaded() override {
        for (const auto row : cameraTable.rows) {
            const Str id = row[Cam::Id];
            if (id.empty())
                continue;
            servicecamdscr& camera = cameras.findOrCreate(id);
            camera.imagePos = row[Cam::Rotate] == turned;
            camera.transfExists = false;
            std::int16_t direction = 0;
            for (const auto transform : transforms.rows)
                if (transform[Trf::Id] == id && transform[Trf::Dim] == pressDimension) {
                    direction = transform[Trf::Direction];
                    camera.transfExists = true;
                }
            camera.pressDir = !camera.transfExists || direction >= 0;
            diagn(".servicevideo_get_loadeddata() OK! CamId: '%s', bImagePos: %d, bTransfCamExist: %d, bPressDir: %d\n",
                  id, camera.imagePos, camera.transfExists, camera.pressDir);
            camera.loadedImagePos = camera.imagePos;
            camera.loadedPressDir = camera.pressDir;
        }
        for (const auto row : sensorTable.rows) {
            const Str id = row[Sens::AMRId];
            diagn(".servicevideo_get_loadeddata() OK! SensId: '%s', bMontageDir: %d\n", id, row[Sens::Inv]);
            if (!id.empty())
                sensors.findOrCreate(id).inverted = row[Sens::Inv];
        }
        PressDirectDsp.update();
        refreshCamera();
    }

    /// Each camera's values go into the rows of its `Id`.
    void put_values() override {
        diagn(".enter_stEditWriteData\n");
        for (auto row : cameraTable.rows)
            if (const servicecamdscr* camera = cameras.find(row[Cam::Id]))
                row.set(Cam::Rotate, camera->imagePos ? turned : std::int16_t{0});
        for (auto row : transforms.rows)
            if (const servicecamdscr* camera = cameras.find(row[Trf::Id]); camera && row[Trf::Dim] == pressDimension)
                row.set(Trf::Direction, static_cast<std::int16_t>(camera->pressDir ? 1 : -1));
        for (auto row : sensorTable.rows)
            if (const servicesensdscr* sensor = sensors.find(row[Sens::AMRId]))
                row.set(Sens::Inv, sensor->inverted);
    }

    std::vector<vorn::PanelElement*> editables() override {
        return {&ImagePosCamAct, &DisplayCamIf, &PressDirectAct, &DisplayMonIf};
    }

    /// Grabs run while an edit does; its stop lets a running grab end.
    void enable_edit(bool on) override {
        servicepage::enable_edit(on);
        if (on)
            armTimer();
        else
            grabTimer.disarm();
    }

    void on_release() override { cancelGrabs(); }
    void on_leave_operation() override {
        cancelGrabs();
        grabDue_ = false;
        copStep_ = CopStep::None;
    }

    // The grab cycle.

    bool anyOpen(svgrabchn::State state) const {
        for (const Channel& channel : mcpGrab)
            if (channel.isopen() && channel.data.state == state)
                return true;
        return false;
    }

    void armTimer() {
        if (editActive() && anyOpen(svgrabchn::Idle) && !grabTimer.armed())
            grabTimer.arm(grabPeriod);
    }

    void cancelGrabs() {
        grabTimer.disarm();
        for (Channel& channel : mcpGrab) {
            channel.data.state = svgrabchn::Idle;
            if (channel.isopen())
                channel.grab_cancel();
        }
    }

    void repeat() {
        diagn(".repeat\n");
        grabDue_ = true;
        begin_work();
    }

    void on_idle() override {
        if (grabDue_)
            begin_work();
    }

    /// A pass still waiting for images is cancelled and started anew.
    void work() override {
        grabDue_ = false;
        if (anyOpen(svgrabchn::Requested) || anyOpen(svgrabchn::Accepted))
            cancelGrabs();
        diagn(".servicevideo_enter_stGrab\n");
        for (Channel& channel : mcpGrab)
            if (channel.isopen() && channel.data.state == svgrabchn::Idle && channel.grab() >= 0)
                channel.data.state = svgrabchn::Requested;
        grabbing_ = true;
        grabAnswered();
    }

    /// The pass ends once no request of it waits for its answer.
    void grabAnswered() {
        if (!grabbing_ || anyOpen(svgrabchn::Requested))
            return;
        grabbing_ = false;
        armTimer();
        work_done();
    }

    void mcpGrab_cbRespond(Channel& channel, std::int16_t status) {
        diagn(".mcpGrab_cbRespond %d\n", status);
        channel.data.state = status == 0 ? svgrabchn::Accepted : svgrabchn::Idle;
        grabAnswered();
    }

    void mcpGrab_cbDone(Channel& channel) {
        diagn(".mcpGrab_cbDone(%s)\n", channel.name);
        channel.data.image = channel.read_image();
        channel.data.state = svgrabchn::Idle;
        if (channel.name == current_) {
            DisplayCamIf.update();
            DisplayMonIf.update();
        }
        armTimer();
    }

    /// An open, closed or faulted channel is idle.
    void mcpGrab_idle(Channel& channel) {
        channel.data.state = svgrabchn::Idle;
        armTimer();
        grabAnswered();
    }

    // The elements.

    void refreshCamera() {
        DisplayMonIf.update();
        DisplayCamIf.update();
        ImagePosCamDsp.update();
    }

    const vorn::image* channelImage() const {
        for (const Channel& channel : mcpGrab)
            if (channel.name == current_)
                return &channel.data.image;
        return nullptr;
    }

    /// The image as the camera delivers it, turned while its image position is changed.
    std::optional<vorn::image> cameraView() const {
        const vorn::image* image = channelImage();
        if (!image)
            return std::nullopt;
        diagn(".servicevideo_camera_GetImageRot\n");
        const servicecamdscr* camera = cameras.find(current_);
        return halfTurned(*image, camera && camera->imagePos != camera->loadedImagePos);
    }

    /// The camera's view, turned once more while the press direction is changed.
    std::optional<vorn::image> monitorView() const {
        std::optional<vorn::image> image = cameraView();
        const servicecamdscr* camera = cameras.find(current_);
        if (image)
            diagn(".servicevideo_monitor_GetImageRot\n");
        if (image && camera)
            return halfTurned(*image, camera->pressDir != camera->loadedPressDir);
        return image;
    }

    std::optional<Str> ImagePosCamDsp_onGetValue() const {
        diagn(".servicevideo_camera_GetImagePos\n");
        const servicecamdscr* camera = cameras.find(current_);
        if (!camera)
            return std::nullopt;
        return onOffText(camera->imagePos);
    }

    Str PressDirectDsp_onGetValue() const {
        diagn(".servicevideo_camera_GetPressDirection\n");
        std::vector<bool> directions;
        for (const auto& [id, camera] : cameras)
            directions.push_back(camera.pressDir);
        const std::optional<bool> shared = commonValue(directions);
        return shared ? onOffText(*shared) : "TEXTBUTTON";
    }

    int ImagePosCamAct_onActivate() {
        diagn(".ImagePosCamAct_onActivate\n");
        diagn(".servicevideo_camera_SwitchImagePos\n");
        servicecamdscr* camera = cameras.find(current_);
        if (!acceptsEntries() || !camera)
            return -1;
        camera->imagePos = !camera->imagePos;
        refreshCamera();
        user_change();
        return 0;
    }

    int PressDirectAct_onActivate() {
        diagn(".PressDirectAct_onActivate\n");
        if (!acceptsEntries())
            return -1;
        for (auto& [id, camera] : cameras)
            camera.pressDir = !camera.pressDir;
        PressDirectDsp.update();
        DisplayMonIf.update();
        user_change();
        return 0;
    }

    enum class CopStep { None, Register, Event };

    Attr<Str> CamselEvt{this, "CamselEvt", required};

    vorn::objctreg<Str, servicecamdscr> cameras;
    vorn::objctreg<Str, servicesensdscr> sensors;
    Str current_;
    std::int32_t event_ = 0;
    CopStep copStep_ = CopStep::None;
    bool grabDue_ = false;  ///< a timer expiry not yet served
    bool grabbing_ = false; ///< a pass waits for answers
    vorn::Timer grabTimer{[this] { repeat(); }};
    PageTable cameraTable{this, "Camera", tables::rdfCamera()};
    PageTable transforms{this, "CoTransf", tables::rdfCoTransf()};
    PageTable sensorTable{this, "AMRSens", tables::rdfAMRSens()};

    vorn::Activator ImagePosCamAct{
        this, "ImagePosCamAct", {.onActivate = on(&servicevideo::ImagePosCamAct_onActivate)}, vorn::startsDisabled};
    vorn::StrDisplay ImagePosCamDsp{
        this,
        "ImagePosCamDsp",
        {.onGetInfo = [] { return Str(); }, .onGetValue = on(&servicevideo::ImagePosCamDsp_onGetValue)}};
    vorn::Display DisplayCamIf{this,
                               "DisplayCamIf",
                               {.onGetValue =
                                    [this] {
                                        diagn(".DisplayCamIf_onGetValue(): \n");
                                        return cameraView();
                                    }},
                               vorn::startsDisabled};
    vorn::Activator PressDirectAct{
        this, "PressDirectAct", {.onActivate = on(&servicevideo::PressDirectAct_onActivate)}, vorn::startsDisabled};
    vorn::StrDisplay PressDirectDsp{
        this,
        "PressDirectDsp",
        {.onGetInfo = [] { return Str(); }, .onGetValue = on(&servicevideo::PressDirectDsp_onGetValue)}};
    vorn::Display DisplayMonIf{this,
                               "DisplayMonIf",
                               {.onGetValue =
                                    [this] {
                                        diagn(".DisplayMonIf_onGetValue(): \n");
                                        return monitorView();
                                    }},
                               vorn::startsDisabled};
    CopPort scpCopCtrl{
        this,
        "scpCopCtrl",
        required,
        {.cbRespond = on(&servicevideo::scpCopCtrl_cbRespond), .cbNotify = on(&servicevideo::scpCopCtrl_cbNotify)}};
    vorn::MultiClientPort<iimgcpt::Client, svgrabchn> mcpGrab{
        this, "mcpGrab", vorn::Role::plain, [this](Channel& channel) {
            return iimgcpt::Client::Handlers{
                .cbOpen =
                    [this, &channel] {
                        diagn(".mcpGrab_cbOpen chn=%p key=%s\n", static_cast<const void*>(&channel), channel.name);
                        mcpGrab_idle(channel);
                    },
                .cbClose =
                    [this, &channel] {
                        diagn(".mcpGrab_cbClose chn=%p key=%s\n", static_cast<const void*>(&channel), channel.name);
                        mcpGrab_idle(channel);
                    },
                .cbRespond = [this, &channel](std::int16_t status) { mcpGrab_cbRespond(channel, status); },
                .cbDone = [this, &channel] { mcpGrab_cbDone(channel); },
                .cbFault =
                    [this, &channel] {
                        diagn(".mcpGrab_cbFault()\n");
                        mcpGrab_idle(channel);
                    }};
        }};
};

} // namespace service

const vorn::ApplClass class_servicevideo = vorn::applclass<service::servicevideo>("servicevideo");

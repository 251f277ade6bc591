#include "ifaces/barcode_ifc/ifindbc.hpp"
#include "ifaces/vistral_ifc/ilistdata.hpp"
#include "ifaces/vistral_ifc/ipixer.hpp"
#include "ifaces/vistral_ifc/iposdata.hpp"
#include "ifaces/vistral_ifc/iposprst.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/barcode_plugin/classes.hpp"
#include "plugins/barcode_plugin/positions/assignment.hpp"
#include "plugins/barcode_plugin/positions/zoom_frame.hpp"
#include "plugins/barcode_plugin/tables.hpp"
#include "plugins/barcode_plugin/verify/verify_data.hpp"
#include "plugins/common/automatic/camera_preset.hpp"
#include "plugins/common/coordination/cop_port.hpp"
#include "plugins/common/monitor/storable.hpp"

#include <algorithm>
#include <ranges>

namespace {

using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Str;
namespace Camera = iposdata::VlCamera;
namespace DirDef = automatic::DirDef;

namespace MrtDef {
inline constexpr vorn::Field<int16_t> CamId{"CamId"};
inline constexpr vorn::Field<Str> Mirror{"Mirror"};
inline constexpr vorn::Field<int16_t> Rotate{"Rotate"}; ///< non-zero: the camera is turned
} // namespace MrtDef

/// Stores the place of a barcode as a web video camera position: on the store key it reads the camera's preset,
/// sets the barcode iris, optionally finds the symbol and zooms onto it, takes a thumbnail from the monitor's mixer,
/// stores the position in product coordinates and appends its number to the barcode position list. The run is one
/// coordinated process, and goes one step per answer.
class bcposstore : public vorn::applobjct {
    using T = bcposstore;

    // clang-format off
    enum State {
        stIni, stRscFault, stRscReady, stCopReg, stCopRegEvt, stCopBegin, stOperational, stRegMain, stRegPart,
        stRegisterWait, stIdle, stProcess, stChkCancelPrst, stWaitCancelPrst, stCancelPrst, stCancelAnalyse
    };
    enum Event {
        evFlt, evHitKey, evFindBCRsp, evFindBCRdy, evPPRsp, evPPRdy, evCopRsp, evCopRun, evLDRsp, evMLDRsp,
        evCbMainListCh, evCbListCh, evCbStoreOk, evPixRsp, evProcLevelRun, evProcLevelFlt
    };
    /// The steps of a run, one per answer.
    enum Step : int16_t {
        BCPSTORE_IDLE = 0, BCPSTORE_BEGIN = 2, BCPSTORE_GETIRIS, BCPSTORE_SETIRIS, BCPSTORE_RUN, BCPSTORE_ANALYSE,
        BCPSTORE_QUERY_POS, BCPSTORE_SET_POS, BCPSTORE_THUMB, BCPSTORE_STORE_POS, BCPSTORE_HALT
    };
    /// What the latest answer was.
    enum class Answer { None, Preset, PresetDone, Find, Display, Stored };
    // clang-format on

    using Zooms = MultiPort<imotor::Client>;
    using Presets = MultiPort<iposprst::Client>;
    using Displays = MultiPort<ipixer::Client>;

    static constexpr vorn::Role resource = vorn::Role::required | vorn::Role::restarts;

    Attr<vorn::Mstrpair> CamMonAss{this, "CamMonAss"};
    Attr<vorn::Mstrpair> CamPrstAss{this, "CamPrstAss"};
    Attr<Str> CamselEvt{this, "CamselEvt"};
    Attr<Mrcrd> KX{this, "KX", {.columns = {DirDef::Id, DirDef::Direction}}};
    Attr<Mrcrd> KY{this, "KY", {.columns = {DirDef::Id, DirDef::Direction}}};
    vorn::Activator BCTestIf{this, "BCTestIf", {.onActivate = on(&T::BCTestIf_onActivate)}, vorn::startsDisabled};
    vorn::StrDisplay BCTestStrIf{this, "BCTestStrIf", {.onGetValue = on(&T::BCTestStrIf_onGetValue)}};
    Attr<Str> Barcodeid{this, "Barcodeid"};
    Attr<Mrcrd> ViewSize{this, "ViewSize", {.columns = tables::rdfCamDef()}};
    Port<ifindbc::Client> scpFindBC{this,
                                    "scpFindBC",
                                    optional,
                                    {.cbRespond = on(&T::scpFindBC_cbRespond),
                                     .cbReady = on(&T::scpFindBC_cbReady),
                                     .cbFault = on(&T::scpFindBC_cbFault)}};
    Zooms mcpZmot{this, "mcpZmot", optional};
    Presets mcpPosPrst{this, "mcpPosPrst", required, [this](Presets::Channel&) {
                           return iposprst::Client::Handlers{.cbRespond = on(&T::mcpPosPrst_cbRespond),
                                                             .cbDone = on(&T::mcpPosPrst_cbDone),
                                                             .cbFault = on(&T::mcpPosPrst_cbFault)};
                       }};
    Port<iposdata::Client> scpPosData{this,
                                      "scpPosData",
                                      required,
                                      {.cbRespond = on(&T::scpPosData_cbRespond),
                                       .cbStoreOk = on(&T::scpPosData_cbStoreOk),
                                       .cbStoreFault = on(&T::scpPosData_cbStoreFault)}};
    Port<ilistdata::Client> scpListData{
        this,
        "scpListData",
        required,
        {.cbRespond = on(&T::scpListData_cbRespond), .cbListChange = on(&T::scpListData_cbListChange)}};
    Port<ilistdata::Client> scpMainListData{
        this,
        "scpMainListData",
        required,
        {.cbRespond = on(&T::scpMainListData_cbRespond), .cbListChange = on(&T::scpMainListData_cbListChange)}};
    CopPort scpCopCtrl{this,
                       "scpCopCtrl",
                       required,
                       {.cbRespond = on(&T::scpCopCtrl_cbRespond),
                        .cbProcLevel = on(&T::scpCopCtrl_cbProcLevel),
                        .cbProcRun = on(&T::scpCopCtrl_cbProcRun),
                        .cbNotify = on(&T::scpCopCtrl_cbNotify)}};
    Displays mcpDisplay{this, "mcpDisplay", required, [this](Displays::Channel&) {
                            return ipixer::Client::Handlers{.cbRespond = on(&T::mcpDisplay_cbRespond),
                                                            .cbSrclist = on(&T::mcpDisplay_cbSrclist)};
                        }};
    Attr<vorn::Strpair> BCPosStoreProc{this, "BCPosStoreProc"};
    Attr<double> SheetOffsX{this, "SheetOffsX", {.init = 0.0, .min = -999999, .max = 999999}};
    Attr<double> ZoomOffsX{this, "ZoomOffsX", {.init = 0.0, .min = -999999, .max = 999999}};
    Attr<double> ZoomOffsY{this, "ZoomOffsY", {.init = 0.0, .min = -999999, .max = 999999}}; // moves nothing
    Attr<bool> AutoZoomOn{this, "AutoZoomOn"};
    Attr<int16_t> ThumbZoom{this, "ThumbZoom", {.init = 5, .min = 0, .max = 999}};
    Attr<bool> camTop_x{this, "camTop_x"};
    Attr<bool> camTop_y{this, "camTop_y"};
    Attr<bool> camBot_x{this, "camBot_x"};
    Attr<bool> camBot_y{this, "camBot_y"};
    Attr<bool> Konter{this, "Konter"};
    Attr<Mrcrd> MRT{this, "MRT", {.columns = {MrtDef::CamId, MrtDef::Mirror, MrtDef::Rotate}}}; // top, bottom
    Attr<double> BCIrisTop{this, "BCIrisTop", {.init = 200.0, .min = -1, .max = 999}};
    Attr<double> BCIrisBot{this, "BCIrisBot", {.init = 200.0, .min = -1, .max = 999}};
    Attr<Mstr> AllowStoreSrc{this, "AllowStoreSrc"};

    vorn::Resource zoomsKept{this, true}; ///< lost when an update takes all zoom motors away

    verify_data findData{};
    double zoomFak = 1.0;
    Mrcrd camData{iposdata::rdfVlCamera(), 1}, flashData{iposdata::rdfVlFlash(), 1},
        viewData{iposdata::rdfViewBuf(), 1}, pictureData{iposdata::rdfImgBuf(), 1},
        thumbData{iposdata::rdfThumbBuf(), 1}, noDescriptor;
    vorn::image thumb;
    Str srcCamId; ///< the camera the monitor shows
    CopProcess process;
    int16_t procLevel = -1;
    int32_t evtHandle = 0;
    Mrcrd partList{ilistdata::rdfIdxValList()}, mainList{ilistdata::rdfIdxValList()};
    bool listChanged = false, mainListChanged = false;
    int32_t posId = -1, listIter = 0;
    int16_t pixRsp = -1;
    Step step = BCPSTORE_IDLE;
    Answer answer = Answer::None;
    bool operational = false, storeAllowed = false;
    Str selCam;
    Displays::Channel* displayChn = nullptr;
    Presets::Channel* prstChn = nullptr;
    double margin = 0.5;
    barcode::BestView best;
    vorn::Dpnt viewSize{};
    bool prstAnswered = false, findAnswered = false;

public:
    bcposstore() {
        findData.Orientation = -1;
        findData.PosId = 3;
    }

private:
    template <class Channels>
    typename Channels::Channel* channelOf(Channels& port, const vorn::Mstrpair& assignment, const Str& camera) {
        const auto pair = std::ranges::find(assignment, camera, &vorn::Strpair::first);
        return pair == assignment.end() ? nullptr : port.find(pair->second);
    }

    Str BCTestStrIf_onGetValue() const {
        diagn(".BCTestIf_onGetValue() \n");
        return step == BCPSTORE_BEGIN ? "STOREACTIVE" : "STOREEND";
    }

    void BCTestIf_onActivate() {
        Displays::Channel* display = channelOf(mcpDisplay, *CamMonAss, selCam);
        Presets::Channel* preset = channelOf(mcpPosPrst, *CamPrstAss, selCam);
        if (!display || !preset) {
            diagn(".BCPosIf_onActivate() channel fail\n");
            return;
        }
        diagn(".BCPosIf_onActivate() Position: %i\n", findData.PosId);
        diagn(".BCPosIf_onActivate() self->m_IntState = BCPSTORE_BEGIN evHitKey thrown\n");
        step = BCPSTORE_BEGIN;
        displayChn = display;
        prstChn = preset;
        fsm_event(evHitKey);
    }

    /// The key may store only while no camera that the monitor shows live is barred from being stored.
    void check_Srclist() {
        storeAllowed = monitor::storable(channelOf(mcpDisplay, *CamMonAss, selCam), *AllowStoreSrc);
    }
    void enableKey() {
        if (operational)
            BCTestIf.enable(storeAllowed);
    }

    void scpCopCtrl_cbRespond(int16_t status) {
        diagn(".scpCopCtrl_cbRespond() retval: %d\n", status);
        fsm_event(status >= 0 ? evCopRsp : evFlt);
    }
    void scpCopCtrl_cbProcLevel() {
        if (!scpCopCtrl.concerns(process))
            return;
        procLevel = process.level();
        diagn(".scpCopCtrl_cbProcLevel(): %d\n", procLevel);
        if (step == BCPSTORE_IDLE)
            return;
        if (procLevel == icopctrl::Level::lvRun) {
            diagn(".scpCopCtrl_cbProcLevel(): evProcLevelRun thrown\n");
            return fsm_event(evProcLevelRun);
        }
        diagn(".scpCopCtrl_cbProcLevel(): evProcLevelFlt thrown\n");
        fsm_event(evProcLevelFlt);
    }
    void scpCopCtrl_cbProcRun() {
        if (!scpCopCtrl.concerns(process))
            return;
        procLevel = process.level();
        if (procLevel == icopctrl::Level::lvRun) {
            diagn(".scpCopCtrl_cbProcRun() evCopRun thrown\n");
            return fsm_event(evCopRun);
        }
        diagn(".scpCopCtrl_cbProcRun() evProcLevelFlt thrown Attention CopLfl != lvRun\n");
        fsm_event(evProcLevelFlt);
    }
    void scpCopCtrl_cbNotify() {
        if (scpCopCtrl.notice().Handle != evtHandle)
            return;
        selCam = scpCopCtrl.notice().Text;
        check_Srclist();
        enableKey();
        diagn(".scpCopCtrl_cbNotify() selcam=%s\n", selCam);
    }

    void scpMainListData_cbRespond(int16_t status) {
        diagn(".scpMainListData_cbRespond(): %d\n", status);
        fsm_event(status >= 0 ? evMLDRsp : evFlt);
    }
    void scpMainListData_cbListChange() {
        diagn(".scpMainListData_cbListChange() \n");
        mainListChanged = true;
        fsm_event(evCbMainListCh);
    }
    void scpListData_cbRespond(int16_t status) {
        diagn(".scpListData_cbRespond(): %d\n", status);
        fsm_event(status >= 0 ? evLDRsp : evFlt);
    }
    void scpListData_cbListChange() {
        diagn(".scpListData_cbListChange() \n");
        listChanged = true;
        fsm_event(evCbListCh);
    }
    void scpPosData_cbRespond(int16_t status) {
        diagn(".scpPosData_cbRespond(): %d\n", status);
        if (status < 0)
            fsm_event(evFlt);
    }
    void scpPosData_cbStoreOk() {
        diagn(".scpPosData_cbStoreOk()\n");
        answer = Answer::Stored;
        diagn(".scpPosData_cbStoreOk() evCbStoreOk thrown\n");
        fsm_event(evCbStoreOk);
    }
    // The position did not reach the job: the run ends, and its process with it.
    void scpPosData_cbStoreFault() {
        diagn(".scpPosData_cbStoreFault()\n");
        fsm_event(evFlt);
    }
    void mcpPosPrst_cbRespond(int16_t status) {
        diagn(".mcpPosPrst_cbRespond(): %d\n", status);
        prstAnswered = true;
        if (status < 0)
            return fsm_event(evFlt);
        answer = Answer::Preset;
        fsm_event(evPPRsp);
    }
    void mcpPosPrst_cbDone() {
        prstAnswered = false;
        diagn(".mcpPosPrst_cbDone()\n");
        answer = Answer::PresetDone;
        fsm_event(evPPRdy);
    }
    void mcpPosPrst_cbFault() {
        diagn(".mcpPosPrst_cbFault()\n");
        fsm_event(evFlt);
    }
    void scpFindBC_cbRespond(int16_t status) {
        diagn(".scpFindBC_cbRespond(): %d\n", status);
        findAnswered = true;
        if (status < 0)
            return fsm_event(evFlt);
        answer = Answer::Find;
        fsm_event(evFindBCRsp);
    }
    void scpFindBC_cbReady() {
        findAnswered = false;
        diagn(".scpFindBC_cbReady evFindBCRdy thrown\n");
        fsm_event(evFindBCRdy);
    }
    void scpFindBC_cbFault() {
        diagn(".scpFindBC_cbFault evFlt thrown\n");
        fsm_event(evFlt);
    }
    void mcpDisplay_cbRespond(int16_t status) {
        pixRsp = status;
        diagn("._cbRespond(): %d\n", status);
        answer = Answer::Display;
        fsm_event(evPixRsp);
    }
    void mcpDisplay_cbSrclist(const vorn::Mstrpair&) {
        check_Srclist();
        enableKey();
    }

    /// A request that the port refuses at once is a negative answer: the run stops.
    void refused(int sent, const char* trace) {
        if (sent >= 0)
            return;
        diagn(trace);
        fsm_event(evFlt);
    }

    void queryPreset() {
        diagn(".bcposstore_enter_Process iposprst_query thrown\n");
        answer = Answer::None;
        refused(prstChn ? prstChn->query(&camData, &flashData, &viewData, &pictureData) : -1,
                ".bcposstore_enter_Process iposprst_query FAULT -1\n");
    }
    void setPreset() {
        answer = Answer::None;
        refused(prstChn ? prstChn->set(camData, flashData, viewData, pictureData) : -1,
                ".bcposstore_enter_Process iposprst_set FAULT -1\n");
    }

    void getZoomFak() {
        for (size_t i = 0; i < camData.size(); ++i) {
            const Str key = camData.get(0, Camera::SrcKey);
            diagn(".bcbosstore_getZoomFak key: %s\n", key);
            Zooms::Channel* motor = mcpZmot.find(key);
            if (!motor) {
                diagn(".bcbosstore_getZoomFak() zchn ERROR ++++++++++++++++++++++++++++\n");
                zoomFak = 1.0;
                continue;
            }
            zoomFak = motor->getPosition().value_or(1.0);
            diagn(".bcbosstore_getZoomFak Zoom Faktor: %le\n", zoomFak);
        }
        diagn(".bcposstore_enter_Process Zoom Faktor: %le\n", zoomFak);
    }

    void readDisplaySource() {
        const auto sources = displayChn ? displayChn->getSrclist() : std::nullopt;
        if (!sources)
            return;
        if (sources->size() != 1)
            diagn(".Display_getSrclist Fail -1 \n");
        if (!sources->empty())
            srcCamId = sources->front().second;
    }

    bool calcZoomFak() {
        if (zoomFak == 0) {
            diagn(".bcposstore_calcZoomFak Error Division by self->m_ZoomFak = 0 \n");
            findData.ZoomFakX = findData.ZoomFakY = 10.0;
            return true;
        }
        const size_t row = ViewSize->find(tables::CamDef::Id, srcCamId);
        if (row >= ViewSize->size()) {
            diagn(".bcposstore_calcZoomFak FAIL - ViewSize missing CamID=%s\n", srcCamId);
            return false;
        }
        const vorn::Dpnt view = ViewSize->get(row, tables::CamDef::ViewSize);
        const vorn::Dpnt chip = ViewSize->get(row, tables::CamDef::CamChipSize);
        viewSize = view;
        if (chip.x <= 0 || view.x <= 0 || chip.y <= 0 || view.y <= 0) {
            diagn(".bcposstore_calcZoomFak FAIL - ViewSize or camsize invalid\n");
            return false;
        }
        best = barcode::bestView(view, chip);
        findData.ZoomFakX = chip.x * zoomFak / view.x;
        findData.ZoomFakY = chip.y * zoomFak / view.y;
        diagn(".bcposstore_calcZoomFak() CamID=%s ViewSize(): X=%f Y=%f \n", srcCamId, view.x, view.y);
        return true;
    }

    barcode::SymbolFrame symbolFrame() const {
        barcode::SymbolFrame frame{.area = {findData.StartX, findData.StartY, findData.EndX, findData.EndY},
                                   .resolution = {findData.ZoomFakX, findData.ZoomFakY},
                                   .view = viewSize,
                                   .best = best,
                                   .margin = margin,
                                   .zoomOffsX = *ZoomOffsX,
                                   .lying = findData.Orientation != 0};
        if (const size_t row = ViewSize->find(tables::CamDef::Id, srcCamId); row < ViewSize->size())
            frame.chip = ViewSize->get(row, tables::CamDef::CamChipSize);
        else
            diagn(".ViewSize(): FAIL - CamChipSize missing -1\n");
        const bool top = camData.get(0, Camera::SrcKey) == "camTop";
        const size_t mrtRow = top ? 0 : 1;
        const bool rotated = mrtRow < MRT->size() && MRT->get(mrtRow, MrtDef::Rotate) != 0;
        const bool xs = top ? *camTop_x : *camBot_x, ys = top ? *camTop_y : *camBot_y;
        diagn(".bcposstore_checkxDir ys: %i rot: %i kont: %i\n", ys, rotated, *Konter);
        diagn(".bcposstore_checkxDir xs: %i rot: %i\n", xs, rotated);
        frame.ySwitch = (ys != rotated) != *Konter;
        frame.xSwitch = xs != rotated;
        return frame;
    }

    void autoZoom() {
        const barcode::SymbolFrame frame = symbolFrame();
        diagn(frame.lying ? ".bcposstore_calcRectver \n" : ".bcposstore_calcRect \n");
        for (auto row : camData) {
            const vorn::Drect r = barcode::frameSymbol(row[Camera::CamRect], frame);
            diagn(".bcposstore_calcRect cam: %s rect: l: %le t: %le r: %le b: %le\n", row[Camera::SrcKey], r.x0, r.y0,
                  r.x1, r.y1);
            row.set(Camera::CamRect, r);
        }
    }

    /// Every camera rectangle into product coordinates; false, with nothing changed, when a camera lacks its signs.
    bool toProduct() {
        diagn(".bcposstore_store\n");
        Mrcrd converted = camData;
        for (auto row : converted) {
            const Str key = row[Camera::SrcKey];
            const vorn::Drect m = row[Camera::CamRect];
            diagn(".bcposstore_tool_to_store mach l: %le t: %le r: %le b: %le \n", m.x0, m.y0, m.x1, m.y1);
            const automatic::Axis kx = automatic::axisOf(*KX, key), ky = automatic::axisOf(*KY, key);
            for (const auto& [name, axis] : {std::pair{"KX", kx}, std::pair{"KY", ky}}) {
                if (axis.fault == automatic::AxisFault::None)
                    continue;
                diagn(".bcposstore_tool_to_store FAULT - parameter %s %s\n", name,
                      axis.fault == automatic::AxisFault::Missing ? "missing" : "range");
                return false;
            }
            const vorn::Drect p = automatic::cameraToStore(m, kx.sign, ky.sign, *SheetOffsX);
            diagn(".bcposstore_tool_to_store prod l: %le t: %le r: %le b: %le \n", p.x0, p.y0, p.x1, p.y1);
            row.set(Camera::CamRect, p);
        }
        camData = converted;
        thumbData.set(0, iposdata::ThumbBuf::Thumbnail, thumb);
        thumb.clear();
        return true;
    }

    bool needs(std::initializer_list<Answer> kinds) const { return std::ranges::find(kinds, answer) != kinds.end(); }

    // One step of the run per event that stIdle passes on; a step that lacks its answer waits for the next.
    void enter_stProcess() {
        diagn(".bcposstore_enter_Process \n");
        switch (step) {
        case BCPSTORE_IDLE: diagn(".bcposstore_enter_Process m_IntState = BCPSTORE_IDLE\n"); return;
        case BCPSTORE_BEGIN:
            diagn(".bcposstore_enter_Process m_IntState = BCPSTORE_BEGIN\n");
            BCTestStrIf.update();
            diagn(".bcposstore_enter_Process icopctrl_proc_run thrown\n");
            step = BCPSTORE_GETIRIS;
            return refused(scpCopCtrl.run(process, false), ".bcposstore_enter_Process icopctrl_proc_run FAULT -1\n");
        case BCPSTORE_GETIRIS:
            diagn(".bcposstore_enter_Process m_IntState = BCPSTORE_GETIRIS\n");
            step = BCPSTORE_SETIRIS;
            return queryPreset();
        case BCPSTORE_SETIRIS:
            diagn(".bcposstore_enter_Process m_IntState = BCPSTORE_SETIRIS\n");
            if (!needs({Answer::Preset}))
                return;
            diagn(".bcposstore_enter_Process iposprst_set thrown\n");
            if (!camData.empty())
                camData.set(0, Camera::Iris, camData.get(0, Camera::SrcKey) == "camTop" ? *BCIrisTop : *BCIrisBot);
            step = *AutoZoomOn ? BCPSTORE_RUN : BCPSTORE_ANALYSE;
            return setPreset();
        case BCPSTORE_RUN:
            diagn(".bcposstore_enter_Process m_IntState = BCPSTORE_RUN\n");
            if (!needs({Answer::PresetDone}))
                return;
            diagn(".bcposstore_enter_Process ifindbc_verify thrown\n");
            if (camData.empty())
                diagn(".bcposstore_enter_Process m_IntState = BCPSTORE_RUN -> (mrcrd) m_CamData leer\n");
            answer = Answer::None;
            step = BCPSTORE_ANALYSE;
            return refused(scpFindBC.verify(camData.get(0, Camera::SrcKey), &findData),
                           ".bcposstore_enter_Process ifindbc_verify FAULT -1\n");
        case BCPSTORE_ANALYSE:
            diagn(".bcposstore_enter_Process m_IntState = BCPSTORE_ANALYSE\n");
            if (!needs({Answer::PresetDone, Answer::Find}))
                return;
            step = BCPSTORE_QUERY_POS;
            return queryPreset();
        case BCPSTORE_QUERY_POS:
            diagn(".bcposstore_enter_Process m_IntState = BCPSTORE_QUERY_POS\n");
            if (!needs({Answer::Preset}))
                return;
            diagn(".bcposstore_enter_Process iposprst_set thrown\n");
            if (!camData.empty()) {
                getZoomFak();
                readDisplaySource();
                if (calcZoomFak() && *AutoZoomOn)
                    autoZoom();
            }
            step = BCPSTORE_SET_POS;
            return setPreset();
        case BCPSTORE_SET_POS:
            diagn(".bcposstore_enter_Process m_IntState = BCPSTORE_SET_POS\n");
            if (!needs({Answer::PresetDone}))
                return;
            diagn(".bcposstore_enter_Process ipixer_read thrown\n");
            answer = Answer::None;
            step = BCPSTORE_THUMB;
            return refused(displayChn ? displayChn->read(&thumb, *ThumbZoom, *ThumbZoom) : -1,
                           ".bcposstore_enter_Process ipixer_read FAULT -1\n");
        case BCPSTORE_THUMB:
            diagn(".bcposstore_enter_Process m_IntState = BCPSTORE_THUMB\n");
            if (!needs({Answer::Display}))
                return;
            diagn(".bcposstore_enter_Process iposdata_store_data thrown\n");
            answer = Answer::None;
            if (!toProduct()) // a position without its camera's signs would be stored in the wrong place
                return fsm_event(evFlt);
            step = BCPSTORE_STORE_POS;
            return refused(
                scpPosData.store_data(&posId, camData, flashData, viewData, pictureData, thumbData, noDescriptor),
                ".bcposstore_enter_Process iposdata_store_data FAULT -1\n");
        case BCPSTORE_STORE_POS:
            diagn(".bcposstore_enter_Process m_IntState = BCPSTORE_STORE_POS\n");
            if (!needs({Answer::Stored}))
                return;
            diagn(".bcposstore_enter_Process ilistdata_list_insert_last thrown\n");
            step = BCPSTORE_HALT;
            if (posId >= 0) {
                const int32_t stored = std::exchange(posId, -1);
                refused(scpListData.list_insert_last(&listIter, stored),
                        ".bcposstore_enter_Process ilistdata_list_insert_last FAULT -1\n");
            }
            return;
        case BCPSTORE_HALT:
            diagn(".bcposstore_enter_Process m_IntState = BCPSTORE_HALT\n");
            diagn(".bcposstore_enter_Process icopctrl_proc_halt thrown\n");
            step = BCPSTORE_IDLE;
            pictureData.resize(0);
            pictureData.resize(1);
            BCTestStrIf.update();
            if (scpCopCtrl.halt(process) < 0)
                diagn(".bcposstore_enter_Process icopctrl_proc_halt FAULT -1\n");
            return;
        }
        diagn(".bcposstore_enter_Process m_IntState = DEFAULT\n");
    }
    void leave_stProcess() { diagn(".bcposstore_leave_Process \n"); }

    void CopStop() {
        diagn(".bcposstore_CopStop self->m_IntState = BCPSTORE_IDLE;\n");
        step = BCPSTORE_IDLE;
        BCTestStrIf.update();
        diagn(".bcposstore_CopStop icopctrl_proc_halt thrown\n");
        scpCopCtrl.halt(process);
    }

    bool checkCancelPrst() const {
        diagn(".bcposstore_checkCancelPrst() \n");
        if (step == BCPSTORE_SET_POS)
            return true;
        return *AutoZoomOn ? step == BCPSTORE_RUN : step == BCPSTORE_ANALYSE;
    }
    bool checkCancelAnalyse() const {
        diagn(".bcposstore_checkCancelAnalyse() \n");
        return step == BCPSTORE_ANALYSE;
    }
    bool checkPrstRsp() const {
        diagn(".bcposstore_checkPrstRsp() \n");
        return prstAnswered;
    }
    bool checkState() const {
        diagn(".bcposstore_checkState \n");
        return step == BCPSTORE_BEGIN;
    }
    bool check_pixrsp_fail() const { return pixRsp < 0; }

    bool attr_check() override {
        if (!barcode::assignsOnly(mcpDisplay.pairs().next(), CamMonAss.next())) {
            diagn(".check_cfg() monport failed\n");
            return false;
        }
        if (!barcode::assignsOnly(mcpPosPrst.pairs().next(), CamPrstAss.next())) {
            diagn(".check_cfg() prstport failed\n");
            return false;
        }
        return true;
    }
    void attr_preupd() override {
        // An update destroys the channels that it no longer lists; a run that used one of them fails.
        if (mcpPosPrst.pairs().changed())
            prstChn = nullptr;
        if (mcpDisplay.pairs().changed())
            displayChn = nullptr;
        if (mcpZmot.pairs().next().empty() && !mcpZmot.pairs()->empty()) {
            diagn(".__bcposstore_attr_preupd() applobjct_rsc_fault thrown\n");
            zoomsKept.report(false);
        } else if (!mcpZmot.pairs().next().empty()) {
            zoomsKept.report(true);
        }
    }
    void attr_postupd() override {
        diagn(".__bcposstore_attr_postupd() \n");
        margin = barcode::zoomMargin(*Barcodeid);
        diagn(".__bcposstore_attr_postupd() m_AutoZoomFak %le\n", margin);
        rsc_change();
    }

    void enter_stRscReady() { diagn(".bcposstore_enter_stRscReady\n"); }
    void copctrl_abort() { scpCopCtrl.abort(); }
    void enter_stCopReg() {
        diagn(".bcposstore_enter_stCopReg\n");
        if (scpCopCtrl.register_() < 0) {
            diagn(".bcposstore_enter_stCopReg icopctrl_register fault \n");
            fsm_event(evFlt);
        }
    }
    void enter_stCopRegEvt() {
        diagn(".bcposstore_enter_stCopRegEvt\n");
        if (scpCopCtrl.event_register(*CamselEvt, "") < 0) {
            diagn(".bcposstore_enter_stCopRegEvt icopctrl_register fault \n");
            fsm_event(evFlt);
        }
    }
    void read_evthndl() {
        evtHandle = scpCopCtrl.notice().Handle;
        selCam = scpCopCtrl.notice().Text;
    }
    void enter_stCopBegin() {
        diagn(".bcposstore_enter_stCopBegin\n");
        if (scpCopCtrl.begin(process, {BCPosStoreProc->first, ""}) < 0) {
            diagn(".bcposstore_enter_stCopBegin icopctrl_begin fault \n");
            fsm_event(evFlt);
        }
    }
    void storeCopBuf() { procLevel = process.level(); }

    void enter_stOperational() {
        diagn(".enter_stOperational\n");
        svrp_open();
        check_Srclist();
        operational = true;
        enableKey();
    }
    void leave_stOperational() {
        diagn(".leave_stOperational\n");
        svrp_close();
        operational = false;
        BCTestIf.enable(false);
        step = BCPSTORE_IDLE;
        for (vorn::Cltp* port :
             std::initializer_list<vorn::Cltp*>{&scpFindBC, &scpPosData, &scpListData, &scpMainListData})
            port->abort();
        mcpPosPrst.abort();
        mcpDisplay.abort();
    }
    void enter_stRegMain() {
        diagn(".bcposstore_enter_stRegMain\n");
        if (scpMainListData.register_(&mainList) < 0) {
            diagn(".bcposstore_enter_stRegMain MainListData register Error\n");
            fsm_event(evFlt);
        }
    }
    void enter_stRegPart() {
        diagn(".bcposstore_enter_stRegPart\n");
        if (scpListData.register_(&partList) < 0) {
            diagn(".bcposstore_enter_stRegPart ilistdata register Error\n");
            fsm_event(evFlt);
        }
    }
    void enter_stRegisterWait() {
        diagn(".bcposstore_enter_stRegisterWait\n");
        listChanged = false;
    }
    void enter_stIdle() { diagn(".bcposstore_enter_stIdle\n"); }
    void enter_stChkCancelPrst() { diagn(".bcposstore_enter_stChkCancelPrst() \n"); }
    void enter_stWaitCancelPrst() { diagn(".bcposstore_enter_stWaitCancelPrst() \n"); }
    void enter_stCancelPrst() {
        diagn(".bcposstore_enter_stCancelPrst() \n");
        if (!prstChn || prstChn->cancel() < 0)
            fsm_event(evFlt);
    }
    void enter_stCancelAnalyse() {
        diagn(".bcposstore_enter_stCancelAnalyse() \n");
        if (scpFindBC.cancel() < 0)
            fsm_event(evFlt);
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stRscFault},
            {stRscReady,       top,           initial(stCopReg),  &T::enter_stRscReady},
            {stCopReg,         stRscReady,    leaf,               &T::enter_stCopReg},
            {stCopRegEvt,      stRscReady,    leaf,               &T::enter_stCopRegEvt},
            {stCopBegin,       stRscReady,    leaf,               &T::enter_stCopBegin},
            {stOperational,    stRscReady,    initial(stRegMain), &T::enter_stOperational,  &T::leave_stOperational},
            {stRegMain,        stOperational, leaf,               &T::enter_stRegMain},
            {stRegPart,        stOperational, leaf,               &T::enter_stRegPart},
            {stRegisterWait,   stOperational, leaf,               &T::enter_stRegisterWait},
            {stIdle,           stOperational, leaf,               &T::enter_stIdle},
            {stProcess,        stOperational, leaf,               &T::enter_stProcess,      &T::leave_stProcess},
            {stChkCancelPrst,  stOperational, leaf,               &T::enter_stChkCancelPrst},
            {stWaitCancelPrst, stOperational, leaf,               &T::enter_stWaitCancelPrst},
            {stCancelPrst,     stOperational, leaf,               &T::enter_stCancelPrst,   &T::CopStop},
            {stCancelAnalyse,  stOperational, leaf,               &T::enter_stCancelAnalyse, &T::CopStop},
        };
        static constexpr Transition<T, State> transitions[] = {
            {stIni,            evTrans,        stRscReady,       when(&T::rsc_check)},
            {stIni,            evTrans,        stRscFault},
            {stRscFault,       evRscReady,     stRscReady},
            {stRscFault,       evRscChange,    stRscReady,       when(&T::rsc_check)},
            {stRscReady,       evRscFault,     stRscFault,       then(&T::copctrl_abort)},
            {stCopReg,         evCopRsp,       stCopRegEvt},
            {stCopReg,         evFlt,          stRscFault,       then(&T::copctrl_abort)},
            {stCopRegEvt,      evCopRsp,       stCopBegin,       then(&T::read_evthndl)},
            {stCopRegEvt,      evFlt,          stRscFault,       then(&T::copctrl_abort)},
            {stCopBegin,       evCopRsp,       stOperational,    then(&T::storeCopBuf)},
            {stCopBegin,       evFlt,          stRscFault,       then(&T::copctrl_abort)},
            {stRegMain,        evMLDRsp,       stRegPart},
            {stRegMain,        evFlt,          stRscFault,       then(&T::copctrl_abort), leaving(stRscReady)},
            {stRegPart,        evLDRsp,        stRegisterWait},
            {stRegPart,        evFlt,          stRscFault,       then(&T::copctrl_abort), leaving(stRscReady)},
            {stRegisterWait,   evTrans,        stIdle},
            {stIdle,           evHitKey,       stProcess},
            {stIdle,           evProcLevelRun, stProcess,        when(&T::checkState)},
            {stIdle,           evProcLevelRun, stProcess},
            {stIdle,           evCopRun,       stProcess},
            {stIdle,           evFindBCRdy,    stProcess},
            {stIdle,           evPPRsp,        stProcess},
            {stIdle,           evPPRdy,        stProcess},
            {stIdle,           evPixRsp,       stIdle,           when(&T::check_pixrsp_fail), then(&T::CopStop)},
            {stIdle,           evPixRsp,       stProcess},
            {stIdle,           evCbStoreOk,    stProcess},
            {stIdle,           evCbMainListCh, stProcess},
            {stIdle,           evCbListCh,     stProcess},
            {stIdle,           evProcLevelFlt, stChkCancelPrst,  when(&T::checkCancelPrst)},
            {stIdle,           evProcLevelFlt, stCancelAnalyse,  when(&T::checkCancelAnalyse)},
            {stIdle,           evProcLevelFlt, stIdle,           then(&T::CopStop)},
            {stIdle,           evFlt,          stIdle,           then(&T::CopStop)},
            {stProcess,        evTrans,        stIdle},
            {stChkCancelPrst,  evTrans,        stCancelPrst,     when(&T::checkPrstRsp)},
            {stChkCancelPrst,  evTrans,        stWaitCancelPrst},
            {stWaitCancelPrst, evPPRsp,        stCancelPrst},
            {stWaitCancelPrst, evFlt,          stIdle,           then(&T::CopStop)},
            {stCancelPrst,     evPPRsp,        stIdle},
            {stCancelPrst,     evFlt,          stIdle},
            {stCancelAnalyse,  evFindBCRsp,    stIdle},
            {stCancelAnalyse,  evFlt,          stIdle},
        };
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_bcposstore = vorn::applclass<bcposstore>("bcposstore");

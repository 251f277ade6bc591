#include "ifaces/cfgman_ifc/icfgctrl.hpp"
#include "ifaces/dataman_ifc/idatabase.hpp"
#include "ifaces/vistral_ifc/ibalance.hpp"
#include "ifaces/vistral_ifc/iposprst.hpp"
#include "ifaces/vistral_ifc/ireftool.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/presets/product_frame.hpp"
#include "plugins/vistral_plugin/selection/selection_port.hpp"

#include <algorithm>
#include <cmath>

namespace {

using vistral::refused;
using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Mstrpair;
using vorn::Str;

namespace AMRDistDef {
inline constexpr vorn::Field<Str> AMRId{"AMRId"};
inline constexpr vorn::Field<Str> CamId{"CamId"};
inline constexpr vorn::Field<double> SensCamDist{"SensCamDist"};             // along the web
inline constexpr vorn::Field<double> SensCamDistRevers{"SensCamDistRevers"}; // the same against the product's X
} // namespace AMRDistDef

// The rows of the tables that a reference run writes.
inline constexpr vorn::Field<double> ProdOffsX{"ProdOffsX"};
namespace TriggerCtrl {
inline constexpr vorn::Field<Str> CamId{"CamId"};
inline constexpr vorn::Field<double> Factor{"Factor"};
inline constexpr vorn::Field<double> ProdOffsY{"ProdOffsY"};
} // namespace TriggerCtrl
namespace AMRSens {
inline constexpr vorn::Field<Str> AMRId{"AMRId"};
inline constexpr vorn::Field<double> AMRPosX{"AMRPosX"};
inline constexpr vorn::Field<bool> Inv{"Inv"};
} // namespace AMRSens

const Str printProcess = "PrintProcess", triggerCtrl = "TriggerCtrl", amrSens = "AMRSens";
const Str active = "ACTIVE", inactive = "INACTIVE";
const Str fullView = "winFull";

/// Takes the place where the selected camera sees the product's reference mark as the product's offsets: across the
/// web for the print process, along it for each camera's trigger, or as the position of a mark sensor. They go to the
/// job and to the machine configuration in one transaction, which the configuration manager commits. A second button
/// brings the camera back to the reference mark through its position preset.
class vlreftool : public vorn::applobjct {
    // clang-format off
    enum State {
        stIni, stFault, stReady, stCopReg, stCopRegSelEvt, stOperational, stIdle, stRefBeg, stRefGotoBeg, stGetRef,
        stQueryPos, stGotoPos, stTransBeg, stStoreRefXJob, stStoreRefXSys, stLoadAMRsens, stStoreAMRsens,
        stLoadRefYSys, stStoreRefYJob, stStoreRefYSys, stCfgBeg, stCfgPrep, stTransPrep, stTransCommit, stCfgCommit,
        stCfgCancel, stTransCancel, stRefEnd
    };
    // clang-format on
    enum Event { evCopRsp, evDatRsp, evCfgRsp, evRefStart, evRefGoto, evPrstRsp, evPrstReady, evPrstFault };

    using Presets = MultiPort<iposprst::Client>;
    using Preset = Presets::Channel;

    Attr<Mrcrd> DsplDir{this, "DsplDir", {.columns = {DirDef::Id, DirDef::Direction}}, required};
    Attr<Mstrpair> CamPrstAss{this, "CamPrstAss", required};
    Attr<Str> SysArch{this, "SysArch", required};
    Attr<Str> VLRefProc{this, "VLRefProc", required};
    Attr<Str> SelectEvt{this, "SelectEvt", required};
    Attr<Str> JobDataBase{this, "JobDataBase", required};
    Attr<Str> SensId{this, "SensId", required | restarts};
    Attr<Str> Cam1Side{this, "Cam1Side", required | restarts};
    Attr<Str> Cam2Side{this, "Cam2Side", required | restarts};
    Attr<Str> SideTop{this, "SideTop", required};
    Attr<Str> SideBot{this, "SideBot", required};
    Attr<Mstr> SensList{this, "SensList", restarts};
    Attr<Str> SensType{this, "SensType", required};
    Attr<Str> GateSensType{this, "GateSensType", required};
    Attr<Mrcrd> AMRCamDist{
        this,
        "AMRCamDist",
        {.columns = {AMRDistDef::AMRId, AMRDistDef::CamId, AMRDistDef::SensCamDist, AMRDistDef::SensCamDistRevers}},
        required | restarts};
    Attr<double> RefPosX{this, "RefPosX", {.init = 0, .min = -999999, .max = 999999}};
    Attr<double> RefPosY{this, "RefPosY", {.init = 0, .min = -999999, .max = 999999}};
    Attr<bool> Konter{this, "Konter", restarts};
    Attr<double> RefPosSize{this, "RefPosSize", {.init = 100, .min = 30, .max = 400}};
    Port<ireftool::Server> spRefTool{this, "spRefTool", {.getGatPos = [this] { return gatPos; }}};
    MultiPort<imotor::Client> mcpTrav{this, "mcpTrav", plain};
    MultiPort<ibalance::Client> mcpTrig{this, "mcpTrig", plain};
    vistral::SelectionPort scpCopCtrl{this,
                                      "scpCopCtrl",
                                      required,
                                      evCopRsp,
                                      ".scpCopCtrl_cbRespond(): %d\n",
                                      {.cbNotify = on(&vlreftool::scpCopCtrl_cbNotify)}};
    Port<icfgctrl::Client> scpConfig{this, "scpConfig", required, {.cbRespond = [this](std::int16_t status) {
                                         diagn(".scpConfig_cbRespond(): %d\n", status);
                                         cfgUnsent = false;
                                         fsm_event(evCfgRsp);
                                     }}};
    Port<idatabase::Client> scpDatabase{this, "scpDatabase", required, {.cbRespond = [this](std::int16_t status) {
                                            diagn(".DataBase_cbRespond(): %d\n", status);
                                            datUnsent = false;
                                            fsm_event(evDatRsp);
                                        }}};
    Presets mcpPreset{this, "mcpPreset", plain, [this](Preset&) {
                          return iposprst::Client::Handlers{.cbRespond =
                                                                [this](std::int16_t status) {
                                                                    diagn(".mcpPreset_cbRespond(): %d\n", status);
                                                                    fsm_event(status < 0 ? evPrstFault : evPrstRsp);
                                                                },
                                                            .cbDone =
                                                                [this] {
                                                                    diagn(".mcpPreset_cbDone()\n");
                                                                    fsm_event(evPrstReady);
                                                                },
                                                            .cbFault =
                                                                [this] {
                                                                    diagn(".mcpPreset_cbFault()\n");
                                                                    fsm_event(evPrstFault);
                                                                }};
                      }};
    vorn::Activator RefActIf{this, "RefActIf", {.onActivate = on(&vlreftool::RefActIf_onActivate), .onAbort = [this] {
                                                    diagn(".RefActIf_onAbort()\n");
                                                }}};
    vorn::Activator RefGotoIf{
        this, "RefGotoIf", {.onActivate = on(&vlreftool::RefGotoIf_onActivate), .onAbort = [this] {
                                diagn(".RefGotoIf_onAbort()\n");
                            }}};
    vorn::StrDisplay RefDspIf{this,
                              "RefDspIf",
                              {.onGetInfo = [] { return Str{}; },
                               .onGetValue =
                                   [this] {
                                       diagn(".RefDspIf_onGetValue()\n");
                                       return runText;
                                   }}};
    vorn::StrDisplay AMRDspIf{this,
                              "AMRDspIf",
                              {.onGetInfo = [] { return Str{}; },
                               .onGetValue =
                                   [this] {
                                       diagn(".AMRDspIf_onGetValue()\n");
                                       return sens_activ() ? active : inactive;
                                   }}};
    Attr<double> SheetOffsX{this, "SheetOffsX", {.init = 0, .min = -999999, .max = 999999}};
    Attr<double> SheetH{this, "SheetH", {.init = 0, .min = 0, .max = 9999999}};
    Attr<bool> SpecialRefCamBot{this, "SpecialRefCamBot"};
    Attr<bool> PasserFct{this, "PasserFct"};

    CopProcess process;
    Str runText;    ///< empty before the first run
    Str presetName; ///< the channel of the camera's position preset, found at the activation
    std::int32_t tan = 0;
    bool transactionPending = false;
    bool datUnsent = false, cfgUnsent = false;
    bool ditherUp = true; ///< the next sensor position is stored 0.01 above the measured one
    double xOffs = 0, xOffsJob = 0, yOffs = 0, gatPos = 0;
    Mrcrd offsetX{vorn::Rcrddscr{ProdOffsX}, 1};
    Mrcrd triggers{vorn::Rcrddscr{TriggerCtrl::CamId, TriggerCtrl::Factor, TriggerCtrl::ProdOffsY}};
    Mrcrd sensors{vorn::Rcrddscr{AMRSens::AMRId, AMRSens::AMRPosX, AMRSens::Inv}};
    dbacccont replace;
    Mrcrd cameras{iposdata::rdfVlCamera()}, flashes{iposdata::rdfVlFlash()}, views{iposdata::rdfViewBuf()},
        images{iposdata::rdfImgBuf()};

    const Str& camera() const { return scpCopCtrl.selected(); }
    double sign() const { return *Konter ? -1 : 1; }

    /// The distance along the web from a sensor to a camera; 0 for the sensor itself or a pair without a row.
    double camdist(const Str& sensor, const Str& target) const {
        if (sensor == target)
            return 0;
        diagn(".vlreftool_get_camdist() (%s) to (%s) \n", sensor, target);
        for (std::size_t row = 0; row < AMRCamDist->size(); ++row) {
            diagn(".vlreftool_get_camdist() (%s) \n", AMRCamDist->get(row, AMRDistDef::AMRId));
            if (AMRCamDist->get(row, AMRDistDef::AMRId) != sensor || AMRCamDist->get(row, AMRDistDef::CamId) != target)
                continue;
            const double distance =
                AMRCamDist->get(row, *Konter ? AMRDistDef::SensCamDistRevers : AMRDistDef::SensCamDist);
            diagn(".vlreftool_get_camdist() (%s) to (%s) %f\n", sensor, target, distance);
            return distance;
        }
        return 0;
    }

    /// Where along the sheet the sensor's mark lies for the camera.
    double remainder(const Str& target) const { return std::fmod(sign() * camdist(*SensId, target), *SheetH); }

    /// Only the camera that looks at the sensor's print side takes the reference.
    bool enabled() const {
        (void)mcpTrav.find(camera());
        (void)mcpTrig.find(camera());
        if (*SpecialRefCamBot)
            return true;
        diagn(".vlreftool_enabled(): selcam:%s Cam1Side:(%s) Cam2Side:(%s) SideTop:(%s) SideBot:(%s)\n", camera(),
              *Cam1Side, *Cam2Side, *SideTop, *SideBot);
        const bool top = camera().find("Top") != Str::npos ? *Cam1Side == *SideTop : *Cam2Side == *SideTop;
        diagn(".vlreftool_enabled(): SensId:%s currentcam:(%s) Cam2Side:(%s) SideTop:(%s) SideBot:(%s)\n", *SensId,
              camera(), *Cam2Side, *SideTop, *SideBot);
        const bool yes = SensId->find("Top") != Str::npos ? top : !top;
        diagn(".vlreftool_enabled(): SensId:%s currentcam:(%s) \n", *SensId, Str(yes ? "yes" : "no"));
        return yes;
    }

    void enable_elements() {
        const bool on = enabled();
        RefActIf.enable(on);
        RefGotoIf.enable(on);
    }

    bool special_ref() const { return *SpecialRefCamBot && camera() == "camBot"; }
    bool passer_activ() const {
        diagn("vlreftool_passer_activ %i \n", std::int32_t(*PasserFct));
        return *PasserFct;
    }
    bool sens_activ() const {
        const bool listed = std::ranges::find(*SensList, *SensType) != SensList->end();
        diagn("vlreftool_sens_activ %s  %d\n", *SensType, std::int32_t(listed));
        return listed;
    }
    bool gate() const { return *SensType == *GateSensType && !special_ref(); }

    /// The run writes other cameras' trigger offsets, which are taken modulo the sheet height.
    bool others_shifted() const {
        if (*SpecialRefCamBot || (!special_ref() && (*PasserFct || sens_activ())))
            return false;
        for (const auto& channel : mcpTrig)
            if (channel.name != camera())
                return true;
        return false;
    }

    Preset* preset() const { return presetName.empty() ? nullptr : mcpPreset.find(presetName); }

    void build_prstchn() {
        presetName.clear();
        for (const auto& [cameraName, preset] : *CamPrstAss)
            if (cameraName == camera() && mcpPreset.find(preset)) {
                presetName = preset;
                return;
            }
    }

    void RefActIf_onActivate() {
        build_prstchn();
        if (!preset()) {
            diagn(".RefActIf_onActivate - fail()\n");
            return;
        }
        diagn(".RefActIf_onActivate()\n");
        fsm_event(evRefStart);
    }

    void RefGotoIf_onActivate() {
        build_prstchn();
        if (!preset()) {
            diagn(".RefGotoIf_onActivate() - fail\n");
            return;
        }
        diagn(".RefGotoIf_onActivate()\n");
        fsm_event(evRefGoto);
    }

    void scpCopCtrl_cbNotify() {
        diagn(".scpCopCtrl_cbNotify(): %s\n", scpCopCtrl.notice().Text);
        if (scpCopCtrl.takeNotice())
            enable_elements();
    }

    /// The traverse position and the raw web position against the reference mark.
    bool ref_valid() {
        const auto* trav = mcpTrav.find(camera());
        const auto* trig = mcpTrig.find(camera());
        const Direction direction = directionOf(*DsplDir, camera());
        if (trav && trig && direction.fault == Direction::Fault::none)
            diagn(".get_dspdir(): '%s' dspdir=%d\n", camera(), direction.sign);
        if (!trav || !trig || direction.fault != Direction::Fault::none || !trav->isopen() || !trig->isopen())
            return false;
        if (*SheetH == 0 && (gate() || others_shifted())) {
            diagn(".vlreftool_ref_valid(): no sheet height\n");
            return false;
        }
        const double position = trav->getPosition().value_or(0);
        xOffs = position - sign() * *RefPosX;
        xOffsJob = xOffs * direction.sign;
        diagn(".vlreftool_ref_valid(): XRef: %f, Konter: %d, XOffs: %f, XAct: %f\n", *RefPosX, std::int32_t(sign()),
              xOffs, position);
        const double raw = trig->getRaw().value_or(0);
        yOffs = raw - *RefPosY;
        diagn(".vlreftool_ref_valid(): YRef: %f, YOffs: %f, YAct: %f,\n", *RefPosY, yOffs, raw);
        if (gate()) {
            gatPos = raw - remainder(camera());
            spRefTool.cbNew();
        }
        return true;
    }

    void dat(int sent) {
        datUnsent = sent < 0;
        if (datUnsent)
            fsm_event(evDatRsp);
    }
    void cfg(int sent) {
        cfgUnsent = sent < 0;
        if (cfgUnsent)
            fsm_event(evCfgRsp);
    }
    bool datrsp_fail() const { return datUnsent || scpDatabase.retval() < 0; }
    bool cfgrsp_fail() const { return cfgUnsent || scpConfig.retval() < 0; }

    void store_dataX(const Str& archive, double offset) {
        offsetX.set(0, ProdOffsX, offset);
        dat(scpDatabase.update(tan, {archive, printProcess}, idatabase::AllRows, offsetX));
    }

    void load_amrpos() {
        diagn(".load_amrpos()\n ");
        sensors.clear();
        dat(scpDatabase.query(tan, {*SysArch, amrSens}, idatabase::AllRows, &sensors));
    }

    void store_amrpos() {
        const double position = xOffs + sign() * *RefPosX + (ditherUp ? 0.01 : -0.01);
        ditherUp = !ditherUp;
        diagn(".vlreftool_store_amrpos() PosX=%f SensId=%s\n", position, *SensId);
        if (const auto row = sensors.find(AMRSens::AMRId, *SensId); row < sensors.size())
            sensors.set(row, AMRSens::AMRPosX, position);
        replace_table(*SysArch, amrSens, sensors);
    }

    void replace_table(const Str& archive, const Str& table, const Mrcrd& rows) {
        replace.clear();
        replace.erase({archive, table}, idatabase::AllRows).insert({archive, table}, rows);
        dat(scpDatabase.access(tan, &replace));
    }

    void load_dataY_sys() {
        diagn(".load_dataY_sys()\n ");
        triggers.clear();
        dat(scpDatabase.query(tan, {*SysArch, triggerCtrl}, idatabase::AllRows, &triggers));
    }

    void out_offs() const {
        for (std::size_t row = 0; row < triggers.size(); ++row)
            diagn(".vlreftool_out_offs() %s ProdOffsY=%f\n", triggers.get(row, TriggerCtrl::CamId),
                  triggers.get(row, TriggerCtrl::ProdOffsY));
    }

    void set_offsetY(const Str& target, double offset) {
        const auto row = triggers.find(TriggerCtrl::CamId, target);
        if (row >= triggers.size())
            return;
        triggers.set(row, TriggerCtrl::ProdOffsY, offset);
        diagn(".store_dataY_job() (pos=%d) %s ProdOffsY=%f\n", std::int32_t(row), target, offset);
    }

    void store_dataY_job() {
        out_offs();
        set_offsetY(camera(), yOffs);
        if (!*SpecialRefCamBot)
            for (const auto& channel : mcpTrig)
                if (channel.name != camera())
                    set_offsetY(channel.name, yOffs + remainder(channel.name));
        replace_table(*JobDataBase, triggerCtrl, triggers);
        out_offs();
    }

    void read_prochndl() {
        runText = active;
        RefDspIf.update();
    }

    void ref_begin() {
        diagn(".ref_begin()\n");
        scpCopCtrl.send(scpCopCtrl.begin(process, {*VLRefProc, camera()}, {.run = true, .wait = true}));
    }

    void calib_end() {
        diagn(".calib_end()\n ");
        scpCopCtrl.send(scpCopCtrl.end(process));
        runText = inactive;
        RefDspIf.update();
    }

    void query_pos() {
        diagn(".enter_stQueryPos()\n");
        Preset* channel = preset();
        if (!channel || channel->query(&cameras, &flashes, &views, &images) < 0)
            fsm_event(evPrstFault);
    }

    /// The camera's preset, moved to the reference mark with a field of RefPosSize, on the full view.
    void goto_pos() {
        diagn(".enter_stGotoPos()\n");
        views = Mrcrd(iposdata::rdfViewBuf());
        views.append()
            .set(iposdata::ViewBuf::SrcKey, camera())
            .set(iposdata::ViewBuf::ViewName, fullView)
            .set(iposdata::ViewBuf::PrevView, fullView)
            .set(iposdata::ViewBuf::NextView, fullView)
            .set(iposdata::ViewBuf::SrcRect, vorn::Drect{0, 0, 1, 1})
            .set(iposdata::ViewBuf::DstRect, vorn::Drect{0, 0, 1, 1});
        diagn(".vlreftool_create_viewdata Key=%s  Name=%s \n", camera(), fullView);
        const double iris = cameras.empty() ? 0.0 : cameras.get(0, iposdata::VlCamera::Iris);
        cameras = Mrcrd(iposdata::rdfVlCamera());
        diagn(".CamData.SrcKey=%s  \n", camera());
        const double x = sign() * *RefPosX + *SheetOffsX, width = *RefPosSize, height = 0.75 * width;
        const vorn::Drect rect{x - width / 2, *RefPosY - height / 2, x + width / 2, *RefPosY + height / 2};
        diagn(".CamData.CamRect=(%f,%f,%f,%f)\n", rect.x0, rect.y0, rect.x1, rect.y1);
        diagn(".CamData.Iris=%f\n", iris);
        cameras.append()
            .set(iposdata::VlCamera::SrcKey, camera())
            .set(iposdata::VlCamera::CamRect, rect)
            .set(iposdata::VlCamera::Iris, iris);
        Preset* channel = preset();
        if (!channel || channel->set(cameras, flashes, views, images) < 0)
            fsm_event(evPrstFault);
    }

    /// Every traverse has a display sign of one, and every camera's preset is a channel.
    bool attr_check() override {
        diagn(".__vlreftool_attr_check()\n");
        const auto& travs = mcpTrav.pairs().next();
        const Mrcrd& directions = DsplDir.next();
        const bool signs =
            travs.empty() || directions.empty() || std::ranges::all_of(travs, [&](const vorn::Strpair& trav) {
                return directionOf(directions, trav.first).fault == Direction::Fault::none;
            });
        const auto& presets = mcpPreset.pairs().next();
        const auto& assigned = CamPrstAss.next();
        const bool channels =
            presets.empty() || assigned.empty() || std::ranges::all_of(assigned, [&](const vorn::Strpair& pair) {
                return std::ranges::any_of(presets, [&](const vorn::Strpair& p) { return p.first == pair.second; });
            });
        if (!channels)
            diagn(".check_cfg() prstport failed\n");
        if (signs && channels)
            return true;
        diagn(".__vlreftool_attr_check() fail \n");
        return false;
    }

    void attr_preupd() override { presetName.clear(); }

    void attr_postupd() override {
        diagn(".__vlreftool_attr_postupd(): SensType %s\n", *SensType);
        for (std::size_t row = 0; row < AMRCamDist->size(); ++row)
            diagn(".vlreftool_out_dist() %s %s dist=%f\n", AMRCamDist->get(row, AMRDistDef::AMRId),
                  AMRCamDist->get(row, AMRDistDef::CamId), AMRCamDist->get(row, AMRDistDef::SensCamDist));
    }

    void read_selevthndl() {
        diagn(".read_selevthndl(): %s\n", scpCopCtrl.notice().Text);
        scpCopCtrl.readSelection();
        enable_elements();
    }

    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        svrp_open();
        AMRDspIf.update();
    }

    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        svrp_close();
        scpCopCtrl.abort();
        scpDatabase.abort();
        scpConfig.abort();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = vlreftool;
        static constexpr auto failedCop = refused<&T::scpCopCtrl>;
        static constexpr auto failedDat = [](T& self) { return self.datrsp_fail(); };
        static constexpr auto failedCfg = [](T& self) { return self.cfgrsp_fail(); };
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stFault,        top,           leaf,              [](T& self) { self.diagn(".enter_stFault()\n"); }},
            {stReady,        top,           initial(stCopReg), [](T& self) { self.diagn(".enter_stReady()\n"); },
                                                               [](T& self) { self.scpCopCtrl.abort(); }},
            {stCopReg,       stReady,       leaf,              [](T& self) { self.diagn(".copctrl_register()\n"); self.scpCopCtrl.sendRegister(); }},
            {stCopRegSelEvt, stReady,       leaf,              [](T& self) { self.diagn(".selev_register()\n"); self.scpCopCtrl.sendEventRegister(*self.SelectEvt); }},
            {stOperational,  stReady,       initial(stIdle),   &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,         stOperational, leaf,              [](T& self) { self.run(); self.diagn(".enter_stIdle()\n"); },
                                                               [](T& self) { self.halt(); self.diagn(".leave_stIdle()\n"); }},
            {stRefBeg,       stOperational, leaf,              &T::ref_begin},
            {stRefGotoBeg,   stOperational, leaf,              &T::ref_begin},
            {stGetRef,       stOperational},
            {stQueryPos,     stOperational, leaf,              &T::query_pos},
            {stGotoPos,      stOperational, leaf,              &T::goto_pos},
            {stTransBeg,     stOperational, leaf,              [](T& self) { self.dat(self.scpDatabase.tact_begin(&self.tan)); }},
            {stStoreRefXJob, stOperational, leaf,              [](T& self) { self.diagn(".store_dataX_job()\n "); self.store_dataX(*self.JobDataBase, self.xOffsJob); }},
            {stStoreRefXSys, stOperational, leaf,              [](T& self) { self.diagn(".store_dataX_sys()\n"); self.store_dataX(*self.SysArch, self.xOffs); }},
            {stLoadAMRsens,  stOperational, leaf,              &T::load_amrpos},
            {stStoreAMRsens, stOperational, leaf,              &T::store_amrpos},
            {stLoadRefYSys,  stOperational, leaf,              &T::load_dataY_sys},
            {stStoreRefYJob, stOperational, leaf,              &T::store_dataY_job},
            {stStoreRefYSys, stOperational, leaf,              [](T& self) { self.diagn(".store_dataY_sys()\n"); self.replace_table(*self.SysArch, triggerCtrl, self.triggers); }},
            {stCfgBeg,       stOperational, leaf,              [](T& self) { self.cfg(self.scpConfig.begin(self.tan)); }},
            {stCfgPrep,      stOperational, leaf,              [](T& self) { self.cfg(self.scpConfig.prepare()); }},
            {stTransPrep,    stOperational, leaf,              [](T& self) { self.dat(self.scpDatabase.tact_control(self.tan, idatabase::Control::Prepare)); }},
            {stTransCommit,  stOperational, leaf,              [](T& self) { self.dat(self.scpDatabase.tact_control(self.tan, idatabase::Control::Commit)); }},
            {stCfgCommit,    stOperational, leaf,              [](T& self) { self.cfg(self.scpConfig.commit()); }},
            {stCfgCancel,    stOperational, leaf,              [](T& self) { self.cfg(self.scpConfig.cancel()); }},
            {stTransCancel,  stOperational, leaf,              [](T& self) { self.dat(self.scpDatabase.tact_control(self.tan, idatabase::Control::Cancel)); }},
            {stRefEnd,       stOperational, leaf,              &T::calib_end},
        };
        static constexpr auto transitions = join(resourceRows<T, State>({.fault = stFault, .ready = stReady}), rowsOf<Transition<T, State>>({
            {stCopReg,       evCopRsp,    stFault,        when(failedCop)},
            {stCopReg,       evCopRsp,    stCopRegSelEvt},
            {stCopRegSelEvt, evCopRsp,    stFault,        when(failedCop)},
            {stCopRegSelEvt, evCopRsp,    stOperational,  then(&T::read_selevthndl)},
            {stOperational,  evRscChange, stCopRegSelEvt},
            {stIdle,         evRefStart,  stRefBeg},
            {stIdle,         evRefGoto,   stRefGotoBeg},
            {stRefGotoBeg,   evCopRsp,    stIdle,         when(failedCop)},
            {stRefGotoBeg,   evCopRsp,    stQueryPos,     then(&T::read_prochndl)},
            {stQueryPos,     evPrstRsp,   stGotoPos},
            {stQueryPos,     evPrstFault, stRefEnd},
            {stGotoPos,      evPrstReady, stRefEnd},
            {stGotoPos,      evPrstFault, stRefEnd},
            {stRefBeg,       evCopRsp,    stIdle,         when(failedCop)},
            {stRefBeg,       evCopRsp,    stGetRef,       then(&T::read_prochndl)},
            {stGetRef,       evTrans,     stTransBeg,     when(&T::ref_valid)},
            {stGetRef,       evTrans,     stRefEnd},
            {stTransBeg,     evDatRsp,    stRefEnd,       when(failedDat)},
            {stTransBeg,     evDatRsp,    stLoadRefYSys,  when(&T::special_ref), then([](T& self) { self.transactionPending = true; })},
            {stTransBeg,     evDatRsp,    stStoreRefXJob, then([](T& self) { self.transactionPending = true; })},
            {stStoreRefXJob, evDatRsp,    stTransCancel,  when(failedDat)},
            {stStoreRefXJob, evDatRsp,    stStoreRefXSys},
            {stStoreRefXSys, evDatRsp,    stTransCancel,  when(failedDat)},
            {stStoreRefXSys, evDatRsp,    stCfgBeg,       when(&T::passer_activ)},
            {stStoreRefXSys, evDatRsp,    stLoadAMRsens,  when(&T::sens_activ)},
            {stStoreRefXSys, evDatRsp,    stLoadRefYSys},
            {stLoadAMRsens,  evDatRsp,    stTransCancel,  when(failedDat)},
            {stLoadAMRsens,  evDatRsp,    stStoreAMRsens},
            {stStoreAMRsens, evDatRsp,    stTransCancel,  when(failedDat)},
            {stStoreAMRsens, evDatRsp,    stCfgBeg},
            {stLoadRefYSys,  evDatRsp,    stTransCancel,  when(failedDat)},
            {stLoadRefYSys,  evDatRsp,    stStoreRefYJob},
            {stStoreRefYJob, evDatRsp,    stTransCancel,  when(failedDat)},
            {stStoreRefYJob, evDatRsp,    stStoreRefYSys},
            {stStoreRefYSys, evDatRsp,    stTransCancel,  when(failedDat)},
            {stStoreRefYSys, evDatRsp,    stCfgBeg},
            {stCfgBeg,       evCfgRsp,    stTransCancel,  when(failedCfg)},
            {stCfgBeg,       evCfgRsp,    stCfgPrep},
            {stCfgPrep,      evCfgRsp,    stCfgCancel,    when(failedCfg)},
            {stCfgPrep,      evCfgRsp,    stTransPrep},
            {stTransPrep,    evDatRsp,    stCfgCancel,    when(failedDat)},
            {stTransPrep,    evDatRsp,    stTransCommit},
            {stTransCommit,  evDatRsp,    stCfgCancel,    when(failedDat), then([](T& self) { self.transactionPending = false; })},
            {stTransCommit,  evDatRsp,    stCfgCommit,    then([](T& self) { self.transactionPending = false; })},
            {stCfgCommit,    evCfgRsp,    stRefEnd},
            {stCfgCancel,    evCfgRsp,    stTransCancel,  when(flag<&T::transactionPending>)},
            {stCfgCancel,    evCfgRsp,    stRefEnd},
            {stTransCancel,  evDatRsp,    stRefEnd,       then([](T& self) { self.transactionPending = false; })},
            {stRefEnd,       evCopRsp,    stIdle},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_vlreftool = vorn::applclass<vlreftool>("vlreftool");

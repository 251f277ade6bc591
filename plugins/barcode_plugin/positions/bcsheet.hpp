// The sheet of stored barcode positions: one item per position of the barcode position list, coloured by the grade
// of its newest result and marked when it is the data manager's active position. The operator selects an item and
// has it verified with the start key: the camera goes to the position, the analysis grades the symbol and the data
// manager keeps the result. Its sources are split by subject: the states and ports, the list and its items, and the
// verification run.
#pragma once

#include "ifaces/barcode_ifc/ianalyse.hpp"
#include "ifaces/barcode_ifc/ibcdataman.hpp"
#include "ifaces/machine_ifc/iwebdrive.hpp"
#include "ifaces/vistral_ifc/ilistdata.hpp"
#include "ifaces/vistral_ifc/iposdata.hpp"
#include "ifaces/vistral_ifc/iposprst.hpp"
#include "platform/vorn/objects/objctreg.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/barcode_plugin/tables.hpp"
#include "plugins/barcode_plugin/verify/verify_data.hpp"
#include "plugins/common/automatic/camera_preset.hpp"
#include "plugins/common/coordination/cop_port.hpp"

namespace sheet {

using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Str;

namespace PSDef {
inline constexpr vorn::Field<Str> Id{"Id"};
inline constexpr vorn::Field<Str> PrintSide{"PrintSide"};
} // namespace PSDef

/// One barcode position drawn on the sheet.
struct bcsheetitem {
    int32_t valid = 0;  ///< 1 once filled
    vorn::Drect rect{}; ///< the first camera's rectangle, machine coordinates
    int16_t posId = -1;
    int16_t type = 1; ///< 0 a camera, 1 a position; the sheet makes positions only
    Str printSide;
    Str colour; ///< "NON", "GREEN", "YELLOW" or "RED"
    Str state;  ///< "ACTIVE" for the data manager's active position, else "INACTIVE"
    Str text;
    Str camera; ///< the source key of the position's last camera
};

class bcsheet : public vorn::applobjct {
    using T = bcsheet;

public:
    bcsheet();

private:
    // clang-format off
    enum State {
        stIni, stRscFault, stRscReady, stCopReg, stCopRegCamselEvt, stCopBegin, stRegister, stOperational,
        stChkLists, stGetPosData, stCreateItem, stGetPosDataDel, stIdle, stSetCamPos, stActualize, stWaitActPos,
        stActivated, stCopRun, stConv, stConvWait, stGetOrientation, stStartAna, stStartAnaWait, stAnalysed,
        stAnalysedWait, stWaitCopHalt, stCancelAnaStandstill, stCancelAna, stCancelPrst, stStandstill, stCopHalt
    };
    enum Event {
        evPDRsp, evAnalyseRsp, evAnalyseFlt, evAnalyseRdy, evBCDRsp, evBCDPos, evStartAna, evPPRsp, evFlt,
        evPPBusy, evPPRdy, evActPos, evBCDActPos, evLDRsp, evListChange, evGotoActualize, evGotoIdle, evQuit,
        evCopRsp, evCopRun, evProcLevelFlt, evWebMoving
    };
    /// How far a verification run has come.
    enum Step : int16_t { Idle = 0, Activated, CopRun, Orientation, StartAna, Analysing };
    // clang-format on

    using Presets = MultiPort<iposprst::Client>;
    using PosData = MultiPort<iposdata::Client>;

    Attr<vorn::Mstrpair> CamPrstAss{this, "CamPrstAss"};
    Attr<Mrcrd> XDir{this, "XDir", {.columns = {automatic::DirDef::Id, automatic::DirDef::Direction}}};
    Attr<Mrcrd> YDir{this, "YDir", {.columns = {automatic::DirDef::Id, automatic::DirDef::Direction}}};
    Attr<Mrcrd> KX{this, "KX", {.columns = {automatic::DirDef::Id, automatic::DirDef::Direction}}};
    Attr<Mrcrd> KY{this, "KY", {.columns = {automatic::DirDef::Id, automatic::DirDef::Direction}}};
    Attr<Mrcrd> PrintSideCfg{this, "PrintSideCfg", {.columns = {PSDef::Id, PSDef::PrintSide}}};
    vorn::Activator BCPosIf{this, "BCPosIf", {.onActivate = on(&T::BCPosIf_onActivate)}};
    vorn::StrDisplay BCPosStrIf{this, "BCPosStrIf", {.onGetValue = on(&T::BCPosStrIf_onGetValue)}};
    Attr<double> WrnTol{this, "WrnTol", {.init = 2.5, .min = 0, .max = 4}};
    Attr<double> ErrTol{this, "ErrTol", {.init = 2.0, .min = 0, .max = 4}};
    vorn::Sheet BCSheetIf;
    Attr<double> SheetW{this, "SheetW", {.init = 100.0, .min = 0, .max = 99999}};
    Attr<double> SheetH{this, "SheetH", {.init = 100.0, .min = 0, .max = 99999}};
    Attr<double> BCIrisTop{this, "BCIrisTop", {.init = 405.0, .min = -1, .max = 999}};
    Attr<double> BCIrisBot{this, "BCIrisBot", {.init = 405.0, .min = -1, .max = 999}};
    vorn::StrDisplay BCSheetStrIf{this, "BCSheetStrIf", {.onGetValue = on(&T::BCSheetStrIf_onGetValue)}};
    Port<ianalyse::Client> scpAnalyse;
    Port<ibcdataman::Client> scpBCDataman;
    PosData mcpPosData;
    Presets mcpPosPrst;
    Port<ilistdata::Client> scpListData;
    CopPort scpCopCtrl;
    Port<iwebdrive::Client> scpWebDrive;
    Attr<vorn::Strpair> GotoProc{this, "GotoProc"};
    Attr<double> SheetOffsX{this, "SheetOffsX", {.init = 0.0, .min = -999999, .max = 999999}};
    Attr<Str> CamselEvt{this, "CamselEvt"};

    Mrcrd overall{tables::rdfBcTest()};
    int32_t actPos = 0;
    Mstr valueDiff;
    Str selPos, prevSel, camPos;
    vorn::objctreg<Str, bcsheetitem> items;
    Mrcrd list{ilistdata::rdfIdxValList()};
    Mstr posIds, addList, delList;
    bool listChanged = false; ///< the latest list differs from the one shown
    int32_t posId = 0;        ///< whose data is being read
    Mrcrd camData{iposdata::rdfVlCamera(), 1}, flashData{iposdata::rdfVlFlash(), 1},
        viewData{iposdata::rdfViewBuf(), 1}, pictureData{iposdata::rdfImgBuf(), 1}, noDescriptor;
    verify_data verifyData{};
    bool newResult = false;
    double iris = 1.0;
    CopProcess process;
    bool selChanged = false;
    Presets::Channel* prstChn = nullptr;
    Step step = Idle;
    bool webMoving = true, standstill = false;
    Mrcrd orientation{tables::rdfBcTest()};
    Str selCam;

    // Panel
    Str BCPosStrIf_onGetValue() const;
    Str BCSheetStrIf_onGetValue() const;
    void BCPosIf_onActivate();
    void BCSheetIf_onQryState(const Mstr& names, Mrcrd& rows) const;
    void BCSheetIf_onQryValue(const Mstr& names, Mrcrd& rows) const;
    void BCSheetIf_onSelect(const Str& name);
    Mstr BCSheetIf_onGetStateDiff() const;

    // The list and its items
    bool attr_check() override;
    void attr_preupd() override;
    void attr_postupd() override;
    int32_t dataman_position() const;
    bool query_data(int32_t position);
    std::optional<vorn::Drect> store_to_tool(const Str& camera, const vorn::Drect& product) const;
    void toMachine(Mrcrd& cameras) const;
    void enter_stChkLists();
    void enter_stGetPosData();
    void enter_stCreateItem();
    void enter_stGetPosDataDel();
    void refreshSelPos();
    void enter_stIdle();
    void leave_stIdle();
    bool checkActPos();
    void enter_stSetCamPos();
    void enter_stActualize();
    void leave_stActualize();
    void enter_stWaitActPos();

    // The verification run
    void setStep(Step now);
    bool runGuard();
    bool levelLost() const { return !process.mayRun(); }
    bool checkExtProcFlt() const { return !process.mayRun(); }
    bool checkExtProcRun() const { return process.mayRun(); }
    bool checkStandstill() const { return !webMoving; }
    bool checkStCopRun() const { return step == CopRun; }
    bool checkStGetOrientation() const { return step == Orientation; }
    bool checkStStartAnaWait() const { return step == Analysing; }
    void refused(int sent);
    void CopStop();
    void enter_stActivated();
    void enter_stCopRun();
    void enter_stConv();
    void enter_stGetOrientation();
    void enter_stStartAna();
    void enter_stStartAnaWait();
    void enter_stAnalysed();
    void enter_stCancelAnaStandstill();
    void enter_stCancelAna();
    void enter_stCancelPrst();
    void enter_stStandstill();
    void leave_stStandstill();
    void enter_stCopHalt();
    void readWeb(const char* trace);

    // Start-up and states
    void copctrl_abort() { scpCopCtrl.abort(); }
    void enter_stCopReg();
    void enter_stCopRegCamselEvt();
    void read_camsel_evthndl();
    void enter_stCopBegin();
    void storeCopBuf() {}
    void enter_stRegister();
    void enter_stOperational();
    void leave_stOperational();
    vorn::Tables tables() override;
};

} // namespace sheet

// The live-view register adjustment. Its sources are split by subject: the process sequence, the zoom and the moves
// (rtadjctrl.cpp), and the operator's elements (rtadjctrl_panel.cpp).
#pragma once

#include "ifaces/cicontrol_ifc/iregadjst.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/cicontrol_plugin/tables.hpp"
#include "plugins/common/coordination/cop_port.hpp"
#include "plugins/common/fanout/oplist.hpp"

#include <vector>

namespace cicontrol {

/// Lets the operator register the print units by hand on a frozen live image: Pause freezes the view, the operator
/// picks a unit and clicks its mark, names a key colour if one is wanted, and StartMove sends every marked unit's
/// drive the correction that brings its mark onto the key mark or onto the centre of all marks; Play gives up.
/// Two pointers step one unit's side and length by hand.
class rtadjctrl : public vorn::applobjct {
    using Mrcrd = vorn::Mrcrd;
    using Mstr = vorn::Mstr;
    using Str = vorn::Str;

public:
    // clang-format off
    enum State {
        stIni, stRscFault, stRscReady, stCopReg, stCopPrepBegin, stCopMainBegin, stOperational, stIdle, stCopPrepRun,
        stCheckPrepRun, stCopMainRun, stCheckMainRun, stRegadjStart, stRegadj, stRegadjDecr, stCopMainHalt,
        stCopPrepHalt, stRegadjManu, stCheckRegadjManu, stFailure
    };
    enum Event { evCopRsp, evPause, evCopMainRun, evStart, evPlay, evPfAbort, evAdjust, evRegadjRsp };
    // clang-format on

    rtadjctrl();

private:
    using Drives = MultiPort<iregadjst::Client>;
    using Drive = Drives::Channel;

    /// A print unit marked on the live image.
    struct rtadjctrldscr {
        Str name;
        vorn::Dpnt point{};     ///< image pixels
        bool keyColour = false; ///< the others are moved onto it
        vorn::Dpnt correction{};
        Drive* drive = nullptr; ///< while its move runs
    };

    CopPort scpCopCtrl{
        this,
        "scpCopCtrl",
        required,
        {.cbRespond = on(&rtadjctrl::scpCopCtrl_cbRespond), .cbProcLevel = on(&rtadjctrl::scpCopCtrl_cbProcLevel)}};
    Attr<Str> prRtPrepare{this, "prRtPrepare"};
    Attr<Str> prRtMain{this, "prRtMain"};
    Drives mcpRegadj{this, "mcpRegadj", plain | restarts, [this](Drive& drive) {
                         return iregadjst::Client::Handlers{
                             .cbClose = [this, &drive] { oplist.answered(drive, -1); },
                             .cbRespond = on(&rtadjctrl::mcpRegadj_cbRespond, drive),
                             .cbActive = [this](bool on) { diagn(".mcpRegadj_cbActive(): %d\n", on); }};
                     }};
    Port<imotor::Client> scpZmotor{this, "scpZmotor", required};
    Attr<vorn::Dpnt> ViewSize{this, "ViewSize"};
    Attr<Mstr> UnitList{this, "UnitList"};
    vorn::Activator PlayActIf;
    vorn::StrDisplay PlayDspIf;
    vorn::Activator PauseActIf;
    vorn::StrDisplay PauseDspIf;
    vorn::ListBrowser RtUnitSelIf;
    vorn::Activator KeyColorActIf;
    vorn::StrDisplay KeyColorDspIf;
    vorn::Activator DeleteActIf;
    vorn::StrDisplay DeleteDspIf;
    vorn::Activator HideCrossActIf;
    vorn::StrDisplay HideCrossDspIf;
    vorn::Activator StartMoveActIf;
    vorn::Sheet LiveViewIf;
    vorn::Pointer LiveViewPointIf;
    vorn::Pointer ScCtrlLengthIf;
    vorn::Pointer ScCtrlSideIf;
    Attr<vorn::Lpnt> ImgSize{this, "ImgSize"};
    Attr<double> CrossSize{this, "CrossSize", {.init = 20, .min = 0, .max = 99999}};
    Attr<int32_t> IncrSmall{this, "IncrSmall", {.init = 0, .min = -1000, .max = 1000}};
    Attr<bool> Konter{this, "Konter"};
    Attr<vorn::rgb24> DfltColor{this, "DfltColor", {.init = vorn::rgb(0xAA, 0xAA, 0xAA)}};
    Attr<Mrcrd> PrintForm{this, "PrintForm", {.columns = tables::rdfCiPrintFormDef()}};
    Attr<Mrcrd> PrintColor{this, "PrintColor", {.columns = tables::rdfPrintColorDef()}};
    Attr<bool> ZoomCorr{this, "ZoomCorr"};

    // The marks, in the order they were made, and their names.
    std::vector<rtadjctrldscr> marks;
    Mstr items;
    Str curunit, prevunit, keyunit;
    bool keycolor = false; ///< the next unit selected becomes the key colour
    bool hidecross = false;

    CopProcess prepproc, mainproc;
    int16_t mainlevel = 0; ///< the last level seen of the main process
    double zoom = 0;
    vorn::Dpnt viewsize{};
    vorn::Lpnt imgsize{};
    Drive* manunit = nullptr;
    vorn::Dpnt manpos{};
    vorn::Spair manpred{};
    OpList<Drive> oplist{[this](Drive&, int16_t) { fsm_event(evRegadjRsp); }};
    int16_t copStatus = 0;
    bool evPauseLatched = false, evCopMainRunLatched = false, evPlayLatched = false, evPfAbortLatched = false;

    bool attr_check() override;
    void attr_preupd() override;
    void attr_postupd() override;
    vorn::Tables tables() override;

    // Coordination and drives
    void scpCopCtrl_cbRespond(int16_t status);
    void scpCopCtrl_cbProcLevel();
    void mcpRegadj_cbRespond(Drive& drive, int16_t status);
    void sendCop(int sent);
    void cop_register() { sendCop(scpCopCtrl.register_()); }
    void prep_begin() { sendCop(scpCopCtrl.begin(prepproc, {*prRtPrepare, ""})); }
    void main_begin() { sendCop(scpCopCtrl.begin(mainproc, {*prRtMain, ""})); }
    void enter_stCopPrepRun();
    void enter_stCopMainRun();
    void enter_stCopMainHalt();
    void enter_stCopPrepHalt();
    void enter_stRegadjStart();
    void enter_stRegadjDecr();
    void enter_stRegadjManu();
    void enter_stOperational();
    void leave_stOperational();
    void cltpabort();
    bool cop_failed() const;
    bool no_marks() const { return marks.empty(); }

    // The marks and the panel
    rtadjctrldscr* markOf(const Str& unit);
    void rebuildItems();
    void destroyMarks();
    Mstr sheetItems() const;
    void RtUnitSelIf_onQryValue(const Mstr& wanted, const Str& table, Mrcrd& rows) const;
    void RtUnitSelIf_onSelect(const Str& unit);
    void LiveViewIf_onQryValue(const Mstr& wanted, Mrcrd& rows) const;
    void LiveViewIf_onUpdValue(const Mrcrd& rows);
    void LiveViewPointIf_onDeliver(const Str& text);
    void DeleteActIf_onActivate();
    void manualStep(const Str& text, bool length);
    void refreshMarks();
    void enableMarking(bool on);
};

} // namespace cicontrol

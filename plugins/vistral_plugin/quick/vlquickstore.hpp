// Twelve quick-store slots, each of which stores the selected camera's current setting as a position with one press
// and brings the camera back to it with another. Its sources are split by subject: the states and ports, the slots
// with their two lists and the configuration, and the store and goto sequences with the positions they build.
#pragma once

#include "ifaces/vistral_ifc/iimgcpt.hpp"
#include "ifaces/vistral_ifc/ilistdata.hpp"
#include "ifaces/vistral_ifc/ipixer.hpp"
#include "ifaces/vistral_ifc/iposdata.hpp"
#include "ifaces/vistral_ifc/iposprst.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/common/coordination/cop_port.hpp"
#include "plugins/vistral_plugin/display/mode_config.hpp"
#include "plugins/vistral_plugin/presets/channel_assignment.hpp"
#include "plugins/vistral_plugin/presets/product_frame.hpp"

#include <algorithm>
#include <array>

namespace quick {

using vistral::channelOf;
using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Str;

// Slots are numbered from 1, so arrays indexed by slot have slotCount + 1 elements, 13 in all, and
// leave element 0 unused.
inline constexpr int slotCount = 12;

namespace ActiConfig {
inline constexpr vorn::Field<Str> Id{"Id"}; ///< "Q1" to "Q12"
// Compared with QuickPos and the Master attributes. A slot without a row counts as having the mode
// QuickPos when its position is built.
inline constexpr vorn::Field<Str> Mode{"Mode"};
} // namespace ActiConfig

namespace ModeCfgDef = vistral::ModeCfgDef;

/// Where a master slot's view takes its picture from and where it shows it.
struct HalfWindow {
    // Given as x0, y0, x1, y1 in fractions of the whole: the left half is 0, 0, 0.5, 1.
    vorn::Drect source, destination;
};

/// The lists of one store, as the position server takes them.
struct QuickPosition {
    // Separate copies, so that converting and trimming them for a store leaves camData and the
    // other buffers as the preset delivered them.
    Mrcrd cameras, flashes, views, pictures, thumbnail, descriptor;
};

// A state machine in which entry functions send requests and port callbacks raise the events that
// move it on. The store and the goto share camData, flashData, viewData, pictureData and
// newPosition; this works because both start from stIdle only and so do not overlap. Code that
// starts either from another state would mix their data.
class vlquickstore : public vorn::applobjct {
    using T = vlquickstore;

public:
    vlquickstore();

private:
    // clang-format off
    enum State {
        // stCopReg to stCopBegin connect to the coordination; the states from stRegMain on are
        // substates of stOperational. stIdle is the only one that accepts evStore and evGoto.
        stIni, stRscFault, stRscReady, stCopReg, stCopRegEvtCam, stCopRegEvtSplit, stCopBegin, stOperational,
        stRegMain, stRegister, stRegisterWait, stIdle, stChkState, stConfDel, stChkSplitScr, stChkMainList,
        stStoreNewList, stPresetQuery, stThumbQuery, stStore, stStoreList, stGrab, stDel, stGotoWait, stChkProcLvl,
        stCopRun, stGoto, stMoving, stWaitCopHalt
    };
    enum Event {
        // evFlt is shared by the ports, so its meaning depends on the state that receives it.
        // evRscChange and evTrans, also used in the tables, are not declared here but come from
        // the platform.
        evFlt, evGoto, evStore, evPDRsp, evCbStoreOk, evCbStoreFlt, evPPRsp, evPPRdy, evLDRsp, evCbListCh,
        evCbMainListCh, evMLDRsp, evCopRsp, evCopRun, evPixerRsp, evGrabDne, evGrabFlt, evConfDel
    };
    // clang-format on

    /// The four tools of one slot.
    struct SlotTools {
        vorn::StrDisplay dspIf;
        vorn::StrDisplay iconIf;
        vorn::Activator storeIf;
        vorn::Activator gotoIf;
    };

    using Presets = MultiPort<iposprst::Client>;
    using Displays = MultiPort<ipixer::Client>;
    using Grabbers = MultiPort<iimgcpt::Client>;

    static constexpr vorn::Role resource = vorn::Role::required | vorn::Role::restarts;

    Attr<vorn::Mstrpair> CamMonAss{this, "CamMonAss", resource};
    // Leads from a camera key to its preset channel; check_prstchn passes it to channelOf.
    Attr<vorn::Mstrpair> CamPrstAss{this, "CamPrstAss", resource};
    Attr<Str> CamselEvt{this, "CamselEvt", resource};
    Attr<Str> SplitSelEvt{this, "SplitSelEvt", resource};
    Attr<Mrcrd> XDir{this, "XDir", {.columns = {DirDef::Id, DirDef::Direction}}};
    Attr<Mrcrd> YDir{this, "YDir", {.columns = {DirDef::Id, DirDef::Direction}}};
    // KX and KY give the sign of each axis per camera key. Without a valid entry in both, convert
    // yields nothing and the rectangle stays unconverted.
    Attr<Mrcrd> KX{this, "KX", {.columns = {DirDef::Id, DirDef::Direction}}};
    Attr<Mrcrd> KY{this, "KY", {.columns = {DirDef::Id, DirDef::Direction}}};
    Attr<Mrcrd> ActiConfig{this, "ActiConfig", {.columns = {ActiConfig::Id, ActiConfig::Mode}}};
    std::array<std::unique_ptr<SlotTools>, slotCount + 1> tools; ///< by slot number; none at 0
    Presets mcpPosPrst;
    Port<iposdata::Client> scpPosData;
    Port<ilistdata::Client> scpListData;
    Port<ilistdata::Client> scpMainListData;
    CopPort scpCopCtrl;
    Displays mcpDisplay;
    // Used for both zoom arguments of the thumbnail read.
    Attr<std::int16_t> ThumbZoom{this, "ThumbZoom", {.init = 5, .min = 0, .max = 999}};
    Attr<Str> PoschgEvt{this, "PoschgEvt", resource};
    Attr<vorn::Strpair> GotoProc{this, "GotoProc", resource};
    // Goes into both directions of convert, so a change between store and goto shifts the
    // positions already stored.
    Attr<double> SheetOffsX{this, "SheetOffsX", {.init = 0, .min = -999999, .max = 999999}};
    // The camera keys that getSrcKey_Camdata may fall back on when the selected camera is not in
    // the preset's data.
    Attr<Mstr> AllowStoreSrc{this, "AllowStoreSrc", resource};
    Grabbers mcpGrab;
    // The mode that stores the preset's cameras, flashes and views without rebuilding them; in
    // another mode buildPosition makes new views, provided MasterMode is on.
    Attr<Str> QuickPos{this, "QuickPos", resource};
    Attr<Str> MasterTop{this, "MasterTop", resource};
    Attr<Str> MasterBot{this, "MasterBot", resource};
    Attr<Str> MasterLeft{this, "MasterLeft", resource};
    Attr<Str> MasterRight{this, "MasterRight", resource};
    Attr<bool> MasterMode{this, "MasterMode"};
    Attr<Mrcrd> ModeCfg{
        this,
        "ModeCfg",
        {.columns = {ModeCfgDef::Monitor, ModeCfgDef::ModeName, ModeCfgDef::ViewName, ModeCfgDef::PrevView,
                     ModeCfgDef::NextView, ModeCfgDef::SrcKey, ModeCfgDef::SrcRect, ModeCfgDef::DstRect}},
        resource};
    // View names to look up in ModeCfg; for a name without a row the plain half of the window is
    // used.
    Attr<Str> LeftName{this, "LeftName", resource};
    Attr<Str> RightName{this, "RightName", resource};
    Attr<Str> TopName{this, "TopName", resource};
    Attr<Str> BotName{this, "BotName", resource};
    Attr<Mstr> UsageList{this, "UsageList", resource};

    // The goto reads selectedSlot directly. A store copies it to workingSlot at its start and uses
    // only the copy, so a new selection does not redirect a store under way.
    std::int16_t selectedSlot = 0;
    std::int16_t workingSlot = 0;
    Str slotMode;
    // 0 means empty, 1 shows as "ACTIVE". A store sets 1 when it is sent, and reset_QuickPos takes
    // it back if the server reports a fault.
    std::array<std::uint32_t, slotCount + 1> slotFlags{};
    std::array<std::int32_t, slotCount + 1> slotPositions;
    std::array<Str, slotCount + 1> iconTexts;
    Mrcrd camData, flashData, viewData, pictureData, dscrData; ///< the position in hand
    Mrcrd quickList, mainList;                                 ///< mirrors of the two list servers
    // Set by the callback and kept until stIdle can deal with the change; the same holds for
    // mainListChanged.
    bool quickListChanged = false;
    bool mainListChanged = false;
    Mrcrd quickListToWrite;
    // Receives the number of a stored position and also serves as the number to fetch for a goto.
    std::int32_t newPosition = 0;
    CopProcess process;
    std::int16_t procLevel = -1; ///< none yet
    std::int32_t camSelHandle = 0;
    std::int32_t splitSelHandle = 0;
    vorn::image thumbImage, grabbedImage;
    bool operational = false;
    bool storeAllowed = false;
    // The three channel pointers do not own their channel and may be null, so each entry function
    // tests its pointer before the call.
    Displays::Channel* displayInUse = nullptr;
    Grabbers::Channel* grabInUse = nullptr;
    Presets::Channel* presetInUse = nullptr;
    Str selectedCamera;
    Str m_splitmode = "winFull";
    // chkNext and delNext keep stChkState and stConfDel going while these hold entries; checks
    // come before deletions.
    std::vector<std::int32_t> deleteList, checkList;
    bool configChanged = false;
    std::int16_t pixerStatus = 0;

    // Slots, lists and configuration
    Str slotKey(int slot) const { return "Q" + std::to_string(slot); }
    Str iconText(int slot);
    Str storeMode(int slot) const;
    bool isMasterMode(const Str& mode) const;
    void Quick_storeIf_onActivate(int slot);
    void Quick_gotoIf_onActivate(int slot);
    void set_Srclist();
    void applyToolEnabling();
    void disableTools();
    void set_Actis();
    void scpCopCtrl_cbProcLevel();
    void scpCopCtrl_cbNotify();
    bool attr_check() override;
    void attr_preupd() override;
    void attr_postupd() override;
    void enter_stRegisterWait();
    void enter_stChkMainList();
    void enter_stStoreNewList();
    void enter_stConfDel();
    void enter_stChkSplitScr();
    void leave_stChkSplitScr();

    // The store and goto sequences
    Str getSrcKey_Camdata() const;
    QuickPosition buildPosition() const;
    bool storeRefused() const;
    void configViewData(QuickPosition& position, const Str& cameraKey) const;
    HalfWindow halfWindow(const Str& name, vorn::Drect fallback) const;
    std::optional<vorn::Drect> convert(const Str& key, vorn::Drect rect, bool toStore) const;
    void enter_stPresetQuery();
    void showViewData();
    void enter_stThumbQuery();
    void enter_stDel();
    void enter_stGrab();
    void enter_stStore();
    void enter_stStoreList();
    void enter_stGotoWait();
    void enter_stCopRun();
    void enter_stGoto();
    void resetMLCBuff();
    void CopStop();

    // Start-up and states
    void enter_stRscReady();
    void enter_stCopReg();
    void enter_stCopRegEvtCam();
    void enter_stCopRegEvtSplit();
    void enter_stCopBegin();
    void read_evthndlCam();
    void read_evthndlSplit();
    void storeCopBuf();
    void enter_stOperational();
    void leave_stOperational();
    void enter_stRegMain();
    void enter_stRegister();
    // Gives the tables a member function to point to, as exit function and as transition action.
    void copctrl_abort() { scpCopCtrl.abort(); }

    bool isProcLvl_Run() const;
    bool check_LDListChanged() const { return quickListChanged; }
    bool check_MLDListChanged() const { return mainListChanged; }
    bool check_newConfMast() const { return configChanged; }
    bool chkNext() const { return !checkList.empty(); }
    bool delNext() const { return !deleteList.empty(); }
    bool pixerrsp() const { return pixerStatus < 0; }
    bool PosIsStored() const { return slotFlags[workingSlot] != 0; }
    bool PosIsMaster();
    bool check_prstchn();
    // Tests the flag first, so the position is built for the refusal check only when there is an
    // old one to protect.
    bool storedAndRefused() const { return PosIsStored() && storeRefused(); }
    void reset_QuickPos() { slotFlags[workingSlot] = 0; }

    vorn::Tables tables() override;
};

} // namespace quick

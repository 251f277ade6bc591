// The operator's browser of recent defects. From a selected image the operator can compare the defect with the learned
// reference, and send a web video camera to it.
#pragma once

#include "ifaces/vistral_ifc/iposprst.hpp"
#include "ifaces/zel_ifc/izelinspect.hpp"
#include "platform/vorn/loop/timer.hpp"
#include "plugins/common/coordination/cop_port.hpp"
#include "plugins/zel_plugin/browsers/defect_list.hpp"
#include "plugins/zel_plugin/browsers/selection.hpp"
#include "plugins/zel_plugin/product_frame.hpp"
#include "plugins/zel_plugin/results/position_item.hpp"
#include "plugins/zel_plugin/results/strongest_defect.hpp"

// One state machine serves the defect list, the reference view and the camera moves. In the camera
// and reference parts, a request from the panel first stores what it wants in a member (`move`,
// `showRef`) and then raises an event; the entry function of the state that follows reads the
// member and sends the request.
class zeldefectbrws : public vorn::applobjct {
    // clang-format off
    enum State {
        // For a camera move, stCopRun runs `gotoProcess`, stGoto hands the position to the
        // channel, and stCopHalt forgets the move and halts the process.
        stIni, stRscFault, stRscReady, stCopReg, stCopBegin, stEnable, stQueryBegin, stOperational, stIdle, stCopHalt,
        stCopRun, stGoto, stQueryRef, stFailure
    };
    enum Event {
        // evFail is raised when a channel does not take the position, or when it closes during
        // stGoto. evShowRef is raised when the reference is wanted and `refImage` is still empty.
        evCopRsp, evZelResult, evZelInspect, evPosPrst, evPosPrstRdy, evPosPrstFault, evShowRef, evGoto, evFail
    };
    // clang-format on

    using T = zeldefectbrws;
    using Str = vorn::Str;
    using Mstr = vorn::Mstr;
    using Mrcrd = vorn::Mrcrd;
    using Presets = MultiPort<iposprst::Client>;

    /// A camera on its way to a defect.
    struct Move {
        // Goes as SrcKey into the position, flash and view rows, so that all three name the same
        // camera.
        Str camName;
        // Kept as a name and looked up in `mcpPosPrst` at each use, since the channel may have
        // closed or gone in the meantime.
        Str channel;
        // While this is false, endMove ignores the channel's reports, so one that arrives too
        // early cannot end the move.
        bool sent = false;  ///< the channel has been given the position
        bool ended = false; ///< it is there or has given up, and the process has yet to be halted
    };

    // The list and the states: zeldefectbrws.cpp.
    vorn::Tables tables() override;
    void attr_postupd() override;
    void scpResult_cbResult(const izelresult::Result& result);
    void querydefect();
    void announceList();
    void announceStrongest();
    void traceSighting(const char* step, Mrcrd::ConstRow defect, int32_t format) const;
    Mstr DefBrwsIf_onGetItemList() const;
    int DefBrwsIf_onQryValue(const Mstr& items, const Str& table, Mrcrd& rows) const;
    void DefBrwsIf_onSelect(const Str& item);
    void DefBrwsIf_onSelectAll();
    void DefBrwsIf_onClear();
    void BrwsOpenActIf_onActivate();
    void showSelection();
    Mstr sheetItems() const;
    void ZelSheetIf_onQryValue(const Mstr& items, Mrcrd& rows) const;
    void enter_stCopReg() { scpCopCtrl.register_(); }
    // `gotoProcess` is begun here and later passed to run and halt, so this has to come before the
    // first move.
    void enter_stCopBegin() { scpCopCtrl.begin(gotoProcess, {*GotoProc, ""}, {.wait = true}); }
    void enter_stEnable() { scpResult.enable(true, *ImageSize); }
    void enter_stQueryBegin() { scpResult.query(*ImageSize); }
    void enter_stOperational();
    void leave_stOperational();
    void cltpabort();

    // The reference view: zeldefectbrws_reference.cpp.
    vorn::image ImgDspIf_onGetValue() const;
    // Stops the automatic alternation and switches by hand. If the reference has to be fetched for
    // this, its arrival in showref starts the alternation again.
    void ShowRefActIf_onActivate();
    // Timer handler that arms the timer again with the time of the image now shown. While a
    // reference is being fetched the timer stays off, and showref arms it.
    void toggle();
    // Flips `showRef` before looking for the image, so ShowRefDspIf already reads ACTIVE while the
    // reference is on its way and the display keeps the former image.
    bool switchImage();
    // Asks for the selected defect's section in the pixel size of the image on display, so that
    // the two pictures match when they alternate.
    void enter_stQueryRef();
    // An empty answer leaves the defect image on display but still arms the timer: the next turn
    // shows the defect, and the one after asks for the reference again.
    void showref();
    // All zero if the selected item has no cell in `defects`.
    vorn::Drect selectedSection() const;

    // Camera moves: zeldefectbrws_camera.cpp.
    static vorn::Rcrddscr ModeCfgDef();
    iposprst::Client::Handlers presetHandlers(Presets::Channel& channel);
    Presets::Channel* channelOf(const Str& camera) const;
    bool reachable(const Str& camera) const;
    void channelsChanged();
    void GotoActIf_onActivate();
    void CamSelectIf_onQryState(const Mstr& cameras, Mrcrd& rows) const;
    void CamSelectIf_onQryValue(const Mstr& cameras, const Str& table, Mrcrd& rows) const;
    void CamSelectIf_onSelect(const Str& camera);
    void startMove(const Str& camera);
    void endMove(const Str& channel, Event event);
    // startMove refuses a new move until this has run.
    void dropMove() { move.reset(); }
    bool moveEnded() const { return move && move->ended; }
    void enter_stCopRun() { scpCopCtrl.run(gotoProcess); }
    void enter_stGoto();
    void enter_stCopHalt();
    vorn::Drect store_to_tool(const vorn::Drect& section) const;
    Mrcrd flashData() const;
    Mrcrd viewData() const;

    // Every answer of this port arrives as evCopRsp, so the current state tells which request was
    // answered.
    CopPort scpCopCtrl{
        this, "scpCopCtrl", required, {.cbRespond = traced(".scpCopCtrl_cbRespond() %d\n", raise(evCopRsp))}};
    Port<izelresult::Client> scpResult{
        this, "scpResult", required, {.cbRespond = raise(evZelResult), .cbResult = on(&T::scpResult_cbResult)}};
    Port<izelinspect::Client> scpInspect{
        this, "scpInspect", required, {.cbRespond = traced(".scpInspect_cbRespond() %d\n", raise(evZelInspect))}};
    // Each channel gets its own handlers from presetHandlers. The port is `plain` where the others
    // are `required`; whether a camera can be used is decided by reachable().
    Presets mcpPosPrst{this, "mcpPosPrst", plain, on(&T::presetHandlers)};

    vorn::ListBrowser DefBrwsIf{
        this,
        "DefBrwsIf",
        {.onClear = on(&T::DefBrwsIf_onClear),
         .onQryState = [this](const Mstr& items, Mrcrd& rows) { selection.queryStates(items, rows); },
         .onQryValue = on(&T::DefBrwsIf_onQryValue),
         .onSelect = on(&T::DefBrwsIf_onSelect),
         .onSelectAll = [this](bool) { DefBrwsIf_onSelectAll(); },
         .onGetItemList = on(&T::DefBrwsIf_onGetItemList),
         .onGetStateDiff = [this] { return selection.stateDiff(); },
         .onGetValueDiff = [this] { return m_ItemsDiff; }},
        vorn::startsDisabled};
    vorn::Activator BrwsOpenActIf{this, "BrwsOpenActIf", {.onActivate = on(&T::BrwsOpenActIf_onActivate)}};
    vorn::Display ImgDspIf{this, "ImgDspIf", {.onGetValue = on(&T::ImgDspIf_onGetValue)}};
    vorn::StrDisplay NewSelectDspIf{
        this, "NewSelectDspIf", {.onGetValue = [this] { return Str(newSelect ? "yes" : "no"); }}};
    vorn::Activator ShowRefActIf{
        this, "ShowRefActIf", {.onActivate = on(&T::ShowRefActIf_onActivate)}, vorn::startsDisabled};
    vorn::StrDisplay ShowRefDspIf{
        this, "ShowRefDspIf", {.onGetValue = [this] { return Str(showRef ? "ACTIVE" : "INACTIVE"); }}};
    // Selecting all is refused with -1, since one move at a time is possible. The state difference
    // is the whole CamList, so a refresh asks for the state of each camera again.
    vorn::ListBrowser CamSelectIf{this,
                                  "CamSelectIf",
                                  {.onQryState = on(&T::CamSelectIf_onQryState),
                                   .onQryValue = on(&T::CamSelectIf_onQryValue),
                                   .onSelect = on(&T::CamSelectIf_onSelect),
                                   .onSelectAll = [](bool) { return -1; },
                                   .onGetItemList = [this] { return *CamList; },
                                   .onGetStateDiff = [this] { return *CamList; }}};
    // Sends FavorCam. channelsChanged enables it together with DefectimgDspIf, as long as that
    // camera's channel is open.
    vorn::Activator GotoActIf{this, "GotoActIf", {.onActivate = on(&T::GotoActIf_onActivate)}, vorn::startsDisabled};
    // sheetItems serves as item list and as value difference, so an update covers the values of
    // all items it returns.
    vorn::Sheet ZelSheetIf{this,
                           "ZelSheetIf",
                           {.onQryState = &noItemSelected,
                            .onQryValue = on(&T::ZelSheetIf_onQryValue),
                            .onGetItemList = on(&T::sheetItems),
                            .onGetValueDiff = on(&T::sheetItems),
                            .onGetSheetDim =
                                [this] {
                                    return vorn::Dpnt{*SheetW, *SheetH};
                                },
                            .onGetSheetOffs = [this] { return *SheetOffsX; },
                            .onGetCylWidth = [] { return nominalCylWidth; }}};
    vorn::Display DefectimgDspIf{
        this, "DefectimgDspIf", {.onGetValue = [this] { return strongest.pictured().image; }}, vorn::startsDisabled};
    vorn::StrDisplay DefectinfoDspIf{
        this, "DefectinfoDspIf", {.onGetValue = [this] { return strongest.info(strongest.picturedClass()); }}};

    Attr<Str> JobDataBase{this, "JobDataBase", required | restarts};
    Attr<vorn::Lpnt> ImageSize{this, "ImageSize", {.init = {0, 99999}}, restarts};
    Attr<vorn::Lpnt> ImageSizeDefect{this, "ImageSizeDefect", {.init = {0, 99999}}}; // accepted, but of no effect
    Attr<int16_t> MaxErr{this, "MaxErr", {.init = 20, .min = 0, .max = 100}};
    Attr<int16_t> ThumbWidth{this, "ThumbWidth", {.init = 122, .min = 1, .max = 500}};
    Attr<int16_t> ThumbHeight{this, "ThumbHeight", {.init = 98, .min = 1, .max = 500}};
    // The minimum of 1, here and for RefShowTime, keeps the toggle timer from being armed with
    // zero.
    Attr<int16_t> DefShowTime{this, "DefShowTime", {.init = 1000, .min = 1, .max = 10000}}; // ms
    Attr<int16_t> RefShowTime{this, "RefShowTime", {.init = 1000, .min = 1, .max = 10000}}; // ms
    Attr<double> SheetW{this, "SheetW", {.init = 100, .min = 0, .max = 99999999}};
    Attr<double> SheetH{this, "SheetH", {.init = 100, .min = 0, .max = 99999999}};
    // Used by the sheet and also by store_to_tool, which adds it to a camera target's x; a change
    // shifts both.
    Attr<double> SheetOffsX{this, "SheetOffsX", {.min = -999999, .max = 999999}};
    Attr<bool> Konter{this, "Konter"};
    Attr<Str> GotoProc{this, "GotoProc", required};
    Attr<Mstr> CamList{this, "CamList"};
    // If a camera stands in two pairs, the first counts, since channelOf searches from the front.
    Attr<vorn::Mstrpair> CamPrstAss{this, "CamPrstAss", required}; // camera, channel of mcpPosPrst
    Attr<Str> FavorCam{this, "FavorCam", required};
    AxisDirections KX{this, "KX"};
    AxisDirections KY{this, "KY"};
    Attr<double> Iris{this, "Iris", {.init = 1, .min = 0, .max = 100}}; // accepted, but a move leaves the iris alone
    Attr<Mrcrd> ModeCfg{this, "ModeCfg", {.columns = ModeCfgDef()}, required};
    Attr<Str> FullMode{this, "FullMode", required};
    Attr<Str> FlashName{this, "FlashName", required};

    vorn::Dpnt formatSize;
    DefectList defects;
    Mstr m_Items; ///< as last announced
    Mstr m_ItemsDiff;
    StrongestDefect strongest{this};

    Selection selection;
    bool newSelect = false;
    vorn::image selImage;
    vorn::image refImage; ///< of the same section; empty until it has been asked for
    // What ImgDspIf returns. Whoever changes it has to call ImgDspIf.update() afterwards.
    vorn::image dspImage;
    bool showRef = false;
    vorn::Timer toggleTimer{on(&T::toggle)};

    CopProcess gotoProcess;
    // Set by startMove and cleared by dropMove. enter_stGoto, store_to_tool, flashData and
    // viewData dereference it without a check, so they may run only while it is set.
    std::optional<Move> move;
    // Keeps the sign of the last answer from a channel, because evPosPrst itself carries no
    // status.
    bool prstRefused = false;
};

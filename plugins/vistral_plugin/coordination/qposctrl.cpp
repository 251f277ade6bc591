/*
 * Lets a panel store one position, named by Poskey, and go to it through a position control
 * server, and shows whether it is stored along with its picture. Button presses and server
 * callbacks send no store, goto or cancel themselves: they set flags or raise events, and the
 * state machine in tables() sends a request on entering a state and waits there for the reply.
 * stCheck is the hub that turns pending flags into requests. The picture comes from the thumbnail
 * in the server's position records or, when a live view is configured, from the image view port.
 */
#include "ifaces/vistral_ifc/iimgview.hpp"
#include "ifaces/vistral_ifc/iposctrl.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/coordination/reply.hpp"
#include "plugins/vistral_plugin/coordination/stored_position.hpp"

#include <algorithm>

namespace {

using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Str;

/// One stored position with Goto and Store buttons, a state text and an image, whose store and goto a position
/// control server does whole.
class qposctrl : public vorn::applobjct {
    enum State {
        stIni,
        stRscFault,
        stRscReady,
        stCheckPos,
        stOperational,
        stCheck,
        stIdle,
        stStore,
        stGoto,
        stCancel,
        stUpdateLive,
        stEnableLive,
        stRemoveLive,
        stQueryPos,
        stFault
    };
    // evPosRsp answers query, store, preset and cancel alike. Which request it belongs to follows
    // only from the state that is waiting, so a state must not send a second one on scpCtrl before
    // the first is answered.
    enum Event { evPosRsp = vorn::firstClassEvent, evImgRsp, evModified, evGoto, evStore, evCancel };
    // Leaves idle only when the server has accepted a store or goto, not when the button is
    // pressed. It returns to idle with cbDone, cbFault, the reply to a cancel or the end of
    // stOperational.
    enum class Mode : std::int16_t { idle = 0, moving = 1, storing = 2 };

    Attr<Str> Poskey{this, "Poskey", required};
    Attr<Str> LiveViewName{this, "LiveViewName"};
    Attr<Mstr> LiveSrcList{this, "LiveSrcList"};
    Attr<Str> StoreMethod{this, "StoreMethod"};
    Attr<Mstr> Usage{this, "Usage"};
    Attr<vorn::Lpnt> ImageSize{this, "ImageSize", {.init = {128, 102}}};
    Attr<std::int16_t> RepeatRate{this, "RepeatRate", {.init = 5, .min = 1, .max = 1000}};
    Port<iposctrl::Client> scpCtrl{this,
                                   "scpCtrl",
                                   required,
                                   {.cbRespond = [this](std::int16_t s) { ctrlReply(s); },
                                    .cbPoslist = [this](const Mstr&) { process_poslist(true); },
                                    .cbPoschg = [this](const Mrcrd& changed) { process_poschg(changed, true); },
                                    .cbDone = on(&qposctrl::scpCtrl_cbDone),
                                    .cbFault = on(&qposctrl::scpCtrl_cbFault)}};
    Port<iimgview::Client> scpImg{
        this,
        "scpImg",
        optional,
        {.cbRespond = [this](std::int16_t s) { imgReply(s); }, .cbRefresh = on(&qposctrl::scpImg_cbRefresh)}};
    vorn::Activator GotoActIf{
        this, "GotoActIf", {.onActivate = on(&qposctrl::GotoActIf_onActivate)}, vorn::startsDisabled};
    vorn::Activator StoreActIf{
        this, "StoreActIf", {.onActivate = on(&qposctrl::StoreActIf_onActivate)}, vorn::startsDisabled};
    vorn::StrDisplay StateDspIf{
        this,
        "StateDspIf",
        {.onGetInfo = [] { return Str{}; }, .onGetValue = [this] { return Str(stored ? "STORED" : "EMPTY"); }},
        vorn::startsDisabled};
    vorn::Display ImgDspIf{this, "ImgDspIf", {.onGetValue = [this] { return shown; }}, vorn::startsDisabled};

    Mode mode = Mode::idle;
    bool stored = false;
    // Work noted for the next pass through stCheck. Among the rows below only stIdle takes
    // evModified and evCancel, so a change that arrives during a request would be lost without
    // these.
    bool cancelFlag = false, updateFlag = false, removedFlag = false, gotoAgain = false;
    vorn::image shown;
    Mrcrd liveView{iimgview::rdfView()};
    // The rectangle the live view was last built for; an equal one from the server is skipped.
    vorn::Drect liveRect{};
    vistral::Reply ctrlReply{*this, evPosRsp, "scpCtrl"};
    vistral::Reply imgReply{*this, evImgRsp, "scpImg"};

    // Decides where the picture comes from: with an open port and a view name the live view
    // supplies it, otherwise the stored thumbnail does.
    bool liveViewed() const { return scpImg.isopen() && !LiveViewName->empty(); }

    void refreshDisplays() {
        StateDspIf.update();
        ImgDspIf.update();
    }

    /// 0 idle, 1 busy; nothing when the server cannot say.
    std::optional<std::int16_t> serverState() const { return scpCtrl.getState(); }

    // Goes by the server's state, not by mode alone. An idle server gets the goto at once. A busy
    // one is cancelled first, and gotoAgain carries the wish across: stIdle, stCancel, then
    // stCheck finds the flag and enters stGoto. When the server gives no state, neither comparison
    // holds and the press does nothing.
    void GotoActIf_onActivate() {
        diagn(".GotoActIf_onActivate()\n");
        if (mode == Mode::storing)
            return;
        const auto state = serverState();
        if (state == 0) {
            fsm_event(evGoto);
        } else if (state == 1) {
            gotoAgain = true;
            fsm_event(evCancel);
        }
    }

    void StoreActIf_onActivate() {
        diagn(".StoreActIf_onActivate()\n");
        if (mode != Mode::idle)
            return;
        // An empty optional also differs from 0, so a server that cannot say its state blocks the
        // store just as a busy one does.
        if (serverState() != 0) {
            diagn(".StoreActIf_onActivate failed - not idle()\n");
            return;
        }
        fsm_event(evStore);
    }

    void scpCtrl_cbDone() {
        diagn(".scpCtrl_cbDone()\n");
        // After a store the position counts as stored at once, without waiting for the list. A
        // later list that holds the key then finds no difference and returns early.
        if (mode == Mode::storing) {
            stored = true;
            refreshDisplays();
        }
        mode = Mode::idle;
    }

    void scpCtrl_cbFault() {
        diagn(".scpCtrl_cbFault()\n");
        // Only a failed store takes away the state and the picture; after a failed move the stored
        // position stays as it was.
        if (mode == Mode::storing) {
            stored = false;
            shown = {};
            refreshDisplays();
        }
        mode = Mode::idle;
    }

    void scpImg_cbRefresh(const iimgview::Refresh& refresh) {
        diagn(".scpImg_cbRefresh() \n");
        // An empty refresh has no row 0 to read, and with two or more it would be open which image
        // is meant.
        if (refresh.Views.size() != 1)
            return;
        shown = refresh.Views.get(0, iimgview::ViewImage::Image);
        ImgDspIf.update();
    }

    // Compares the server's key list with stored and acts only on a difference, so the same list
    // twice has no further effect. A list that cannot be read counts as empty.
    void process_poslist(bool withEvent) {
        const Mstr keys = scpCtrl.getPoslist().value_or(Mstr{});
        const bool listed = std::ranges::find(keys, *Poskey) != keys.end();
        if (listed && !stored) {
            stored = true;
            // Or-ed, so that a request still waiting is kept. If the key vanishes and returns
            // while another request is out, both flags stand, and stCheck removes the old view
            // before it sends the new one.
            updateFlag = updateFlag || liveViewed();
        } else if (!listed && stored) {
            stored = false;
            removedFlag = removedFlag || liveViewed();
        } else {
            return;
        }
        // A plain assignment, so the latest change decides: during a move or store it asks for a
        // cancel, in idle mode it drops an older mark.
        cancelFlag = mode != Mode::idle;
        refreshDisplays();
        if (withEvent)
            fsm_event(evModified);
    }

    void process_poschg(const Mrcrd& changed, bool withEvent) {
        // A row at or beyond size() means that Poskey is not among the changed positions.
        const std::size_t row = changed.find(iposctrl::PosDef::PosKey, *Poskey);
        if (row >= changed.size())
            return;
        if (!liveViewed()) {
            shown = changed.get(row, iposctrl::PosDef::Thumbnail);
            ImgDspIf.update();
            return;
        }
        // The first source of type 0 whose camera stands in LiveSrcList decides, and later ones
        // are not looked at. With types 1, 0, 0 and only the last camera listed, the first two are
        // skipped and the third gives the rectangle.
        for (const auto source : changed.get(row, iposctrl::PosDef::Source)) {
            const Mstr& cameras = *LiveSrcList;
            if (source[iposctrl::SourceDef::SrcTyp] != 0 ||
                std::ranges::find(cameras, source[iposctrl::SourceDef::CamId]) == cameras.end())
                continue;
            const vorn::Drect rect = source[iposctrl::SourceDef::CamRect];
            // Without this return, each report of an unchanged position would send and enable the
            // view again.
            if (vistral::stored_position::sameRect(rect, liveRect))
                return;
            liveRect = rect;
            liveView = vistral::stored_position::liveViewOf(*LiveViewName, rect, *ImageSize, *RepeatRate);
            // Has to stand before the event is raised: evModified only leads to stCheck, which
            // would fall through to stIdle without the flag.
            updateFlag = true;
            if (withEvent)
                fsm_event(evModified);
            return;
        }
    }

    // Runs on the way from stQueryPos to stOperational. It needs no event, as stOperational starts
    // in stCheck, which reads updateFlag anyway.
    void process_querydata() {
        stored = true;
        process_poschg(scpCtrl.query_readres(), false);
    }

    bool check_posavail() const { return stored; }
    bool check_removed() const { return removedFlag; }
    bool check_update() const { return updateFlag; }
    bool check_cancel() const { return cancelFlag; }
    bool check_goto() const { return gotoAgain; }
    bool check_posrsp_fail() const { return ctrlReply.failed(); }
    bool check_imgrsp_fail() const { return imgReply.failed(); }
    void reset_removed() { removedFlag = false; }
    void reset_changed() { updateFlag = false; }
    void reset_cancel() { cancelFlag = false; }
    void reset_goto() { gotoAgain = false; }
    void setmode_store() { mode = Mode::storing; }
    void setmode_goto() { mode = Mode::moving; }
    void setmode_idle() { mode = Mode::idle; }

    // Works out stored before stCheckPos reads it: a listed position is queried first, a missing
    // one goes straight on to stOperational.
    void enter_stRscReady() { process_poslist(false); }
    void leave_stRscReady() {
        scpCtrl.abort();
        scpImg.abort();
    }

    void enter_stQueryPos() { ctrlReply.sent(scpCtrl.query({*Poskey})); }
    void enter_stStore() { ctrlReply.sent(scpCtrl.store(*Poskey, *StoreMethod, *Usage, *ImageSize)); }
    void enter_stGoto() { ctrlReply.sent(scpCtrl.preset(*Poskey)); }
    void enter_stCancel() { ctrlReply.sent(scpCtrl.cancel()); }
    // Sends the view that process_poschg last built. A good reply leads on to stEnableLive. After
    // a failed one updateFlag is already cleared, so nothing is sent again until the next change.
    void enter_stUpdateLive() { imgReply.sent(scpImg.update(liveView)); }
    void enter_stEnableLive() { imgReply.sent(scpImg.enable({}, {*LiveViewName})); }
    void enter_stRemoveLive() {
        imgReply.sent(scpImg.remove({*LiveViewName}));
        // Forgets the rectangle, so that a position stored again at the same place is not taken
        // for unchanged.
        liveRect = {};
    }

    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        svrp_open();
        for (vorn::PanelElement* tool :
             std::initializer_list<vorn::PanelElement*>{&GotoActIf, &StoreActIf, &StateDspIf, &ImgDspIf})
            tool->enable(true);
    }

    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        for (vorn::PanelElement* tool :
             std::initializer_list<vorn::PanelElement*>{&GotoActIf, &StoreActIf, &StateDspIf, &ImgDspIf})
            tool->enable(false);
        svrp_close();
        // Nothing left over from one operating period may drive the next. stored is cleared below
        // as well, and enter_stRscReady derives it again from the list.
        cancelFlag = updateFlag = removedFlag = gotoAgain = false;
        mode = Mode::idle;
        stored = false;
        liveRect = {};
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = qposctrl;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stCheckPos, .entry = &T::enter_stRscReady, .exit = &T::leave_stRscReady}), rowsOf<S>({
            {stCheckPos,    stRscReady},
            {stOperational, stRscReady,    initial(stCheck),    &T::enter_stOperational, &T::leave_stOperational},
            {stCheck,       stOperational},
            {stIdle,        stOperational, leaf,                &T::run, &T::halt},
            {stStore,       stOperational, leaf,                &T::enter_stStore},
            {stGoto,        stOperational, leaf,                &T::enter_stGoto},
            {stCancel,      stOperational, leaf,                &T::enter_stCancel},
            // The live view's requests belong to the operating states: leaving those would forget the position.
            {stUpdateLive,  stOperational, leaf,                &T::enter_stUpdateLive},
            {stEnableLive,  stOperational, leaf,                &T::enter_stEnableLive},
            {stRemoveLive,  stOperational, leaf,                &T::enter_stRemoveLive},
            {stQueryPos,    stRscReady,    leaf,                &T::enter_stQueryPos},
            {stFault,       stRscReady},
        }));
        // Row order matters: a guarded row stands before the unguarded one that takes the
        // remaining cases. In stCheck a removal goes first, then update, cancel and goto, so
        // waiting flags are worked off one at a time. A refused store or goto leaves mode
        // untouched, because only the row for a good reply sets it. A failed query ends in
        // stFault, where the panel elements are still disabled.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stCheckPos,    evTrans,    stQueryPos,    when(&T::check_posavail)},
            {stCheckPos,    evTrans,    stOperational},
            {stCheck,       evTrans,    stRemoveLive,  when(&T::check_removed), then(&T::reset_removed)},
            {stCheck,       evTrans,    stUpdateLive,  when(&T::check_update), then(&T::reset_changed)},
            {stCheck,       evTrans,    stCancel,      when(&T::check_cancel), then(&T::reset_cancel)},
            {stCheck,       evTrans,    stGoto,        when(&T::check_goto), then(&T::reset_goto)},
            {stCheck,       evTrans,    stIdle},
            {stIdle,        evModified, stCheck},
            {stIdle,        evGoto,     stGoto},
            {stIdle,        evStore,    stStore},
            {stIdle,        evCancel,   stCancel,      then(&T::reset_cancel)},
            {stStore,       evPosRsp,   stIdle,        when(&T::check_posrsp_fail)},
            {stStore,       evPosRsp,   stIdle,        then(&T::setmode_store)},
            {stGoto,        evPosRsp,   stIdle,        when(&T::check_posrsp_fail)},
            {stGoto,        evPosRsp,   stIdle,        then(&T::setmode_goto)},
            // Through the check, so that a Goto pressed during the move starts again.
            {stCancel,      evPosRsp,   stCheck,       then(&T::setmode_idle)},
            {stUpdateLive,  evImgRsp,   stCheck,       when(&T::check_imgrsp_fail)},
            {stUpdateLive,  evImgRsp,   stEnableLive},
            {stEnableLive,  evImgRsp,   stCancel,      when(&T::check_cancel)},
            {stEnableLive,  evImgRsp,   stCheck},
            {stRemoveLive,  evImgRsp,   stCancel,      when(&T::check_cancel)},
            {stRemoveLive,  evImgRsp,   stCheck},
            {stQueryPos,    evPosRsp,   stFault,       when(&T::check_posrsp_fail)},
            {stQueryPos,    evPosRsp,   stOperational, then(&T::process_querydata)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_qposctrl = vorn::applclass<qposctrl>("qposctrl");

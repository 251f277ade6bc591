/*
 * Keeps the configured display modes of each mixer channel and changes what the mixers show on
 * panel input and on camera and master events. The handlers record a wish (requested, kind,
 * swapFlag, newAdj, pendingCam) and raise an event; the state machine then begins the process,
 * sends the mixer request and ends the process. stCheckUpdate comes after a change and works off
 * what has come in meanwhile. The channel pointers are shared by all of this: actChn follows the
 * camera, selChn is the channel being worked on. What a mixer really shows comes back through
 * read_pixer.
 */
#include "ifaces/dataman_ifc/idatabase.hpp"
#include "ifaces/vistral_ifc/ipixer.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/objctreg.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/common/coordination/cop_port.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/mixer/mode_config.hpp"
#include "plugins/vistral_plugin/presets/channel_assignment.hpp"

#include <algorithm>

namespace {

using vorn::Lrect;
using vorn::Mrcrd;
using vorn::Mstr;
using vorn::PanelKey;
using vorn::Str;

namespace View = ipixer::ViewBuf;
namespace Img = ipixer::ImgBuf;
constexpr vorn::Field<vorn::image> Pict{"Pict"};
constexpr vorn::Field<Str> ItemSource{"ItemSource"};

/// A window of a display mode: what it shows, and the picture of a stored source.
struct windscr {
    // build_modes fills these fields by position, so their order has to match its initialiser.
    // srcKey is the name of a camera or the key of a stored source.
    Str name, prevView, nextView, srcKey;
    vorn::Drect srcRect, dstRect;
    // Empty until a picture has been loaded or read from the mixer; a camera shown live needs
    // none.
    vorn::image image;
};

/// A display mode: its windows in configuration order.
struct modedscr {
    Str name;
    vorn::objctreg<Str, windscr> windows;

    std::size_t count() const { return std::ranges::distance(windows.begin(), windows.end()); }
    const windscr* window(const Str& view) const { return windows.find(view); }
    // Empty for a view that the mode does not have. chg_srcsel compares the result with a key that
    // is not empty, so such a window counts as showing something else.
    Str srcKey(const Str& view) const {
        const windscr* win = window(view);
        return win ? win->srcKey : Str();
    }
};

/// One monitor: its modes, the current and the requested one, and the adjustment of its picture-in-picture window.
struct vldsplchn {
    vorn::objctreg<Str, modedscr> modes;
    // Both point into modes. A requested mode that differs from the current one is a wish to
    // change; setting the two equal withdraws it.
    modedscr* current = nullptr;
    modedscr* requested = nullptr;
    Lrect curAdj{}, newAdj{}; ///< each edge -1, 0 or 1
    // Set by a new source list or a change of channel. Each channel has its own flag, so changes
    // on several mixers during one modification are all read afterwards.
    bool updatePending = false;

    void clear() {
        // The two pointers lead into the old modes, so they have to go with them; the adjustment
        // and the pending update stay.
        modes = {};
        current = requested = nullptr;
    }
    /// The first mode that holds the window.
    windscr* window(const Str& view) {
        for (auto& [name, mode] : modes)
            if (windscr* win = mode.windows.find(view))
                return win;
        return nullptr;
    }
    // A mixer's answer names views and no mode, so read_pixer infers the mode from the view. A
    // view name used in two modes of a channel leads to the first of them.
    modedscr* modeOf(const Str& view) {
        for (auto& [name, mode] : modes)
            if (mode.windows.contains(view))
                return &mode;
        return nullptr;
    }
};

// No edge moves: as the new adjustment this ends a drag, as the current one it means that none is
// under way.
bool zero(const Lrect& r) {
    return r == Lrect{};
}

// Tells enter_stChgSrc which assignment to send; none means that no new source is wanted.
enum class Kind : std::int16_t { none = 0, live = 1, image = 2 };

/// Decides what the monitors of the web video show: the display modes of each monitor, the selected camera live or a
/// selected master picture in a window, swapping, and moving the picture-in-picture window. Every change of a mixer
/// runs as one coordinated process; each new current mode is announced as an event.
class vldsplmode : public vorn::applobjct {
    // clang-format off
    enum State {
        stIni, stFault, stReady, stCopReg, stCopRegCamSelEvt, stCopRegMastSelEvt, stCopRegSplitSelEvt, stReadPixerInit,
        stWaitSelcam, stOperational, stIdle, stModifyBeg, stModifyEnd, stChgSplit, stChgSplitNotify, stChgSrc, stSwap,
        stAdjust, stReadPixerRect, stLoadImage, stCheckUpdate, stReadPixerUpdate
    };
    enum Event {
        evCopRsp = vorn::firstClassEvent, evMixerRsp, evMixerChg, evModify, evPfAbort, evChnClosed, evDataRsp,
        evCamsel, evProcAbort, evLoadImage
    };
    // clang-format on

    using Mixers = MultiPort<ipixer::Client, vldsplchn>;
    using Mixer = Mixers::Channel;

    Attr<vorn::Mstrpair> CamMonAss{this, "CamMonAss", required};
    // When set, a new camera replaces a picture only if a window on that camera's channel was
    // selected before. Without such a selection it just turns the panel to the camera's channel.
    Attr<bool> NoLiveSplit{this, "NoLiveSplit"};
    Attr<Mrcrd> ModeCfg{this, "ModeCfg", {.columns = vistral::modeCfgColumns()}, required | restarts};
    Attr<Str> ModifyProc{this, "ModifyProc", required};
    Attr<Str> CamSelEvt{this, "CamSelEvt", required};
    Attr<Str> MastSelEvt{this, "MastSelEvt", required};
    Attr<Str> SplitSelEvt{this, "SplitSelEvt", required};
    Attr<Str> FullWin{this, "FullWin"};
    // The mode in which AdjOpenIf reads ACTIVE; PipWin below is the view that enter_stAdjust
    // moves.
    Attr<Str> PipMode{this, "PipMode"};
    Attr<Str> PipWin{this, "PipWin"};
    Attr<Str> JobDataBase{this, "JobDataBase"};
    Port<idatabase::Client> scpData{this, "scpData", required, {.cbRespond = on(&vldsplmode::scpData_cbRespond)}};
    CopPort scpCopCtrl{this,
                       "scpCopCtrl",
                       required,
                       {.cbRespond = on(&vldsplmode::scpCopCtrl_cbRespond),
                        .cbProcLevel = on(&vldsplmode::scpCopCtrl_cbProcLevel),
                        .cbNotify = on(&vldsplmode::scpCopCtrl_cbNotify)}};
    Mixers mcpMix{this, "mcpMix", required | restarts, [this](Mixer& mixer) {
                      return ipixer::Client::Handlers{
                          .cbClose = on(&vldsplmode::mcpMix_cbClose, mixer),
                          .cbRespond = on(&vldsplmode::mcpMix_cbRespond),
                          .cbSrclist = [this, &mixer](const vorn::Mstrpair&) { mcpMix_cbSrclist(mixer); }};
                  }};
    vorn::ListBrowser SplitselIf{this,
                                 "SplitselIf",
                                 {.onQryState = on(&vldsplmode::SplitselIf_onQryState),
                                  .onSelect = on(&vldsplmode::SplitselIf_onSelect),
                                  .onGetItemList = [this] { return modeNames(); },
                                  .onGetListDiff =
                                      [this] {
                                          // What has changed is not tracked, so the whole list is
                                          // given in both places.
                                          return vorn::ListDiff{modeNames(), modeNames()};
                                      },
                                  .onGetStateDiff = [this] { return modeNames(); },
                                  .onGetValueDiff = [] { return Mstr{}; }}};
    vorn::ListBrowser WinselIf{this,
                               "WinselIf",
                               {.onQryState = on(&vldsplmode::WinselIf_onQryState),
                                .onQryValue = on(&vldsplmode::WinselIf_onQryValue),
                                .onSelect = on(&vldsplmode::WinselIf_onSelect),
                                .onGetItemList = [this] { return windowNames(); },
                                .onGetListDiff =
                                    [this] {
                                        return vorn::ListDiff{windowNames(), windowNames()};
                                    },
                                .onGetStateDiff = [this] { return windowNames(); },
                                .onGetValueDiff = [this] { return windowNames(); }}};
    vorn::StrDisplay WindspIf{this, "WindspIf", {.onGetValue = [this] { return currentName(); }}};
    vorn::Pointer AdjustIf{
        this,
        "AdjustIf",
        {.onDeliver = on(&vldsplmode::AdjustIf_onDeliver), .onAbort = on(&vldsplmode::AdjustIf_onAbort)}};
    vorn::Activator SwapActIf{this, "SwapActIf", {.onActivate = on(&vldsplmode::SwapActIf_onActivate)}};
    vorn::StrDisplay SwapDspIf{
        this, "SwapDspIf", {.onGetValue = [this] { return Str(windowCount() == 2 ? "ACTIVE" : "INACTIVE"); }}};
    vorn::StrDisplay AdjOpenIf{this, "AdjOpenIf", {.onGetValue = on(&vldsplmode::AdjOpenIf_onGetValue)}};

    // The handles come with the answers to the registrations; camEvt and mastEvt tell
    // scpCopCtrl_cbNotify which event has arrived.
    std::int32_t camEvt = 0, mastEvt = 0, splitEvt = 0;
    // actCam is the camera last announced and stays; pendingCam is that camera until chg_srcsel
    // has used it up or a new source list has made it obsolete.
    Str actCam, pendingCam;
    // The channel of the last camera that belongs to one. While it is null, mode changes, swaps
    // and adjustments from the panel are refused.
    Mixer* actChn = nullptr;
    // The channel whose modes the panel lists and to which mixer requests go; mixFailed reads the
    // answer from it.
    Mixer* selChn = nullptr;
    Mixer* winChn = nullptr; ///< the channel that was selected when the window was
    // Empty when no window is selected. A selection sends nothing by itself; it is the target for
    // the next camera or master.
    Str selWin;
    std::size_t initIndex = 0;
    Str srcAssign;
    Kind kind = Kind::none;
    Str masterKey;
    vorn::image masterImage;
    // What the full-screen window shows in place of a stored source: first the configured key,
    // later the camera last read there.
    Str fullSrc;
    CopProcess modify;
    // modSession is the panel session noted when the process was begun, 0 when there is none;
    // ptrSession is the one that used the pointer last. The pointer can abort or go on adjusting
    // only while the two agree.
    PanelKey modSession = 0, ptrSession = 0;
    // abortFlag keeps an abort that arrives while the process is being begun, so that stModifyBeg
    // ends it again without any change.
    bool abortFlag = false, swapFlag = false, ctxtChanged = false;
    Str adjOpen = "INACTIVE";
    bool copUnsent = false, mixUnsent = false, dataUnsent = false;
    // views and images serve both directions: prep_container fills them for a set, and a query
    // fills them for read_pixer.
    Mrcrd views{ipixer::rdfViewBuf()}, images{ipixer::rdfImgBuf()}, masters;

    // Lookups

    Mixer* channelOf(const Str& camera) const { return vistral::channelOf(mcpMix, *CamMonAss, camera); }
    modedscr* currentMode() const { return selChn ? selChn->data.current : nullptr; }
    std::size_t windowCount() const { return currentMode() ? currentMode()->count() : 0; }
    std::optional<Str> currentName() const { return currentMode() ? currentMode()->name : Str(); }
    // Without a channel or a camera list no key counts as a camera, and every source is then
    // handled as a stored one.
    bool isCamera(const Str& key) const {
        const Mstr cameras = selChn ? selChn->getCamlist().value_or(Mstr{}) : Mstr{};
        return std::ranges::find(cameras, key) != cameras.end();
    }
    Mstr modeNames() const {
        Mstr names;
        if (selChn)
            for (const auto& [name, mode] : selChn->data.modes)
                names.push_back(name);
        return names;
    }
    // Lists the views of every mode and not just of the current one, so a window can be selected
    // before its mode is shown.
    Mstr windowNames() const {
        Mstr names;
        if (selChn)
            for (const auto& [name, mode] : selChn->data.modes)
                for (const auto& [view, win] : mode.windows)
                    names.push_back(view);
        return names;
    }

    // Port callbacks

    void scpCopCtrl_cbRespond(std::int16_t status) {
        diagn(".scpCopCtrl_cbRespond %d\n", status);
        copUnsent = false;
        fsm_event(evCopRsp);
    }
    void mcpMix_cbRespond(std::int16_t status) {
        diagn(".mcpMix_cbRespond %d\n", status);
        mixUnsent = false;
        fsm_event(evMixerRsp);
    }
    void scpData_cbRespond(std::int16_t status) {
        diagn(".scpData_cbRespond %d\n", status);
        dataUnsent = false;
        fsm_event(evDataRsp);
    }
    /// A request that cannot be sent is answered negatively at once.
    void sentCop(int status) {
        copUnsent = status < 0;
        if (copUnsent)
            fsm_event(evCopRsp);
    }
    void sentMix(int status) {
        mixUnsent = status < 0;
        if (mixUnsent)
            fsm_event(evMixerRsp);
    }
    // The flag is needed beside retval() because a request that was never sent gets no answer of
    // its own that could be read there.
    bool copFailed() const { return copUnsent || scpCopCtrl.retval() < 0; }
    // A missing channel counts as a failure too; query_selected reports its request as unsent in
    // that case.
    bool mixFailed() const { return mixUnsent || !selChn || selChn->retval() < 0; }
    bool dataFailed() const { return dataUnsent || scpData.retval() < 0; }

    void scpCopCtrl_cbProcLevel() {
        // Levels of other processes are passed over. The loss of the run level of the own process
        // is treated like an abort by the operator.
        if (scpCopCtrl.concerns(modify) && !modify.mayRun())
            fsm_event(evProcAbort);
    }

    void mcpMix_cbClose(Mixer& mixer) {
        // Only the channel being worked on matters, and stIdle acts on the event just when a
        // process is still running.
        if (&mixer == selChn)
            fsm_event(evChnClosed);
    }

    void scpCopCtrl_cbNotify() {
        const icopctrl::Coordination& notice = scpCopCtrl.notice();
        diagn(".scpCopCtrl_cbNotify %s\n", notice.Text);
        if (notice.Handle == camEvt) {
            // A camera that belongs to no channel changes nothing, not even actCam.
            Mixer* mixer = channelOf(notice.Text);
            if (!mixer)
                return;
            actChn = mixer;
            // Stored before the event is raised, because no row takes evCamsel in the middle of a
            // modification; stCheckUpdate then finds pendingCam and ctxtChanged afterwards.
            pendingCam = actCam = notice.Text;
            ctxtChanged = true;
            fsm_event(evCamsel);
        } else if (notice.Handle == mastEvt) {
            // A refresh announces the pair (empty, key): the key is its second element. A text without an unescaped
            // ":" is the key itself.
            const auto pair = vorn::fromText<vorn::Strpair>(notice.Text);
            // So the texts ":M7" and "M7" both give the key M7.
            const Str key = pair ? pair->second : notice.Text;
            // With a window selected any master is wanted, as it will go there. Without one it
            // matters only if a window in some mode of the channel has it as its source.
            if (selWin.empty() && !shownSomewhere(key))
                return;
            diagn(".master %s is used\n", key);
            masterKey = key;
            fsm_event(evLoadImage);
        }
    }

    bool shownSomewhere(const Str& key) const {
        if (!selChn)
            return false;
        for (const auto& [name, mode] : selChn->data.modes)
            for (const auto& [view, win] : mode.windows)
                if (win.srcKey == key)
                    return true;
        return false;
    }

    void mcpMix_cbSrclist(Mixer& mixer) {
        diagn(".mcpMix_cbSrclist \n");
        if (*NoLiveSplit) {
            // The second element of each pair is compared with the camera. In this setting a list
            // that lacks the active camera is ignored.
            const vorn::Mstrpair sources = mixer.getSrclist().value_or(vorn::Mstrpair{});
            if (std::ranges::find(sources, actCam, &vorn::Strpair::second) == sources.end())
                return;
        }
        // Once the sources have changed, an older camera wish and the window chosen for it no
        // longer fit, so both are dropped before the mixer is read.
        pendingCam.clear();
        clearWinsel();
        // The flag outlasts the event: stIdle takes evMixerChg at once, while after a modification
        // stCheckUpdate finds the flag.
        mixer.data.updatePending = true;
        fsm_event(evMixerChg);
    }

    // Panel tools

    void refresh_tools() {
        SplitselIf.state();
        WindspIf.update();
        AdjOpenIf.update();
        SwapDspIf.update();
        // Exactly two windows are needed, because enter_stSwap exchanges the sources of a pair and
        // leaves any other number as it is.
        SwapActIf.enable(windowCount() == 2);
    }

    void clearWinsel() {
        selWin.clear();
        WinselIf.state();
    }

    void SplitselIf_onQryState(const Mstr& items, Mrcrd& rows) {
        const Str current = currentName().value_or("");
        vorn::fillItemStates(items, rows, [&](const Str& item) { return item == current ? 1 : 0; });
    }

    // Returns -1 when no channel is active or the name is unknown. Choosing the mode that is
    // already current is accepted, but does not begin a process by itself.
    int SplitselIf_onSelect(const Str& name) {
        if (!actChn)
            return -1;
        modedscr* mode = actChn->data.modes.find(name);
        if (!mode)
            return -1;
        selChn = actChn;
        selChn->data.requested = mode;
        fsm_event(evModify);
        return 0;
    }

    void WinselIf_onQryState(const Mstr& items, Mrcrd& rows) {
        vorn::fillItemStates(items, rows, [&](const Str& item) { return item == selWin ? 1 : 0; });
    }

    void WinselIf_onQryValue(const Mstr& items, const Str&, Mrcrd& rows) {
        diagn(".WinselIf_onQryValue start \n");
        for (const Str& item : items) {
            const windscr* win = selChn ? selChn->data.window(item) : nullptr;
            const Str key = win ? win->srcKey : Str();
            // A camera is reported by its own key, any other source by whether some window of the
            // channel already holds a picture for it.
            const Str source = isCamera(key) ? key : refreshed(key) ? "masterRefreshed" : "masterUnrefreshed";
            diagn(".WinselIf_onQryValue ItemName=%s ItemSource=%s\n", item, source);
            rows.append().set(vorn::ItemName, item).set(ItemSource, source);
        }
    }

    bool refreshed(const Str& key) const {
        if (!selChn)
            return false;
        for (const auto& [name, mode] : selChn->data.modes)
            for (const auto& [view, win] : mode.windows)
                if (win.srcKey == key && !win.image.empty())
                    return true;
        return false;
    }

    void WinselIf_onSelect(const Str& name) {
        diagn(".WinselIf_onSelect %s\n", name);
        // Selecting the selected window again takes the selection back.
        if (name == selWin) {
            selWin.clear();
        } else {
            selWin = name;
            // View names are looked up per channel, so a selection counts only together with the
            // channel it was made on.
            winChn = selChn;
        }
        WinselIf.state();
    }

    /// Without a current mode the text stays.
    Str AdjOpenIf_onGetValue() {
        if (currentMode())
            adjOpen = currentMode()->name == *PipMode ? "ACTIVE" : "INACTIVE";
        return adjOpen;
    }

    void SwapActIf_onActivate() {
        if (!actChn)
            return;
        selChn = actChn;
        swapFlag = true;
        // Withdraws any wish for another mode, since stModifyBeg tests for a new mode before it
        // tests swapFlag.
        selChn->data.requested = selChn->data.current;
        fsm_event(evModify);
    }

    void AdjustIf_onDeliver(PanelKey session, const Str& text) {
        selChn = actChn;
        const auto rect = vorn::fromText<Lrect>(text);
        // Each edge has to be -1, 0 or 1: {0, 0, 1, 1} is taken, while {0, 0, 2, 1} is dropped
        // without an event.
        const auto unit = [](std::int32_t v) { return v >= -1 && v <= 1; };
        if (!selChn || !rect || !unit(rect->x0) || !unit(rect->y0) || !unit(rect->x1) || !unit(rect->y1))
            return;
        selChn->data.newAdj = *rect;
        // adj_changed compares this with modSession, so a delivery from another session does not
        // send a further step of an adjustment that is under way.
        ptrSession = session;
        // As for a swap, a leftover mode wish would be served in place of the adjustment, which
        // comes last in stModifyBeg.
        selChn->data.requested = selChn->data.current;
        fsm_event(evModify);
    }

    void AdjustIf_onAbort(PanelKey session) {
        // Taken first, so that sameSession can turn down an abort from a session that did not
        // begin the process.
        ptrSession = session;
        fsm_event(evPfAbort);
    }

    // Building and reading the modes

    void build_modes() {
        diagn(".enter_stReady \n");
        const std::vector<vistral::ModeWindow> rows = vistral::modeWindows(*ModeCfg);
        for (Mixer& mixer : mcpMix) {
            mixer.data.clear();
            for (const vistral::ModeWindow& row : rows) {
                if (row.monitor != mixer.name)
                    continue;
                modedscr& mode = mixer.data.modes.findOrCreate(row.mode);
                mode.name = row.mode;
                windscr* win = mode.windows.create(row.view);
                if (!win)
                    continue;
                *win = {row.view, row.prevView, row.nextView, row.srcKey, row.srcRect, row.dstRect, {}};
                // The start value for the full-screen source, until read_pixer finds a camera in
                // that window.
                if (row.view == *FullWin) {
                    fullSrc = row.srcKey;
                    diagn(".ModeData_cbOpen set fullsrc to %s\n", fullSrc);
                }
            }
        }
    }

    /// The windows that the selected channel's mixer answered; true when any was read.
    bool read_pixer() {
        Str changed;
        modedscr* found = nullptr;
        const Mstr cameras = selChn->getCamlist().value_or(Mstr{});
        for (const Mrcrd::ConstRow row : views) {
            const Str view = row[View::ViewName];
            diagn(".vldsplmode_read_pixer(): view=%s\n", view);
            // Set anew for each row, so the last row decides which mode becomes current. If its
            // view is unknown, the current mode stays.
            found = selChn->data.modeOf(view);
            if (!found)
                continue;
            windscr& win = *found->windows.find(view);
            changed += (changed.empty() ? "" : ",") + view;
            // After build_modes this is the one place where a window gets a new key. Assignments
            // and swaps therefore show up in the modes when the mixer is read again, not when they
            // are sent.
            win.srcKey = row[View::SrcKey];
            if (std::ranges::find(cameras, win.srcKey) != cameras.end()) {
                // A stored source in the full-screen window does not touch fullSrc, which so keeps
                // the last camera read there.
                if (view == *FullWin)
                    fullSrc = win.srcKey;
            } else if (const auto image = images[images.find(Img::SrcKey, win.srcKey)]) {
                // Reached only when the answer has a row for the key; otherwise the picture stored
                // earlier stays.
                win.image = image[Img::Pict];
            }
            const vorn::Drect s = row[View::SrcRect], d = row[View::DstRect];
            diagn(".vldsplmode_read_pixer(): sl=%f st=%f sr=%f sb=%f / dl=%f dt=%f dr=%f db=%f srckey = %s "
                  "chgwin=%s\n",
                  s.x0, s.y0, s.x1, s.y1, d.x0, d.y0, d.x1, d.y1, win.srcKey, changed);
        }
        diagn(".vldsplmode_read_pixer(): curmode=%s tmpmode=%s\n", currentName().value_or(""),
              found ? found->name : Str());
        // Both pointers are set together; with the old requested mode left in place, the next
        // evModify would take it as a wish to change back.
        if (found && found != selChn->data.current) {
            selChn->data.current = selChn->data.requested = found;
            refresh_tools();
            WinselIf.state();
            diagn(".vldsplmode_read_pixer(): change: new curmode=%s\n", found->name);
        }
        if (!changed.empty()) {
            diagn(".vldsplmode_update_pixersrc valuediff = %s\n", changed);
            WinselIf.value();
        }
        return !changed.empty();
    }

    // Without a channel the request is reported as unsent. That raises evMixerRsp and ends in a
    // failure, where the state would otherwise wait for an answer that cannot come.
    void query_selected() { sentMix(selChn ? selChn->query(&views, &images) : -1); }

    // Used as a condition, but it does the work of the initial loop: it stores the answer of one
    // mixer and selects the next, whose query is sent when the state is entered again. With two
    // mixers initIndex goes from 0 to 1 and the loop goes on; at 2 the result is false and the
    // rows below choose the next state.
    bool read_next() {
        read_pixer();
        if (++initIndex >= mcpMix.size())
            return false;
        selChn = &mcpMix[initIndex];
        return true;
    }
    bool hasActive() const { return actChn != nullptr; }

    // Registration

    void enter_stCopReg() { sentCop(scpCopCtrl.register_()); }
    // The answer to each event registration brings the handle and a text in notice(), where
    // read_camsel, read_mastsel and read_splitsel take them from.
    void enter_stCopRegCamSelEvt() { sentCop(scpCopCtrl.event_register(*CamSelEvt, "")); }
    void enter_stCopRegMastSelEvt() { sentCop(scpCopCtrl.event_register(*MastSelEvt, "")); }
    void enter_stCopRegSplitSelEvt() { sentCop(scpCopCtrl.event_register(*SplitSelEvt, "")); }

    void read_camsel() {
        camEvt = scpCopCtrl.notice().Handle;
        diagn(".vldsplmode_read_camsel_evthndl %s\n", scpCopCtrl.notice().Text);
        // The camera named at registration is treated like a fresh selection. If it belongs to no
        // channel, actChn keeps its value, and without one the machine waits in stWaitSelcam.
        pendingCam = actCam = scpCopCtrl.notice().Text;
        if (Mixer* mixer = channelOf(actCam))
            actChn = mixer;
    }
    void read_mastsel() {
        mastEvt = scpCopCtrl.notice().Handle;
        diagn(".vldsplmode_read_mastsel_evthndl %s\n", scpCopCtrl.notice().Text);
    }
    // Tested before read_splitsel runs, which takes the first channel without a check of its own.
    bool hasChannel() const { return mcpMix.size() > 0; }
    void read_splitsel() {
        splitEvt = scpCopCtrl.notice().Handle;
        diagn(".vldsplmode_read_splitsel_evthndl %s\n", scpCopCtrl.notice().Text);
        // Starts the loop of read_next: the first mixer is selected here, the others one by one as
        // the answers arrive.
        initIndex = 0;
        selChn = &mcpMix[0];
    }

    // Does what the exit and the entry of stReady do, for the transition that goes from
    // stOperational to a registration state and stays below stReady.
    void restart() {
        scpCopCtrl.abort();
        build_modes();
    }

    // The three pointers lead to channels of mcpMix, so they are dropped before a changed set of
    // channels is taken over. enter_stOperational finds actChn again from actCam.
    void attr_preupd() override {
        if (mcpMix.pairs().changed())
            actChn = selChn = winChn = nullptr;
    }

    bool attr_check() override {
        if (vistral::namesChannels(mcpMix.pairs().next(), CamMonAss.next()))
            return true;
        diagn(".check_cfg() monport failed\n");
        return false;
    }

    // Operation

    void enter_stOperational() {
        diagn(".enter_stOperational \n");
        if (Mixer* mixer = channelOf(actCam))
            actChn = mixer;
        // The initial queries leave selChn on the last mixer, so it is set back to the active
        // channel before the panel is filled.
        selChn = actChn;
        AdjustIf.enable(true);
        SwapActIf.enable(windowCount() == 2);
        WinselIf.enable(true);
        SplitselIf.enable(true);
        svrp_open();
        refresh_tools();
    }

    void leave_stOperational() {
        diagn(".leave_stOperational \n");
        // Outstanding requests are dropped first, then the wishes and flags, so that the next
        // entry finds neither.
        scpData.abort();
        scpCopCtrl.abort();
        mcpMix.abort();
        modify_abort();
        for (vorn::PanelElement* tool :
             std::initializer_list<vorn::PanelElement*>{&SplitselIf, &WinselIf, &SwapActIf, &AdjustIf})
            tool->enable(false);
        svrp_close();
    }

    void enter_stIdle() { run(); }
    void leave_stIdle() { halt(); }

    // True when the new camera belongs to another channel than the one being worked on and no
    // window selected on the camera's channel is waiting for it. The panel then moves to that
    // channel and no picture is replaced.
    bool check_ctxt_chg() const {
        return ctxtChanged && actChn && *NoLiveSplit && (selWin.empty() || winChn != actChn) && actChn != selChn;
    }

    void set_ctxt() {
        diagn(".vldsplmode_set_ctxt selchn=%s actcam=%s\n", actChn->name, actCam);
        // Cleared together with the change of selChn, so that the internal transition in
        // stCheckUpdate does not fire again and again.
        ctxtChanged = false;
        selWin.clear();
        selChn = actChn;
        // Makes stCheckUpdate query the newly chosen mixer next.
        selChn->data.updatePending = true;
        SplitselIf.state();
        WinselIf.state();
        WinselIf.value();
        refresh_tools();
    }

    // A condition with effects: it uses up pendingCam, and when it returns true it has set the
    // window, source, kind and channel for enter_stChgSrc. It therefore comes after the other
    // conditions of its state and event. With NoLiveSplit off and a single window that shows C1,
    // camera C2 selects this window and gives true, while C1 clears the selection and gives false.
    bool chg_srcsel() {
        const Str key = std::exchange(pendingCam, Str());
        diagn(".vldsplmode_chg_srcsel srckey %s\n", key);
        // pendingCam is already empty here, so a camera that cannot be shown now is not tried
        // again later.
        if (!actChn || !actChn->data.current || key.empty() || (*NoLiveSplit && (selWin.empty() || winChn != actChn)))
            return false;
        const modedscr& mode = *actChn->data.current;
        // A single window leaves no choice, so the operator need not select it.
        if (mode.count() == 1)
            selWin = mode.windows.begin()->first;
        if (selWin.empty())
            return false;
        const Str current = mode.srcKey(selWin);
        diagn(".2 selwin %s cursrc %s\n", selWin, current);
        // The window shows this camera already: the selection is used up, but no process is begun.
        if (current == key) {
            clearWinsel();
            return false;
        }
        srcAssign = key;
        kind = Kind::live;
        actChn->data.requested = actChn->data.current;
        selChn = actChn;
        return true;
    }

    bool modifyRunning() const { return modify.begun(); }

    // The next step of a drag: the process is already begun, the same session delivers, and the
    // edges differ from the current ones. After {0, 0, 1, 1} a repeat gives false, while {0, 0, 0,
    // 0} gives true and ends the drag.
    bool adj_changed() const {
        if (!selChn || !modifyRunning() || ptrSession != modSession)
            return false;
        const vldsplchn& chn = selChn->data;
        return !zero(chn.curAdj) && chn.curAdj != chn.newAdj;
    }

    // Decides whether a process has to be begun. An adjustment counts only at its start, when all
    // current edges are 0 and a new one is not; its later steps go through adj_changed under the
    // process that is already running.
    bool modification_needed() const {
        if (!selChn)
            return false;
        const vldsplchn& chn = selChn->data;
        const bool adjBegins = zero(chn.curAdj) && !zero(chn.newAdj);
        return (adjBegins && !modifyRunning()) || chn.requested != chn.current || kind != Kind::none || swapFlag;
    }

    // 0 stands for no session, so no abort fits before proc_start or after end_process.
    bool sameSession() const { return modSession != 0 && ptrSession == modSession; }

    void proc_start() { modSession = ptrSession; }

    // The answer arrives as evCopRsp. Unless it is negative or an abort was noted, the rows of
    // stModifyBeg then choose the work in the order mode, source, swap, adjustment.
    void enter_stModifyBeg() { sentCop(scpCopCtrl.begin(modify, {*ModifyProc, ""}, {.run = true, .wait = true})); }
    bool newMode() const { return selChn && selChn->data.requested != selChn->data.current; }
    bool newSource() const { return kind != Kind::none; }

    void enter_stModifyEnd() { sentCop(scpCopCtrl.end(modify)); }
    // Runs on any answer to the end request, so that a negative one does not leave the session or
    // the abort flag behind for the next process.
    void end_process() {
        modSession = 0;
        abortFlag = false;
    }

    /// The abort of a modification in progress: the mixer drops the adjustment with the aborted request.
    void abort_modify() {
        if (selChn)
            selChn->abort();
        abortFlag = true;
        abort_adj();
    }
    // With a request outstanding the abort is only noted; stIdle and stAdjust have rows of their
    // own that act on it at once.
    void set_abort() { abortFlag = true; }

    void abort_adj() {
        diagn(".vldsplmode_abort_adj \n");
        if (selChn)
            selChn->data.curAdj = selChn->data.newAdj = {};
    }

    // Withdraws the mode, source, swap and adjustment wishes in one go, when the process could not
    // be begun or operation ends. A camera that has come in since then stays in pendingCam.
    void modify_abort() {
        modSession = 0;
        abortFlag = false;
        diagn(".vldsplmode_abort_swap \n");
        swapFlag = false;
        diagn(".vldsplmode_abort_chg_src \n");
        kind = Kind::none;
        clearWinsel();
        if (selChn)
            selChn->data.requested = selChn->data.current;
        abort_adj();
    }

    /// The windows of `mode` as the mixer takes them; a stored source's picture goes with them, and the full-screen
    /// window shows the full-window source.
    void prep_container(const modedscr& mode) {
        views = Mrcrd(ipixer::rdfViewBuf());
        images = Mrcrd(ipixer::rdfImgBuf());
        diagn(".vldsplmode_prep_container cnt=%d mode=%s\n", std::int32_t(mode.count()), mode.name);
        for (const auto& [name, win] : mode.windows) {
            Str key = win.srcKey;
            diagn(".vldsplmode_prep_container win=%s srckey=%s\n", name, key);
            if (!isCamera(key)) {
                // If this window is configured with the stored source M1 and fullSrc is C2, the
                // mixer gets C2 as its key and no picture for M1.
                if (name == *FullWin) {
                    diagn(".vldsplmode_prep_container replace %s with %s\n", key, fullSrc);
                    key = fullSrc;
                } else {
                    images.append().set(Img::SrcKey, key).set(Img::Pict, win.image);
                }
            }
            views.append()
                .set(View::ViewName, name)
                .set(View::SrcKey, key)
                .set(View::PrevView, win.prevView)
                .set(View::NextView, win.nextView)
                .set(View::SrcRect, win.srcRect)
                .set(View::DstRect, win.dstRect);
        }
        diagn(".vldsplmode_prep_container mastercnt=%d\n", std::int32_t(images.size()));
    }

    void enter_stChgSplit() {
        diagn(".vldsplmode_modify mode=%s\n", selChn->data.requested ? selChn->data.requested->name : Str());
        // The -1 is handled as a request that could not be sent, so the state is left by way of
        // split_back.
        if (!selChn->data.requested)
            return sentMix(-1);
        prep_container(*selChn->data.requested);
        sentMix(selChn->set(views, images));
    }
    // Without this the refused mode would still count as a wish, and the next process would try it
    // before anything else.
    void split_back() { selChn->data.requested = selChn->data.current; }
    // The current mode moves only after the mixer has agreed, so a refused change leaves the panel
    // on the old one.
    void update_split() {
        diagn(".vldsplmode_update_split newmode=%s\n", selChn->data.requested->name);
        selChn->data.current = selChn->data.requested;
        refresh_tools();
    }
    // Sent while the process is still held. The answer is not tested, as the mode has already
    // changed and the process has to be ended in any case.
    void enter_stChgSplitNotify() { sentCop(scpCopCtrl.notify(*SplitSelEvt, currentName().value_or(""))); }

    void enter_stChgSrc() {
        diagn("vldsplmode_chg_src view=%s srckey=%s live=%d\n", selWin, srcAssign, kind == Kind::live ? 1 : 0);
        // A live assignment needs only the key of the camera, a stored source its picture as well.
        sentMix(kind == Kind::live ? selChn->view_assign_live(selWin, srcAssign)
                                   : selChn->view_assign_img(selWin, srcAssign, masterImage));
    }
    // Called for either outcome: the wish is used up even when the mixer refuses, so it is not
    // tried again by itself.
    void end_assignment() {
        diagn(mixFailed() ? ".vldsplmode_abort_chg_src \n" : ".vldsplmode_update_src \n");
        kind = Kind::none;
        clearWinsel();
    }

    void enter_stSwap() {
        if (!selChn->data.current)
            return sentMix(-1);
        prep_container(*selChn->data.current);
        // Only the keys change places and the rectangles stay with their windows: A with C1 and B
        // with C2 become A with C2 and B with C1. The pictures need no exchange, since their rows
        // carry the key of the source.
        if (views.size() == 2) {
            const Str first = views.get(0, View::SrcKey);
            views.set(0, View::SrcKey, views.get(1, View::SrcKey));
            views.set(1, View::SrcKey, first);
        }
        sentMix(selChn->set(views, images));
    }
    // As with an assignment, a refusal also clears the flag; a swap left standing would run again
    // with the next process.
    void end_swap() {
        diagn(mixFailed() ? ".vldsplmode_abort_swap \n" : ".vldsplmode_update_swap \n");
        swapFlag = false;
    }

    void enter_stAdjust() { sentMix(selChn->view_adjust(*PipWin, selChn->data.newAdj, selChn->data.newAdj)); }
    // All edges at 0 end the drag: the rectangles are read back and the process ends. Otherwise
    // the machine returns to stIdle with the process still running, ready for the next step.
    bool adjEnded() const { return zero(selChn->data.newAdj); }
    void update_adj() {
        diagn(".vldsplmode_update_adj \n");
        // From here on adj_changed compares new deliveries with this value.
        selChn->data.curAdj = selChn->data.newAdj;
    }

    void enter_stReadPixerRect() {
        views = Mrcrd(ipixer::rdfViewBuf());
        Mrcrd none(ipixer::rdfImgBuf());
        sentMix(selChn->query(&views, &none));
    }
    // Keeps the moved rectangles in the mode, so that prep_container sends them when the mode is
    // chosen again. read_pixer leaves the stored rectangles alone.
    void store_rects() {
        diagn(".vldsplmode_update_pixerrect\n");
        for (const Mrcrd::ConstRow row : views)
            if (windscr* win = selChn->data.window(row[View::ViewName])) {
                win->srcRect = row[View::SrcRect];
                win->dstRect = row[View::DstRect];
            }
    }

    void enter_stLoadImage() {
        // Starts from an empty set, so that no picture of an earlier query is taken when the
        // answer has no row.
        masters = Mrcrd(vorn::Rcrddscr{Pict});
        // A table in text form: a line with the column names, then one row of values. The key M7
        // gives the row "1 M7".
        const Str selector = "[]\nSrcTyp SrcId\n1 " + masterKey;
        dataUnsent = scpData.query(0, {*JobDataBase, "VlSource"}, selector, &masters) < 0;
        if (dataUnsent)
            fsm_event(evDataRsp);
    }

    // A condition with effects, like chg_srcsel. With a window selected, the loaded master is
    // meant for that window; without one, it refreshes the windows that already have it as their
    // source. True means that window, source and kind are set for enter_stChgSrc and a process is
    // needed.
    bool check_master_modify() {
        diagn(".vldsplmode_chg_mastersel srckey %s \n", masterKey);
        // No row for the key: the old picture and the selection stay as they are.
        if (masters.empty())
            return false;
        masterImage = masters.get(0, Pict);
        const modedscr* current = currentMode();
        if (!current)
            return false;
        if (!selWin.empty()) {
            const Str key = current->srcKey(selWin);
            diagn(".2 selwin %s cursrc %s\n", selWin, key);
            // The selected window has this source already, so the selection is taken back and no
            // process begins.
            if (key == masterKey) {
                clearWinsel();
                return false;
            }
            srcAssign = masterKey;
            kind = Kind::image;
            return true;
        }
        bool shown = false;
        for (auto& [name, mode] : selChn->data.modes)
            for (auto& [view, win] : mode.windows) {
                diagn(".winsrckey %s srckey %s\n", win.srcKey, masterKey);
                if (win.srcKey != masterKey)
                    continue;
                // The current mode is on display, so its window needs a request to the mixer. A
                // window of another mode only keeps the picture, which prep_container sends when
                // that mode is chosen.
                if (&mode == current) {
                    selWin = view;
                    srcAssign = masterKey;
                    kind = Kind::image;
                    shown = true;
                } else {
                    win.image = masterImage;
                }
            }
        return shown;
    }

    Mixer* pendingUpdate() const {
        for (Mixer& mixer : mcpMix)
            if (mixer.data.updatePending)
                return &mixer;
        return nullptr;
    }
    bool update_pending() const { return pendingUpdate() != nullptr; }
    // The flag goes before the query is sent, so that a change during the query sets it again and
    // brings another round. Each round takes one channel, until none is flagged.
    void take_update() {
        selChn = pendingUpdate();
        selChn->data.updatePending = false;
    }
    void read_update() { read_pixer(); }

    bool dataRefused() const { return dataFailed(); }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = vldsplmode;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stFault},
            {stReady,             top,           initial(stCopReg), &T::build_modes,               [](T& self) { self.scpCopCtrl.abort(); }},
            {stCopReg,            stReady,       leaf,              &T::enter_stCopReg},
            {stCopRegCamSelEvt,   stReady,       leaf,              &T::enter_stCopRegCamSelEvt},
            {stCopRegMastSelEvt,  stReady,       leaf,              &T::enter_stCopRegMastSelEvt},
            {stCopRegSplitSelEvt, stReady,       leaf,              &T::enter_stCopRegSplitSelEvt},
            {stReadPixerInit,     stReady,       leaf,              &T::query_selected},
            {stWaitSelcam,        stReady},
            {stOperational,       stReady,       initial(stIdle),   &T::enter_stOperational,       &T::leave_stOperational},
            {stIdle,              stOperational, leaf,              &T::enter_stIdle,              &T::leave_stIdle},
            {stModifyBeg,         stOperational, leaf,              &T::enter_stModifyBeg},
            {stModifyEnd,         stOperational, leaf,              &T::enter_stModifyEnd},
            {stChgSplit,          stOperational, leaf,              &T::enter_stChgSplit},
            {stChgSplitNotify,    stOperational, leaf,              &T::enter_stChgSplitNotify},
            {stChgSrc,            stOperational, leaf,              &T::enter_stChgSrc},
            {stSwap,              stOperational, leaf,              &T::enter_stSwap},
            {stAdjust,            stOperational, leaf,              &T::enter_stAdjust},
            {stReadPixerRect,     stOperational, leaf,              &T::enter_stReadPixerRect},
            {stLoadImage,         stOperational, leaf,              &T::enter_stLoadImage},
            {stCheckUpdate,       stOperational},
            {stReadPixerUpdate,   stOperational, leaf,              &T::query_selected},
        };
        // Where several rows share a state and an event, their order matters: failures first, the
        // row without a condition last. Some conditions also do work (read_next, chg_srcsel,
        // check_master_modify), so moving a row can change more than the target. In stCheckUpdate,
        // flagged mixers are read first, so that the tests for a channel change and a new camera
        // see the modes as they are now; stIdle follows when nothing is left to do.
        static constexpr Transition<T, State> transitions[] = {
            {stIni,               evTrans,     stReady,             when(&T::rsc_check)},
            {stIni,               evTrans,     stFault},
            {stFault,             evRscReady,  stReady},
            {stFault,             evRscChange, stReady},
            {stReady,             evRscFault,  stFault},
            {stReady,             evRscChange, stReady},
            {stCopReg,            evCopRsp,    stCopRegCamSelEvt},
            {stCopRegCamSelEvt,   evCopRsp,    stFault,             when(&T::copFailed)},
            {stCopRegCamSelEvt,   evCopRsp,    stCopRegMastSelEvt,  then(&T::read_camsel)},
            {stCopRegMastSelEvt,  evCopRsp,    stFault,             when(&T::copFailed)},
            {stCopRegMastSelEvt,  evCopRsp,    stCopRegSplitSelEvt, then(&T::read_mastsel)},
            {stCopRegSplitSelEvt, evCopRsp,    stFault,             when(&T::copFailed)},
            {stCopRegSplitSelEvt, evCopRsp,    stReadPixerInit,     when(&T::hasChannel), then(&T::read_splitsel)},
            {stCopRegSplitSelEvt, evCopRsp,    stFault},
            {stReadPixerInit,     evMixerRsp,  stFault,             when(&T::mixFailed)},
            {stReadPixerInit,     evMixerRsp,  stReadPixerInit,     when(&T::read_next)},
            {stReadPixerInit,     evMixerRsp,  stOperational,       when(&T::hasActive)},
            {stReadPixerInit,     evMixerRsp,  stWaitSelcam},
            {stWaitSelcam,        evCamsel,    stOperational},
            {stOperational,       evRscChange, stCopRegCamSelEvt,   then(&T::restart)},
            {stOperational,       evPfAbort,   internal,            when(&T::sameSession), then(&T::set_abort)},
            {stOperational,       evProcAbort, internal,            then(&T::set_abort)},
            {stIdle,              evModify,    stAdjust,            when(&T::adj_changed)},
            {stIdle,              evModify,    stModifyBeg,         when(&T::modification_needed), then(&T::proc_start)},
            {stIdle,              evCamsel,    stCheckUpdate,       when(&T::check_ctxt_chg), then(&T::set_ctxt)},
            {stIdle,              evCamsel,    stModifyBeg,         when(&T::chg_srcsel), then(&T::proc_start)},
            {stIdle,              evLoadImage, stLoadImage},
            {stIdle,              evPfAbort,   stModifyEnd,         when(&T::sameSession), then(&T::abort_modify)},
            {stIdle,              evProcAbort, stModifyEnd,         then(&T::abort_modify)},
            {stIdle,              evMixerChg,  stCheckUpdate},
            {stIdle,              evChnClosed, stModifyEnd,         when(&T::modifyRunning), then(&T::abort_modify)},
            {stModifyEnd,         evCopRsp,    stCheckUpdate,       then(&T::end_process)},
            {stLoadImage,         evDataRsp,   stCheckUpdate,       when(&T::dataRefused)},
            {stLoadImage,         evDataRsp,   stModifyBeg,         when(&T::check_master_modify), then(&T::proc_start)},
            {stLoadImage,         evDataRsp,   stCheckUpdate},
            {stCheckUpdate,       evTrans,     stReadPixerUpdate,   when(&T::update_pending), then(&T::take_update)},
            {stCheckUpdate,       evTrans,     internal,            when(&T::check_ctxt_chg), then(&T::set_ctxt)},
            {stCheckUpdate,       evTrans,     stModifyBeg,         when(&T::chg_srcsel), then(&T::proc_start)},
            {stCheckUpdate,       evTrans,     stIdle},
            {stReadPixerUpdate,   evMixerRsp,  stFault,             when(&T::mixFailed)},
            {stReadPixerUpdate,   evMixerRsp,  stCheckUpdate,       then(&T::read_update)},
            {stModifyBeg,         evCopRsp,    stCheckUpdate,       when(&T::copFailed), then(&T::modify_abort)},
            {stModifyBeg,         evCopRsp,    stModifyEnd,         when(flag<&T::abortFlag>)},
            {stModifyBeg,         evCopRsp,    stChgSplit,          when(&T::newMode)},
            {stModifyBeg,         evCopRsp,    stChgSrc,            when(&T::newSource)},
            {stModifyBeg,         evCopRsp,    stSwap,              when(flag<&T::swapFlag>)},
            {stModifyBeg,         evCopRsp,    stAdjust},
            {stSwap,              evMixerRsp,  stModifyEnd,         then(&T::end_swap)},
            {stChgSrc,            evMixerRsp,  stModifyEnd,         then(&T::end_assignment)},
            {stChgSplit,          evMixerRsp,  stModifyEnd,         when(&T::mixFailed), then(&T::split_back)},
            {stChgSplit,          evMixerRsp,  stChgSplitNotify,    then(&T::update_split)},
            {stChgSplitNotify,    evCopRsp,    stModifyEnd},
            {stAdjust,            evPfAbort,   stModifyEnd,         when(&T::sameSession), then(&T::abort_modify)},
            {stAdjust,            evMixerRsp,  stModifyEnd,         when(&T::mixFailed), then(&T::abort_adj)},
            {stAdjust,            evMixerRsp,  stReadPixerRect,     when(&T::adjEnded), then(&T::update_adj)},
            {stAdjust,            evMixerRsp,  stCheckUpdate,       then(&T::update_adj)},
            {stAdjust,            evProcAbort, stModifyEnd,         then(&T::abort_modify)},
            {stReadPixerRect,     evMixerRsp,  stModifyEnd,         when(&T::mixFailed)},
            {stReadPixerRect,     evMixerRsp,  stModifyEnd,         then(&T::store_rects)},
        };
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_vldsplmode = vorn::applclass<vldsplmode>("vldsplmode");

/*
 * Turns a point or area marked on the panel into a preset move of the selected camera, under a
 * coordinated process. A delivery is checked, converted to axis positions and kept as the
 * channel's target; evDeliver then leads through the range query to running the process, or to
 * cancelling a preset that already runs. Callbacks do not act themselves: they tag a channel and
 * raise evProcessQueue, and stProcessQueue picks the next step from the tags and the channel's own
 * machine. States that send a request wait for evRsp, and copCode() and preCode() tell how it
 * went. Start-up first registers the selection event and begins a process for each camera.
 */
#include "ifaces/vistral_ifc/ipreset.hpp"
#include "platform/vorn/fsm/fsm.hpp"
#include "platform/vorn/fsm/tables.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/common/coordination/cop_port.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/display/sheet_geometry.hpp"
#include "plugins/vistral_plugin/presets/product_frame.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace {

using vorn::Mrcrd;
using vorn::PanelKey;
using vorn::Str;

namespace Pos = ipreset::PresetDef;
namespace Range = ipreset::RangeDef;

/// The tags of a camera's channel: what has happened to it since its last turn.
enum Tag : std::int16_t { Cancel = 1, CopProcRun = 2, PreDone = 4, Deliver = 8 };

// Tags 9 give "{ Cancel Deliver }" and 0 gives "{ }".
Str tagText(std::int16_t tags) {
    Str text = "{ ";
    for (const auto& [tag, name] : {std::pair{Cancel, "Cancel "}, std::pair{Deliver, "Deliver "},
                                    std::pair{CopProcRun, "CopProcRun "}, std::pair{PreDone, "PreDone "}})
        if (tags & tag)
            text += name;
    return text + "}";
}

Str levelText(std::int16_t level) {
    switch (level) {
    case icopctrl::Level::lvNone: return "lvNone";
    case icopctrl::Level::lvSusp: return "lvSusp";
    case icopctrl::Level::lvRun: return "lvRun";
    default: return "???";
    }
}

/// One camera of the sheet control: its move's process, the pending target, the panel session that owns the move,
/// its tags, and where its process and preset stand.
class vlscchn {
public:
    // Started at once, so the channel stands in stUnregistered before the first answer can reach
    // it.
    vlscchn() { fsm_.start(); }

    CopProcess process;
    // A copy of the process's level, renewed when its process has begun and at each process
    // callback. accept() lets a delivery through only at lvRun.
    std::int16_t level = icopctrl::Level::lvNone;
    Mrcrd target{ipreset::rdfPresetDef()};
    // 0 means that the camera is free. Any other value keeps deliveries of other sessions out
    // until a halt, an abort or a restart sets it back to 0.
    PanelKey session = 0;
    std::int16_t tags = 0;

    // A negative code raises no event, here and in the other answers that take a code, so the
    // machine goes on describing what was really reached. The halt answer takes no code and counts
    // in any case.
    void CopRegisterRsp(std::int16_t code) {
        if (code >= 0)
            fsm_.event(evCopRegisterOk);
    }
    void CopRunRsp(std::int16_t code) {
        if (code >= 0)
            fsm_.event(evCopRunOk);
    }
    void CopHaltRsp() { fsm_.event(evCopHaltRsp); }
    void PreStartRsp(std::int16_t code) {
        if (code >= 0)
            fsm_.event(evPreStartOk);
    }
    void PreCancelRsp(std::int16_t code) {
        if (code >= 0)
            fsm_.event(evPreCancelOk);
    }
    // Leads from any state below stRegistered back to stUnregistered, after which the process has
    // to be begun again.
    void evAbort() { fsm_.event(evAbort_); }

    bool isProcReady() const { return fsm_.in(stProcReady); }
    // Holds in stPreReady as well as in stPreRunning, since both lie within stProcRunning.
    // toCopHalt relies on this to halt a process whose preset has not been started yet.
    bool isProcRunning() const { return fsm_.in(stProcRunning); }
    bool isPreReady() const { return fsm_.in(stPreReady); }
    bool isPreRunning() const { return fsm_.in(stPreRunning); }

private:
    enum State { stIni, stUnregistered, stRegistered, stProcReady, stProcRunning, stPreReady, stPreRunning };
    enum Event { evAbort_, evCopHaltRsp, evCopRegisterOk, evCopRunOk, evPreCancelOk, evPreStartOk };

    // Follows one move: evCopRunOk leads from stProcReady to stPreReady, evPreStartOk to
    // stPreRunning, and evCopHaltRsp back to stProcReady. The halt row belongs to stProcRunning,
    // so it applies whether the preset was started or not. A preset that ends by itself raises no
    // event here; the channel stays in stPreRunning until the halt.
    vorn::Tables tables() {
        using namespace vorn::rows;
        using T = vlscchn;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni,          top,           initial(stUnregistered)},
            {stUnregistered, stIni},
            {stRegistered,   stIni,         initial(stProcReady)},
            {stProcReady,    stRegistered},
            {stProcRunning,  stRegistered,  initial(stPreReady)},
            {stPreReady,     stProcRunning},
            {stPreRunning,   stProcRunning},
        };
        static constexpr Transition<T, State> transitions[] = {
            {stUnregistered, evCopRegisterOk, stRegistered},
            {stRegistered,   evAbort_,        stUnregistered},
            {stProcReady,    evCopRunOk,      stProcRunning},
            {stProcRunning,  evCopHaltRsp,    stProcReady},
            {stPreReady,     evPreStartOk,    stPreRunning},
            {stPreRunning,   evPreCancelOk,   stPreReady},
        };
        // clang-format on
        return tablesOf<states, transitions>(this);
    }

    vorn::fsm fsm_{tables()};
};

/// Sends the selected camera to the point or the area that the operator marks on the sheet. Each camera's moves run
/// as its own coordinated process, begun once, run before and halted after each move; the events of every camera
/// leave tags on its channel, which the object works through one channel at a time.
class vlsheetctrl : public vorn::applobjct {
    // clang-format off
    enum State {
        stIni, stRscFault, stRscReady, stCopReg, stCopRegSelEvt, stOperational, stIdle, stProcessQueue, stCopHalt,
        stPreStart, stPreCancel, stQueryRange, stCopRun, stCopProcBegin, stFailure
    };
    // clang-format on
    enum Event { evDeliver = vorn::firstClassEvent, evProcessQueue, evRsp };

    using Presets = MultiPort<ipreset::Client, vlscchn>;
    using Channel = Presets::Channel;

    CopPort CopCtrl{this,
                    "CopCtrl",
                    required,
                    {.cbRespond =
                         [this](std::int16_t status) {
                             diagn(".CopCtrl_cbRespond() %d\n", status);
                             // An answer has arrived, so copCode() has to report its result again
                             // and not the failure of an earlier send.
                             copUnsent = false;
                             fsm_event(evRsp);
                         },
                     .cbProcLevel = [this] { CopCtrl_cbProcess(false); },
                     .cbProcRun = [this] { CopCtrl_cbProcess(true); },
                     .cbNotify = on(&vlsheetctrl::CopCtrl_cbNotify)}};
    Presets CamPreset{this, "CamPreset", plain, [this](Channel& channel) {
                          return ipreset::Client::Handlers{
                              .cbOpen = on(&vlsheetctrl::CamPreset_cbOpen, channel),
                              .cbClose = on(&vlsheetctrl::CamPreset_cbClose, channel),
                              .cbRespond =
                                  [this, &channel](std::int16_t status) {
                                      diagn(".CamPreset_cbRespond(): %s: %d\n", channel.name, status);
                                      preUnsent = false;
                                      fsm_event(evRsp);
                                  },
                              .cbDone = [this, &channel] { preset_ended(channel, ".CamPreset[ %s ].cbDone()\n"); },
                              .cbFault = [this, &channel] { preset_ended(channel, ".CamPreset[ %s ].cbFault()\n"); }};
                      }};
    vorn::Pointer PosIf{
        this, "PosIf", {.onDeliver = on(&vlsheetctrl::PosIf_onDeliver), .onAbort = [this](PanelKey session) {
                            tool_abort(session, ".PosIf_onAbort()\n");
                        }}};
    vorn::Pointer AreaIf{
        this, "AreaIf", {.onDeliver = on(&vlsheetctrl::AreaIf_onDeliver), .onAbort = [this](PanelKey session) {
                             tool_abort(session, ".AreaIf_onAbort()\n");
                         }}};
    Attr<Mrcrd> XDir{this, "XDir", {.columns = {DirDef::Id, DirDef::Direction}}, required};
    Attr<Mrcrd> YDir{this, "YDir", {.columns = {DirDef::Id, DirDef::Direction}}, required};
    Attr<Mrcrd> ViewSize{
        this, "ViewSize", {.columns = {ViewSizeDef::Id, ViewSizeDef::ViewSize, ViewSizeDef::CamChipSize}}};
    Attr<double> SheetOffsX{this, "SheetOffsX", {.init = 0.0, .min = -999999.0, .max = 999999.0}};
    Attr<Str> DimTrav{this, "DimTrav"};
    Attr<Str> DimTrig{this, "DimTrig"};
    Attr<Str> DimZoom{this, "DimZoom"};
    Attr<Str> GotoProc{this, "GotoProc", required};
    Attr<Str> SelectEvt{this, "SelectEvt", required};

    Str selected;
    std::int32_t selectEvent = 0;
    std::size_t walk = 0;   ///< the channel whose process is begun next
    Channel* cur = nullptr; ///< the channel being worked on
    bool copUnsent = false; ///< the latest coordination request could not be sent
    bool preUnsent = false; ///< nor the latest preset request
    Mrcrd ranges{ipreset::rdfRangeDef(), 3};

    static Str nameOf(const Channel* channel) { return channel ? channel->name : Str("NULL"); }

    // The code of the latest coordination request: -1 if it could not be sent, otherwise what the
    // answer brought. It describes one request only, so it has to be read before the next one is
    // sent.
    std::int16_t copCode() const { return copUnsent ? std::int16_t(-1) : std::int16_t(CopCtrl.retval()); }
    // Gives -1 without a current channel too, so code that has checked for a negative value may
    // use cur.
    std::int16_t preCode() const { return preUnsent || !cur ? std::int16_t(-1) : std::int16_t(cur->retval()); }
    // A request that was not sent gets no answer, so evRsp is raised here; otherwise the waiting
    // state would not be left. In stCopProcBegin, for example, status -1 makes copCode() -1, and
    // CopRetFailed leads to stFailure.
    void sentCop(int status) {
        copUnsent = status < 0;
        if (copUnsent)
            fsm_event(evRsp);
    }
    // The same for presets: if the start in stPreStart cannot be sent, PreRspOk fails and the
    // process is halted.
    void sentPre(int status) {
        preUnsent = status < 0;
        if (preUnsent)
            fsm_event(evRsp);
    }

    void enable_tools(bool on) {
        PosIf.enable(on);
        AreaIf.enable(on);
    }

    // Deliveries

    /// The selected camera's channel, if a move of `session` may be given to it.
    Channel* accept(PanelKey session, const char* who) {
        Channel* channel = CamPreset.find(selected);
        diagn(fmt::format(".{}_onDeliver(): curChn: %s\n", who), nameOf(channel));
        // The first condition that applies is the one traced, and the null test has to stay in
        // front because the others use the channel. The session that owns the move may deliver
        // again, which gives a running move a new target.
        const char* skip = !channel                                                         ? "curChn == NULL"
                           : !channel->isopen()                                             ? "curChn closed"
                           : channel->data.level != icopctrl::Level::lvRun                  ? "procLevel != lvRun"
                           : channel->data.session != 0 && channel->data.session != session ? "other active session"
                                                                                            : nullptr;
        if (skip) {
            diagn(fmt::format(".{}_onDeliver: %s -> skip delivery\n", who), skip);
            return nullptr;
        }
        return channel;
    }

    std::optional<std::pair<Direction, Direction>> directions(const char* who) const {
        const Direction dx = directionOf(*XDir, selected), dy = directionOf(*YDir, selected);
        // Only a missing entry refuses the delivery. Other faults pass, and signOf turns them into
        // 0.
        if (dx.fault == Direction::Fault::missing || dy.fault == Direction::Fault::missing) {
            diagn(fmt::format(".{}_onDeliver: ERROR - XDir/YDir missing\n", who));
            return std::nullopt;
        }
        return std::pair{dx, dy};
    }

    static double signOf(const Direction& d) { return d.fault == Direction::Fault::none ? d.sign : 0.0; }

    void deliver(Channel& channel, PanelKey session, std::initializer_list<std::pair<Str, double>> target) {
        Mrcrd rows(ipreset::rdfPresetDef());
        for (const auto& [dim, pos] : target)
            rows.append().set(Pos::Dim, dim).set(Pos::Pos, pos);
        // The new target replaces an older one, so only the latest delivery of a camera counts.
        channel.data.target = std::move(rows);
        channel.data.session = session;
        channel.data.tags |= Deliver;
        // Set before the event, because enter_stQueryRange sends its query through cur.
        cur = &channel;
        fsm_event(evDeliver);
    }

    void PosIf_onDeliver(PanelKey session, const Str& text) {
        Channel* channel = accept(session, "PosIf");
        const auto dirs = channel ? directions("PosIf") : std::nullopt;
        if (!dirs)
            return;
        const double dx = signOf(dirs->first), dy = signOf(dirs->second);
        diagn(".PosIf_onDeliver:  dx=%d, dy=%d, x0=%f\n", std::int32_t(dx), std::int32_t(dy), *SheetOffsX);
        // Text that is not a point ends the delivery before target, session or tags are touched.
        const auto point = vorn::fromText<vorn::Dpnt>(text);
        if (!point)
            return;
        diagn(".PosIf_onDeliver:  praesentationskoordinaten: x: %f, y: %f\n", point->x, point->y);
        const vorn::Dpnt axes = sheet::axesOf(*point, dx, dy, *SheetOffsX);
        diagn(".PosIf_onDeliver:  werkzeugkoordinaten:       x: %f, y: %f\n", axes.x, axes.y);
        // The point sets no zoom, so the target has two rows; clip() then traces the zoom as not
        // found and goes on.
        deliver(*channel, session, {{*DimTrav, axes.x}, {*DimTrig, axes.y}});
    }

    /// The camera goes to the area's first corner, with the zoom at which the area fills its view.
    void AreaIf_onDeliver(PanelKey session, const Str& text) {
        Channel* channel = accept(session, "AreaIf");
        const auto dirs = channel ? directions("AreaIf") : std::nullopt;
        if (!dirs)
            return;
        const double dx = signOf(dirs->first), dy = signOf(dirs->second);
        diagn(".AreaIf_onDeliver: dx=%d, dy=%d, x0=%f\n", std::int32_t(dx), std::int32_t(dy), *SheetOffsX);
        const auto area = vorn::fromText<vorn::Drect>(text);
        if (!area)
            return;
        const double w = area->x1 - area->x0, h = area->y1 - area->y0;
        diagn(".AreaIf_onDeliver: praesentationskoordinaten: x: %f, y: %f, w: %f, h: %f\n", area->x0, area->y0, w, h);
        const vorn::Dpnt axes = sheet::axesOf({area->x0, area->y0}, dx, dy, *SheetOffsX);
        const auto view = sheet::viewSizeOf(*ViewSize, selected);
        // An area needs the view size to compute its zoom, whereas a point does not; without it
        // nothing is delivered.
        if (!view) {
            diagn(".ViewSize(): FAIL - ViewSize missing\n");
            return;
        }
        diagn(".AreaIf_onDeliver() CamID=%s ViewSize(): X=%f Y=%f \n", selected, view->x, view->y);
        const auto atLeastOne = [](double v) { return v > 1.0 ? v : 1.0; }; // NaN too gives 1
        // The smaller quotient makes the whole area fit: a view of 800 by 600 and an area of 200
        // by 100 give 4 and 6, so the zoom is 4. Sides below 1 count as 1, so an area of no size
        // gives 600, which clip() later limits to the zoom range.
        const double zoom = std::min(view->x / atLeastOne(w), view->y / atLeastOne(h));
        diagn(".AreaIf_onDeliver: werkzeugkoordinaten: x: %f, y: %f, zoom: %f\n", axes.x, axes.y, zoom);
        deliver(*channel, session, {{*DimTrav, axes.x}, {*DimTrig, axes.y}, {*DimZoom, zoom}});
    }

    void tool_abort(PanelKey session, const char* trace) {
        diagn(trace);
        // The channel is found by its session and not by the selected camera, since the selection
        // may have changed after the delivery.
        for (Channel& channel : CamPreset)
            if (channel.data.session == session) {
                // Releases the camera at once, while the Cancel tag sees to it that a running
                // preset is cancelled and the process halted.
                channel.data.session = 0;
                channel.data.tags |= Cancel;
            }
        fsm_event(evProcessQueue);
    }

    // Callbacks

    void CopCtrl_cbNotify() {
        const icopctrl::Coordination& notice = CopCtrl.notice();
        diagn(".CopCtrl_cbNotify(): %s\n", notice.Text);
        // The selection event is known by the handle taken at its registration; a notice with
        // another handle must not change the selected camera.
        if (notice.Handle != selectEvent) {
            diagn(".CopCtrl_cbNotify: Event-Handler %p unbekannt\n", notice.Handle);
            return;
        }
        selected = notice.Text;
        // The tools follow the selection: they are enabled only if the newly selected camera has
        // an open preset channel.
        enable_tools(selectedOpen());
    }

    bool selectedOpen() const {
        const Channel* channel = CamPreset.find(selected);
        diagn(".getPreChannelIfAvail( %s ): CamPreset[ %s ] %s\n", selected, selected,
              !channel            ? "not found"
              : channel->isopen() ? "ok"
                                  : "closed");
        return channel && channel->isopen();
    }

    void CopCtrl_cbProcess(bool run) {
        const char* who = run ? "CopCtrl_cbProcRun" : "CopCtrl_cbProcLevel";
        Channel* channel = nullptr;
        // The callback does not name a camera, so the channel is looked up by the process that the
        // notice concerns.
        for (Channel& each : CamPreset)
            if (CopCtrl.concerns(each.data.process))
                channel = &each;
        if (!channel) {
            diagn(".channel_from_procHndl( %p ): associated channel not found\n", CopCtrl.notice().Handle);
            diagn(fmt::format(".{}(): ERROR: Prozess-Handler %p unbekannt\n", who), CopCtrl.notice().Handle);
            return;
        }
        channel->data.level = channel->data.process.level();
        diagn(fmt::format(".{}(): %s.procLevel = %s\n", who), channel->name, levelText(channel->data.level));
        const bool mayRun = channel->data.level == icopctrl::Level::lvRun;
        // A level callback that reports lvRun only renews the stored level. A run callback at
        // lvRun sets CopProcRun; any callback below lvRun sets Cancel. If both tags are set,
        // Cancel wins, because toPreStart refuses a channel that carries it.
        if (!run && mayRun)
            return;
        if (run)
            channel->data.tags |= CopProcRun;
        if (!mayRun)
            channel->data.tags |= Cancel;
        fsm_event(evProcessQueue);
    }

    void CamPreset_cbOpen(Channel& channel) {
        // Only the selected camera controls the tools; the opening of another channel is merely
        // traced.
        const bool mine = channel.name == selected;
        if (mine)
            enable_tools(true);
        diagn(".CamPreset_cbOpen(): %s, %s\n", channel.name, mine ? "enable iactforms" : "");
    }

    void CamPreset_cbClose(Channel& channel) {
        const bool mine = channel.name == selected;
        if (mine)
            enable_tools(false);
        diagn(".CamPreset_cbClose(): %s, %s\n", channel.name, mine ? "disable iactforms" : "");
        // The process may still run for a camera that can no longer be reached, so the closing is
        // treated like a cancelled move.
        channel.data.tags |= Cancel;
        fsm_event(evProcessQueue);
    }

    void preset_ended(Channel& channel, const char* trace) {
        diagn(trace, channel.name);
        // Leads to the halt through toCopHalt, without a cancel, since the preset has already
        // ended.
        channel.data.tags |= PreDone;
        fsm_event(evProcessQueue);
    }

    // Start-up

    void enter_stRscReady() {
        for (Channel& channel : CamPreset) {
            channel.data.session = 0;
            channel.data.tags = 0;
        }
    }

    // Serves as the exit of stRscReady and as the action of the evRscChange rows. It brings the
    // channels and their machines back to the unregistered state, so that start-up can begin their
    // processes again, and drops cur so that no step continues with an old channel.
    void CltpAbort() {
        for (Channel& channel : CamPreset) {
            channel.abort();
            channel.data.session = 0;
            channel.data.tags = 0;
            channel.data.evAbort();
        }
        CopCtrl.abort();
        cur = nullptr;
    }

    void enter_stCopReg() {
        diagn(".enter_stCopReg()\n");
        sentCop(CopCtrl.register_());
    }
    void enter_stCopRegSelEvt() {
        diagn(".enter_stCopRegSelEvt()\n");
        sentCop(CopCtrl.event_register(*SelectEvt, ""));
    }
    bool CopRetFailed() const { return copCode() < 0; }
    // This guard also sets the walk to its start. Without cameras it fails, and the next row goes
    // straight to stOperational.
    bool PreIt_First() {
        walk = 0;
        return walk < CamPreset.size();
    }
    // Moves the walk on while the guard is tested, so it may be asked only once for an answer.
    // With three cameras walk goes 1, 2, 3, and at 3 the row for stOperational is taken.
    bool PreIt_Next() { return ++walk < CamPreset.size(); }
    void FinalizeRegSelEvt() {
        // The answer to the registration brings both the event's handle and the camera that is
        // selected at this moment, so no notice is needed to learn the first selection.
        selectEvent = CopCtrl.notice().Handle;
        selected = CopCtrl.notice().Text;
        diagn(".FinalizeRegSelEvt:   selevthndl=%p, selcam=%s\n", selectEvent, selected);
    }
    void enter_stCopProcBegin() {
        diagn(".enter_stCopProcBegin()\n");
        // cur holds on to this channel, because PreIt_Next has already advanced walk when
        // FinalizeProcBegin handles the answer.
        cur = &CamPreset[walk];
        sentCop(CopCtrl.begin(cur->data.process, {*GotoProc, cur->name}, {.argument = cur->name}));
    }
    void FinalizeProcBegin() {
        if (!cur)
            return;
        cur->data.level = cur->data.process.level();
        diagn(".vlsheetctrl_FinalizeProcBegin:   %s.m_prochndl=%p\n", cur->name, cur->data.process.handle());
        // Takes the channel's machine to stProcReady. The row with CopRetFailed is tested earlier,
        // so a failed begin does not get here.
        cur->data.CopRegisterRsp(copCode());
    }

    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        // Reached only after the walk over the cameras, so no delivery is accepted before their
        // processes have begun.
        svrp_open();
        enable_tools(selectedOpen());
    }
    // A move

    void enter_stQueryRange() {
        diagn(".enter_stQueryRange()\n");
        // The rows are also the place for the answer, so their number and dimension names are set
        // up again before each query. At least three rows are needed for the writes below.
        ranges.resize(std::max<std::size_t>(ranges.size(), 3));
        ranges.set(0, Range::Dim, *DimTrav);
        ranges.set(1, Range::Dim, *DimTrig);
        ranges.set(2, Range::Dim, *DimZoom);
        sentPre(cur ? cur->range_query(&ranges) : -1);
    }

    /// The traverse and the zoom are clamped into their ranges, the web direction, which is endless, wrapped.
    void clip() {
        diagn(".leave_stQueryRange()\n");
        // After a failed query the ranges say nothing about this camera, and the target stays as
        // delivered. The test also covers an empty cur.
        if (preCode() < 0)
            return;
        Mrcrd& target = cur->data.target;
        for (const auto& [dim, wrap] : {std::pair{*DimTrav, false}, {*DimTrig, true}, {*DimZoom, false}}) {
            const std::size_t t = target.find(Pos::Dim, dim), r = ranges.find(Range::Dim, dim);
            // A dimension missing on either side is passed over and the others are still limited.
            // This is the normal case for the zoom of a point.
            if (t >= target.size() || r >= ranges.size()) {
                diagn(".leave_stQueryRange: \"%s\" not found in mrcrd\n", dim);
                continue;
            }
            const auto p = target.tryGet(t, Pos::Pos);
            const auto min = ranges.tryGet(r, Range::Min), max = ranges.tryGet(r, Range::Max);
            if (!p || !min || !max) {
                diagn(".leave_stQueryRange: ERROR: Pos-,Min-,Max-attribute not found in mrcrd[ \"%s\" ]\n", dim);
                continue;
            }
            // The limits may come in either order: Min 100 and Max 0 give lo 0 and hi 100.
            const double lo = std::min(*min, *max), hi = std::max(*min, *max);
            const double clipped = wrap ? sheet::wrapInto(lo, hi, *p) : sheet::clampInto(lo, hi, *p);
            diagn(wrap ? ".leave_stQueryRange(): wrap(%f): %f\n" : ".leave_stQueryRange(): clamp(%f): %f\n", *p,
                  clipped);
            diagn(".leave_stQueryRange: clip: %f--[%f,%f]-->%f\n", *p, lo, hi, clipped);
            target.set(t, Pos::Pos, clipped);
        }
    }
    bool curPreRunning() const { return cur && cur->data.isPreRunning(); }
    bool curProcReady() const { return cur && cur->data.isProcReady(); }
    // Taken when the preset is not running and the process is not ready to be run, as when it has
    // been run but its preset still waits for CopProcRun. The clipped target stays on the channel,
    // so the later preset start uses it, and the Deliver tag has done its work.
    void clip_and_wait() {
        clip();
        if (cur)
            cur->data.tags &= ~Deliver;
    }

    void enter_stCopRun() {
        diagn(".enter_stCopRun()\n");
        sentCop(cur ? CopCtrl.run(cur->data.process, false) : -1);
    }
    // An accepted run does not start the preset yet; that waits for the CopProcRun tag from the
    // callback. The target stays on the channel until then, so Deliver can be dropped.
    void CopRunRsp() {
        if (!cur)
            return;
        cur->data.CopRunRsp(copCode());
        cur->data.tags &= ~Deliver;
    }

    void enter_stPreStart() {
        diagn(".enter_stPreStart()\n");
        sentPre(cur ? cur->start(cur->data.target) : -1);
    }
    // If the start fails, the process would run without a move, so the other row halts it.
    bool PreRspOk() const { return preCode() >= 0; }
    void PreStartRsp() {
        if (cur)
            cur->data.PreStartRsp(preCode());
    }

    void enter_stPreCancel() {
        diagn(".enter_stPreCancel()\n");
        sentPre(cur ? cur->cancel() : -1);
    }
    // Tells whether the cancelled preset makes way for a new target or ends the move. Cancel
    // outweighs Deliver, so a target that comes together with an abort is not started.
    bool cancelForNewTarget() const { return cur && !(cur->data.tags & Cancel) && (cur->data.tags & Deliver); }
    // The process keeps running between the old and the new preset; only the preset is replaced,
    // without a halt and a new run.
    void PreCancelToStart() {
        if (!cur)
            return;
        cur->data.PreCancelRsp(preCode());
        cur->data.tags &= ~Deliver;
    }
    void PreCancelToHalt() {
        if (!cur)
            return;
        cur->data.PreCancelRsp(preCode());
        // Both requests are settled by the halt that follows. A target delivered during the cancel
        // is dropped with them.
        cur->data.tags &= ~(Cancel | Deliver);
    }

    void enter_stCopHalt() {
        diagn(".enter_stCopHalt()\n");
        sentCop(cur ? CopCtrl.halt(cur->data.process) : -1);
    }
    /// A failed halt counts as done.
    void CopHaltRsp() {
        if (!cur)
            return;
        cur->data.CopHaltRsp();
        // Frees the camera for any session. Of the tags only Cancel is removed; others that
        // arrived during the halt wait for the next turn in the queue.
        cur->data.session = 0;
        cur->data.tags &= ~Cancel;
    }

    // Takes the first tagged channel in the order of CamPreset. The states that handle a move
    // return here, so tags set while another request was waiting are found even though
    // evProcessQueue has a row only in stIdle.
    void enter_stProcessQueue() {
        diagn(".enter_stProcessQueue()\n");
        cur = nullptr;
        for (Channel& channel : CamPreset)
            if (channel.data.tags != 0) {
                cur = &channel;
                break;
            }
    }
    void leave_stProcessQueue() {
        diagn(".leave_stProcessQueue()\n");
        // The guards have read the tags by now, so they are cleared on the way out, before the
        // next request is sent. Tags that appear later therefore belong to something new: a
        // Deliver seen at the end of stPreCancel, when it was entered from here, came in during
        // the cancel.
        if (cur)
            cur->data.tags = 0;
    }
    bool noneTagged() const { return !cur; }
    // Uses cur without a test, like the guards after it, because the row with noneTagged is tried
    // first.
    bool toPreCancel() const { return cur->data.isPreRunning() && (cur->data.tags & Cancel); }
    // Needs the run callback, not just an accepted run, and a process that is still wanted.
    bool toPreStart() const {
        return cur->data.isPreReady() && !(cur->data.tags & Cancel) && (cur->data.tags & CopProcRun);
    }
    // Covers a cancel before the preset was started and the end of a preset. A cancel during a
    // running preset is caught by toPreCancel in an earlier row, so the preset is stopped before
    // the process.
    bool toCopHalt() const { return cur->data.isProcRunning() && (cur->data.tags & (Cancel | PreDone)); }
    /// The tags that no row handles are dropped; the next channel with tags follows.
    bool dropTags() const {
        // Cancel for a camera whose process does not run needs no action and no trace, as when an
        // idle channel closes.
        if (!(cur->data.tags & Cancel))
            diagn(".guard_stProcessQueue_evTrans_stIdle(): ERROR: don't know how to handle tag %s in channel %s "
                  "(%p)\n",
                  tagText(cur->data.tags), cur->name, cur->data.process.handle());
        return true;
    }

    void enter_stIdle() { run(); }
    void leave_stIdle() { halt(); }

    // Configuration

    void attr_preupd() override {
        // cur points into CamPreset, whose channels change with the list of cameras, so the
        // pointer must not outlive the change.
        if (CamPreset.pairs().changed())
            cur = nullptr;
    }

    bool attr_check() override {
        const vorn::Mstrpair& cameras = CamPreset.pairs().next();
        if (cameras.empty())
            return true;
        // Directions are checked only when both tables are filled. Then each camera needs a
        // faultless entry in both, or the new values are refused.
        if (!XDir.next().empty() && !YDir.next().empty())
            for (const auto& [camera, address] : cameras)
                if (directionOf(XDir.next(), camera).fault != Direction::Fault::none ||
                    directionOf(YDir.next(), camera).fault != Direction::Fault::none)
                    return false;
        // An empty ViewSize is accepted. A filled one needs an entry for each camera, with neither
        // side negative; 0 passes.
        if (ViewSize.next().empty())
            return true;
        for (const auto& [camera, address] : cameras) {
            const auto view = sheet::viewSizeOf(ViewSize.next(), camera);
            if (!view)
                return false;
            if (view->x < 0 || view->y < 0) {
                diagn(".attr_check(): invalid 'ViewSize' value, (%f,%f)\n", view->x, view->y);
                return false;
            }
            diagn(".attr_check(): 'ViewSize' value, (%f,%f)\n", view->x, view->y);
        }
        return true;
    }

    /// Other cameras need their processes too.
    void attr_postupd() override {
        if (XDir.changed() || YDir.changed() || ViewSize.changed() || SheetOffsX.changed() || DimTrav.changed() ||
            DimTrig.changed() || DimZoom.changed() || GotoProc.changed() || SelectEvt.changed() ||
            CamPreset.pairs().changed())
            rsc_change();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = vlsheetctrl;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stRscFault,     top,           leaf,              traceEntry,               traceExit},
            {stRscReady,     top,           initial(stCopReg), &T::enter_stRscReady,     &T::CltpAbort},
            {stCopReg,       stRscReady,    leaf,              &T::enter_stCopReg},
            {stCopRegSelEvt, stRscReady,    leaf,              &T::enter_stCopRegSelEvt},
            {stOperational,  stRscReady,    initial(stIdle),   &T::enter_stOperational,  closeServers},
            {stIdle,         stOperational, leaf,              &T::enter_stIdle,         &T::leave_stIdle},
            {stProcessQueue, stOperational, leaf,              &T::enter_stProcessQueue, &T::leave_stProcessQueue},
            {stCopHalt,      stOperational, leaf,              &T::enter_stCopHalt},
            {stPreStart,     stOperational, leaf,              &T::enter_stPreStart},
            {stPreCancel,    stOperational, leaf,              &T::enter_stPreCancel},
            {stQueryRange,   stOperational, leaf,              &T::enter_stQueryRange},
            {stCopRun,       stOperational, leaf,              &T::enter_stCopRun},
            {stCopProcBegin, stRscReady,    leaf,              &T::enter_stCopProcBegin},
            {stFailure,      stRscReady,    leaf,              traceEntry,               traceExit},
        };
        // Rows with the same state and event are tried from top to bottom, so a guarded row has to
        // stand above the unguarded one that catches the rest. In stQueryRange, a running preset
        // is cancelled, a ready process is run, and anything else returns to the queue. The
        // evRscChange rows start again at stCopRegSelEvt, so the registration in stCopReg is not
        // repeated, and they are also the way out of stFailure.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stCopReg,       evRsp,          stCopRegSelEvt},
            {stCopRegSelEvt, evRscChange,    stCopRegSelEvt, then(&T::CltpAbort)},
            {stCopRegSelEvt, evRsp,          stFailure,      when(&T::CopRetFailed)},
            {stCopRegSelEvt, evRsp,          stCopProcBegin, when(&T::PreIt_First), then(&T::FinalizeRegSelEvt)},
            {stCopRegSelEvt, evRsp,          stOperational,  then(&T::FinalizeRegSelEvt)},
            {stOperational,  evRscChange,    stCopRegSelEvt, then(&T::CltpAbort)},
            {stIdle,         evDeliver,      stQueryRange},
            {stIdle,         evProcessQueue, stProcessQueue},
            {stProcessQueue, evTrans,        stIdle,         when(&T::noneTagged)},
            {stProcessQueue, evTrans,        stPreCancel,    when(&T::toPreCancel)},
            {stProcessQueue, evTrans,        stPreStart,     when(&T::toPreStart)},
            {stProcessQueue, evTrans,        stCopHalt,      when(&T::toCopHalt)},
            {stProcessQueue, evTrans,        stProcessQueue, when(&T::dropTags)},
            {stCopHalt,      evRsp,          stProcessQueue, then(&T::CopHaltRsp)},
            {stPreStart,     evRsp,          stProcessQueue, when(&T::PreRspOk), then(&T::PreStartRsp)},
            {stPreStart,     evRsp,          stCopHalt,      then(&T::PreStartRsp)},
            {stPreCancel,    evRsp,          stPreStart,     when(&T::cancelForNewTarget), then(&T::PreCancelToStart)},
            {stPreCancel,    evRsp,          stCopHalt,      then(&T::PreCancelToHalt)},
            {stQueryRange,   evRsp,          stPreCancel,    when(&T::curPreRunning), then(&T::clip)},
            {stQueryRange,   evRsp,          stCopRun,       when(&T::curProcReady), then(&T::clip)},
            {stQueryRange,   evRsp,          stProcessQueue, then(&T::clip_and_wait)},
            {stCopRun,       evRsp,          stProcessQueue, then(&T::CopRunRsp)},
            {stCopProcBegin, evRscChange,    stCopRegSelEvt, then(&T::CltpAbort)},
            {stCopProcBegin, evRsp,          stFailure,      when(&T::CopRetFailed)},
            {stCopProcBegin, evRsp,          stCopProcBegin, when(&T::PreIt_Next), then(&T::FinalizeProcBegin)},
            {stCopProcBegin, evRsp,          stOperational,  then(&T::FinalizeProcBegin)},
            {stFailure,      evRscChange,    stCopRegSelEvt, then(&T::CltpAbort)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_vlsheetctrl = vorn::applclass<vlsheetctrl>("vlsheetctrl");

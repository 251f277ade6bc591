/*
 * Moves a camera by way of three ports: the process coordination, a preset service and the record
 * written by the remote driver. Start-up registers with the coordination, registers for the record
 * and begins the process; a refusal on this way leads to stFailure. After that the callbacks note
 * what happened in flags, through compute, and raise evChg, while stCheck reads the flags and
 * picks one action: cancel, halt, run or preset start. Each action state sends one request, waits
 * for its answer and returns to stCheck, so these requests go out one after another.
 */
#include "ifaces/vistral_ifc/iposprst.hpp"
#include "ifaces/vistral_ifc/ircrdlisten.hpp"
#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/common/coordination/cop_port.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/display/mode_config.hpp"
#include "plugins/vistral_plugin/presets/product_frame.hpp"
#include "plugins/vistral_plugin/remote/remote_position.hpp"

namespace {

using vorn::Mrcrd;
using vorn::Str;
using namespace icopctrl::Level;

namespace RemotePos = RemdataDef;

namespace ModeCfgDef = vistral::ModeCfgDef;

namespace CamDef = iposdata::VlCamera;
namespace FlashDef = iposdata::VlFlash;
namespace ViewDef = iposdata::ViewBuf;

/// What happened, as `stCheck` judges it.
enum class Happening {
    // The transition table reports the answers to requests (evCancelDone, evHaltDone, evRunDone,
    // evStartDone, evStartFault) through happened; the other values come from callbacks.
    evPrstDone,
    evPrstFault,
    evCancelDone,
    evHaltDone,
    // The run request was answered; that the process really runs is told later by evRunning.
    evRunDone,
    evStartDone,
    evStartFault,
    evPosStart,
    evPosStop,
    evDisable,
    evLevelUp,
    evLevelDown,
    evRunning
};

/// Moves one camera to the rectangles that an outside driver asks for, with a configured view and flash, each move
/// inside a run of its coordinated process. A continuous request keeps the process until a stop.
class remposctrl : public vorn::applobjct {
    // clang-format off
    enum State {
        stIni, stRscFault, stRscReady, stCopReg, stPosReg, stCopProcBegin, stFailure, stOperational, stCheck, stIdle,
        stPresetStart, stCopRun, stCopHalt, stPresetCancel
    };
    // clang-format on
    enum Event { evPrstRsp, evCopRsp, evChg, evPosdataRsp };

    // cbRespond answers a request, cbProcLevel tells a new level and cbProcRun that the run has
    // begun. The answer to a run request alone does not set running.
    CopPort scpCopCtrl{this,
                       "scpCopCtrl",
                       required,
                       {.cbRespond = traced(".scpCopCtrl_cbRespond() %d\n", raise(evCopRsp)),
                        .cbProcLevel = on(&remposctrl::scpCopCtrl_cbProcLevel),
                        .cbProcRun = on(&remposctrl::scpCopCtrl_cbProcRun)}};
    // cbRespond answers set and cancel. The end of the preset is reported apart from it, by cbDone
    // or cbFault, possibly long after stPresetStart was left.
    Port<iposprst::Client> scpPosPreset{
        this,
        "scpPosPreset",
        required,
        {.cbRespond = traced(".scpPosPreset_cbRespond(): %d\n", raise(evPrstRsp)),
         .cbDone = [this] { preset_end(".scpPosPreset_cbDone()\n", Happening::evPrstDone); },
         .cbFault = [this] { preset_end(".scpPosPreset_cbFault()\n", Happening::evPrstFault); }}};
    Port<ircrdlisten::Client> scpPosdata{this,
                                         "scpPosdata",
                                         required,
                                         {.cbRespond =
                                              [this](std::int16_t) {
                                                  diagn(".scpPosdata_cbRespond()\n");
                                                  fsm_event(evPosdataRsp);
                                              },
                                          .cbChg = on(&remposctrl::scpPosdata_cbChg)}};
    // Enabled on entering stOperational and disabled on leaving it, so the operator can switch
    // only while the process is begun.
    vorn::Activator EnableActIf{this,
                                "EnableActIf",
                                {.onActivate = on(&remposctrl::EnableActIf_onActivate),
                                 .onAbort = [this] { diagn(".EnableActIf_onAbort()\n"); }},
                                {.enabled = false}};
    vorn::StrDisplay EnableDspIf{this,
                                 "EnableDspIf",
                                 {.onGetInfo = [] { return Str{}; },
                                  .onGetValue =
                                      [this] {
                                          diagn(".EnableDspIf_onGetValue()\n");
                                          return Str(enabled ? "ACTIVE" : "INACTIVE");
                                      }}};
    vorn::StrDisplay StateDspIf{this,
                                "StateDspIf",
                                {.onGetInfo = [] { return Str{}; },
                                 .onGetValue =
                                     [this] {
                                         diagn(".StateDspIf_onGetValue()\n");
                                         return Str(stateDisplay == 0 ? "ACTIVE" : "INACTIVE");
                                     }}};
    Port<idigin::Server> spState{this, "spState", {.getState = [this] {
                                     diagn(".spState_getState = %d\n", 1);
                                     return true;
                                 }}};
    Attr<std::int16_t> KX{this, "KX", {.init = 1, .min = -1, .max = 1}, restarts};
    Attr<std::int16_t> KY{this, "KY", {.init = 1, .min = -1, .max = 1}, restarts};
    Attr<double> SheetOffsX{this, "SheetOffsX", {.init = 0, .min = -999999, .max = 999999}, restarts}; // mm
    // Picks the row of ModeCfg by its ModeName. Both are read on entering stOperational, so a new
    // value takes effect at the next entry.
    Attr<Str> FullMode{this, "FullMode", required};
    Attr<Str> GotoProc{this, "GotoProc", required | restarts};
    Attr<Str> CamName{this, "CamName", required | restarts};
    Attr<Str> FlashName{this, "FlashName", required | restarts};
    Attr<Mrcrd> ModeCfg{
        this,
        "ModeCfg",
        {.columns = {ModeCfgDef::ModeName, ModeCfgDef::ViewName, ModeCfgDef::PrevView, ModeCfgDef::NextView,
                     ModeCfgDef::SrcKey, ModeCfgDef::SrcRect, ModeCfgDef::DstRect}},
        required};

    CopProcess process;
    // The last level seen, kept so that scpCopCtrl_cbProcLevel can tell whether lvRun was reached
    // or left.
    std::int16_t level = lvNone;
    // Handed to scpPosdata by address and read by process_posdata; nothing in this class writes to
    // it.
    Mrcrd remote;
    // A single row that each accepted request overwrites. A preset start therefore sends the
    // newest rectangle, however many requests were counted before it.
    Mrcrd camera{{CamDef::SrcKey, CamDef::CamRect}, 1};
    Mrcrd flashes{{FlashDef::SrcKey, FlashDef::Name, FlashDef::Intensity}};
    Mrcrd view{
        {ViewDef::ViewName, ViewDef::SrcKey, ViewDef::PrevView, ViewDef::NextView, ViewDef::SrcRect, ViewDef::DstRect},
        1};
    vorn::Drect received;
    bool enabled = true;
    std::int32_t pending = 0; ///< accepted requests not yet taken by a preset start
    std::int32_t started = 0; ///< `pending` when the running preset was started; 0: none runs
    bool hold = false;        ///< the latest request is continuous
    bool release = false;     ///< the process is to be halted
    bool restart = false;     ///< a newer request came while a preset ran
    // From the report that the run has begun until the answer to the halt request.
    bool running = false;
    bool levelLost = false;
    // A run request was answered but the run has not been reported yet; keeps stCheck from asking
    // again.
    bool runDone = false;
    std::int16_t stateDisplay = 1; // "INACTIVE": no process runs before the first
    // Shared by the three ports. This works because each request sets it anew and its answer is
    // judged before the next request goes out.
    bool unsent = false;

    void EnableActIf_onActivate() {
        diagn(".EnableActIf_onActivate()\n");
        if (!enabled) {
            enabled = true;
        } else {
            // Disabling also sets release, so stCheck cancels a started preset first and then
            // halts the running process. Enabling only flips the flag.
            enabled = false;
            compute(Happening::evDisable);
            fsm_event(evChg);
        }
        EnableDspIf.update();
    }

    void scpCopCtrl_cbProcRun() {
        diagn(".scpCopCtrl_cbProcRun()\n");
        // A report that arrives after the level has already dropped must not count as running.
        if (!scpCopCtrl.concerns(process) || process.level() != lvRun)
            return;
        compute(Happening::evRunning);
        fsm_event(evChg);
    }

    void scpCopCtrl_cbProcLevel() {
        if (!scpCopCtrl.concerns(process))
            return;
        // The new level is stored even when no event follows, since check_run reads it. Only
        // reaching or leaving lvRun matters: a change between two other levels returns below
        // without an event.
        const std::int16_t old = std::exchange(level, process.level());
        diagn(".scpCopCtrl_cbProcLevel() old=%d new=%d\n", old, level);
        if (old == lvRun && level != lvRun)
            compute(Happening::evLevelDown);
        else if (old != lvRun && level == lvRun)
            compute(Happening::evLevelUp);
        else
            return;
        fsm_event(evChg);
    }

    void preset_end(const char* trace, Happening happening) {
        diagn(trace);
        compute(happening);
        fsm_event(evChg);
    }

    void scpPosdata_cbChg() {
        diagn(".scpPosdata_cbChg()\n");
        // Must come before process_posdata, which counts the request and overwrites the camera
        // row; a request made while disabled leaves no trace.
        if (!enabled)
            return;
        const auto request = process_posdata();
        if (!request)
            return;
        compute(*request);
        fsm_event(evChg);
    }

    /// What the remote record asks for: a start, a stop, or nothing.
    std::optional<Happening> process_posdata() {
        diagn(".remposctrl_process_posdata()\n");
        if (remote.empty())
            return std::nullopt;
        const auto row = remote[0];
        // Tested before anything is changed, so a record for another camera leaves hold, pending
        // and the camera row as they were.
        if (row[RemotePos::SrcKey] != *CamName) {
            diagn(".remposctrl_process_posdata failed - camname mismatch\n");
            return std::nullopt;
        }
        hold = false;
        // OneShot is accepted whatever Valid says. Without OneShot, Valid set means a continuous
        // request and Valid not set means stop.
        if (!row[RemotePos::OneShot]) {
            if (!row[RemotePos::Valid]) {
                // Without this, a cancelled preset would be started again, because evCancelDone
                // keeps pending unless the level was lost.
                pending = 0;
                return Happening::evPosStop;
            }
            hold = true;
        }
        received = row[RemotePos::CamRect];
        // A sign of 0 would send an endless rectangle; it counts as 1.
        const double kx = *KX == 0 ? 1 : *KX, ky = *KY == 0 ? 1 : *KY;
        const vorn::Drect converted = productToMachine(received, kx, ky, *SheetOffsX);
        camera.set(0, CamDef::SrcKey, *CamName);
        camera.set(0, CamDef::CamRect, converted);
        diagn(".remposctrl_prep_pos() in=%f,%f,%f,%f out=%f,%f,%f,%f \n", received.x0, received.y0, received.x1,
              received.y1, converted.x0, converted.y0, converted.x1, converted.y1);
        // Counted rather than flagged, so that the end of a preset can be told from the end of the
        // latest request: with started at 1, a second request makes pending 2 and the two no
        // longer match.
        ++pending;
        return Happening::evPosStart;
    }

    // Changes flags and the state display but sends no request. The caller returns to stCheck or
    // raises evChg, and stCheck then acts on the flags.
    void compute(Happening happening) {
        diagn(".compute\n\n");
        switch (happening) {
        case Happening::evPrstDone:
            diagn(".evPrstDone wait=%d pres=%d\n", pending, started);
            // Equal counts mean that no request came while the preset ran. With pending 1 and
            // started 1 the work is done and a one-shot request releases the process; with pending
            // 2 and started 1 the count stays and check_start begins the next preset.
            if (pending == started) {
                pending = 0;
                if (!hold)
                    release = true;
            }
            started = 0;
            break;
        case Happening::evPrstFault:
        case Happening::evStartFault:
            diagn(happening == Happening::evPrstFault ? ".evPrstFault\n" : ".evStartFault\n");
            // Unlike a normal end, a fault releases the process for a continuous request too. If a
            // newer request is waiting, the process is kept for it.
            if (pending == started) {
                pending = 0;
                release = true;
            }
            started = 0;
            break;
        case Happening::evCancelDone:
            diagn(".evCancelDone\n");
            // The pending count stays, so the request that caused the cancel is started next.
            // After a lost level it is dropped, and the move is not made up when the level
            // returns.
            restart = false;
            started = 0;
            if (levelLost)
                pending = 0;
            break;
        case Happening::evHaltDone:
            diagn(".evHaltDone\n");
            // A request that came during the halt is still in pending, so with running cleared
            // check_run asks for a new run.
            release = running = levelLost = false;
            showState(1);
            break;
        case Happening::evRunDone:
            diagn(".evRunDone\n");
            runDone = true;
            break;
        case Happening::evStartDone: diagn(".evStartDone\n"); break;
        case Happening::evPosStart:
            diagn(".evPosStart hold=%d\n", hold);
            // A new request takes back a release that has not been carried out yet, so the process
            // goes on and takes the move without a halt and a new run.
            release = false;
            // A started preset is cancelled in favour of the new rectangle; with none started,
            // check_start picks the request up by itself.
            if (started != 0)
                restart = true;
            break;
        case Happening::evPosStop:
            diagn(".evPosStop\n");
            release = true;
            break;
        case Happening::evDisable:
            diagn(".evDisable\n");
            release = true;
            break;
        case Happening::evLevelUp:
            diagn(".evLevelUp\n");
            levelLost = false;
            break;
        case Happening::evLevelDown:
            diagn(".evLevelDown\n");
            levelLost = true;
            // Lets check_run ask again once the level is back at lvRun; the earlier answer no
            // longer counts.
            runDone = false;
            break;
        case Happening::evRunning:
            diagn(".evRunning\n");
            running = true;
            runDone = false;
            showState(0);
            break;
        }
    }

    void showState(std::int16_t value) {
        stateDisplay = value;
        StateDspIf.update();
    }

    // started is not 0 from the preset start until its end, fault or cancel, so a cancel is asked
    // for only while a preset is on its way.
    bool check_cancel() const { return started != 0 && (release || restart || levelLost || !enabled); }
    // Waits for started to be 0: the preset has to end or be cancelled before the process is
    // halted.
    bool check_halt() const { return running && started == 0 && (release || !enabled || levelLost); }
    // Needs neither a run under way (running) nor one already asked for (runDone). Without the
    // second test stCheck would send run again and again until cbProcRun comes.
    bool check_run() const { return level == lvRun && !runDone && !running && pending != 0 && enabled; }
    bool check_start() const { return started == 0 && running && pending != 0 && enabled; }
    bool copRefused() const { return unsent || scpCopCtrl.retval() < 0; }
    bool prstRefused() const { return unsent || scpPosPreset.retval() < 0; }
    bool posdataRefused() const { return unsent || scpPosdata.retval() < 0; }

    /// A request that cannot be sent counts as refused.
    void sent(int status, Event answer) {
        // Set on every request, so an earlier failure does not stick to a later answer. On failure
        // the answer event is raised here, because the state would otherwise wait for an answer
        // that cannot come.
        unsent = status < 0;
        if (unsent)
            fsm_event(answer);
    }

    // Leaves the registration for the remote record alone, since the rows that use this go back to
    // stCopProcBegin and do not register again. leave_stRscReady ends that one too.
    void abort_requests() {
        scpCopCtrl.abort();
        scpPosPreset.abort();
        // The counts go with the requests: a started that is not 0 would block check_start for a
        // preset whose end is no longer awaited.
        pending = started = 0;
    }

    void leave_stRscReady() {
        diagn(".remposctrl_leave_stRscReady()\n");
        abort_requests();
        scpPosdata.abort();
    }

    void enter_stCopReg() {
        diagn(".remposctrl_enter_stCopReg()\n");
        sent(scpCopCtrl.register_(), evCopRsp);
    }

    void enter_stPosReg() {
        diagn(".remposctrl_enter_stPosReg()\n");
        sent(scpPosdata.register_(&remote), evPosdataRsp);
    }

    // The record may already hold a request when the registration is answered. The result is not
    // needed here: the camera row and the pending count carry the request on to the first stCheck.
    void first_posdata() {
        if (enabled)
            process_posdata();
    }

    void enter_stCopProcBegin() {
        diagn(".remposctrl_enter_stCopProcBegin()\n");
        sent(scpCopCtrl.begin(process, {*GotoProc, *CamName}), evCopRsp);
    }

    // Takes the level the process already has. Without it, a process that is at lvRun from the
    // beginning would not pass check_run until its level changed.
    void read_handle() {
        level = process.level();
        diagn(".remposctrl_read_handle:   m_prochndl=%p level=%d\n", process.handle(), level);
    }

    void enter_stOperational() {
        diagn(".remposctrl_init_view()\n");
        // Without a row for FullMode the view is sent with empty names and default rectangles;
        // only the camera name is set.
        const auto mode = (*ModeCfg)[ModeCfg->find(ModeCfgDef::ModeName, *FullMode)];
        view.set(0, ViewDef::ViewName, mode ? mode[ModeCfgDef::ViewName] : "");
        view.set(0, ViewDef::SrcKey, *CamName);
        view.set(0, ViewDef::PrevView, mode ? mode[ModeCfgDef::PrevView] : "");
        view.set(0, ViewDef::NextView, mode ? mode[ModeCfgDef::NextView] : "");
        view.set(0, ViewDef::SrcRect, mode ? mode[ModeCfgDef::SrcRect] : vorn::Drect{});
        view.set(0, ViewDef::DstRect, mode ? mode[ModeCfgDef::DstRect] : vorn::Drect{});
        diagn(".remposctrl_init_view() view=%s p=%s n=%s\n", view.get(0, ViewDef::ViewName),
              view.get(0, ViewDef::PrevView), view.get(0, ViewDef::NextView));

        diagn(".remposctrl_init_flash()\n");
        flashes.clear();
        bool lit = false;
        // Each flash of this camera gets a row, the unwanted ones with intensity 0. With flashes A
        // and B and FlashName B, the preset receives A at 0.0 and B at 1.0. No flash list counts
        // as an empty one.
        for (const auto& [cameraName, flash] : scpPosPreset.getFlashlist().value_or(vorn::Mstrpair{})) {
            if (cameraName != *CamName)
                continue;
            lit = lit || flash == *FlashName;
            flashes.append()
                .set(FlashDef::SrcKey, *CamName)
                .set(FlashDef::Name, flash)
                .set(FlashDef::Intensity, flash == *FlashName ? 1.0 : 0.0);
            diagn(".remposctrl_init_flash %s for camera %s\n", flash, *CamName);
        }
        // A missing flash is only traced: the class becomes operational all the same, with each
        // listed flash at 0.0.
        if (!lit)
            diagn(".failure finding flash %s for camera %s\n", *FlashName, *CamName);

        // Flags of an earlier process must not act on the new one. pending is left as it is,
        // because first_posdata may have counted a request before this state was entered.
        hold = release = restart = running = levelLost = runDone = false;
        svrp_open();
        EnableActIf.enable(true);
    }

    void leave_stOperational() {
        EnableActIf.enable(false);
        svrp_close();
    }

    void enter_stPresetStart() {
        diagn(".remposctrl_enter_stPreStart()\n");
        // Notes which requests this preset covers. With pending at 3, one preset serves all three
        // with the newest rectangle; a fourth makes pending 4 and sets restart.
        started = pending;
        sent(scpPosPreset.set(camera, flashes, view, Mrcrd(iposdata::rdfImgBuf())), evPrstRsp);
    }

    void enter_stCopRun() {
        diagn(".remposctrl_enter_stCopRun()\n");
        sent(scpCopCtrl.run(process, false), evCopRsp);
    }

    void enter_stCopHalt() {
        diagn(".enter_stCopHalt()\n");
        sent(scpCopCtrl.halt(process), evCopRsp);
    }

    void enter_stPresetCancel() {
        diagn(".remposctrl_enter_stPreCancel()\n");
        sent(scpPosPreset.cancel(), evPrstRsp);
    }

    // Binds the value at compile time, which gives the constexpr table a plain function for each
    // happening.
    template <Happening happening>
    static void happened(remposctrl& self) {
        self.compute(happening);
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = remposctrl;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stCopReg, .exit = &T::leave_stRscReady}), rowsOf<S>({
            {stCopReg,       stRscReady,    leaf,              &T::enter_stCopReg},
            {stPosReg,       stRscReady,    leaf,              &T::enter_stPosReg},
            {stCopProcBegin, stRscReady,    leaf,              &T::enter_stCopProcBegin},
            {stFailure,      stRscReady},
            {stOperational,  stRscReady,    initial(stCheck),  &T::enter_stOperational, &T::leave_stOperational},
            {stCheck,        stOperational},
            {stIdle,         stOperational, leaf,              &T::run,                 &T::halt},
            {stPresetStart,  stOperational, leaf,              &T::enter_stPresetStart},
            {stCopRun,       stOperational, leaf,              &T::enter_stCopRun},
            {stCopHalt,      stOperational, leaf,              &T::enter_stCopHalt},
            {stPresetCancel, stOperational, leaf,              &T::enter_stPresetCancel},
        }));
        // For the same state and event the guarded rows stand before the unguarded one, which is
        // the default. In stCheck their order is the priority: cancel before halt, halt before
        // run, run before start. Only stIdle has a row for evChg; in the other states the flags
        // keep the news until stCheck reads them.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stCopReg,       evCopRsp,     stFailure,      when(&T::copRefused)},
            {stCopReg,       evCopRsp,     stPosReg},
            {stPosReg,       evPosdataRsp, stFailure,      when(&T::posdataRefused)},
            {stPosReg,       evPosdataRsp, stCopProcBegin, then(&T::first_posdata)},
            {stCopProcBegin, evRscChange,  stCopProcBegin, then(&T::abort_requests)},
            {stCopProcBegin, evCopRsp,     stFailure,      when(&T::copRefused), then(&T::abort_requests)},
            {stCopProcBegin, evCopRsp,     stOperational,  then(&T::read_handle)},
            {stOperational,  evRscChange,  stCopProcBegin, then(&T::abort_requests)},
            {stCheck,        evTrans,      stPresetCancel, when(&T::check_cancel)},
            {stCheck,        evTrans,      stCopHalt,      when(&T::check_halt)},
            {stCheck,        evTrans,      stCopRun,       when(&T::check_run)},
            {stCheck,        evTrans,      stPresetStart,  when(&T::check_start)},
            {stCheck,        evTrans,      stIdle},
            {stIdle,         evChg,        stCheck},
            {stPresetStart,  evPrstRsp,    stCheck,        when(&T::prstRefused), then(&T::happened<Happening::evStartFault>)},
            {stPresetStart,  evPrstRsp,    stCheck,        then(&T::happened<Happening::evStartDone>)},
            {stCopRun,       evCopRsp,     stCheck,        then(&T::happened<Happening::evRunDone>)},
            {stCopHalt,      evCopRsp,     stCheck,        then(&T::happened<Happening::evHaltDone>)},
            {stPresetCancel, evPrstRsp,    stCheck,        then(&T::happened<Happening::evCancelDone>)},
            {stFailure,      evRscChange,  stCopProcBegin},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_remposctrl = vorn::applclass<remposctrl>("remposctrl");

/*
 * Lets an operator switch the lamps of the selected camera one at a time and carries each toggle
 * through to the devices. After registering with CopCtrl and beginning a flash and an iris process
 * per camera, the state machine rests in stIdle. Callbacks record what happened on the camera
 * concerned and then raise an event. stCheck then looks for a camera with work to do and makes it
 * curcam. A toggle runs the flash process, sets the lamps one after another and halts the process;
 * the iris follows as separate work once its own process runs. Lamp values reported by the
 * channels, not the toggle, decide which combination is current.
 */
#include "platform/vorn/interfaces/ianaout.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/flash/vlflashcam.hpp"
#include "plugins/vistral_plugin/selection/selection_port.hpp"

#include <set>

namespace {

using vistral::IrisChannel;
using vistral::refused;
using vistral::vlflashcam;
using vistral::vlflashchn;
using vistral::vlflashcombi;
using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Str;
using Trigger = vlflashcam::Trigger;

namespace FlashCombiDef {
constexpr vorn::Field<Str> Id{"Id"};
constexpr vorn::Field<double> Iris{"Iris"};
} // namespace FlashCombiDef

namespace FlashCfgDef {
constexpr vorn::Field<Str> Id{"Id"};
constexpr vorn::Field<Str> Type{"Type"};
constexpr vorn::Field<Str> CamId{"CamId"};
} // namespace FlashCfgDef

namespace FlashIntensityDef {
constexpr vorn::Field<Str> Id{"Id"};
constexpr vorn::Field<Str> Name{"Name"};
constexpr vorn::Field<double> Intensity{"Intensity"};
} // namespace FlashIntensityDef

// Carries the item's own name in the value rows, see queryValues.
constexpr vorn::Field<Str> FlashKey{"FlashKey"};

/// What a lamp of the list shows.
enum class LampState : std::int16_t { Dark = 0, Lit = 1, Absent = 2 };

using Cameras = vorn::objctreg<Str, vlflashcam>;

/// The operator switches the lamps of the selected camera from a list; the lamps and then the iris of that camera
/// are set to the flash combination that results, each under the camera's own flash or iris process.
class vlflashsel : public vorn::applobjct {
    // clang-format off
    enum State {
        // stCheck has no entry action and is left through evTrans alone, so it is a branching
        // point between two pieces of work, not a place to wait. The other states under
        // stOperational, apart from stIdle, each wait for the answer to one request.
        stIni, stRscFault, stRscReady, stCopReg, stCopRegEvt, stCopBegFlashProcs, stCopBegIrisProcs, stFailure,
        stOperational, stIdle, stCheck, stCopRunFlash, stPresetFlash, stCopHaltFlash, stCopRunIris, stCancelIris,
        stCopHaltIris, stPresetIris
    };
    // clang-format on
    enum Event { evCopRsp, evFlashRsp, evIrisRsp, evFlashClosed, evCamState, evIrisClosed };

    using Lamps = MultiPort<ianaout::Client, vlflashchn>;
    using Lamp = Lamps::Channel;
    using Irises = MultiPort<imotor::Client>;

    // A row gives the iris value of one combination. It names no camera: link_cameras offers it to
    // the cameras in turn until one accepts it.
    Attr<Mrcrd> FlashCombi{this, "FlashCombi", {.columns = {FlashCombiDef::Id, FlashCombiDef::Iris}}};
    // Ties a FlashPort channel to a camera and gives it its type. The set of cameras comes from
    // this table alone, so it also decides how many processes are begun.
    Attr<Mrcrd> FlashCfg{
        this, "FlashCfg", {.columns = {FlashCfgDef::Id, FlashCfgDef::Type, FlashCfgDef::CamId}}, required};
    // One row per lamp of a combination: Id is the lamp's channel, Name the combination. Rows with
    // an empty Name are skipped.
    Attr<Mrcrd> FlashIntensity{
        this,
        "FlashIntensity",
        {.columns = {FlashIntensityDef::Id, FlashIntensityDef::Name, FlashIntensityDef::Intensity}}};
    Attr<Str> FlashProc{this, "FlashProc", required};
    Attr<Str> IrisProc{this, "IrisProc", required};
    Attr<Str> CamselEvt{this, "CamselEvt", required};
    // The registration, begin, run and halt requests are all answered by evCopRsp, which does not
    // say which request it belongs to. The state that sent the request gives the answer its
    // meaning, so a state sends one and waits.
    vistral::SelectionPort CopCtrl{this,
                                   "CopCtrl",
                                   required,
                                   evCopRsp,
                                   ".CopCtrl_cbRespond %d\n",
                                   {.cbProcLevel = on(&vlflashsel::CopCtrl_cbProcLevel),
                                    .cbProcRun = on(&vlflashsel::CopCtrl_cbProcRun),
                                    .cbNotify = on(&vlflashsel::CopCtrl_cbNotify)}};
    Lamps FlashPort{this, "FlashPort", plain, [this](Lamp& lamp) {
                        // The way back from lamp data to its channel. Cameras and combinations
                        // hold vlflashchn objects, and stateOf, the work list guards and
                        // enter_stPresetFlash reach the device through this pointer.
                        lamp.data.port = &lamp;
                        return ianaout::Client::Handlers{.cbOpen = on(&vlflashsel::FlashPort_cbOpen, lamp),
                                                         .cbClose = on(&vlflashsel::FlashPort_cbClose, lamp),
                                                         .cbRespond = on(&vlflashsel::FlashPort_cbRespond, lamp),
                                                         .cbValue = on(&vlflashsel::FlashPort_cbValue, lamp)};
                    }};
    // An iris channel bears the name of its camera. The callbacks rely on this when they pass
    // iris.name to cameraOf, and so does the lookup by camera.name after an update.
    Irises IrisPort{this, "IrisPort", plain, [this](IrisChannel& iris) {
                        return imotor::Client::Handlers{.cbOpen = on(&vlflashsel::IrisPort_cbOpen, iris),
                                                        .cbClose = on(&vlflashsel::IrisPort_cbClose, iris),
                                                        .cbRespond = on(&vlflashsel::IrisPort_cbRespond, iris),
                                                        .cbMove = on(&vlflashsel::IrisPort_cbMove, iris),
                                                        .cbDone = on(&vlflashsel::IrisPort_cbDone, iris),
                                                        .cbFault = on(&vlflashsel::IrisPort_cbFault, iris)};
                    }};
    // Disabled until enter_stOperational enables it, as a toggle needs begun processes and
    // computed combinations. Items are lamp types, not channel names.
    vorn::ListBrowser SelectIf{this,
                               "SelectIf",
                               {.onQryState = on(&vlflashsel::SelectIf_onQryState),
                                .onQryValue = on(&vlflashsel::SelectIf_onQryValue),
                                .onSelect = on(&vlflashsel::SelectIf_onSelect),
                                .onSelectAll = [](bool) { return -1; },
                                .onGetItemList = on(&vlflashsel::SelectIf_onGetItemList),
                                .onGetListDiff =
                                    [this] {
                                        return vorn::ListDiff{selNewList, selOldList};
                                    },
                                .onGetStateDiff = on(&vlflashsel::SelectIf_onGetStateDiff)},
                               vorn::startsDisabled};
    // Shows the lamps of the selected camera's current combination; it has no handler for
    // selecting a single item.
    vorn::ListBrowser FlashDspIf{this,
                                 "FlashDspIf",
                                 {.onQryState = on(&vlflashsel::FlashDspIf_onQryState),
                                  .onQryValue = on(&vlflashsel::FlashDspIf_onQryValue),
                                  .onSelectAll = [](bool) { return -1; },
                                  .onGetItemList = on(&vlflashsel::FlashDspIf_onGetItemList),
                                  .onGetListDiff =
                                      [this] {
                                          return vorn::ListDiff{combiNewList, combiOldList};
                                      }}};
    Resource lampsListed{this}; ///< FlashPort names lamps

    // selcam, curcam and regcam point into the first map, so they have to be reset when
    // link_cameras replaces it.
    Cameras cameras, nextCameras; ///< by id; the second is built by the attribute check
    // Null when the selection names no known camera; the lists then have no items and toggles are
    // ignored.
    vlflashcam* selcam = nullptr;
    vlflashcam* curcam = nullptr; ///< the one being worked on
    // The lamp whose answer is awaited. While it is null, answers and closings of lamps do not
    // move the state machine.
    vlflashchn* curflash = nullptr;
    vlflashcam* regcam = nullptr; ///< whose processes are being begun
    // Fixed by check_iris_start, so that enter_stPresetIris sends the value that was valid when
    // the camera was picked.
    double irisTarget = 0;
    // Status of the latest iris answer, kept because the guard check_irisrsp_fail gets no event
    // data.
    std::int16_t irisStatus = 0;
    Mstr selNewList, selOldList;     ///< lamp types of the newly and the previously selected camera
    Mstr combiNewList, combiOldList; ///< lamp types of the new and the previous current combination

    vlflashcam* cameraOf(const Str& id) { return cameras.find(id); }

    // Absent covers both a type the camera lacks and a lamp whose channel is closed. For an open
    // lamp any value other than 0 counts as lit: 0.5 gives Lit, 0 gives Dark.
    static std::int16_t stateOf(const vlflashcam& camera, const Str& type) {
        const vlflashchn* lamp = camera.find_chn_type(type);
        if (!lamp || !lamp->port->isopen())
            return std::int16_t(LampState::Absent);
        return std::int16_t(lamp->actual != 0 ? LampState::Lit : LampState::Dark);
    }

    std::optional<Mstr> SelectIf_onGetItemList() const {
        if (!selcam)
            return std::nullopt;
        return selcam->build_flashlist();
    }

    std::optional<Mstr> SelectIf_onGetStateDiff() const { return SelectIf_onGetItemList(); }

    // Types that the camera does not have still get a row, with state Absent, so the answer has as
    // many new rows as there were items asked for.
    int SelectIf_onQryState(const Mstr& items, Mrcrd& rows) {
        diagn(".SelectIf_onQryState()\n");
        if (!selcam)
            return -1;
        diagn(".SelectIf_onQryState() selcam=%s\n", selcam->name);
        for (const Str& item : items) {
            const std::int16_t state = stateOf(*selcam, item);
            diagn(".SelectIf_onQryState() itm:=%s state=%d chn=%p\n", item, state,
                  static_cast<const void*>(selcam->find_chn_type(item)));
            rows.append().set(vorn::ItemName, item).set(vorn::ItemState, state);
        }
        return 0;
    }

    // Shared by both lists. The rows depend on the items alone; the selected camera is used just
    // for the trace text.
    void queryValues(const char* trace, const Mstr& items, Mrcrd& rows) const {
        diagn(trace, selcam ? selcam->name : Str());
        for (const Str& item : items)
            rows.append().set(vorn::ItemName, item).set(FlashKey, item);
    }

    void SelectIf_onQryValue(const Mstr& items, const Str&, Mrcrd& rows) {
        diagn(".SelectIf_onQryValue()\n");
        queryValues(".SelectIf_onQryValue() selcam=%s\n", items, rows);
    }

    /// A toggle is taken only while the selected camera's flash process may run.
    void SelectIf_onSelect(const Str& item) {
        diagn(".SelectIf_onSelect() item=%s\n", item);
        if (!selcam || selcam->flashLevel != icopctrl::Level::lvRun)
            return;
        diagn(".SelectIf_onSelect() selcam=%s\n", selcam->name);
        // The toggle is parked, not carried out. pending holds one item, so a second toggle before
        // the first is taken up replaces it. If the machine is busy, the item waits there until a
        // later stCheck finds it.
        selcam->pending = item;
        // check_new_select wants an idle camera, so iris work still under way has to be called off
        // before the toggle can be taken up.
        selcam->trigger_event(Trigger::Cancel);
        fsm_event(evCamState);
    }

    std::optional<Mstr> FlashDspIf_onGetItemList() const {
        if (!selcam || !selcam->current)
            return std::nullopt;
        return selcam->current->get_flashlist();
    }

    void FlashDspIf_onQryState(const Mstr&, Mrcrd&) { diagn(".FlashDspIf_onQryState()\n"); }

    void FlashDspIf_onQryValue(const Mstr& items, const Str&, Mrcrd& rows) {
        diagn(".FlashDspIf_onQryValue()\n");
        queryValues(".FlashDspIf_onQryValue() selcam=%s\n", items, rows);
    }

    /// The camera's lit lamps form its current combination; a new one cancels an iris preset that the old one began.
    void calc_combi(vlflashcam& camera) {
        vlflashcombi* old = camera.current;
        // Searched anew from the lamps' present state, so switching done elsewhere is recognised
        // in the same way as a toggle from the list. Null means that no combination was found.
        vlflashcombi* now = camera.search_combi();
        diagn(".calc_combi old_com=%p new_com=%p cam=%p selcam=%p\n", static_cast<const void*>(old),
              static_cast<const void*>(now), static_cast<const void*>(&camera), static_cast<const void*>(selcam));
        if (old)
            diagn(".calc_combi old_com=%s\n", old->name);
        if (now)
            diagn(".calc_combinew_com=%s\n", now->name);
        // onGetListDiff of FlashDspIf reads these two lists, so they must be filled before
        // FlashDspIf.list() below.
        combiOldList = old ? old->get_flashlist() : Mstr{};
        combiNewList = now ? now->get_flashlist() : Mstr{};
        camera.current = now;
        if (now != old)
            camera.trigger_event(Trigger::Cancel);
        // Other cameras keep their current combination up to date too, but the panels show the
        // selected one.
        if (&camera != selcam)
            return;
        // Sent even when the combination is unchanged: a lamp can go on or off without any
        // combination resulting before or after, and its own state still has to be shown.
        SelectIf.state();
        if (now != old)
            FlashDspIf.list();
    }

    // A lamp that is not linked to a camera has no combination to recompute.
    void lampChanged(const Lamp& lamp) {
        if (vlflashcam* camera = lamp.data.getCam())
            calc_combi(*camera);
    }

    void FlashPort_cbOpen(Lamp& lamp) {
        diagn(".FlashPort_cbOpen %s\n", lamp.name);
        // wanted starts equal to actual, so a lamp that is already on when its channel opens
        // counts as wanted on. A channel without a value counts as 0. Both values and the open
        // flag must be in place before lampChanged searches for the combination.
        lamp.data.actual = lamp.data.wanted = lamp.getValue().value_or(0);
        lamp.data.open = true;
        lampChanged(lamp);
    }

    void FlashPort_cbValue(Lamp& lamp, double value) {
        diagn(".FlashPort_cbValue() %s\n", lamp.name);
        // wanted follows the reported value, so a change made elsewhere becomes the starting point
        // of the next toggle. Values that arrive before the channel counts as open are not stored.
        if (lamp.data.open)
            lamp.data.actual = lamp.data.wanted = value;
        lampChanged(lamp);
    }

    void FlashPort_cbClose(Lamp& lamp) {
        diagn(".FlashPort_cbClose %s\n", lamp.name);
        // Cleared before the combination is recomputed, because a combination is active only while
        // every one of its lamps is open.
        lamp.data.open = false;
        lampChanged(lamp);
        // Closing matters to the sequence only for the lamp being set: no answer can be counted on
        // any more, and evFlashClosed ends the run as failed.
        if (&lamp.data == curflash)
            fsm_event(evFlashClosed);
    }

    void FlashPort_cbRespond(Lamp& lamp, std::int16_t status) {
        diagn(".FlashPort_cbRespond %d %s\n", status, lamp.name);
        // Answers from another lamp, or after the sequence has ended, must not advance the work
        // list.
        if (&lamp.data != curflash)
            return;
        lampAnswered(status);
    }

    // A refusal marks the camera but does not stop the sequence: evFlashRsp still leads to the
    // next lamp. The mark takes effect after the halt, where check_cam_fail leaves out the iris.
    void lampAnswered(int status) {
        if (status < 0 && curcam)
            curcam->failed = true;
        fsm_event(evFlashRsp);
    }

    void IrisPort_cbOpen(IrisChannel& iris) {
        diagn(".IrisPort_cbOpen %s\n", iris.name);
        // The channel may open in the middle of a movement, so the flag is read from it; without a
        // value the iris counts as standing.
        if (vlflashcam* camera = cameraOf(iris.name))
            camera->irisMoving = iris.getMove().value_or(false);
    }

    void IrisPort_cbClose(IrisChannel& iris) {
        diagn(".IrisPort_cbClose %s\n", iris.name);
        vlflashcam* camera = cameraOf(iris.name);
        if (!camera)
            return;
        // The camera's own state changes before the event is raised, since stCheck decides from
        // that state.
        camera->trigger_event(Trigger::IrisClosed);
        if (camera->iris == &iris)
            fsm_event(evIrisClosed);
    }

    void IrisPort_cbRespond(IrisChannel& iris, std::int16_t status) {
        diagn(".IrisPort_cbRespond %d %s\n", status, iris.name);
        irisAnswered(status);
    }

    // The entry actions also call this with -1 when a request could not be issued. The state then
    // gets its evIrisRsp all the same and does not wait for an answer that will not come.
    void irisAnswered(std::int16_t status) {
        irisStatus = status;
        fsm_event(evIrisRsp);
    }

    /// An iris that is moved by hand while no preset runs takes the current combination's iris value with it.
    void IrisPort_cbMove(IrisChannel& iris, bool) {
        // Movement and position are both read from the channel; the callback's own argument is not
        // used.
        const bool moving = iris.getMove().value_or(false);
        const double position = iris.getPosition().value_or(0);
        diagn(".IrisPort_cbMove() move=%d pos=%f %s\n", moving, position, iris.name);
        vlflashcam* camera = cameraOf(iris.name);
        if (!camera)
            return;
        camera->irisMoving = moving;
        // Positions passed on the way are not handed on. When the iris stands still, the trigger
        // comes first, so refresh_iris works on a camera that already knows of the stop.
        if (!moving) {
            camera->trigger_event(Trigger::IrisStopped);
            camera->refresh_iris(position);
        }
        fsm_event(evCamState);
    }

    // Done and fault differ just in the trigger. In both cases evCamState lets stCheck find the
    // work that follows, such as halting the iris process.
    void irisEnded(IrisChannel& iris, Trigger trigger) {
        if (vlflashcam* camera = cameraOf(iris.name))
            camera->trigger_event(trigger);
        fsm_event(evCamState);
    }

    void IrisPort_cbDone(IrisChannel& iris) {
        diagn(".IrisPort_cbDone() %s\n", iris.name);
        irisEnded(iris, Trigger::IrisDone);
    }

    void IrisPort_cbFault(IrisChannel& iris) {
        diagn(".IrisPort_cbFault() %s\n", iris.name);
        irisEnded(iris, Trigger::Fail);
    }

    void CopCtrl_cbProcRun() {
        const auto& notice = CopCtrl.notice();
        diagn(".CopCtrl_cbProcRun() %d\n", notice.Level);
        if (notice.Handle == 0)
            return;
        // Looks at iris processes alone, so a run notice for a flash process finds no camera and
        // changes nothing. For flash processes the answer to the run request is what counts.
        vlflashcam* camera =
            cameras.findIf([&](const vlflashcam& each) { return each.irisProc.handle() == notice.Handle; });
        if (!camera)
            return;
        camera->irisLevel = notice.Level;
        // This is what a camera waits for after WaitRun: ProcRunning clears the way for the iris
        // preset, while any other level calls it off.
        camera->trigger_event(notice.Level == icopctrl::Level::lvRun ? Trigger::ProcRunning : Trigger::Cancel);
        fsm_event(evCamState);
    }

    void CopCtrl_cbProcLevel() {
        const auto& notice = CopCtrl.notice();
        diagn(".CopCtrl_cbProcLevel() %d\n", notice.Level);
        if (notice.Handle == 0)
            return;
        vlflashcam* camera = cameras.findIf([&](const vlflashcam& each) {
            return each.flashProc.handle() == notice.Handle || each.irisProc.handle() == notice.Handle;
        });
        if (!camera)
            return;
        // The two processes are treated differently. A flash level decides whether toggles are
        // accepted and can change how the list looks; losing the iris level cancels iris work.
        if (camera->flashProc.handle() == notice.Handle) {
            const std::int16_t old = std::exchange(camera->flashLevel, notice.Level);
            diagn(".oldlevel=%d proclevel=%d name=%s\n", old, notice.Level, camera->name);
            if (old != notice.Level && camera == selcam)
                SelectIf.state();
            return;
        }
        camera->irisLevel = notice.Level;
        // Reaching lvRun here starts nothing; the go-ahead comes through CopCtrl_cbProcRun.
        if (notice.Level == icopctrl::Level::lvRun)
            return;
        camera->trigger_event(Trigger::Cancel);
        fsm_event(evCamState);
    }

    void CopCtrl_cbNotify() {
        diagn(".CopCtrl_cbNotify %s\n", CopCtrl.notice().Text);
        if (!CopCtrl.takeNotice())
            return;
        // An id without a camera gives null, and select then empties the selection.
        select(cameraOf(CopCtrl.selected()));
    }

    /// Both lists tell the panels what the change of camera changes.
    void select(vlflashcam* camera) {
        if (camera == selcam)
            return;
        // The old lists are taken while selcam still points to the previous camera. For a change
        // from a camera with types A and B to one with C, selOldList becomes A, B and selNewList
        // becomes C.
        if (selcam) {
            combiOldList = selcam->current ? selcam->current->get_flashlist() : Mstr{};
            selOldList = selcam->build_flashlist();
        } else {
            selOldList.clear();
        }
        if (camera) {
            combiNewList = camera->current ? camera->current->get_flashlist() : Mstr{};
            selNewList = camera->build_flashlist();
        } else {
            selNewList.clear();
        }
        // Has to change before the two list() calls, because the item handlers answer for selcam.
        selcam = camera;
        SelectIf.list();
        FlashDspIf.list();
    }

    bool check_camcnt_fail() const { return cameras.empty(); }

    // Runs after check_camcnt_fail has ruled out an empty map, which makes the access to the first
    // element valid. The selection is read again here because link_cameras resets it.
    void action_read_evthndl() {
        diagn(".action_read_evthndl %s\n", CopCtrl.notice().Text);
        selcam = cameraOf(CopCtrl.readSelection());
        regcam = &cameras.begin()->second;
    }

    // The pointer to member lets one method begin both kinds of process. The answer brings the
    // level, which nextRegistration stores before it moves regcam. Without a camera, -1 goes to
    // send in place of the result of begin.
    void beginProcess(CopProcess vlflashcam::*process, const Str& name) {
        if (!regcam)
            return void(CopCtrl.send(-1));
        CopCtrl.send(CopCtrl.begin(regcam->*process, {name, regcam->name}));
    }

    /// Stores the begun process's level and moves on to the next camera; false after the last.
    bool nextRegistration(std::int16_t vlflashcam::*level) {
        regcam->*level = CopCtrl.notice().Level;
        vlflashcam* next = nullptr;
        bool passed = false;
        for (auto& [id, camera] : cameras) {
            if (passed) {
                next = &camera;
                break;
            }
            passed = &camera == regcam;
        }
        regcam = next;
        return regcam != nullptr;
    }

    bool check_next_flashbeg() { return nextRegistration(&vlflashcam::flashLevel); }
    bool check_next_irisbeg() { return nextRegistration(&vlflashcam::irisLevel); }
    // The flash round has left regcam null, so the iris round starts again at the first camera.
    void action_prep_irisbeg() { regcam = cameras.empty() ? nullptr : &cameras.begin()->second; }

    // Makes the first fitting camera curcam. Without a hit curcam stays as it was, so the guards
    // of stCheck can be tried one after another.
    template <class Predicate>
    bool pick(Predicate fits) {
        vlflashcam* found = cameras.findIf(fits);
        if (found)
            curcam = found;
        return found != nullptr;
    }

    bool check_iris_start() {
        // Waiting for the start is not enough: the current combination may have vanished since the
        // iris process was requested, and then there is nothing to derive a target from.
        if (!pick([](const vlflashcam& camera) { return camera.wait_istart() && camera.current; }))
            return false;
        irisTarget = *curcam->calc_iris();
        return true;
    }
    bool check_proc_halt() {
        return pick([](const vlflashcam& camera) { return camera.wait_phalt(); });
    }
    bool check_iris_cancel() {
        return pick([](const vlflashcam& camera) { return camera.wait_icancel(); });
    }
    // The idle condition keeps a toggle waiting until the iris work it cancelled has been wound
    // up, so a camera's lamps and iris are not set at the same time.
    bool check_new_select() {
        return pick([](const vlflashcam& camera) { return !camera.pending.empty() && camera.is_idle(); });
    }

    /// The camera whose run was refused drops its toggle; the selected one may be another by now.
    void action_reset_newsel() { curcam->pending.clear(); }

    /// The toggle yields no combination, or the one the camera has: nothing to set.
    bool check_combi_inval() {
        vlflashcombi* combination = curcam->check_combi(curcam->pending);
        if (!combination || combination == curcam->current) {
            // Without this, stCheck would find the same toggle again after the halt and run the
            // process for it endlessly.
            curcam->pending.clear();
            return true;
        }
        diagn(".check_combi_inval() new_combi=%s\n", combination->name);
        curcam->prep_combi(*combination);
        // Comes after prep_combi, because the list is made for the combination prepared there.
        curcam->build_worklist();
        curcam->pending.clear();
        return false;
    }

    bool check_first_flash() {
        // Each run starts without the failure of an earlier one, which would otherwise suppress
        // the iris of this combination. An empty work list or a closed first lamp makes the table
        // set it again.
        curcam->failed = false;
        curflash = curcam->first_workflash();
        return curflash && curflash->port->isopen();
    }

    // Null after the last lamp makes this false, and the unguarded row of the table then halts the
    // flash process.
    bool check_next_flash() {
        curflash = curcam->next_workflash();
        return curflash && curflash->port->isopen();
    }

    // Also used when there is nothing to set: the mark makes check_cam_fail true, so the run ends
    // after the halt without touching the iris.
    void action_set_fail() {
        curflash = nullptr;
        curcam->failed = true;
    }

    bool check_cam_fail() const { return curcam->failed; }
    // A camera without a usable iris is finished once its lamps are set.
    bool check_no_iris() const { return !curcam->iris || !curcam->iris->isopen(); }
    bool check_irisrsp_fail() const { return irisStatus < 0; }

    void enter_stCopRunFlash() {
        diagn(".enter_stCopRunFlash() m_curcam: %s\n", curcam->name);
        CopCtrl.send(CopCtrl.run(curcam->flashProc, true));
    }

    void enter_stPresetFlash() {
        // Re-entered for each lamp. With two lamps the first target is sent, evFlashRsp takes the
        // second, its evFlashRsp finds none left and the process is halted. A call that fails at
        // once is reported as an answer of -1, so the sequence goes on.
        if (curflash->port->setValue(curflash->target) < 0)
            lampAnswered(-1);
    }

    void enter_stCopHaltFlash() {
        diagn(".enter_stCopHaltFlash() m_curcam: %s\n", curcam->name);
        // From here on late answers and closings of lamps are ignored; the machine waits for
        // evCopRsp.
        curflash = nullptr;
        CopCtrl.send(CopCtrl.halt(curcam->flashProc));
    }

    void enter_stCopRunIris() {
        diagn(".enter_stCopRunIris() m_curcam: %s\n", curcam->name);
        // An accepted request does not yet move the iris. It puts the camera into waiting through
        // WaitRun, and the machine is free for other cameras until CopCtrl_cbProcRun reports that
        // the process runs.
        CopCtrl.send(CopCtrl.run(curcam->irisProc, false));
    }

    void enter_stPresetIris() {
        diagn(".enter_stPresetIris() %s val=%f\n", curcam->name, irisTarget);
        // The answer confirms just that the movement was accepted. Its end arrives later through
        // IrisPort_cbDone or IrisPort_cbFault, while the machine may already be serving another
        // camera.
        if (!curcam->iris || curcam->iris->gotoabs(irisTarget, 1.0) < 0)
            irisAnswered(-1);
    }

    void enter_stCopHaltIris() {
        diagn(".enter_stCopHaltIris() m_curcam: %s\n", curcam->name);
        // The table has no row for a refusal here: whatever the answer, the camera gets ProcHalted
        // and is not picked for the same halt again.
        CopCtrl.send(CopCtrl.halt(curcam->irisProc));
    }

    void enter_stCancelIris() {
        diagn(".enter_stCancelIris() %s\n", curcam->name);
        // A failed stop also ends in IrisCancelled, because the table does not look at the status
        // in this state.
        if (!curcam->iris || curcam->iris->stop() < 0)
            irisAnswered(-1);
    }

    void trigger(Trigger trigger) { curcam->trigger_event(trigger); }

    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        // Combinations are computed before the servers open and the list is enabled, so that the
        // first query already meets valid ones.
        for (auto& [id, camera] : cameras)
            calc_combi(camera);
        svrp_open();
        SelectIf.enable(true);
    }

    void leave_stOperational() {
        // Leaving means that outstanding work will not be finished. Cameras are told first, then
        // the pending requests of all three ports are dropped, so that no old answer is taken for
        // one to a request of the next registration.
        for (auto& [id, camera] : cameras)
            camera.trigger_event(Trigger::Abort);
        FlashPort.abort();
        IrisPort.abort();
        CopCtrl.abort();
        SelectIf.enable(false);
        svrp_close();
        // The guards and entry actions use curcam without a null check. That holds because stCheck
        // picks one before any state that needs it.
        curcam = nullptr;
        curflash = nullptr;
    }

    void action_copctrl_abort() { CopCtrl.abort(); }

    bool attr_check() override {
        nextCameras.clear();
        const Mrcrd& lamps = FlashCfg.next();
        // Without lamps there are no cameras, so combinations or intensities would have nothing to
        // belong to and the update is refused.
        if (lamps.empty())
            return FlashCombi.next().empty() && FlashIntensity.next().empty();
        std::set<Str> channels;
        // The check works on the coming channel list, because lamps and channels can change in the
        // same update.
        for (const auto& [channel, address] : FlashPort.pairs().next())
            channels.insert(channel);
        for (const auto row : lamps) {
            if (!channels.contains(row[FlashCfgDef::Id]))
                continue;
            // Several lamps share one camera. With L1 and L2 at camera A, and L3 at camera B but
            // not in FlashPort, the result is the single camera A. The id also serves as the
            // camera's name.
            nextCameras.findOrCreate(row[FlashCfgDef::CamId], Str(row[FlashCfgDef::CamId]), *this);
        }
        return !nextCameras.empty();
    }

    /// The channels that the update removes go now: nothing may point at them.
    void attr_preupd() override {
        // When the last lamps go, the resource is reported lost while the old channels still
        // exist, so work on them can end before they are removed.
        if (FlashPort.pairs().next().empty() && !FlashPort.pairs()->empty())
            lampsListed.report(false);
        if (!FlashPort.pairs().changed())
            return;
        curflash = nullptr;
        for (auto& [id, camera] : cameras)
            camera.clear_worklist(); // the next setting builds it again
    }

    void attr_postupd() override {
        // An update can replace iris channels, so a stored pointer is looked up again by name; it
        // becomes null if the channel is gone.
        for (auto& [id, camera] : cameras)
            if (camera.iris)
                camera.iris = IrisPort.find(camera.name);
        // attr_check has built a fresh set of cameras by now. It is put to use only when one of
        // the three tables has changed; otherwise the existing cameras keep their state and links.
        const bool relink = FlashCfg.changed() || FlashCombi.changed() || FlashIntensity.changed();
        if (relink)
            link_cameras();
        const bool lampsChanged = FlashPort.pairs().changed();
        const bool hadLamps = !FlashPort.pairs().previous().empty();
        lampsListed.report(!FlashPort.pairs()->empty());
        // Appearing or vanishing of all lamps is already told by lampsListed. The explicit change
        // is for a list that differs but was filled before and after, and for relinked cameras,
        // whose processes must be begun again.
        if ((lampsChanged && hadLamps && !FlashPort.pairs()->empty()) || relink)
            rsc_change();
    }

    void link_cameras() {
        // These point into the map or the links that are about to be replaced. The selection comes
        // back with action_read_evthndl.
        selcam = curcam = regcam = nullptr;
        curflash = nullptr;
        cameras = std::move(nextCameras);
        // A map that was moved from is left in an unspecified state, so it is emptied explicitly.
        nextCameras.clear();
        for (const auto row : *FlashCfg) {
            vlflashcam* camera = cameraOf(row[FlashCfgDef::CamId]);
            Lamp* lamp = FlashPort.find(Str(row[FlashCfgDef::Id]));
            if (!camera || !lamp)
                continue;
            // Lamps are linked before the intensities are read, because the loop below finds a
            // combination's camera through getCam() of its lamp.
            camera->link_flash(lamp->data);
            lamp->data.type = row[FlashCfgDef::Type];
            lamp->data.id = row[FlashCfgDef::Id];
        }
        Mstr failed;
        for (const auto row : *FlashIntensity) {
            const Str name = row[FlashIntensityDef::Name];
            if (name.empty())
                continue;
            Lamp* lamp = FlashPort.find(Str(row[FlashIntensityDef::Id]));
            vlflashcam* camera = lamp ? lamp->data.getCam() : nullptr;
            // One bad row spoils the whole combination. If K consists of L1 and L2 and L2 has no
            // channel, L1 has been added already, so K is noted here and removed below instead of
            // staying with one lamp.
            if (!camera ||
                !camera->add_combi_member(name, row[FlashIntensityDef::Id], row[FlashIntensityDef::Intensity]))
                failed.push_back(name);
        }
        if (!failed.empty())
            for (auto& [id, camera] : cameras)
                camera.remove_combi(failed);
        // Comes last, since an iris value can be given just to a combination that exists and has
        // survived the removal.
        for (const auto row : *FlashCombi)
            for (auto& [id, camera] : cameras) {
                camera.iris = IrisPort.find(camera.name);
                if (camera.set_combi_iris(row[FlashCombiDef::Id], row[FlashCombiDef::Iris]))
                    break;
            }
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = vlflashsel;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stCopReg, .exit = &T::action_copctrl_abort}), rowsOf<S>({
            {stCopReg,           stRscReady,    leaf,              [](T& self) { self.CopCtrl.sendRegister(); }},
            {stCopRegEvt,        stRscReady,    leaf,              [](T& self) { self.CopCtrl.sendEventRegister(*self.CamselEvt); }},
            {stCopBegFlashProcs, stRscReady,    leaf,              [](T& self) { self.beginProcess(&vlflashcam::flashProc, *self.FlashProc); }},
            {stCopBegIrisProcs,  stRscReady,    leaf,              [](T& self) { self.beginProcess(&vlflashcam::irisProc, *self.IrisProc); }},
            {stFailure,          stRscReady},
            {stOperational,      stRscReady,    initial(stIdle),   &T::enter_stOperational,  &T::leave_stOperational},
            {stIdle,             stOperational, leaf,              &T::run,                  &T::halt},
            {stCheck,            stOperational},
            {stCopRunFlash,      stOperational, leaf,              &T::enter_stCopRunFlash},
            {stPresetFlash,      stOperational, leaf,              &T::enter_stPresetFlash},
            {stCopHaltFlash,     stOperational, leaf,              &T::enter_stCopHaltFlash},
            {stCopRunIris,       stOperational, leaf,              &T::enter_stCopRunIris},
            {stCancelIris,       stOperational, leaf,              &T::enter_stCancelIris},
            {stCopHaltIris,      stOperational, leaf,              &T::enter_stCopHaltIris},
            {stPresetIris,       stOperational, leaf,              &T::enter_stPresetIris},
        }));
        // Rows with the same state and event are tried from the top, and the one without a guard
        // is the fallback, so their order is part of the logic. For stCheck it means that iris
        // work in progress, namely start, halt and cancel, goes before a new toggle. Several
        // guards change curcam, curflash or regcam, so moving a row also changes what later rows
        // and entry actions see.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stRscReady,         evRscChange,  stRscReady},
            {stCopReg,           evCopRsp,     stFailure,          when(refused<&T::CopCtrl>)},
            {stCopReg,           evCopRsp,     stCopRegEvt},
            {stCopRegEvt,        evCopRsp,     stFailure,          when(refused<&T::CopCtrl>)},
            {stCopRegEvt,        evCopRsp,     stFailure,          when(&T::check_camcnt_fail)},
            {stCopRegEvt,        evCopRsp,     stCopBegFlashProcs, then(&T::action_read_evthndl)},
            {stCopBegFlashProcs, evCopRsp,     stFailure,          when(refused<&T::CopCtrl>)},
            {stCopBegFlashProcs, evCopRsp,     stCopBegFlashProcs, when(&T::check_next_flashbeg)},
            {stCopBegFlashProcs, evCopRsp,     stCopBegIrisProcs,  then(&T::action_prep_irisbeg)},
            {stCopBegIrisProcs,  evCopRsp,     stFailure,          when(refused<&T::CopCtrl>)},
            {stCopBegIrisProcs,  evCopRsp,     stCopBegIrisProcs,  when(&T::check_next_irisbeg)},
            {stCopBegIrisProcs,  evCopRsp,     stOperational},
            {stOperational,      evRscChange,  stCopRegEvt,        then(&T::action_copctrl_abort)},
            {stFailure,          evRscChange,  stCopRegEvt,        then(&T::action_copctrl_abort)},
            {stIdle,             evCamState,   stCheck},
            {stIdle,             evIrisClosed, stCheck},
            {stCheck,            evTrans,      stPresetIris,       when(&T::check_iris_start)},
            {stCheck,            evTrans,      stCopHaltIris,      when(&T::check_proc_halt)},
            {stCheck,            evTrans,      stCancelIris,       when(&T::check_iris_cancel)},
            {stCheck,            evTrans,      stCopRunFlash,      when(&T::check_new_select)},
            {stCheck,            evTrans,      stIdle},
            {stCopRunFlash,      evCopRsp,     stCheck,            when(refused<&T::CopCtrl>), then(&T::action_reset_newsel)},
            {stCopRunFlash,      evCopRsp,     stCopHaltFlash,     when(&T::check_combi_inval), then(&T::action_set_fail)},
            {stCopRunFlash,      evCopRsp,     stPresetFlash,      when(&T::check_first_flash)},
            {stCopRunFlash,      evCopRsp,     stCopHaltFlash,     then(&T::action_set_fail)},
            {stPresetFlash,      evFlashRsp,   stPresetFlash,      when(&T::check_next_flash)},
            {stPresetFlash,      evFlashRsp,   stCopHaltFlash},
            {stPresetFlash,      evFlashClosed, stCopHaltFlash,    then(&T::action_set_fail)},
            {stCopHaltFlash,     evCopRsp,     stCheck,            when(&T::check_cam_fail)},
            {stCopHaltFlash,     evCopRsp,     stCheck,            when(&T::check_no_iris)},
            {stCopHaltFlash,     evCopRsp,     stCopRunIris},
            {stCopRunIris,       evCopRsp,     stCheck,            when(refused<&T::CopCtrl>)},
            {stCopRunIris,       evCopRsp,     stCheck,            then([](T& self) { self.trigger(Trigger::WaitRun); })},
            {stCancelIris,       evIrisRsp,    stCheck,            then([](T& self) { self.trigger(Trigger::IrisCancelled); })},
            {stCancelIris,       evIrisClosed, stCheck},
            {stCopHaltIris,      evCopRsp,     stCheck,            then([](T& self) { self.trigger(Trigger::ProcHalted); })},
            {stPresetIris,       evIrisRsp,    stCheck,            when(&T::check_irisrsp_fail), then([](T& self) { self.trigger(Trigger::Fail); })},
            {stPresetIris,       evIrisRsp,    stCheck,            then([](T& self) { self.trigger(Trigger::IrisStarted); })},
            {stPresetIris,       evIrisClosed, stCheck},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_vlflashsel = vorn::applclass<vlflashsel>("vlflashsel");

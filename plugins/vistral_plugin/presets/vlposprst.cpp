/*
 * Carries out a position for several cameras and a display mixer as a state machine whose guards
 * watch lists of cameras. A set runs through stCamStart and stPxrSet back to stIdle, where the
 * cameras finish moving; a query asks the mixer first and then the cameras that it shows. Before
 * the port opens, check_startup and a range query gather the axes and the ranges that later limit
 * the targets. Camera callbacks update the shared lists first and raise their event afterwards,
 * because the guards decide by those lists. Faults, cancels and a starter's going in stIdle meet
 * in stCheckCancel.
 */
#include "ifaces/vistral_ifc/icamprst.hpp"
#include "ifaces/vistral_ifc/ipixer.hpp"
#include "ifaces/vistral_ifc/iposprst.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/presets/preset_geometry.hpp"
#include "plugins/vistral_plugin/presets/preset_port.hpp"
#include "plugins/vistral_plugin/presets/preset_run.hpp"
#include "plugins/vistral_plugin/presets/preset_words.hpp"

#include <algorithm>

namespace {

using namespace vistral::preset_words;
using vorn::Mstrpair;

namespace CamAdj {
// SrcKey names the camera. In a set the other columns are optional, and prepare_set moves only the
// axes whose columns are there.
constexpr vorn::Field<Str> SrcKey{"SrcKey"};
constexpr vorn::Field<vorn::Drect> CamRect{"CamRect"};
constexpr vorn::Field<double> Iris{"Iris"};
constexpr vorn::Field<double> Focus{"Focus"};
} // namespace CamAdj

namespace FlashAdj {
using CamAdj::SrcKey;
// Name must be in the flash list of the camera that SrcKey names, or prepare_set refuses the set.
constexpr vorn::Field<Str> Name{"Name"};
constexpr vorn::Field<double> Intensity{"Intensity"};
} // namespace FlashAdj

namespace ViewSizeDef {
constexpr vorn::Field<Str> Id{"Id"};
// The camera's view at zoom 1, which fitRect and viewedRect scale.
constexpr vorn::Field<vorn::Dpnt> ViewSize{"ViewSize"};
constexpr vorn::Field<vorn::Dpnt> CamChipSize{"CamChipSize"};
} // namespace ViewSizeDef

/// Where a camera preset stands with this object's requests.
enum class ChannelState : std::int16_t {
    // The numbers are what the diagnostics of CamPrst_cbDone and CamPrst_cbFault print.
    idle = 0,
    rangeQuery = 1,
    query = 2,
    answered = 3,
    starting = 4,
    running = 5,
    cancelling = 6
};

/// What the position preset keeps of one camera's preset: the ranges of its axes, and the values that it is asked to
/// move to or that it reports.
struct vlpprstchn {
    // check_startup gives this one row for each name in axisNames(); the range query is handed the
    // record, and fill_axes limits its targets by it.
    Mrcrd ranges{ipreset::rdfRangeDef()};
    // For a query the rows follow the order of axisNames(), and the answer is read back by row
    // number. For a set it holds only the axes that move.
    Mrcrd axes{ipreset::rdfPresetDef()};
    Mrcrd flashRanges{ipreset::rdfRangeDef()};
    Mrcrd flashes{ipreset::rdfPresetDef()};
    ChannelState state = ChannelState::idle;
};

/// Copies rows into a list of the caller's layout, column by column; a list without columns takes the rows' own.
void copyRows(Mrcrd& target, const Mrcrd& rows) {
    // Otherwise the caller's columns are kept, and only its rows are replaced.
    if (target.descriptor().empty()) {
        target = rows;
        return;
    }
    target.clear();
    target.appendAll(rows);
}

/// Brings the web video to a position: every camera's rectangle becomes targets of its axes, which its camera preset
/// moves to; once all have accepted, the display mixer shows the position's views. A query reads the position back.
class vlposprst : public vistral::PresetPort<vlposprst>, public vistral::PresetRun<vlposprst> {
    // Both bases cast themselves to this class and use its private members, such as starter, busy
    // and failed.
    friend vistral::PresetPort<vlposprst>;
    friend vistral::PresetRun<vlposprst>;

    // clang-format off
    enum State {
        stIni, stRscFault, stRscReady, stCheckStartup, stFailure, stRngQuery, stCheckRngQrySucc, stOperational, stIdle,
        stPxrQuery, stCamQuery, stCamStart, stCheckCamStartSucc, stPxrSet, stCheckCamprstDone, stCheckCancel, stCancel
    };
    // clang-format on
    enum Event { evDetach, evAbort, evPxrRsp, evCamRsp, evDone, evFault, evPrstQuery, evPrstStart, evPrstCancel };

    using Cameras = MultiPort<icamprst::Client, vlpprstchn>;
    using Camera = Cameras::Channel;

    // These five names are the axes that each camera preset must offer; check_startup fails when
    // one is missing from a camera's list.
    Attr<Str> DimTrav{this, "DimTrav", required};
    Attr<Str> DimTrig{this, "DimTrig", required};
    Attr<Str> DimZoom{this, "DimZoom", required};
    Attr<Str> DimIris{this, "DimIris", required};
    Attr<Str> DimFocus{this, "DimFocus", required};
    Attr<Mrcrd> ViewSize{
        this, "ViewSize", {.columns = {ViewSizeDef::Id, ViewSizeDef::ViewSize, ViewSizeDef::CamChipSize}}};
    Port<ipixer::Client> Pixer{this, "Pixer", required, {.cbRespond = [this](std::int16_t status) {
                                   // Kept in a member because the event carries no status; the
                                   // guard pixer_failed reads it when the event is handled.
                                   pixerStatus = status;
                                   diagn(".Pixer_cbRespond(): %s %d\n", Pixer.getName(), status);
                                   fsm_event(evPxrRsp);
                               }}};
    Cameras CamPrst{this, "CamPrst", plain, [this](Camera& camera) {
                        return icamprst::Client::Handlers{.cbOpen = on(&vlposprst::CamPrst_cbOpen, camera),
                                                          .cbClose = on(&vlposprst::CamPrst_cbClose, camera),
                                                          .cbRespond = on(&vlposprst::CamPrst_cbRespond, camera),
                                                          .cbReadylist = on(&vlposprst::CamPrst_cbReadylist, camera),
                                                          .cbDone = on(&vlposprst::CamPrst_cbDone, camera),
                                                          .cbFault = on(&vlposprst::CamPrst_cbFault, camera)};
                    }};
    Port<iposprst::Server> Preset{this,
                                  "Preset",
                                  {.detach = on(&vlposprst::Preset_detach),
                                   .abort = on(&vlposprst::Preset_abort),
                                   .getPoslist = [this] { return positions; },
                                   .getFlashlist = [this] { return flashNames; },
                                   .getBusy = [this] { return busy; },
                                   .query = on(&vlposprst::Preset_query),
                                   .set = on(&vlposprst::Preset_set),
                                   .cancel = on(&vlposprst::Preset_cancel)},
                                  required};
    // Tells whether every camera is open and has its devices ready; the camera callbacks and
    // attr_postupd report it anew.
    Resource devicesReady{this, true};
    Resource viewSizeValid{this};

    Mstrpair positions;  ///< (camera, device) of every camera's axes
    Mstrpair flashNames; ///< (camera, flash)
    Mrcrd camResult, flashResult, viewResult{ipixer::rdfViewBuf()}, imageResult{ipixer::rdfImgBuf()};
    // The client's out arguments, kept from Preset_query until vlposprst_query_finish, as the
    // answers of mixer and cameras come in between.
    Out<Mrcrd> outCameras, outFlashes, outViews, outImages;
    // The views and images of a set wait here until the cameras have accepted, and only then go to
    // the mixer.
    Mrcrd mixerViews, mixerImages;
    // requests holds the cameras to be asked and then those that still owe an answer; answered
    // those whose values are in, active those that move, cancels those whose cancel is open. The
    // pointers are valid only as long as the camera channels exist.
    std::vector<Camera*> requests, answered, active, cancels;
    // An empty starter during a set means that its client has gone; clear_with_starter then keeps
    // the set from going on.
    cltpctxt starter, canceller;
    // Remembers a refused request or a fault until the next decision state looks at it, so one
    // camera's failure does not cut short the answers of the others.
    bool failed = false;
    // Set once a set is accepted by cameras and mixer, and cleared by done() or finish(); a query
    // does not set it.
    bool busy = false;
    std::int16_t pixerStatus = 0;

    // The order matters: vlposprst_query_finish reads the values by row, with 0 the traverse, 1
    // the web direction, 2 the zoom, 3 the iris and 4 the focus.
    Mstr axisNames() const { return {*DimTrav, *DimTrig, *DimZoom, *DimIris, *DimFocus}; }

    static void leave(std::vector<Camera*>& list, Camera& camera) { std::erase(list, &camera); }
    // A camera named by several rows, such as one for its rectangle and two for its flashes, is
    // entered once and so gets one request.
    static void enter(std::vector<Camera*>& list, Camera& camera) {
        if (std::ranges::find(list, &camera) == list.end())
            list.push_back(&camera);
    }

    // Compares counts, not names: a camera with 5 axes and 2 flashes needs at least 7 entries in
    // its ready list. A list that cannot be read counts as empty, and without any camera the
    // result is true.
    bool check_deviceready() const {
        for (const Camera& camera : CamPrst) {
            if (!camera.isopen())
                return false;
            const std::size_t needed =
                camera.getPoslist().value_or(Mstr{}).size() + camera.getFlashlist().value_or(Mstr{}).size();
            if (camera.getReadylist().value_or(Mstr{}).size() < needed)
                return false;
        }
        return true;
    }

    void CamPrst_cbOpen(Camera& camera) {
        diagn(".CamPrst_cbOpen(): %s\n", camera.name);
        devicesReady.report(check_deviceready());
    }

    void CamPrst_cbReadylist(Camera& camera, const Mstr&) {
        diagn(".CamPrst_cbReadylist(): %s, %d\n", camera.name, devicesReady.ready());
        devicesReady.report(check_deviceready());
    }

    void CamPrst_cbClose(Camera& camera) {
        diagn(".CamPrst_cbClose(): %s\n", camera.name);
        // One closed camera is enough to make the devices not ready, so the others need no check.
        devicesReady.report(false);
    }

    void CamPrst_cbRespond(Camera& camera, std::int16_t status) {
        diagn(".CamPrst_cbRespond(): %s %d\n", camera.name, status);
        // The lists must be right before the event, because guards such as no_requests read them
        // while it is handled.
        answer(camera, status);
        fsm_event(evCamRsp);
    }

    /// Moves the camera to the list that its answer puts it in.
    void answer(Camera& camera, int status) {
        // A refusal takes the camera off every list, so that a state waiting for an empty list can
        // still go on; failed keeps the news for the state that follows.
        for (auto* list : {&requests, &answered, &active, &cancels})
            if (status < 0)
                leave(*list, camera);
        if (status < 0) {
            camera.data.state = ChannelState::idle;
            failed = true;
            return;
        }
        // The answer does not say which request it belongs to; the camera's state does. An answer
        // to a camera in any other state changes nothing.
        switch (camera.data.state) {
        case ChannelState::rangeQuery:
            leave(requests, camera);
            camera.data.state = ChannelState::idle;
            break;
        case ChannelState::query:
            leave(requests, camera);
            enter(answered, camera);
            camera.data.state = ChannelState::answered;
            break;
        case ChannelState::starting:
            leave(requests, camera);
            enter(active, camera);
            camera.data.state = ChannelState::running;
            break;
        case ChannelState::cancelling:
            leave(cancels, camera);
            camera.data.state = ChannelState::idle;
            break;
        default: break;
        }
    }

    void CamPrst_cbDone(Camera& camera) {
        diagn(".CamPrst_cbDone(): %s %d\n", camera.name, std::int16_t(camera.data.state));
        // Counts only after the start was answered. While a cancel is open, the cancel's answer
        // takes the camera off its list instead.
        if (camera.data.state != ChannelState::running)
            return;
        // Removed before the event, so that no_active holds when the last camera is done and the
        // row in stIdle can call done().
        leave(active, camera);
        camera.data.state = ChannelState::idle;
        fsm_event(evDone);
    }

    void CamPrst_cbFault(Camera& camera) {
        diagn(".CamPrst_cbFault(): %s %d\n", camera.name, std::int16_t(camera.data.state));
        if (camera.data.state != ChannelState::running)
            return;
        leave(active, camera);
        camera.data.state = ChannelState::idle;
        // In stIdle this leads to cancelling the cameras that still move. During stCamStart and
        // stPxrSet it only sets failed, and the set is given up once the open answers are in.
        fsm_event(evFault);
    }

    void Preset_query(const cltpctxt& client, const Out<Mrcrd>& cameras, const Out<Mrcrd>& flashes,
                      const Out<Mrcrd>& views, const Out<Mrcrd>& images) {
        diagn(".Preset_query()\n");
        if (busy)
            return client.respond(-1);
        failed = false;
        starter = client;
        outCameras = cameras;
        outFlashes = flashes;
        outViews = views;
        outImages = images;
        // Takes the layout of the client's list, so the rows that vlposprst_query_finish appends
        // have the columns that were asked for.
        camResult = Mrcrd(cameras.peek().descriptor());
        fsm_event(evPrstQuery);
    }

    void Preset_cancel(const cltpctxt& client) {
        diagn(".Preset_cancel()\n");
        take_cancel(client);
    }

    void Preset_set(const cltpctxt& client, const Mrcrd& cameras, const Mrcrd& flashes, const Mrcrd& views,
                    const Mrcrd& images) {
        diagn(".Preset_set()\n");
        if (busy)
            return client.respond(client == starter ? 0 : -1);
        if (!prepare_set(cameras, flashes)) {
            // prepare_set may have entered cameras before it met the bad row; they must not stay
            // behind as open requests.
            requests.clear();
            return client.respond(-1);
        }
        failed = false;
        starter = client;
        mixerViews = views;
        mixerImages = images;
        // A set that moves no camera leaves requests empty, and the transition goes straight to
        // the mixer.
        fsm_event(evPrstStart);
    }

    /// Fills the axis and flash records of every camera that the set moves; false, with nothing sent, when the set
    /// cannot be carried out.
    bool prepare_set(const Mrcrd& cameras, const Mrcrd& flashes) {
        requests.clear();
        const auto& layout = cameras.descriptor();
        const bool movesRect = layout.contains(CamAdj::CamRect);
        const bool movesIris = layout.contains(CamAdj::Iris);
        const bool movesFocus = layout.contains(CamAdj::Focus);
        const bool moves = movesRect || movesIris || movesFocus;
        const bool setsFlashes = flashes.descriptor().contains(FlashAdj::Intensity);
        // Without the key column the values could not be assigned to a camera. The keys are not
        // needed when the list has nothing to set.
        if ((moves && !layout.contains(CamAdj::SrcKey)) ||
            (setsFlashes && !flashes.descriptor().contains(FlashAdj::SrcKey)))
            return false;
        if (moves) {
            for (const auto row : cameras) {
                Camera* camera = CamPrst.find(row[CamAdj::SrcKey]);
                if (!camera)
                    return false;
                enter(requests, *camera);
            }
        }
        if (setsFlashes) {
            for (const auto row : flashes) {
                Camera* camera = CamPrst.find(row[FlashAdj::SrcKey]);
                if (!camera)
                    return false;
                const Mstr names = camera->getFlashlist().value_or(Mstr{});
                // An unknown flash refuses the whole set here, while no camera has been sent
                // anything yet.
                if (std::ranges::find(names, row[FlashAdj::Name]) == names.end())
                    return false;
                enter(requests, *camera);
            }
        }
        for (Camera* camera : requests) {
            // The records are reused by queries and earlier sets, so old rows have to go even when
            // this set adds none.
            camera->data.axes.clear();
            camera->data.flashes.clear();
            // A camera that is here only for its flashes has no such row, and its axis record
            // stays empty.
            const auto adjustment = cameras[cameras.find(CamAdj::SrcKey, camera->name)];
            if (moves && adjustment)
                fill_axes(*camera, adjustment, movesRect, movesIris, movesFocus);
            if (!setsFlashes)
                continue;
            for (const auto row : flashes)
                if (row[FlashAdj::SrcKey] == camera->name)
                    camera->data.flashes.append()
                        .set(Preset::Dim, row[FlashAdj::Name])
                        .set(Preset::Pos, row[FlashAdj::Intensity]);
        }
        return true;
    }

    void fill_axes(Camera& camera, Mrcrd::ConstRow adjustment, bool rect, bool iris, bool focus) {
        Mrcrd& axes = camera.data.axes;
        const Mrcrd& ranges = camera.data.ranges;
        const auto add = [&](const Str& dim, std::optional<double> value) {
            // A value without a range row would become 0; check_startup creates a row for each of
            // the five axes.
            axes.append().set(Preset::Dim, dim).set(Preset::Pos, value.value_or(0));
        };
        if (rect) {
            // A rectangle from 100 to 300 across and 1000 to 1100 along, in a view of 400 by 300,
            // gives traverse 200 and web direction 1050. The width limits, as 400 * 100 < 200 *
            // 300, so the zoom is 400 / 200 = 2.
            const AxisTargets targets = fitRect(adjustment[CamAdj::CamRect], viewSizeOf(camera.name));
            add(*DimTrav, clipToRange(ranges, *DimTrav, targets.traverse));
            // The web direction is the endless axis, so a target past its end comes round again
            // instead of stopping at the limit.
            add(*DimTrig, wrapIntoRange(ranges, *DimTrig, targets.webDirection));
            add(*DimZoom, clipToRange(ranges, *DimZoom, targets.zoom));
        }
        if (iris)
            add(*DimIris, clipToRange(ranges, *DimIris, adjustment[CamAdj::Iris]));
        if (focus)
            add(*DimFocus, clipToRange(ranges, *DimFocus, adjustment[CamAdj::Focus]));
    }

    vorn::Dpnt viewSizeOf(const Str& camera) const {
        const auto row = (*ViewSize)[ViewSize->find(ViewSizeDef::Id, camera)];
        return row ? row[ViewSizeDef::ViewSize] : vorn::Dpnt{};
    }

    // Stricter than attr_check: an empty table or a size of zero passes there but is reported here
    // as not valid.
    static bool validSizes(const Mrcrd& sizes) {
        return !sizes.empty() && std::ranges::all_of(sizes, [](auto row) {
            const vorn::Dpnt size = row[ViewSizeDef::ViewSize];
            return size.x > 0 && size.y > 0;
        });
    }

    bool attr_check() override {
        // Looks at the coming values, not the current ones. While either table is empty there is
        // nothing to compare; once both are filled, each camera needs a row whose size is not
        // negative.
        const Mstrpair& cameras = CamPrst.pairs().next();
        const Mrcrd& sizes = ViewSize.next();
        if (cameras.empty() || sizes.empty())
            return true;
        for (const auto& [name, address] : cameras) {
            const auto row = sizes[sizes.find(ViewSizeDef::Id, name)];
            if (!row)
                return false;
            const vorn::Dpnt size = row[ViewSizeDef::ViewSize];
            if (size.x < 0 || size.y < 0) {
                diagn(".attr_check(): invalid 'ViewSize' value, %s (%f,%f)\n", name, size.x, size.y);
                return false;
            }
            diagn(".attr_check(): 'ViewSize' value, %s (%f,%f)\n", name, size.x, size.y);
        }
        return true;
    }

    /// An update destroys the channels that are no longer listed: no list may keep them.
    void attr_preupd() override {
        if (!CamPrst.pairs().changed())
            return;
        requests.clear();
        answered.clear();
        active.clear();
        cancels.clear();
    }

    void attr_postupd() override {
        diagn(".__vlposprst_attr_postupd()\n");
        if (ViewSize.changed()) {
            const bool valid = validSizes(*ViewSize);
            // When the sizes were valid before and still are, the report below brings no change,
            // so the new values have to be announced separately.
            if (valid && validSizes(ViewSize.previous()))
                rsc_change();
            viewSizeValid.report(valid);
        }
        if (CamPrst.pairs().changed()) {
            // Read before the report overwrites it. If the devices were ready and still are, only
            // rsc_change tells that the set of cameras is a different one.
            const bool wasReady = devicesReady.ready();
            const bool ready = check_deviceready();
            devicesReady.report(ready);
            if (wasReady && ready)
                rsc_change();
        }
    }

    /// Every camera's axes must be there; the ranges are read anew.
    bool check_startup() {
        // A guard with effects: besides deciding between stRngQuery and stFailure it rebuilds the
        // lists that the port hands out and the requests for the range query. It starts from empty
        // lists, so running it again adds nothing twice.
        positions.clear();
        flashNames.clear();
        requests.clear();
        for (Camera& camera : CamPrst) {
            const Mstr axes = camera.getPoslist().value_or(Mstr{});
            for (const Str& wanted : axisNames()) {
                if (std::ranges::find(axes, wanted) == axes.end()) {
                    diagn("check_camposlist(): missing '%s' in '%s' poslist\n", wanted, camera.name);
                    return false;
                }
            }
            for (const Str& axis : axes)
                positions.emplace_back(camera.name, axis);
            for (const Str& flash : camera.getFlashlist().value_or(Mstr{}))
                flashNames.emplace_back(camera.name, flash);
            // The rows name the wanted axes for the range query. Only the five of axisNames() get
            // one, while positions lists all axes of the camera.
            camera.data.ranges.clear();
            for (const Str& axis : axisNames())
                camera.data.ranges.append().set(ipreset::RangeDef::Dim, axis);
            requests.push_back(&camera);
        }
        return true;
    }

    void vlposprst_camprst_rngquery() {
        // Loops over a copy, because answer() removes a refusing camera from requests during the
        // loop.
        for (Camera* camera : std::vector(requests)) {
            camera->data.state = ChannelState::rangeQuery;
            // A request refused at once is treated like an answer of -1, so the camera does not
            // stay in requests and hold up the state.
            if (camera->range_query(&camera->data.ranges, &camera->data.flashRanges) < 0)
                answer(*camera, -1);
        }
        // With no camera left to answer, no callback would lead out of this state, so the event is
        // raised here. This also covers a configuration without cameras.
        if (requests.empty())
            fsm_event(evCamRsp);
    }

    void vlposprst_camprst_start() {
        for (Camera* camera : std::vector(requests)) {
            // Set before the call, since answer() needs it to tell what an answer belongs to.
            camera->data.state = ChannelState::starting;
            if (camera->start(camera->data.axes, camera->data.flashes) < 0)
                answer(*camera, -1);
        }
        if (requests.empty())
            fsm_event(evCamRsp);
    }

    void vlposprst_pixer_set() {
        // A refusal on the spot takes the same way as a bad answer: the status is stored and the
        // event raised, and the guard pixer_failed does the rest.
        if (Pixer.set(mixerViews, mixerImages) < 0) {
            pixerStatus = -1;
            fsm_event(evPxrRsp);
        }
    }

    void vlposprst_pixer_query() {
        // The mixer's rows from the last query must not mix with the new ones, as they decide
        // which cameras are asked.
        viewResult.clear();
        imageResult.clear();
        if (Pixer.query(&viewResult, &imageResult) < 0) {
            pixerStatus = -1;
            fsm_event(evPxrRsp);
        }
    }

    /// Which cameras the mixer shows; true when the query cannot go on.
    bool vlposprst_check_camqueryprep_fail() {
        // This guard also builds requests and the cameras' records, so its row in the table has to
        // stand before the one that tests no_requests.
        requests.clear();
        answered.clear();
        camResult.clear();
        flashResult = Mrcrd(outFlashes.peek().descriptor());
        const Mstr shown = Pixer.getCamlist().value_or(Mstr{});
        for (const auto view : viewResult) {
            const Str key = view[ipixer::ViewBuf::SrcKey];
            // Views that the mixer's camera list does not know are passed over. A key that it does
            // know but that has no camera channel here makes the query fail.
            if (std::ranges::find(shown, key) == shown.end())
                continue;
            Camera* camera = CamPrst.find(key);
            if (!camera)
                return true;
            enter(requests, *camera);
        }
        for (Camera* camera : requests) {
            camera->data.axes.clear();
            // Only the names are filled in; the camera is asked for the values, and the row order
            // must stay that of axisNames().
            for (const Str& axis : axisNames())
                camera->data.axes.append().set(Preset::Dim, axis);
            camera->data.flashes.clear();
            for (const Str& flash : camera->getFlashlist().value_or(Mstr{}))
                camera->data.flashes.append().set(Preset::Dim, flash);
        }
        return false;
    }

    bool pixer_failed() const { return pixerStatus < 0; }
    // These guards turn single answers into an end: each evCamRsp or evDone is tested, and while a
    // camera is still listed the guarded row does not apply.
    bool no_requests() const { return requests.empty(); }
    bool no_active() const { return active.empty(); }
    bool no_cancels() const { return cancels.empty(); }
    // In the rows below only stIdle reacts to evDetach and evAbort, so a starter that leaves while
    // cameras or mixer are answering is noticed by this test.
    bool clear_with_starter() const { return !failed && starter; }

    void vlposprst_camprst_query() {
        for (Camera* camera : std::vector(requests)) {
            camera->data.state = ChannelState::query;
            if (camera->query(&camera->data.axes, &camera->data.flashes) < 0)
                answer(*camera, -1);
        }
        // If every camera refused, failed is already set, and vlposprst_query_finish answers the
        // client with -1.
        if (requests.empty())
            fsm_event(evCamRsp);
    }

    void vlposprst_query_finish() {
        // One refusal fails the whole query and nothing is written to the client's lists. Cameras
        // that did answer still stand at answered and are put back to idle.
        if (failed) {
            for (Camera& camera : CamPrst)
                camera.data.state = ChannelState::idle;
            vlposprst_query_fail();
            return;
        }
        for (Camera* camera : answered) {
            if (camera->data.state != ChannelState::answered)
                continue;
            camera->data.state = ChannelState::idle;
            const Mrcrd& axes = camera->data.axes;
            // The row numbers are those of axisNames(): 0 to 2 give the rectangle, 3 the iris and
            // 4 the focus.
            const auto value = [&](std::size_t row) { return axes.get(row, Preset::Pos); };
            camResult.append()
                .set(CamAdj::SrcKey, camera->name)
                .set(CamAdj::CamRect, viewedRect(value(0), value(1), value(2), viewSizeOf(camera->name)))
                .set(CamAdj::Iris, value(3))
                .set(CamAdj::Focus, value(4));
            for (const auto flash : camera->data.flashes)
                flashResult.append()
                    .set(FlashAdj::SrcKey, camera->name)
                    .set(FlashAdj::Name, flash[Preset::Dim])
                    .set(FlashAdj::Intensity, flash[Preset::Pos]);
        }
        answered.clear();
        // Lists that the client did not ask for are skipped; the others are written before the
        // answer goes out.
        if (outCameras.wanted())
            *outCameras = camResult;
        if (outFlashes.wanted())
            copyRows(*outFlashes, flashResult);
        if (outViews.wanted())
            copyRows(*outViews, viewResult);
        if (outImages.wanted())
            copyRows(*outImages, imageResult);
        std::exchange(starter, {}).respond(0);
        failed = false;
    }

    void vlposprst_query_fail() {
        std::exchange(starter, {}).respond(-1);
        failed = false;
    }

    // Does not look for finished cameras itself: stCheckCamprstDone follows and calls done() if
    // none is active any more, which sets busy back.
    void vlposprst_start_respond() {
        setBusy(true);
        starter.respond(0);
    }

    void vlposprst_camprst_cancel() {
        // A copy again, as each pass moves a camera from active to cancels.
        for (Camera* camera : std::vector(active)) {
            leave(active, *camera);
            enter(cancels, *camera);
            camera->data.state = ChannelState::cancelling;
            // Answered with 0 on purpose of the list: with the state at cancelling this takes the
            // camera off cancels and makes it idle, without setting failed.
            if (camera->cancel() < 0)
                answer(*camera, 0);
        }
        if (cancels.empty())
            fsm_event(evCamRsp);
    }

    void vlposprst_set_fail() { failed = true; }

    // Drops everything under way without answering a client. It serves as the exit given to
    // resourceStates and as the action when evRscChange arrives in stOperational.
    void vlposprst_camprst_abort() {
        failed = false;
        requests.clear();
        answered.clear();
        active.clear();
        cancels.clear();
        Pixer.abort();
        CamPrst.abort();
        // With the states at idle, a late done or fault is ignored, and a late answer that is not
        // negative moves no camera between lists.
        for (Camera& camera : CamPrst)
            camera.data.state = ChannelState::idle;
    }

    // Runs from leave_stOperational after the port is closed, so it only forgets the clients and
    // sends neither an answer nor a busy report.
    void reset() {
        starter = {};
        canceller = {};
        busy = false;
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = vlposprst;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stCheckStartup, .exit = &T::vlposprst_camprst_abort}), rowsOf<S>({
            {stCheckStartup,      stRscReady},
            {stFailure,           stRscReady},
            {stRngQuery,          stRscReady,    leaf,            &T::vlposprst_camprst_rngquery},
            {stCheckRngQrySucc,   stRscReady},
            {stOperational,       stRscReady,    initial(stIdle), &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,              stOperational, leaf,            &T::run,                 &T::halt},
            {stPxrQuery,          stOperational, leaf,            &T::vlposprst_pixer_query},
            {stCamQuery,          stOperational, leaf,            &T::vlposprst_camprst_query},
            {stCamStart,          stOperational, leaf,            &T::vlposprst_camprst_start},
            {stCheckCamStartSucc, stOperational},
            {stPxrSet,            stOperational, leaf,            &T::vlposprst_pixer_set},
            {stCheckCamprstDone,  stOperational},
            {stCheckCancel,       stOperational},
            {stCancel,            stOperational, leaf,            &T::vlposprst_camprst_cancel},
        }));
        // Where a state has several rows for one event, the guarded ones stand first and the last,
        // unguarded one is the fallback, so their order must be kept. The stCheck states send
        // nothing; they only choose the next state on evTrans.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stCheckStartup,      evTrans,      stRngQuery,          when(&T::check_startup)},
            {stCheckStartup,      evTrans,      stFailure},
            {stFailure,           evRscChange,  stCheckStartup},
            {stRngQuery,          evCamRsp,     stCheckRngQrySucc,   when(&T::no_requests)},
            {stCheckRngQrySucc,   evTrans,      stOperational,       unless(flag<&T::failed>)},
            {stCheckRngQrySucc,   evTrans,      stFailure},
            {stOperational,       evRscChange,  stCheckStartup,      then(&T::vlposprst_camprst_abort)},
            {stIdle,              evPrstQuery,  stPxrQuery},
            {stIdle,              evPrstStart,  stPxrSet,            when(&T::no_requests)},
            {stIdle,              evPrstStart,  stCamStart},
            {stIdle,              evDone,       internal,            when(&T::no_active), then(&T::done)},
            {stIdle,              evFault,      stCheckCancel},
            {stIdle,              evPrstCancel, stCheckCancel},
            {stIdle,              evDetach,     stCheckCancel},
            {stIdle,              evAbort,      stCheckCancel},
            {stCheckCancel,       evTrans,      stIdle,              when(&T::no_active), then(&T::finish)},
            {stCheckCancel,       evTrans,      stCancel},
            {stCancel,            evCamRsp,     stIdle,              when(&T::no_cancels), then(&T::finish)},
            {stCamStart,          evCamRsp,     stCheckCamStartSucc, when(&T::no_requests)},
            {stCamStart,          evFault,      internal,            then(&T::vlposprst_set_fail)},
            {stCheckCamStartSucc, evTrans,      stPxrSet,            when(&T::clear_with_starter)},
            {stCheckCamStartSucc, evTrans,      stCheckCancel},
            {stPxrSet,            evPxrRsp,     stCheckCancel,       when(&T::pixer_failed), then(&T::vlposprst_set_fail)},
            {stPxrSet,            evPxrRsp,     stCheckCamprstDone,  when(&T::clear_with_starter),
                                                                     then(&T::vlposprst_start_respond)},
            {stPxrSet,            evPxrRsp,     stCheckCancel},
            {stPxrSet,            evFault,      internal,            then(&T::vlposprst_set_fail)},
            {stCheckCamprstDone,  evTrans,      stIdle,              when(&T::no_active), then(&T::done)},
            {stCheckCamprstDone,  evTrans,      stIdle},
            {stPxrQuery,          evPxrRsp,     stIdle,              when(&T::pixer_failed), then(&T::vlposprst_query_fail)},
            {stPxrQuery,          evPxrRsp,     stIdle,              when(&T::vlposprst_check_camqueryprep_fail),
                                                                     then(&T::vlposprst_query_fail)},
            {stPxrQuery,          evPxrRsp,     stIdle,              when(&T::no_requests), then(&T::vlposprst_query_finish)},
            {stPxrQuery,          evPxrRsp,     stCamQuery},
            {stCamQuery,          evCamRsp,     stIdle,              when(&T::no_requests), then(&T::vlposprst_query_finish)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_vlposprst = vorn::applclass<vlposprst>("vlposprst");

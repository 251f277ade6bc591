/*
 * Runs a camera sensor as a state machine between its clients and three neighbours: camera preset,
 * image capture and evaluation. A client's request is checked and stored, then posted as an event;
 * the state it leads to sends a neighbour its request, and the way back to stIdle goes through
 * finish(), which updates the sensor state and answers the client. Measuring is a loop over this:
 * a grab, an evaluation, the result to the registered clients, the next grab. Requests, callbacks
 * and guards share operation, phase and activeRequester, so these must be set before the event
 * that relies on them.
 */
#include "ifaces/pmmeas_ifc/adsprot.hpp"
#include "ifaces/pmmeas_ifc/ipmeval.hpp"
#include "ifaces/pmmeas_ifc/ipmsens.hpp"
#include "ifaces/vistral_ifc/icamprst.hpp"
#include "ifaces/vistral_ifc/iimgcpt.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "plugins/pmmeas_plugin/classes.hpp"
#include "plugins/pmmeas_plugin/registered_record.hpp"
#include "plugins/pmmeas_plugin/sensor/preset_geometry.hpp"

#include <map>

namespace {

using namespace pmmeas;
using vorn::cltpctxt;
using vorn::Dpnt;
using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Str;
namespace Preset = ipreset::PresetDef;
namespace Range = ipreset::RangeDef;

namespace IllumDef {
inline constexpr vorn::Field<Str> IllumId{"IllumId"};
inline constexpr vorn::Field<double> Iris{"Iris"};
inline constexpr vorn::Field<Str> Flash{"Flash"};
inline constexpr vorn::Field<double> FlashIntensity{"FlashIntensity"};
} // namespace IllumDef

bool listed(const Mstr& list, const Str& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

/// A web video camera used as a print-mark sensor: one client at a time presets it onto a window of the web and
/// switches measuring on, upon which it grabs and has every picture evaluated, and it can go back to where it was.
class pmsens : public vorn::applobjct {
    // clang-format off
    enum State {
        // stRscReady encloses the work that needs the neighbours, and stOperational within it the
        // states with an open server port. There stIdle waits for events, stCheck decides whether
        // something must be cancelled, and the others send one request on entry and leave on its
        // answer.
        stIni, stRscFault, stRscReady, stEvalReg, stCheckStartup, stFailure, stRngQuery, stOperational, stIdle,
        stEvalStart, stGrabStart, stCheck, stEvalCancel, stGrabCancel, stPrstCancel, stPrstStart, stPrstQuery,
        stPrstStop, stPtdefine, stPtquery
    };
    enum Event {
        evDetach, evAbort, evPtquery, evPtdefine, evPreset, evRestore, evCancel, evEvalRsp, evEvalState, evEvalPattern,
        evEvalStart, evGrabRsp, evGrabStart, evPrstRsp
    };
    // clang-format on
    enum SensorState : int16_t { NotReady = 0, Ready = 1, Positioning = 2, Restoring = 3, Measuring = 6, Failed = 7 };
    // The client request in work. finishOperation() picks the answer by it, and Cancel also makes
    // ending() true, so the value must stay until finish() has used it.
    enum class Operation { None, Ptquery, Ptdefine, Preset, Restore, Cancel };
    // How far the measuring loop is: Pending waits for a neighbour to become free, Running for its
    // done or fault report. None covers both a loop that stands still and the time between sending
    // a request and its answer.
    enum class Phase { None, GrabRunning, GrabPending, EvalRunning, EvalPending };

    Attr<int16_t> DiagMode{this, "DiagMode", {.init = 0, .min = 0, .max = 2}};
    Attr<Dpnt> ViewSize{this, "ViewSize"};
    Attr<Dpnt> MeasMargin{this, "MeasMargin"};
    Attr<Dpnt> SearchMargin{this, "SearchMargin"};
    Attr<Str> DimX{this, "DimX"};
    Attr<Str> DimY{this, "DimY"};
    Attr<Str> DimZ{this, "DimZ"};
    Attr<Str> DimI{this, "DimI"};
    Attr<Mrcrd> IllumCfg{this,
                         "IllumCfg",
                         {.columns = {IllumDef::IllumId, IllumDef::Iris, IllumDef::Flash, IllumDef::FlashIntensity}},
                         restarts};
    Port<icamprst::Client> scpPreset{this,
                                     "scpPreset",
                                     required,
                                     {.cbOpen = on(&pmsens::scpPreset_cbOpen),
                                      .cbClose = on(&pmsens::scpPreset_cbClose),
                                      .cbRespond = on(&pmsens::scpPreset_cbRespond),
                                      .cbReadylist = on(&pmsens::scpPreset_cbReadylist),
                                      .cbBusy = on(&pmsens::scpPreset_cbBusy),
                                      .cbDone = on(&pmsens::scpPreset_cbDone),
                                      .cbFault = on(&pmsens::scpPreset_cbFault)}};
    Port<iimgcpt::Client> scpGrab{this,
                                  "scpGrab",
                                  required,
                                  {.cbRespond = on(&pmsens::scpGrab_cbRespond),
                                   .cbBusy = on(&pmsens::scpGrab_cbBusy),
                                   .cbDone = on(&pmsens::scpGrab_cbDone),
                                   .cbFault = on(&pmsens::scpGrab_cbFault)}};
    Port<ipmeval::Client> scpEval{this,
                                  "scpEval",
                                  required,
                                  {.cbRespond = on(&pmsens::scpEval_cbRespond),
                                   .cbState = on(&pmsens::scpEval_cbState),
                                   .cbPattern = on(&pmsens::scpEval_cbPattern),
                                   .cbDone = on(&pmsens::scpEval_cbDone),
                                   .cbFault = on(&pmsens::scpEval_cbFault)}};
    // Attaching is open to each client; exclusive use is governed by holder and activeRequester in
    // the request handlers instead.
    Port<ipmsens::Server> spSensor{this,
                                   "spSensor",
                                   {
                                       .attachreq = [] { return true; },
                                       .detach = on(&pmsens::spSensor_detach),
                                       .abort = on(&pmsens::spSensor_abort),
                                       .getState = [this] { return sensorState; },
                                       .getAcquired = [this] { return holder.has_value(); },
                                       .getFeature = [this] { return scpEval.getFeature().value_or(Mstr{}); },
                                       .getIllum = [this] { return illumList; },
                                       .register_ = on(&pmsens::spSensor_register),
                                       .unregister = on(&pmsens::spSensor_unregister),
                                       .ptdefine = on(&pmsens::spSensor_ptdefine),
                                       .ptquery = on(&pmsens::spSensor_ptquery),
                                       .preset = on(&pmsens::spSensor_preset),
                                       .restore = on(&pmsens::spSensor_restore),
                                       .search = on(&pmsens::spSensor_search),
                                       .cancel = on(&pmsens::spSensor_cancel),
                                       .meason = on(&pmsens::spSensor_meason),
                                       .measoff = on(&pmsens::spSensor_measoff),
                                       .acquire = on(&pmsens::spSensor_acquire),
                                   }};
    Resource viewSized{this};
    Resource presetAvailable{this};

    // An entry can be without a usable record, after a refused first registration or when its
    // client has gone, so readers must check get() for null.
    std::map<cltpctxt, RegisteredRecord<ipmsens::Result>> registrations;
    // The evaluator gets this address in stEvalReg and fills the record; scpEval_cbDone() copies
    // it on to the clients' records.
    ipmeval::Result evalResult;
    int32_t measurementCount = 0;
    // Start-up lists the axis and flash names here and the range query adds their limits, which
    // spSensor_preset() needs to compute positions.
    Mrcrd dimRanges{{Range::Dim, Range::Min, Range::Max}}, flashRanges{{Range::Dim, Range::Min, Range::Max}};
    // The target of the next preset start, filled by spSensor_preset() or spSensor_restore()
    // before they post their event.
    Mrcrd presetCamera{{Preset::Dim, Preset::Pos}}, presetFlash{{Preset::Dim, Preset::Pos}};
    // Where the camera stood before the holder moved it: spSensor_preset() lists the names, and
    // stPrstQuery gets the positions.
    Mrcrd savedCamera{{Preset::Dim, Preset::Pos}}, savedFlash{{Preset::Dim, Preset::Pos}};
    vorn::image grabbed;
    // Shared by both pattern requests, as the input of a definition and the output of a query.
    Mrcrd pendingRoles, pendingMarks, pendingTypes;
    Dpnt deviation;
    bool estimate = false;
    // The view size computed for the latest preset, or the ViewSize attribute before one;
    // evaluate() gets it with each picture.
    Dpnt viewSize;
    Mstr illumList;
    int16_t sensorState = NotReady;
    // holder has reserved the sensor, activeRequester owns the running preset or measurement,
    // patternRequester awaits the answer to a pattern, preset or restore request, and
    // cancelRequester the answer to a cancel or measoff. They are separate because the sensor can
    // be used without a holder, and a cancel may come from a client other than the active one.
    std::optional<cltpctxt> holder, patternRequester, activeRequester, cancelRequester;
    Operation operation = Operation::None;
    // The evaluator's two reports wait in the first two flags until stCheck takes them over.
    // cameraQueried says that savedCamera holds a place to go back to, cameraToQuery that the
    // coming preset must read it first.
    bool evalLostPattern = false, evalPatternChanged = false, cameraQueried = false, cameraToQuery = false;
    // Set once the preset port has accepted a start, cleared when the movement ends, fails or is
    // cancelled.
    bool presetActive = false;
    Phase phase = Phase::None;
    bool lostSeen = false, changedSeen = false; ///< the evaluator's flags as the last check took them over
    int16_t evalStatus = 0, grabStatus = 0, prstStatus = 0;

    bool attr_check() override {
        if (ViewSize.next().x < 0 || ViewSize.next().y < 0 || MeasMargin.next().x < 0 || MeasMargin.next().y < 0 ||
            SearchMargin.next().x < 0 || SearchMargin.next().y < 0)
            return false;
        // Positions and ranges are looked up by axis name, so two axes must not share one; empty
        // names are left out of the comparison.
        const Str* names[] = {&DimX.next(), &DimY.next(), &DimZ.next(), &DimI.next()};
        for (size_t i = 0; i < 4; ++i)
            for (size_t j = 0; j < i; ++j)
                if (!names[i]->empty() && *names[i] == *names[j])
                    return false;
        return true;
    }

    void attr_postupd() override {
        viewSized.report(ViewSize->x > 0 && ViewSize->y > 0);
        checkPresetAvailable();
    }

    void checkPresetAvailable() {
        const auto positions = scpPreset.getPoslist(), flashes = scpPreset.getFlashlist();
        const auto ready = scpPreset.getReadylist();
        // The lists are optional, and the && chains below rely on this line: with one of them
        // missing, available is false and no list is dereferenced.
        bool available = scpPreset.isopen() && positions && flashes && ready;
        for (const Str* dim : {&*DimX, &*DimY, &*DimZ, &*DimI})
            available = available && listed(*positions, *dim) && listed(*ready, *dim);
        for (auto row : *IllumCfg)
            available = available && listed(*flashes, row[IllumDef::Flash]) && listed(*ready, row[IllumDef::Flash]);
        presetAvailable.report(available);
    }

    void setSensorState(int16_t state) {
        // Clients hear of real changes only. Opening and closing the server port write the field
        // directly instead, at a time when the port is closed.
        if (sensorState == state)
            return;
        sensorState = state;
        spSensor.cbState();
    }

    // Start-up

    void enter_stEvalReg() { sendOrFail(scpEval.register_(&evalResult), evalStatus, evEvalRsp); }

    bool startedUp = false;
    void enter_stCheckStartup() {
        // This state is entered again after a resource change, so names and ranges of the previous
        // start must go first.
        dimRanges.clear();
        flashRanges.clear();
        illumList.clear();
        for (const Str* dim : {&*DimX, &*DimY, &*DimZ, &*DimI})
            dimRanges.append().set(Range::Dim, *dim);
        for (auto row : *IllumCfg) {
            const Str flash = row[IllumDef::Flash];
            // Keeps one row per flash: for illuminations naming A, B, A the first A is erased and
            // the table ends as B, A. illumList still gets one name per illumination.
            const size_t at = flashRanges.find(Range::Dim, flash);
            if (at < flashRanges.size())
                flashRanges.erase(at);
            flashRanges.append().set(Range::Dim, flash);
            illumList.push_back(row[IllumDef::IllumId]);
        }
        // The four axis rows are there in any case, so this turns false for an IllumCfg without
        // rows; stFailure then waits for the next resource change to check again.
        startedUp = !dimRanges.empty() && !flashRanges.empty() && !illumList.empty();
    }
    bool startup_succeeded() const { return startedUp; }

    void enter_stRngQuery() { sendOrFail(scpPreset.range_query(&dimRanges, &flashRanges), prstStatus, evPrstRsp); }

    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        // The fields are set before svrp_open(), so that a client which attaches reads the current
        // state. While the evaluator's state is 0 the sensor stays NotReady, until a state report
        // leads to finish().
        viewSize = *ViewSize;
        if (scpEval.getState().value_or(0) != 0)
            sensorState = Ready;
        svrp_open();
    }

    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        // The port closes first, so that the fields are not reset under the eyes of the clients.
        // The next start then begins without holder, registrations or a running loop.
        svrp_close();
        grabbed.clear();
        sensorState = NotReady;
        holder.reset();
        patternRequester.reset();
        activeRequester.reset();
        cancelRequester.reset();
        operation = Operation::None;
        evalLostPattern = evalPatternChanged = cameraQueried = cameraToQuery = presetActive = false;
        lostSeen = changedSeen = false;
        phase = Phase::None;
        estimate = false;
        registrations.clear();
    }

    void abortPorts() {
        scpPreset.abort();
        scpGrab.abort();
        scpEval.abort();
    }

    /// A request that the port refuses at once is answered as a failure, from the main loop.
    void sendOrFail(int sent, int16_t& status, Event answer) {
        // With 0 or more the answer comes through the port's cbRespond, which posts the same
        // event, so the state machine needs one path for both kinds of refusal.
        if (sent >= 0)
            return;
        // The status must be stored before the event is posted, as guards such as eval_failed()
        // read it on the transition.
        status = -1;
        fsm_event(answer);
    }

    // Requests of the clients

    void spSensor_detach(const cltpctxt& client) {
        // The client's slots are emptied before the event is posted. finishOperation() must not
        // answer a client that has gone, and an empty activeRequester makes ending() true, by
        // which stCheck cancels the preset, grab or evaluation still running for it.
        releaseHolder(client);
        if (patternRequester == client)
            patternRequester.reset();
        if (cancelRequester == client)
            cancelRequester.reset();
        registrations.erase(client);
        if (activeRequester == client) {
            activeRequester.reset();
            fsm_event(evDetach);
        }
    }

    void spSensor_abort(const cltpctxt& client) {
        diagn(".spSensor_abort()\n");
        // Unlike a detach, this keeps the client's registration and the answers it still waits
        // for; it gives up the hold and ends the client's running action.
        releaseHolder(client);
        if (activeRequester == client) {
            activeRequester.reset();
            fsm_event(evAbort);
        }
    }

    void releaseHolder(const cltpctxt& client) {
        if (holder != client)
            return;
        holder.reset();
        // The next holder's first preset must read the camera's place anew instead of keeping the
        // one saved for this client.
        cameraQueried = false;
        spSensor.cbAcquired();
    }

    void spSensor_register(const cltpctxt& client, const vorn::Buffer<ipmsens::Result>& record) {
        diagn(".spSensor_register()\n");
        // The map entry is made by the first call. A further call with a different record gets -1
        // and leaves the registered one in place.
        client.respond(registrations[client].register_(record));
    }

    void spSensor_unregister(const cltpctxt& client) {
        diagn(".spSensor_unregister()\n");
        registrations.erase(client);
        client.respond(0);
    }

    void spSensor_acquire(const cltpctxt& client, bool take) {
        diagn(".spSensor_acquire()\n");
        if (!take) {
            releaseHolder(client);
            return client.respond(0);
        }
        // Another client's hold is respected, while a repeated request by the holder itself gets 0
        // without a further cbAcquired().
        if (holder && holder != client)
            return client.respond(-1);
        if (!holder) {
            holder = client;
            spSensor.cbAcquired();
        }
        client.respond(0);
    }

    void spSensor_ptdefine(const cltpctxt& client, const Mrcrd& roles, const Mrcrd& marks, const Mrcrd& types) {
        diagn(".spSensor_ptdefine()\n");
        // The tables are kept in fields since the request goes out later, on entering stPtdefine;
        // the client's answer follows from finishOperation().
        pendingRoles = roles;
        pendingMarks = marks;
        pendingTypes = types;
        patternRequester = client;
        operation = Operation::Ptdefine;
        fsm_event(evPtdefine);
    }

    void spSensor_ptquery(const cltpctxt& client, const vorn::Out<Mrcrd>&, const vorn::Out<Mrcrd>&,
                          const vorn::Out<Mrcrd>&) {
        diagn(".spSensor_ptquery()\n");
        // The output arguments are not needed here: stPtquery has the pending tables filled, and
        // finishOperation() hands them over with ptquery_result().
        patternRequester = client;
        operation = Operation::Ptquery;
        fsm_event(evPtquery);
    }

    bool othersHold(const cltpctxt& client) const { return holder && holder != client; }
    bool othersActive(const cltpctxt& client) const { return activeRequester && activeRequester != client; }

    /// The illumination of that name; the first one for a name that none has.
    std::optional<size_t> illumination(const Str& id) const {
        if (IllumCfg->empty())
            return std::nullopt;
        // With three rows and an unknown name, find() gives 3, which is not below the size, so row
        // 0 is taken. The caller gets nullopt just for an empty configuration and refuses the
        // preset then.
        const size_t at = IllumCfg->find(IllumDef::IllumId, id);
        return at < IllumCfg->size() ? at : 0;
    }

    void spSensor_preset(const cltpctxt& client, const vorn::Drect& window, const Str& illumId, bool search) {
        diagn(".spSensor_preset()\n");
        const auto illum = illumination(illumId);
        // Positioning is allowed so that the active client can redirect a running movement;
        // evPreset then passes through stPrstStop before the new start. While measuring, restoring
        // or failed, the request is refused.
        if (othersHold(client) || othersActive(client) || (sensorState != Ready && sensorState != Positioning) ||
            !illum)
            return client.respond(-1);
        const Mstr available =
            vorn::mstr_intersect(scpPreset.getFlashlist().value_or(Mstr{}), scpPreset.getReadylist().value_or(Mstr{}));
        // Restoring is reserved to the holder, so just its presets save the camera's place, and
        // not again while cameraQueried is set: a second preset would otherwise replace the place
        // to go back to with the target of the first.
        cameraToQuery = holder == client && !cameraQueried;
        if (cameraToQuery) {
            savedCamera.clear();
            savedFlash.clear();
            for (const Str* dim : {&*DimX, &*DimY, &*DimZ, &*DimI})
                savedCamera.append().set(Preset::Dim, *dim);
            for (const Str& flash : available)
                savedFlash.append().set(Preset::Dim, flash);
        }

        auto rangeOf = [](const Mrcrd& ranges, const Str& dim) {
            const size_t at = ranges.find(Range::Dim, dim);
            return AxisRange{ranges.get(at, Range::Min), ranges.get(at, Range::Max)};
        };
        const CameraRanges ranges{rangeOf(dimRanges, *DimX), rangeOf(dimRanges, *DimY), rangeOf(dimRanges, *DimZ),
                                  rangeOf(dimRanges, *DimI)};
        const auto row = (*IllumCfg)[*illum];
        // A search and a measurement differ here in the margin handed over. The resulting view
        // size is kept below, because the evaluations that follow need it to match the picture.
        const CameraPlace place =
            preset_compute(window, search ? *SearchMargin : *MeasMargin, *ViewSize, ranges, row[IllumDef::Iris]);
        viewSize = place.viewSize;
        presetCamera.clear();
        presetCamera.append().set(Preset::Dim, *DimX).set(Preset::Pos, place.x);
        presetCamera.append().set(Preset::Dim, *DimY).set(Preset::Pos, place.y);
        presetCamera.append().set(Preset::Dim, *DimZ).set(Preset::Pos, place.zoom);
        presetCamera.append().set(Preset::Dim, *DimI).set(Preset::Pos, place.iris);
        presetFlash.clear();
        // The flash of the chosen illumination gets its configured intensity, bounded by its
        // range, and the others their minimum, so that a flash set by an earlier preset does not
        // keep its intensity. With A and B ready and an illumination naming B, A goes to its
        // minimum.
        for (const Str& flash : available) {
            const AxisRange range = rangeOf(flashRanges, flash);
            presetFlash.append()
                .set(Preset::Dim, flash)
                .set(Preset::Pos,
                     flash == row[IllumDef::Flash] ? range.clamp(row[IllumDef::FlashIntensity]) : range.min);
        }
        // The client takes both slots: patternRequester is answered when the start has been
        // accepted or has failed, while activeRequester stays for cbDone() or cbFault() at the end
        // of the movement.
        activeRequester = client;
        patternRequester = client; // answered when the preset has started
        operation = Operation::Preset;
        fsm_event(evPreset);
    }

    void spSensor_restore(const cltpctxt& client) {
        diagn(".spSensor_restore()\n");
        if (holder != client || othersActive(client))
            return client.respond(-1);
        // A repeated restore while the camera is on its way back counts as accepted and starts
        // nothing new.
        if (sensorState != Ready)
            return client.respond(sensorState == Restoring ? 0 : -1);
        // Without a saved place there is nowhere to go back to, which is answered as done.
        if (!cameraQueried)
            return client.respond(0);
        presetCamera = savedCamera;
        const Mstr ready = scpPreset.getReadylist().value_or(Mstr{});
        // A flash may have left the ready list since its position was saved; its row is then left
        // out of the restore.
        presetFlash = savedFlash.filter([&](auto r) { return listed(ready, r[Preset::Dim]); });
        activeRequester = client;
        patternRequester = client;
        operation = Operation::Restore;
        fsm_event(evRestore);
    }

    void spSensor_search(const cltpctxt& client, const Str&) {
        diagn(".spSensor_search()\n");
        client.respond(0);
    }

    void spSensor_cancel(const cltpctxt& client) {
        diagn(".spSensor_cancel()\n");
        // This ends a movement, spSensor_measoff() a measurement; either answers 0 at once when
        // nothing of its kind is going on. Otherwise the answer waits for finishOperation(), after
        // the neighbour has been asked to stop.
        if (sensorState != Positioning && sensorState != Restoring)
            return client.respond(0);
        cancelRequester = client;
        operation = Operation::Cancel;
        fsm_event(evCancel);
    }

    void spSensor_measoff(const cltpctxt& client) {
        diagn(".spSensor_measoff()\n");
        // Failed is included so that a client can clear a failed measurement and have the sensor
        // usable again.
        if (sensorState != Measuring && sensorState != Failed)
            return client.respond(0);
        cancelRequester = client;
        operation = Operation::Cancel;
        fsm_event(evCancel);
    }

    void spSensor_meason(const cltpctxt& client, bool deviates, const Dpnt& dev) {
        diagn(".spSensor_meason()\n");
        if (othersHold(client) || othersActive(client) || (sensorState != Ready && sensorState != Measuring))
            return client.respond(-1);
        // A call while measuring just replaces the deviation and the estimate flag for the next
        // evaluation. The early return below keeps it from starting a second grab beside the
        // running loop, and wasMeasuring must be read before the state is set.
        deviation = dev;
        estimate = deviates;
        const bool wasMeasuring = sensorState == Measuring;
        setSensorState(Measuring);
        client.respond(0);
        if (wasMeasuring)
            return;
        activeRequester = client;
        // The loop begins in the waiting phase: if a neighbour is busy, retryGrab() does nothing
        // now and is called again on the next busy report.
        phase = Phase::GrabPending;
        retryGrab();
    }

    // The measuring loop

    bool measurementWanted() const {
        // The evaluator's flags and the operation are tested directly, because a done or fault
        // report can arrive before stCheck has dealt with them. Such a report is dropped, and the
        // pending event ends the loop.
        return activeRequester && operation != Operation::Cancel && !evalLostPattern && !evalPatternChanged;
    }

    /// A grab that waits starts once neither the camera nor the image capture is busy.
    void retryGrab() {
        // Both busy callbacks come here, so the neighbour that becomes free last lets the grab
        // start. A port without a busy value counts as free.
        if (phase == Phase::GrabPending && !scpPreset.getBusy().value_or(false) && !scpGrab.getBusy().value_or(false))
            fsm_event(evGrabStart);
    }

    void measurementFailed() {
        // activeRequester is kept, so the failed measurement still belongs to its client until,
        // for example, a measoff or a detach ends it.
        phase = Phase::None;
        setSensorState(Failed);
    }

    void enter_stGrabStart() {
        // Leaving GrabPending before the request goes out keeps a busy report that comes ahead of
        // the answer from posting a second evGrabStart.
        phase = Phase::None;
        sendOrFail(scpGrab.grab(), grabStatus, evGrabRsp);
    }
    void grab_running() { phase = Phase::GrabRunning; }

    void enter_stEvalStart() {
        phase = Phase::None;
        // Counted per evaluation started, not per result, so the numbers that clients receive can
        // have gaps after a failed or cancelled one.
        ++measurementCount;
        adsprot::next_meas();
        // The estimate serves one evaluation: after a meason that sets it, the first picture is
        // evaluated with true and the following ones with false, until a further meason sets it
        // again.
        const bool est = std::exchange(estimate, false);
        sendOrFail(scpEval.evaluate(grabbed, viewSize, est, deviation, *DiagMode), evalStatus, evEvalRsp);
    }
    void eval_running() { phase = Phase::EvalRunning; }

    void scpGrab_cbRespond(int16_t status) {
        diagn(".scpGrab_cbRespond() %d\n", status);
        grabStatus = status;
        fsm_event(evGrabRsp);
    }

    void scpGrab_cbBusy(bool) {
        diagn(".scpGrab_cbBusy()\n");
        retryGrab();
    }

    void scpGrab_cbDone(const vorn::image&) {
        diagn(".scpGrab_cbDone()\n");
        // The picture stays in the field, from where enter_stEvalStart() passes it to the
        // evaluator once the state machine gets there.
        grabbed = scpGrab.read_image();
        if (phase != Phase::GrabRunning || !measurementWanted())
            return;
        // A busy evaluator puts the loop on hold. Its next state report other than NoPattern leads
        // to a fresh grab, so this older picture is not evaluated.
        if (scpEval.getState().value_or(0) == ipmeval::State::Evaluating) {
            phase = Phase::EvalPending;
            return;
        }
        fsm_event(evEvalStart);
    }

    void scpGrab_cbFault() {
        diagn(".scpGrab_cbFault()\n");
        // A fault of a grab that is being given up anyway must not turn the sensor to Failed.
        if (phase == Phase::GrabRunning && measurementWanted())
            measurementFailed();
    }

    void scpEval_cbRespond(int16_t status) {
        diagn(".scpEval_cbRespond() %d\n", status);
        evalStatus = status;
        fsm_event(evEvalRsp);
    }

    void scpEval_cbState(int16_t state) {
        // NoPattern is tested first because it must reach stCheck even while the loop waits for
        // the evaluator. A report that moves a waiting loop on posts no evEvalState; the remaining
        // ones lead to finish(), which can raise the sensor from NotReady to Ready.
        if (state == ipmeval::State::NoPattern) {
            evalLostPattern = true;
            fsm_event(evEvalState);
        } else if (phase == Phase::EvalPending && measurementWanted()) {
            phase = Phase::GrabPending;
            retryGrab();
        } else {
            fsm_event(evEvalState);
        }
    }

    void scpEval_cbPattern() {
        // stCheck cancels a grab or evaluation still running for the old pattern; finish() then
        // ends the measurement and passes the change on to the clients.
        evalPatternChanged = true;
        fsm_event(evEvalPattern);
    }

    void scpEval_cbDone() {
        diagn(".scpEval_cbDone()\n");
        // The result of an evaluation that is about to be ended is dropped instead of being sent
        // to the clients.
        if (phase != Phase::EvalRunning || !measurementWanted())
            return;
        for (auto& [client, buffer] : registrations) {
            ipmsens::Result* record = buffer.get();
            if (!record)
                continue;
            // The record is filled completely before cbMeasure() announces it. Number is the count
            // taken when this evaluation started.
            record->Number = measurementCount;
            record->State = evalResult.State;
            record->TopLeft = evalResult.TopLeft;
            record->BottomLeft = evalResult.BottomLeft;
            record->TopRight = evalResult.TopRight;
            record->Values = evalResult.Values;
            spSensor.cbMeasure(client);
        }
        // Here the loop closes: the next grab is due whether or not a client has a record
        // registered.
        phase = Phase::GrabPending;
        retryGrab();
    }

    void scpEval_cbFault() {
        diagn(".scpEval_cbFault()\n");
        if (phase == Phase::EvalRunning && measurementWanted())
            measurementFailed();
    }

    // The camera preset

    void scpPreset_cbOpen() {
        diagn(".scpPreset_cbOpen()\n");
        // The port's lists can be missing while it is closed, so availability is judged anew on
        // opening, on closing and on a change of the ready list.
        checkPresetAvailable();
    }
    void scpPreset_cbClose() {
        diagn(".scpPreset_cbClose()\n");
        checkPresetAvailable();
    }
    void scpPreset_cbReadylist(const Mstr&) {
        diagn(".scpPreset_cbReadylist()\n");
        checkPresetAvailable();
    }
    void scpPreset_cbBusy(bool) {
        diagn(".scpPreset_cbBusy()\n");
        retryGrab();
    }
    void scpPreset_cbRespond(int16_t status) {
        diagn(".scpPreset_cbRespond() %d\n", status);
        prstStatus = status;
        fsm_event(evPrstRsp);
    }

    bool presetWanted() const {
        return presetActive && activeRequester && operation != Operation::Cancel && !evalLostPattern;
    }

    void scpPreset_cbDone() {
        diagn(".scpPreset_cbDone()\n");
        // Reports of a preset that has been cancelled or is about to be are dropped; finish()
        // settles the state and the client in that case.
        if ((sensorState != Positioning && sensorState != Restoring) || !presetWanted())
            return;
        setSensorState(Ready);
        presetActive = false;
        // exchange() empties the slot before the client is told, so that the sensor is free for
        // other clients by then.
        spSensor.cbDone(*std::exchange(activeRequester, std::nullopt));
    }

    void scpPreset_cbFault() {
        diagn(".scpPreset_cbFault()\n");
        if ((sensorState != Positioning && sensorState != Restoring) || !presetWanted())
            return;
        setSensorState(Ready);
        presetActive = false;
        // After a fault the saved place is given up: a restore is answered without moving, and the
        // holder's next preset reads the camera's place again.
        cameraQueried = false;
        spSensor.cbFault(*std::exchange(activeRequester, std::nullopt));
    }

    // Operations on the neighbours

    void enter_stPtdefine() {
        sendOrFail(scpEval.ptdefine(pendingRoles, pendingMarks, pendingTypes), evalStatus, evEvalRsp);
    }
    void enter_stPtquery() {
        sendOrFail(scpEval.ptquery(&pendingRoles, &pendingMarks, &pendingTypes), evalStatus, evEvalRsp);
    }
    void enter_stPrstStart() { sendOrFail(scpPreset.start(presetCamera, presetFlash), prstStatus, evPrstRsp); }
    void enter_stPrstQuery() { sendOrFail(scpPreset.query(&savedCamera, &savedFlash), prstStatus, evPrstRsp); }
    // Sends the same request as stPrstCancel but leads on differently: from here the machine goes
    // to stPrstStart with the new target, from stPrstCancel back to stIdle through finish().
    void enter_stPrstStop() { sendOrFail(scpPreset.cancel(), prstStatus, evPrstRsp); }
    void enter_stPrstCancel() { sendOrFail(scpPreset.cancel(), prstStatus, evPrstRsp); }
    void enter_stGrabCancel() { sendOrFail(scpGrab.grab_cancel(), grabStatus, evGrabRsp); }
    void enter_stEvalCancel() { sendOrFail(scpEval.cancel(), evalStatus, evEvalRsp); }

    void preset_active() { presetActive = true; }
    // Runs just after a successful query. A failed one leaves cameraQueried false and skips the
    // start, so the camera does not move away from a place that could not be saved.
    void camera_queried() {
        cameraQueried = true;
        cameraToQuery = false;
    }
    void preset_cleared() { presetActive = false; }

    bool eval_failed() const { return evalStatus < 0; }
    bool grab_failed() const { return grabStatus < 0; }
    bool prst_failed() const { return prstStatus < 0; }
    bool preset_isactive() const { return presetActive; }
    bool camera_toquery() const { return cameraToQuery; }

    // Check and finish

    void enter_stCheck() {
        // exchange() stands left of || so that the flag is cleared even when the copy is already
        // set. With copies, a report that arrives during a cancel stays in the flag for the next
        // check, while finish() clears the copies alone.
        lostSeen = std::exchange(evalLostPattern, false) || lostSeen;
        changedSeen = std::exchange(evalPatternChanged, false) || changedSeen;
    }

    bool ending() const { return !activeRequester || operation == Operation::Cancel || lostSeen; }
    // A changed pattern leaves a camera movement alone, whereas the two guards below also cancel a
    // grab or an evaluation for it.
    bool preset_tocancel() const { return presetActive && ending(); }
    bool grab_tocancel() const { return phase == Phase::GrabRunning && (ending() || changedSeen); }
    bool eval_tocancel() const { return phase == Phase::EvalRunning && (ending() || changedSeen); }

    void finish() {
        // The steps of finish() depend on their order: operation and the two copies are reset
        // last, because ending() and finishOperation() still read them.
        if (lostSeen && sensorState != NotReady)
            setSensorState(NotReady);
        if (presetActive && ending()) {
            presetActive = false;
            if (sensorState == Positioning || sensorState == Restoring)
                setSensorState(Ready);
            // A client that loses its preset, for instance to another client's cancel, learns of
            // it by cbFault(); one that cancelled its own gets just the answer to the cancel.
            // finishOperation() empties cancelRequester, so the comparison must come before it.
            if (activeRequester && activeRequester != cancelRequester)
                spSensor.cbFault(*activeRequester);
            activeRequester.reset();
        }
        const bool measuring = sensorState == Measuring || sensorState == Failed;
        if ((phase != Phase::None || measuring) && (ending() || changedSeen)) {
            phase = Phase::None;
            // From Failed the sensor first goes to NotReady and is raised to Ready further down if
            // the evaluator's state is not 0; from Measuring it goes to Ready directly.
            if (sensorState == Failed)
                setSensorState(NotReady);
            if (sensorState == Measuring)
                setSensorState(Ready);
            activeRequester.reset();
        }
        finishOperation();
        if (scpEval.getState().value_or(0) != 0) {
            // This also lifts a sensor that became operational while the evaluator's state was
            // still 0.
            if (sensorState == NotReady)
                setSensorState(Ready);
            if (changedSeen)
                spSensor.cbPattern();
        }
        operation = Operation::None;
        lostSeen = changedSeen = false;
    }

    void finishOperation() {
        switch (operation) {
        case Operation::Ptquery:
            if (patternRequester) {
                ipmsens::Server::ptquery_result(*patternRequester, pendingRoles, pendingMarks, pendingTypes);
                patternRequester->respond(evalStatus);
            }
            break;
        case Operation::Ptdefine:
            if (patternRequester)
                patternRequester->respond(evalStatus);
            break;
        case Operation::Preset:
        case Operation::Restore:
            // With presetActive still set, the start was accepted and not ended since, so the
            // client gets 0 and the movement goes on under activeRequester. If the query or the
            // start failed, it gets -1 and the active slot taken by the request is freed again.
            if (presetActive)
                setSensorState(operation == Operation::Preset ? Positioning : Restoring);
            else if (activeRequester == patternRequester)
                activeRequester.reset();
            if (patternRequester)
                patternRequester->respond(presetActive ? 0 : -1);
            break;
        case Operation::Cancel:
            // The slot is empty if the cancelling client has detached meanwhile; the cancel itself
            // has still been carried out.
            if (cancelRequester)
                cancelRequester->respond(0);
            cancelRequester.reset();
            break;
        case Operation::None: break;
        }
        patternRequester.reset();
    }

    // Rows for the same state and event are tried from the top, so guarded ones stand before the
    // one without a guard. A nested state also follows its parent's rows: evRscChange within
    // stOperational closes the port, aborts the neighbours and checks the start-up again.
    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = pmsens;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stRscFault},
            {stRscReady,     top,           initial(stEvalReg), none,                     &T::abortPorts},
            {stEvalReg,      stRscReady,    leaf,               &T::enter_stEvalReg},
            {stCheckStartup, stRscReady,    leaf,               &T::enter_stCheckStartup},
            {stFailure,      stRscReady},
            {stRngQuery,     stRscReady,    leaf,               &T::enter_stRngQuery},
            {stOperational,  stRscReady,    initial(stIdle),    &T::enter_stOperational,  &T::leave_stOperational},
            {stIdle,         stOperational, leaf,               &T::run,                  &T::halt},
            {stEvalStart,    stOperational, leaf,               &T::enter_stEvalStart},
            {stGrabStart,    stOperational, leaf,               &T::enter_stGrabStart},
            {stCheck,        stOperational, leaf,               &T::enter_stCheck},
            {stEvalCancel,   stOperational, leaf,               &T::enter_stEvalCancel},
            {stGrabCancel,   stOperational, leaf,               &T::enter_stGrabCancel},
            {stPrstCancel,   stOperational, leaf,               &T::enter_stPrstCancel},
            {stPrstStart,    stOperational, leaf,               &T::enter_stPrstStart},
            {stPrstQuery,    stOperational, leaf,               &T::enter_stPrstQuery},
            {stPrstStop,     stOperational, leaf,               &T::enter_stPrstStop},
            {stPtdefine,     stOperational, leaf,               &T::enter_stPtdefine},
            {stPtquery,      stOperational, leaf,               &T::enter_stPtquery},
        };
        // One round of measuring runs stIdle, stGrabStart, stCheck, stIdle until the picture is
        // there, then stEvalStart, stCheck, stIdle until the result is there. Passing stCheck
        // after each accepted start catches a cancel, a detach or a pattern report that came while
        // the request was under way.
        static constexpr Transition<T, State> transitions[] = {
            {stIni,          evTrans,       stRscReady,     when(&T::rsc_check)},
            {stIni,          evTrans,       stRscFault},
            {stRscFault,     evRscReady,    stRscReady},
            {stRscReady,     evRscFault,    stRscFault},
            {stEvalReg,      evEvalRsp,     stCheckStartup},
            {stCheckStartup, evTrans,       stRngQuery,     when(&T::startup_succeeded)},
            {stCheckStartup, evTrans,       stFailure},
            {stFailure,      evRscChange,   stCheckStartup},
            {stRngQuery,     evPrstRsp,     stFailure,      when(&T::prst_failed)},
            {stRngQuery,     evPrstRsp,     stOperational},
            {stOperational,  evRscChange,   stCheckStartup, then(&T::abortPorts)},
            {stIdle,         evPtquery,     stPtquery},
            {stIdle,         evPtdefine,    stPtdefine},
            {stIdle,         evPreset,      stPrstStop,     when(&T::preset_isactive)},
            {stIdle,         evPreset,      stPrstQuery,    when(&T::camera_toquery)},
            {stIdle,         evPreset,      stPrstStart},
            {stIdle,         evRestore,     stPrstStart},
            {stIdle,         evCancel,      stCheck},
            {stIdle,         evGrabStart,   stGrabStart},
            {stIdle,         evEvalStart,   stEvalStart},
            {stIdle,         evEvalState,   stCheck},
            {stIdle,         evEvalPattern, stCheck},
            {stIdle,         evDetach,      stCheck},
            {stIdle,         evAbort,       stCheck},
            {stEvalStart,    evEvalRsp,     stCheck,        when(&T::eval_failed), then(&T::measurementFailed)},
            {stEvalStart,    evEvalRsp,     stCheck,        then(&T::eval_running)},
            {stGrabStart,    evGrabRsp,     stCheck,        when(&T::grab_failed), then(&T::measurementFailed)},
            {stGrabStart,    evGrabRsp,     stCheck,        then(&T::grab_running)},
            {stCheck,        evTrans,       stPrstCancel,   when(&T::preset_tocancel)},
            {stCheck,        evTrans,       stGrabCancel,   when(&T::grab_tocancel)},
            {stCheck,        evTrans,       stEvalCancel,   when(&T::eval_tocancel)},
            {stCheck,        evTrans,       stIdle,         then(&T::finish)},
            {stEvalCancel,   evEvalRsp,     stIdle,         then(&T::finish)},
            {stGrabCancel,   evGrabRsp,     stIdle,         then(&T::finish)},
            {stPrstCancel,   evPrstRsp,     stIdle,         then(&T::finish)},
            {stPrstStart,    evPrstRsp,     stCheck,        when(&T::prst_failed)},
            {stPrstStart,    evPrstRsp,     stCheck,        then(&T::preset_active)},
            {stPrstQuery,    evPrstRsp,     stCheck,        when(&T::prst_failed)},
            {stPrstQuery,    evPrstRsp,     stPrstStart,    then(&T::camera_queried)},
            {stPrstStop,     evPrstRsp,     stPrstStart,    then(&T::preset_cleared)},
            {stPtdefine,     evEvalRsp,     stCheck},
            {stPtquery,      evEvalRsp,     stCheck},
        };
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_pmsens = vorn::applclass<pmsens>("pmsens");

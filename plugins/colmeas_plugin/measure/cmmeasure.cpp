/*
 * Runs a colour measurement as a state machine: a start request loads the reference for its
 * position when needed, collects pictures from a grabber, has them analysed and sends result rows
 * to the registered listeners. Port callbacks store a status or picture in a member and then raise
 * an event, which itself carries no data. measureClient is the client waiting for the outcome,
 * grabCh names the channel whose answers count, and newData and loadedPosId decide whether the
 * loaded reference still serves. A call refused at once raises the same event as a bad answer, so
 * both take one path.
 */
#include "plugins/colmeas_plugin/measure/cmmeasure.hpp"

#include "platform/vorn/loop/loop.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/colmeas_plugin/classes.hpp"
#include "plugins/colmeas_plugin/tables.hpp"

namespace colmeas {

using vorn::cltpctxt;
using vorn::Mrcrd;
using vorn::Str;

cmmeasure::cmmeasure()
    : spMeasure(this, "spMeasure",
                {.getBusy = [] { return false; }, // a measurement is never refused as busy
                 .start = on(&cmmeasure::spMeasure_start),
                 .cancel = on(&cmmeasure::spMeasure_cancel)}),
      spResult(this, "spResult",
               {.detach = on(&cmmeasure::spResult_detach),
                .abort = on(&cmmeasure::spResult_detach),
                .register_ = on(&cmmeasure::spResult_register),
                .unregister = on(&cmmeasure::spResult_unregister)}),
      spCmOverlay(this, "spCmOverlay",
                  {.getImage = [this] { return overlay; }, .getSrckey = [this] { return sourceKey; }}),
      spLog(this, "spLog",
            {.detach = on(&cmmeasure::spLog_unregister),
             .abort = on(&cmmeasure::spLog_unregister),
             .register_ = on(&cmmeasure::spLog_register),
             .unregister =
                 [this](const cltpctxt& client) {
                     spLog_unregister(client);
                     client.respond(0);
                 }}),
      scpData(this, "scpData", required,
              {.cbRespond =
                   [this](int16_t status) {
                       // Stored before the event, because the transition it triggers judges the
                       // answer by this member.
                       dataStatus = status;
                       fsm_event(evDataRsp);
                   },
               .cbTblModify = [this](const idatabase::Notice& notice) { scpData_cbTblModify(notice.Tan); }}),
      scpAnalyse(this, "scpAnalyse", required,
                 {.cbRespond =
                      [this](int16_t status) {
                          analyseStatus = status;
                          fsm_event(evAnaRsp);
                      }}),
      mcpCMGrab(this, "mcpCMGrab", required,
                [this](Grabbers::Channel& channel) {
                    return iimgcpt::Client::Handlers{.cbRespond =
                                                         [this, &channel](int16_t status) {
                                                             // grabCh is null once a measurement is over, so an
                                                             // answer that arrives after that, or from another
                                                             // channel, is dropped.
                                                             if (&channel != grabCh)
                                                                 return;
                                                             grabStatus = status;
                                                             fsm_event(evGrabRsp);
                                                         },
                                                     .cbDone =
                                                         [this, &channel](const vorn::image& picture) {
                                                             if (&channel != grabCh)
                                                                 return; // late, of a measurement that is over
                                                             currentGrab = picture;
                                                             fsm_event(evGrabOk);
                                                         },
                                                     .cbFault =
                                                         [this, &channel] {
                                                             if (&channel == grabCh)
                                                                 fsm_event(evGrabFail);
                                                         }};
                }),
      MaxRefImg(this, "MaxRefImg", {.init = 1, .min = 1, .max = 10}),
      ColEConstCfg(this, "ColEConstCfg", {.columns = tables::rdfColEConstDef()}, required),
      FilterOptCfg(this, "FilterOptCfg", {.columns = tables::rdfFilterOptDef()}, required),
      TypCMC(this, "TypCMC", required),
      TypAB(this, "TypAB", required),
      Typ2000(this, "Typ2000", required),
      JobDataBase(this, "JobDataBase", required),
      FilterOn(this, "FilterOn", {.init = false}),
      OverlayMode(this, "OverlayMode", {.init = false}),
      MinCorr(this, "MinCorr", {.init = 0.75, .min = 0.0, .max = 100.0}),
      DisableFilt(this, "DisableFilt", {.init = false}),
      DisableVal(this, "DisableVal", {.init = 0.125, .min = 0.0, .max = 1.0}),
      CorrSize(this, "CorrSize", {.init = 15, .min = 0, .max = 100}),
      CmRange(this, "CmRange", {.init = 36, .min = 1, .max = 500}),
      PictDim(this, "PictDim", {.init = vorn::Lpnt{752, 572}}),
      BmpViewDim(this, "BmpViewDim", {.init = vorn::Lpnt{608, 428}}),
      images(tables::rdfImagesDef()),
      fields(tables::rdfFieldsDef()),
      analysed(tables::rdfResultsDef()),
      results(tables::rdfResultsAnaDef()) {}

// Position, inspect value and client are set before evMStart, since referenceToLoad() compares
// posId and a measurement that ends early has to find measureClient. The listeners first get a
// Started notice whose row has just the position id filled in.
void cmmeasure::spMeasure_start(const cltpctxt& client, const vorn::Strpair& pos, const Str& srcKey,
                                int32_t inspectValue) {
    goodGrabs.clear();
    posId = pos.first;
    sourceKey = srcKey;
    inspect = inspectValue;
    notifyListeners(posIdRow(), icmresult::Kind::Started, inspect);
    measureClient = client.context();
    fsm_event(evMStart);
    client.respond(0);
}

// The measuring client is dropped first, so neither done() nor fault() reports to it any more.
// With no grab under way the answer goes out at once; otherwise cancelClient keeps the request
// open until finishCancel() answers it with the grabber's status.
void cmmeasure::spMeasure_cancel(const cltpctxt& client) {
    measureClient.reset();
    if (!grabCh) {
        client.respond(0);
        return;
    }
    cancelClient = client;
    notifyListeners(posIdRow(), icmresult::Kind::Measured, 0);
    fsm_event(evCancel);
}

void cmmeasure::spResult_register(const cltpctxt& client, const vorn::Buffer<icmresult::Result>& buffer) {
    auto [bound, fresh] = listeners.try_emplace(client, buffer);
    // A client may register the same buffer again, but a different one is refused while the first
    // is still bound. try_emplace() leaves an existing entry untouched, so the comparison sees the
    // old buffer.
    if (!fresh && bound->second && !(bound->second == buffer))
        return client.respond(-1);
    bound->second = buffer;
    // A new listener gets the latest results at once instead of waiting for the next measurement.
    if (icmresult::Result* r = buffer.get())
        *r = {results, icmresult::Kind::Measured, 0};
    client.respond(0);
}

void cmmeasure::spResult_unregister(const cltpctxt& client) {
    auto bound = listeners.find(client);
    if (bound == listeners.end() || !bound->second)
        return client.respond(-1);
    listeners.erase(bound);
    client.respond(0);
}

void cmmeasure::spResult_detach(const cltpctxt& client) {
    listeners.erase(client);
}

void cmmeasure::spLog_register(const cltpctxt& client, const vorn::Buffer<icmresult::Result>& buffer) {
    diagn(".spLog_register() ACHTUNG keine Clientverwaltung, nur ein Client erlaubt\n");
    // A second client is refused, and so is a repeated registration by the first, which has to
    // unregister before.
    if (logClient || logBuffer)
        return client.respond(-1);
    logClient = client.context();
    logBuffer = buffer;
    client.respond(0);
}

void cmmeasure::spLog_unregister(const cltpctxt& client) {
    // A call from another client must not drop the registration, so it changes nothing.
    if (logClient == client) {
        logClient.reset();
        logBuffer = {};
    }
}

void cmmeasure::scpData_cbTblModify(int32_t tan) {
    diagn(".scpData_cbTblModify(): %d\n", tan);
    // No reload starts from here; the flag takes effect at the next start, through
    // referenceToLoad(), or at the next picture, through the newDataFlagged row of the table.
    newData = true;
}

void cmmeasure::attr_preupd() {
    grabsPerMeasurement = MaxRefImg;
    filterSwitch = FilterOn;
}

void cmmeasure::attr_postupd() {
    grabsPerMeasurement = MaxRefImg;
    filterSwitch = FilterOn;
    if (ColEConstCfg.changed())
        diagn(".__cmmeasure_attr_postupd Method\n");
    // Another job's tables are attached and its references loaded anew.
    if (ColEConstCfg.changed() || FilterOptCfg.changed() || JobDataBase.changed())
        rsc_change();
}

Mrcrd cmmeasure::posIdRow() const {
    Mrcrd row(tables::rdfResultsAnaDef(), 1);
    row.set(0, tables::ResultsAnaDef::PosId, posId);
    return row;
}

// The buffer is filled before cbResult(), as the callback itself passes no rows. A listener whose
// buffer is gone is skipped without a callback.
void cmmeasure::notifyListeners(const Mrcrd& rows, int16_t kind, int32_t value) {
    for (auto& [client, buffer] : listeners) {
        icmresult::Result* r = buffer.get();
        if (!r)
            continue;
        *r = {rows, kind, value};
        spResult.cbResult(client);
    }
}

void cmmeasure::sendResults(bool ok) {
    diagn(".cmmeasure_send_resultdata(): %lu\n", (unsigned long)vorn::platform_getclock());
    // Rows go out when the measurement succeeded and the analysis produced some. Otherwise the
    // listeners get one substitute row, so a started measurement still ends for them; its RefId
    // joins the two ids, as R1 and P2 give R1_P2.
    if (!analysed.empty() && ok)
        return notifyListeners(results, icmresult::Kind::Measured, inspect);
    Mrcrd invalid(tables::rdfResultsAnaDef(), 1);
    invalid.set(0, tables::ResultsAnaDef::RefId, refId + "_" + posId);
    invalid.set(0, tables::ResultsAnaDef::MeasState, ok);
    notifyListeners(invalid, icmresult::Kind::Measured, inspect);
}

// Clearing the client after the callback keeps the outcome from being reported twice: a later
// done() or fault() finds nobody to tell.
void cmmeasure::done() {
    if (measureClient)
        spMeasure.cbDone(*measureClient);
    measureClient.reset();
}

void cmmeasure::fault() {
    if (measureClient)
        spMeasure.cbFault(*measureClient);
    measureClient.reset();
}

// Setting grabCh to null also shuts out late grabber callbacks, which compare their channel with
// it.
void cmmeasure::faultMeasurement() {
    fault();
    grabCounter = 0;
    grabCh = nullptr;
}

// The end when new data arrive during a grab: the client hears cbDone rather than a fault, and no
// result rows go out from here.
void cmmeasure::endWithoutResults() {
    done();
    grabCounter = 0;
    grabCh = nullptr;
}

void cmmeasure::detachGrab() {
    // With a cancel request pending the failure is not reported as a fault, since the measurement
    // was to end anyway.
    if (!cancelClient)
        fault();
    measureClient.reset();
    grabCounter = 0;
    grabCh = nullptr;
}

bool cmmeasure::referenceToLoad() const {
    if (newData)
        diagn(".->New Data!\n");
    else if (posId == loadedPosId)
        diagn(".->same reference!\n");
    return newData || posId != loadedPosId;
}

void cmmeasure::enter_stRscReady() {
    diagn(".cmmeasure_enter_stRscReady\n");
}

void cmmeasure::leave_stRscReady() {
    diagn(".cmmeasure_leave_stRscReady\n");
    // Also when the data manager has gone, whose new connection watches nothing yet.
    watched.abort(scpData);
}

void cmmeasure::enter_stDbReg() {
    if (scpData.register_() < 0) {
        // A refused call is turned into a bad answer, so the guarded row of the table leads to
        // stRscFault in both cases.
        dataStatus = -1;
        fsm_event(evDataRsp);
    }
}

void cmmeasure::enter_stDbAttach() {
    diagn(".cmmeasure_enter_stDbAttach() Job=%s\n", *JobDataBase);
    // After attaching, possibly to the tables of another job, the loaded reference no longer
    // counts, so the first start queries them even for an unchanged position id.
    newData = true;
    if (watched.attach(scpData, {{*JobDataBase, "CMRefPict"}, {*JobDataBase, "CMField"}, {*JobDataBase, "CorrMdl"}}) <
        0) {
        dataStatus = -1;
        fsm_event(evDataRsp);
    }
}

void cmmeasure::enter_stOperational() {
    svrp_open();
}

void cmmeasure::leave_stOperational() {
    svrp_close();
    logClient.reset();
    logBuffer = {};
    measureClient.reset();
    cancelClient.reset();
    // Cleared before the abort, so that grabber callbacks the abort may cause are ignored.
    grabCh = nullptr;
    mcpCMGrab.abort();
}

void cmmeasure::enter_stIdle() {
    diagn(".cmmeasure_enter_stIdle\n");
    run();
}

void cmmeasure::enter_stQueryData() {
    // Smoothing must not mix measurements made against different references, so the histories go
    // with the old one.
    histories.clear();
    referencePending = true;
    // Cleared before the query is sent: a change reported while the query runs sets it again, and
    // so leads to another reload instead of being lost.
    newData = false;
    access.clear();
    // The order of the queries fixes the result index: noReferenceRow() reads result 0, the
    // CMRefPict rows. That query is limited to the requested position, while the other two ask for
    // all rows of their tables.
    access.query({*JobDataBase, "CMRefPict"}, "[]\nPosId\n" + posId + "\n", tables::rdfDataRefDef())
        .query({*JobDataBase, "CMField"}, idatabase::AllRows, tables::rdfDataAreaDef())
        .query({*JobDataBase, "CorrMdl"}, idatabase::AllRows, tables::rdfCorrMdlDef());
    if (scpData.access(0, &access) < 0) {
        dataStatus = -1;
        fsm_event(evDataRsp);
    }
}

bool cmmeasure::noReferenceRow() const {
    if (access.result(0).empty())
        diagn(".cmmeasure_action_refdata() Size:%i \n", 0);
    return access.result(0).empty();
}

// Entered on evCombined after grabbing and, after a reference load, by way of takeReferenceData();
// in both cases images and fields hold the input, and analysisDone() follows.
void cmmeasure::enter_stAnalyse() {
    if (scpAnalyse.compute(images, fields, &analysed) < 0) {
        analyseStatus = -1;
        fsm_event(evAnaRsp);
    }
}

void cmmeasure::enter_stCancel() {
    diagn(".cmmeasure_enter_stCancel()\n");
    // Without a channel, or when the grabber refuses, the answer is supplied here, so that
    // finishCancel() runs and the waiting client gets -1.
    if (!grabCh || grabCh->grab_cancel() < 0) {
        grabStatus = -1;
        fsm_event(evGrabRsp);
    }
    currentGrab.clear();
    overlay.clear();
    images.resize(0);
}

// Sends the delayed answer to spMeasure_cancel(). grabCh stays set until here so that the
// grabber's own response still counts as one of the current channel.
void cmmeasure::finishCancel() {
    diagn(".cmmeasure_cancel_finish()\n");
    if (cancelClient) {
        diagn(".cmmeasure_cancel_finish() iface_respond thrown\n");
        cancelClient->respond(grabStatus);
    }
    grabCh = nullptr;
    grabCounter = 0;
    cancelClient.reset();
}

// stDbReg and stDbAttach come before stOperational, so the service opens with the tables attached.
// The four substates of stOperational share its leave action, which therefore also cleans up when
// resources are lost during a query, an analysis or a cancel.
vorn::Tables cmmeasure::tables() {
    using namespace vorn::rows;
    using T = cmmeasure;
    using S = StateRow<T, State>;
    using R = Transition<T, State>;
    // clang-format off
    static constexpr auto states = join(resourceStates<T, State>({.first = stDbReg, .entry = &T::enter_stRscReady, .exit = &T::leave_stRscReady}), rowsOf<S>({
        {stDbReg,       stRscReady,    leaf,               &T::enter_stDbReg},
        {stDbAttach,    stRscReady,    leaf,               &T::enter_stDbAttach},
        {stOperational, stRscReady,    initial(stIdle),    &T::enter_stOperational, &T::leave_stOperational},
        {stIdle,        stOperational, leaf,               &T::enter_stIdle,        &T::halt},
        {stQueryData,   stOperational, leaf,               &T::enter_stQueryData},
        {stAnalyse,     stOperational, leaf,               &T::enter_stAnalyse},
        {stCancel,      stOperational, leaf,               &T::enter_stCancel},
    }));
    // Among rows with the same state and event the first whose guard holds applies, so their order
    // is part of the logic. A start loads the reference if needed, else ends at once without
    // fields, else grabs. A picture is tested for failure, then for new data, then for further
    // grabs, which leaves finalGrab() for the last one. After a query, noClient stands before
    // noReferenceRow, so a request whose client has gone does not run into the fault action.
    static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
        {stRscReady,  evRscChange, stRscReady},
        {stDbReg,     evDataRsp,   stRscFault,  when(&T::dataFailed)},
        {stDbReg,     evDataRsp,   stDbAttach},
        {stDbAttach,  evDataRsp,   stRscFault,  when(&T::dataFailed)},
        {stDbAttach,  evDataRsp,   stOperational},
        {stIdle,      evMStart,    stQueryData, when(&T::referenceToLoad)},
        {stIdle,      evMStart,    stIdle,      when(&T::noFields), then(&T::sendDone)},
        {stIdle,      evMStart,    stIdle,      then(&T::beginGrab)},
        {stIdle,      evCancel,    stCancel},
        {stIdle,      evGrabRsp,   stIdle,      when(&T::grabRefused), then(&T::faultMeasurement)},
        {stIdle,      evGrabOk,    stIdle,      when(&T::grabFailed), then(&T::faultMeasurement)},
        {stIdle,      evGrabOk,    stIdle,      when(&T::newDataFlagged), then(&T::endWithoutResults)},
        {stIdle,      evGrabOk,    stIdle,      when(&T::moreGrabs), then(&T::nextGrab)},
        {stIdle,      evGrabOk,    stIdle,      then(&T::finalGrab)},
        {stIdle,      evCombined,  stAnalyse},
        {stIdle,      evGrabFail,  stIdle,      then(&T::detachGrab)},
        {stAnalyse,   evAnaRsp,    stIdle,      then(&T::analysisDone)},
        {stCancel,    evGrabRsp,   stIdle,      then(&T::finishCancel)},
        {stCancel,    evGrabFail,  stIdle,      then(&T::finishCancel)},
        {stQueryData, evDataRsp,   stIdle,      when(&T::dataFailed), then(&T::faultMeasurement)},
        {stQueryData, evDataRsp,   stIdle,      when(&T::noClient)},
        {stQueryData, evDataRsp,   stIdle,      when(&T::noReferenceRow), then(&T::faultMeasurement)},
        {stQueryData, evDataRsp,   stAnalyse,   then(&T::takeReferenceData)},
    }));
    // clang-format on
    return tablesOf<states, transitions>(this);
}

} // namespace colmeas

const vorn::ApplClass class_cmmeasure = vorn::applclass<colmeas::cmmeasure>("cmmeasure");

/*
 * Serves inspection clients through a state machine whose resting state, stIdle, is also where it
 * waits for an image or for the filter; the service field tells which. A request checks the
 * client, copies its reference and measure into the client's work record, answers, and then posts
 * an event. The transition table carries the job through grabbing, filtering and the closing
 * cbReady or cbFault. Callbacks from the capture channel and the filter store what they bring and
 * post events too, so the rows in tables() decide what comes next. One job runs at a time, tied
 * together by current, service, picture and grabChannel, which must change together.
 */
#include "ifaces/dov_ifc/idovinspection.hpp"
#include "ifaces/vistral_ifc/iimgcpt.hpp"
#include "platform/vorn/interfaces/ianain.hpp"
#include "platform/vorn/interfaces/itimerdrv.hpp"
#include "platform/vorn/loop/loop.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "platform/vorn/values/bmp.hpp"
#include "plugins/dov_plugin/classes.hpp"
#include "plugins/dov_plugin/clients/dovispclt.hpp"
#include "plugins/dov_plugin/inspection/dovinspectionfilt.hpp"

#include <map>

namespace {

using vorn::cltpctxt;
using vorn::Str;
using Work = idovinspection::Work;

/// Learns or inspects one image at a time for its clients: one that they hand over, or one grabbed live from the
/// capture channel that they name. The engine runs one step per event, and the reference and result go straight
/// into the client's registered work record; the client hears `cbReady`, or `cbFault` when no image came.
class dovinspection : public vorn::applobjct, dovispserver {
    // stGrab and stCancel last until evGrabPortRsp, while stProcessing, stIspReady and stIspFault
    // do their work on entry and go back to stIdle by evTrans. The long waits, for the image and
    // for the filter, are spent in stIdle.
    enum State { stIni, stRscFault, stRscReady, stIdle, stGrab, stProcessing, stIspReady, stIspFault, stCancel };
    // evImage starts a live job. evGrabOk stands for a grabbed image and equally for one that the
    // client handed over, which is how acceptImage joins the same path.
    enum Event { evImage, evGrabPortRsp, evGrabOk, evGrabFail, evCancel, evFilterRdy };
    /// The service state that requests see; `stIdle` holds all three.
    enum class Service : int16_t { Idle = 0, WaitGrab = 1, Processing = 2 };

    using Grabbers = MultiPort<iimgcpt::Client>;

    // Open only while the object is in stRscReady: enter_stRscReady opens it and leave_stRscReady
    // closes it.
    Port<idovinspection::Server> InspectionPort{this,
                                                "InspectionPort",
                                                {.attachackn = on(&dovinspection::InspectionPort_attachreq),
                                                 .detach = on(&dovinspection::InspectionPort_detach),
                                                 .abort = on(&dovinspection::InspectionPort_abort),
                                                 .register_ = on(&dovinspection::InspectionPort_register),
                                                 .unregister = on(&dovinspection::InspectionPort_unregister),
                                                 .live_inspect = on(&dovinspection::InspectionPort_live_inspect),
                                                 .image_inspect = on(&dovinspection::InspectionPort_image_inspect),
                                                 .image_learn = on(&dovinspection::InspectionPort_image_learn),
                                                 .cancel = on(&dovinspection::InspectionPort_cancel)}};
    // Each handler holds a reference to its own channel, so that the callbacks can compare its
    // address with grabChannel. A channel must therefore stay in place for as long as its handlers
    // can be called.
    Grabbers GrabPort{
        this, "GrabPort", required, [this](Grabbers::Channel& channel) {
            return iimgcpt::Client::Handlers{
                .cbRespond = [this, &channel](int16_t status) { GrabPort_cbRespond(channel, status); },
                .cbDone = [this, &channel](const vorn::image& picture) { GrabPort_cbDone(channel, picture); },
                .cbFault = [this, &channel] { GrabPort_cbFault(channel); }};
        }};
    // Optional: when getValue gives nothing on entering stRscReady, 1.0 is used, which makes
    // sensitivity 100.
    Port<ianain::Client> scpSensitivity{
        this, "scpSensitivity", optional, {.cbValue = on(&dovinspection::scpSensitivity_cbValue)}};
    Port<itimerdrv::Client> scpTimerPort{this, "scpTimerPort", optional};

    // Most attributes reach the filter by way of attributeParameters, which attr_postupd calls,
    // and the filter is handed the outcome at the start of a job. A changed value is thus passed
    // on with the next job that enters stProcessing.
    Attr<int16_t> CorrSize{this, "CorrSize", {.init = 15, .min = 1, .max = 100}};
    Attr<int16_t> CorrRange{this, "CorrRange", {.init = 36, .min = 1, .max = 100}};
    Attr<double> MinVar{this, "MinVar", {.init = 0.7, .min = 0.0, .max = 1000.0}};
    Attr<double> MinCenterCorr{this, "MinCenterCorr", {.init = 0.98, .min = 0.0, .max = 1.0}};
    Attr<double> MaxBorderCorr{this, "MaxBorderCorr", {.init = 0.92, .min = 0.0, .max = 1.0}};
    Attr<double> MinCorr{this, "MinCorr", {.init = 0.6, .min = 0.0, .max = 1.0}};
    Attr<int16_t> AcceptNoCorrPos{this, "AcceptNoCorrPos", {.init = 0, .min = 0, .max = 1}};
    Attr<int16_t> JitterW{this, "JitterW", {.init = 1, .min = 0, .max = 100}};
    Attr<int16_t> JitterH{this, "JitterH", {.init = 1, .min = 0, .max = 100}};
    Attr<double> AdjLumRng{this, "AdjLumRng", {.init = 0.1, .min = 0.0, .max = 1.0}};
    Attr<bool> AdjLumLRN{this, "AdjLumLRN"};
    Attr<double> StreakContrast{this, "StreakContrast", {.init = 4.0, .min = 0.1, .max = 255.0}};
    Attr<double> ToneContrast{this, "ToneContrast", {.init = 4.0, .min = 0.1, .max = 255.0}};
    Attr<double> SpotContrast{this, "SpotContrast", {.init = 30.0, .min = 0.1, .max = 255.0}};
    Attr<double> StreakGain{this, "StreakGain", {.init = 1.0, .min = 0.1, .max = 255.0}};
    Attr<double> ToneGain{this, "ToneGain", {.init = 1.0, .min = 0.1, .max = 255.0}};
    Attr<double> SpotGain{this, "SpotGain", {.init = 1.0, .min = 0.1, .max = 255.0}};
    Attr<double> SensitivityGain{this, "SensitivityGain", {.init = 15.0, .min = 2.0, .max = 255.0}};
    Attr<int16_t> StreakW{this, "StreakW", {.init = 1, .min = 1, .max = 100}};
    Attr<int16_t> StreakH{this, "StreakH", {.init = 31, .min = 1, .max = 100}};
    Attr<int16_t> ToneW{this, "ToneW", {.init = 11, .min = 1, .max = 100}};
    Attr<int16_t> ToneH{this, "ToneH", {.init = 11, .min = 1, .max = 100}};
    Attr<int16_t> SpotW{this, "SpotW", {.init = 3, .min = 1, .max = 100}};
    Attr<int16_t> SpotH{this, "SpotH", {.init = 3, .min = 1, .max = 100}};
    Attr<int16_t> OutlineMargin{this, "OutlineMargin", {.init = 10, .min = 1, .max = 25}};
    Attr<int16_t> OutlineWidth{this, "OutlineWidth", {.init = 1, .min = 1, .max = 10}};
    Attr<double> WrnTol{this, "WrnTol", {.init = 1.0, .min = 0.0, .max = 1.0}};
    Attr<double> ErrTol{this, "ErrTol", {.init = 1.0, .min = 0.0, .max = 1.0}}; // kept; the result classes grade
    // When not empty, this bitmap takes the place of the image in every job, and a live job skips
    // the grab. It is read directly from the attribute and is not part of DOVInspAttr.
    Attr<Str> TestBMP{this, "TestBMP"};
    Attr<bool> filterRegFlucs{this, "filterRegFlucs"};
    Attr<bool> outputImages{this, "outputImages"};
    Attr<Str> OutputFolder{this, "OutputFolder"};
    Attr<int16_t> FelzHuttThreshold{this, "FelzHuttThreshold", {.init = 1000, .min = 1, .max = 10000}};
    Attr<int16_t> FelzHuttMinsize{this, "FelzHuttMinsize", {.init = 625, .min = 1, .max = 10000}};
    Attr<double> minmatch_LRN{this, "minmatch_LRN", {.init = 0.5, .min = 0.0, .max = 1.0}};
    Attr<double> maxdist_LRN{this, "maxdist_LRN", {.init = 100.0, .min = 0.0, .max = 10000.0}};
    Attr<double> maxdev_LRN{this, "maxdev_LRN", {.init = 50.0, .min = 0.0, .max = 10000.0}};
    Attr<double> maxaq_LRN{this, "maxaq_LRN", {.init = 2.0, .min = 0.0, .max = 10000.0}};
    Attr<double> minmatch_ISP{this, "minmatch_ISP", {.init = 0.5, .min = 0.0, .max = 1.0}};
    Attr<double> maxdist_ISP{this, "maxdist_ISP", {.init = 100.0, .min = 0.0, .max = 10000.0}};
    Attr<double> maxdev_ISP{this, "maxdev_ISP", {.init = 50.0, .min = 0.0, .max = 10000.0}};
    Attr<double> maxaq_ISP{this, "maxaq_ISP", {.init = 2.0, .min = 0.0, .max = 10000.0}};
    Attr<int16_t> dilateRegFlucW{this, "dilateRegFlucW", {.init = 3, .min = 0, .max = 10000}};
    Attr<int16_t> dilateRegFlucH{this, "dilateRegFlucH", {.init = 3, .min = 0, .max = 10000}};
    Attr<double> reductRegFluc{this, "reductRegFluc", {.init = 255.0, .min = 0.0, .max = 255.0}};

    /// Debug images need a folder.
    Resource imageOutput{this, true};

    // A std::map leaves its elements where they are when others are added or erased, so the record
    // handed to the filter keeps its address while other clients attach and detach.
    std::map<cltpctxt, dovispclt> clients;
    std::optional<cltpctxt> current;       ///< the client being served
    std::optional<cltpctxt> pendingCancel; ///< a cancel answered once the object is idle again
    // Guards in the transition table read this, so it has to be set before the event that depends
    // on it is handled.
    Service service = Service::Idle;
    dovinspectionfilt filter{[this] { filter_ready(); }};
    // Percent, cut and not rounded: 0.857 from the port becomes 85.
    int16_t sensitivity = 100;
    // Attribute values plus a date and time that are set apart from them, see attr_postupd.
    DOVInspAttr parameters;
    vorn::image picture;
    // Callbacks from other channels are passed over. Null during a job with a handed-over image,
    // so then no channel's callback counts. It is not cleared when a live job ends.
    Grabbers::Channel* grabChannel = nullptr;
    uint32_t grabStart = 0; ///< ms, framework clock
    // Negative means that the grab was refused, or could not even be requested; zero and above
    // count as accepted.
    int16_t grabStatus = 0;

    // Null in three cases: nobody is being served, the client has no entry in the map, or it has
    // an entry but no registered buffer. A result other than null therefore also proves that
    // current is set and that clients.at(*current) finds an entry.
    Work* work() const {
        const auto client = current ? clients.find(*current) : clients.end();
        return client == clients.end() ? nullptr : client->second.get();
    }

    // The record learns its owner and client here; isCurrent later compares that client with
    // current. Registering a buffer is a separate request, and until then the client's jobs are
    // refused.
    void InspectionPort_attachreq(const cltpctxt& client) {
        dovispclt& record = clients[client];
        record.owner = this;
        record.client = client;
    }

    bool isCurrent(const dovispclt& record) const { return current && *current == record.client; }

    // Only the client being served is told; a call for the record of another client is passed
    // over.
    void client_ready(const dovispclt& record) override {
        if (isCurrent(record))
            InspectionPort.cbReady(*current);
    }

    void client_fault(const dovispclt& record) override {
        if (isCurrent(record))
            InspectionPort.cbFault(*current);
    }

    // For the client in service, forgetCurrent has to come before the erase: the filter was
    // configured with the record that the erase destroys.
    void InspectionPort_detach(const cltpctxt& client) {
        diagn(".InspectionPort_detach()\n");
        if (current && *current == client)
            forgetCurrent();
        clients.erase(client);
    }

    /// The engine stops writing into the client's work record, and whatever the client waited for is dropped.
    void forgetCurrent() {
        filter.cancel();
        current.reset();
        pendingCancel.reset();
        // Posted after both fields are empty, so set_State_Idle_Rsp frees the service without
        // answering anyone. An image or fault that still comes in during WaitGrab then meets the
        // orphaned_grab rows.
        fsm_event(evCancel);
    }

    void InspectionPort_register(const cltpctxt& client, const vorn::Buffer<Work>& buffer) {
        diagn(".InspectionPort_register()\n");
        client.respond(answerOf(clients[client].register_(buffer)));
    }

    // Allowed in the middle of a job and answered with 0 in any case. Later steps must therefore
    // ask work() again instead of relying on the check made when the job was accepted.
    void InspectionPort_unregister(const cltpctxt& client) {
        diagn(".InspectionPort_unregister()\n");
        clients[client].unregister();
        client.respond(0);
    }

    /// Whether `client` may start a job now: it has a work record and nothing is in service.
    bool acceptable(const cltpctxt& client) {
        // A cancel sets service back to Idle without waiting for the filter, so the filter is
        // asked as well. Looking up with [] adds an empty record for an unknown client, whose
        // missing buffer then leads to refusal.
        return clients[client].get() && service == Service::Idle && !filter.running();
    }

    // Adds a handed-over image to a reference that already holds at least one; with RefActSize 0
    // the request is refused with -1. The client's old measure is cleared, not replaced by a new
    // one.
    void InspectionPort_image_learn(const cltpctxt& client, const vorn::image& image, const dovreference& reference) {
        diagn(".InspectionPort_image_learn()\n");
        if (!acceptable(client) || reference.RefActSize == 0)
            return client.respond(-1);
        Work& target = *clients[client].get();
        current = client.context();
        target.Reference = reference;
        target.Measure.clear();
        // A full reference is given room for one image: RefActSize 5 with RefSize 5 makes RefSize
        // 6. With RefSize 8 nothing changes, as there is still room.
        if (target.Reference.RefActSize >= target.Reference.RefSize)
            target.Reference.RefSize = target.Reference.RefActSize + 1; // exactly one more image
        acceptImage(client, image);
    }

    // Like image_learn, it needs a reference with at least one image, but it takes over the
    // client's measure and leaves RefSize alone.
    void InspectionPort_image_inspect(const cltpctxt& client, const vorn::image& image, const dovreference& reference,
                                      const dovresultmeasure& measure) {
        diagn(".InspectionPort_image_inspect()\n");
        if (!acceptable(client) || reference.RefActSize == 0)
            return client.respond(-1);
        Work& target = *clients[client].get();
        current = client.context();
        target.Reference = reference;
        target.Measure = measure;
        acceptImage(client, image);
    }

    // Shared end of both image requests. The evGrabOk row out of stIdle requires WaitGrab, so
    // service is set before the event is posted; without that the image would not get to
    // stProcessing. Leaving Idle at once also makes acceptable refuse further requests.
    void acceptImage(const cltpctxt& client, const vorn::image& image) {
        picture = image;
        grabChannel = nullptr;
        client.respond(0);
        service = Service::WaitGrab;
        fsm_event(evGrabOk);
    }

    // Unlike the two image requests, this one lets a reference with RefActSize 0 through. The
    // source key must name a channel of GrabPort, even when TestBMP is set and no grab will
    // follow.
    void InspectionPort_live_inspect(const cltpctxt& client, const Str& srcKey, const dovreference& reference,
                                     const dovresultmeasure& measure) {
        diagn(".InspectionPort_live_inspect()\n");
        Grabbers::Channel* channel = GrabPort.find(srcKey);
        if (!acceptable(client) || !channel)
            return client.respond(-1);
        Work& target = *clients[client].get();
        grabChannel = channel;
        current = client.context();
        target.Reference = reference;
        target.Measure = measure;
        // Drops the image of the previous job, so that it cannot be processed again if no new one
        // is stored.
        picture.clear();
        client.respond(0);
        fsm_event(evImage);
    }

    // The test on current comes first, so the lookup with [] happens only for the client in
    // service and adds no record for strangers.
    bool servesCurrent(const cltpctxt& client) { return current && *current == client && clients[client].get(); }

    // Refused with -1 at once if the client is not the one served; otherwise the answer waits in
    // pendingCancel until set_State_Idle_Rsp gives 0. For this reason current is kept here,
    // whereas abort forgets it immediately and sends no answer.
    void InspectionPort_cancel(const cltpctxt& client) {
        diagn(".InspectionPort_cancel()\n");
        if (!servesCurrent(client))
            return client.respond(-1);
        filter.cancel();
        pendingCancel = client;
        fsm_event(evCancel);
    }

    void InspectionPort_abort(const cltpctxt& client) {
        diagn(".InspectionPort_abort()\n");
        if (servesCurrent(client))
            forgetCurrent();
    }

    // Brings the channel's answer to a request, which ends stGrab or stCancel. The image itself
    // comes later, through GrabPort_cbDone.
    void GrabPort_cbRespond(const Grabbers::Channel& channel, int16_t status) {
        if (&channel != grabChannel)
            return;
        diagn(".GrabPort_cbRespond %d\n", status);
        grabStatus = status;
        fsm_event(evGrabPortRsp);
    }

    // The picture is stored before the event is posted, because enter_stProcessing takes it from
    // there.
    void GrabPort_cbDone(const Grabbers::Channel& channel, const vorn::image& image) {
        if (&channel != grabChannel)
            return;
        diagn(".GrabPort_cbDone(): time=%lu\n", vorn::platform_getclock() - grabStart);
        picture = image;
        fsm_event(evGrabOk);
    }

    void GrabPort_cbFault(const Grabbers::Channel& channel) {
        if (&channel != grabChannel)
            return;
        diagn(".GrabPort_cbFault()\n");
        fsm_event(evGrabFail);
    }

    /// A failed read counts as full sensitivity.
    void readSensitivity(double value) { sensitivity = int16_t(std::trunc(value * 100.0)); }

    // A new value only updates the field. The filter is handed it at the next enter_stProcessing.
    void scpSensitivity_cbValue(double value) {
        readSensitivity(value);
        diagn(".scpSensitivity_cbValue(): %lf, %d\n", value, sensitivity);
    }

    /// For the names of the debug images; zero when the clock service cannot tell.
    void readDateTime(std::string_view from) {
        // Runs after an attribute update and on entering stRscReady, not for each job, so several
        // jobs can share one date and time.
        const auto now = scpTimerPort.getDateTime();
        if (!now)
            diagn(".%s(): itimerdrv_getDateTime() nok\n", from);
        const itimerdrv::DateTime dateTime = now.value_or(itimerdrv::DateTime{});
        parameters.setDateTime(dateTime.Date, dateTime.Time);
    }

    // The trace comes before the event: evFilterRdy leads to cbReady, after which the client may
    // send its next job and overwrite the Reference and Measure that the trace reads.
    void filter_ready() {
        diagn(".filter_ready()\n");
        traceUnalignedLearning();
        fsm_event(evFilterRdy);
    }

    /// A learning image that cannot be aligned to the reference is not learnt and leaves `RefActSize` where it was;
    /// the client hears only `cbReady` with mode 0, so the trace tells that the learning does not go on with it.
    void traceUnalignedLearning() {
        const Work* target = work();
        const std::optional<double> quality = filter.missedAlignment();
        if (!target || !quality || target->Measure.Mode != DOVMode::DOV_MOD_NUL)
            return;
        const dovreference& reference = target->Reference;
        // Only a learning under way is traced. With RefSize 8, a RefActSize of 3 passes, while 0
        // has no image to align to and 8 is already complete.
        if (reference.RefActSize < 1 || reference.RefActSize >= reference.RefSize)
            return;
        diagn(".filter_ready(): learning image not aligned to the reference, learning does not go on with it: "
              "RefActSize=%d RefSize=%d quality=%.2f\n",
              int(reference.RefActSize), int(reference.RefSize), *quality);
    }

    // Copies the attributes into the structure that the filter gets; a new attribute has no effect
    // on the filter until it is added here. The Streak attributes go into the Rakel fields and the
    // Tone attributes into the Tonen fields. TestBMP and ErrTol are left out, and the date and
    // time are not filled in.
    DOVInspAttr attributeParameters() const {
        DOVInspAttr p;
        p.m_CorrSize = *CorrSize;
        p.m_CorrRange = *CorrRange;
        p.m_MinVar = *MinVar;
        p.m_MinCenterCorr = *MinCenterCorr;
        p.m_MaxBorderCorr = *MaxBorderCorr;
        p.m_AcceptNoCorrPos = *AcceptNoCorrPos;
        p.m_MinCorr = *MinCorr;
        p.m_JitterW = *JitterW;
        p.m_JitterH = *JitterH;
        p.m_AdjLumRng = *AdjLumRng;
        p.m_AdjLumLRN = *AdjLumLRN;
        p.m_RakelContrast = *StreakContrast;
        p.m_TonenContrast = *ToneContrast;
        p.m_SpotContrast = *SpotContrast;
        p.m_RakelGain = *StreakGain;
        p.m_TonenGain = *ToneGain;
        p.m_SpotGain = *SpotGain;
        p.m_SensitivityGain = *SensitivityGain;
        p.m_RakelW = *StreakW;
        p.m_RakelH = *StreakH;
        p.m_TonenW = *ToneW;
        p.m_TonenH = *ToneH;
        p.m_SpotW = *SpotW;
        p.m_SpotH = *SpotH;
        p.m_filterRegFlucs = *filterRegFlucs;
        p.m_outputImages = *outputImages;
        p.m_OutputFolder = *OutputFolder;
        p.m_FelzHuttThreshold = *FelzHuttThreshold;
        p.m_FelzHuttMinsize = *FelzHuttMinsize;
        p.m_minmatch_LRN = *minmatch_LRN;
        p.m_maxdist_LRN = *maxdist_LRN;
        p.m_maxdev_LRN = *maxdev_LRN;
        p.m_maxaq_LRN = *maxaq_LRN;
        p.m_minmatch_ISP = *minmatch_ISP;
        p.m_maxdist_ISP = *maxdist_ISP;
        p.m_maxdev_ISP = *maxdev_ISP;
        p.m_maxaq_ISP = *maxaq_ISP;
        p.m_dilateRegFlucW = *dilateRegFlucW;
        p.m_dilateRegFlucH = *dilateRegFlucH;
        p.m_reductRegFluc = *reductRegFluc;
        p.m_OutlineMargin = *OutlineMargin;
        p.m_OutlineWidth = *OutlineWidth;
        p.m_WrnTol = *WrnTol;
        return p;
    }

    // Runs after attributes have changed and rebuilds parameters as a whole.
    void attr_postupd() override {
        readDateTime("__dovinspection_attr_postupd");
        // readDateTime has just written into parameters, which the next line replaces, so the date
        // and time are saved and put back afterwards.
        const DOVInspAttr dated = parameters;
        parameters = attributeParameters();
        parameters.setDateTime(dated.m_DateBuf, dated.m_TimeBuf);
        // False only when images are wanted and the folder name is empty; with outputImages off,
        // the folder does not matter.
        imageOutput.report(!*outputImages || !OutputFolder->empty());
    }

    // Sensitivity is read before the port opens, so the first request already finds the current
    // value.
    void enter_stRscReady() {
        service = Service::Idle;
        readSensitivity(scpSensitivity.getValue().value_or(1.0));
        InspectionPort.open();
        readDateTime("enter_stRscReady");
    }

    /// Nothing of a job outlives the readiness: the engine stops and the client is forgotten, as at its detach.
    void leave_stRscReady() {
        InspectionPort.close();
        GrabPort.abort();
        filter.cancel();
        current.reset();
        pendingCancel.reset();
        service = Service::Idle;
    }

    // Normally the channel's cbRespond ends this state. If there is no channel or the call fails,
    // no such answer is counted on, so the object posts the event itself with status -1 and the
    // job ends in stIspFault like a refused grab.
    void enter_stGrab() {
        grabStart = vorn::platform_getclock();
        if (!grabChannel || grabChannel->grab() < 0) {
            grabStatus = -1;
            fsm_event(evGrabPortRsp);
        }
    }

    // If the file cannot be read, picture stays as it was: the client's image for a handed-over
    // job, or the cleared one for a live job.
    void loadTestBitmap() {
        diagn(".dovinspection_load_test_bitmap()\n");
        if (auto bitmap = vorn::readBmp(*TestBMP)) {
            picture = std::move(*bitmap);
            diagn(".->width: %ld height: %ld\n", picture.width(), picture.height());
        }
    }

    void enter_stProcessing() {
        diagn(".enter_stProcessing(): TIME %ld\n", vorn::platform_getclock());
        if (!TestBMP->empty())
            loadTestBitmap();
        // A client that unregistered, or went, while its image came has nothing to be written into: the job ends
        // as one that the engine could not process, so that the next is served.
        if (!work())
            return fsm_event(evFilterRdy);
        // The work record, sensitivity and parameters are handed over here and nowhere else, and
        // always before the start.
        filter.config(clients.at(*current).record, sensitivity, parameters);
        if (filter.start(picture) < 0)
            diagn(".->image_analyze failed\n");
    }

    // The client stays in current after this call, until the next job, a cancel, an abort, a
    // detach or the loss of readiness. A cancel that comes after cbReady is therefore still
    // accepted and answered with 0.
    void enter_stIspReady() {
        if (current)
            InspectionPort.cbReady(*current);
    }

    // Reached when the grab was refused or when the channel reported a fault while its image was
    // awaited. Nobody is told if the client has gone meanwhile.
    void enter_stIspFault() {
        if (current)
            InspectionPort.cbFault(*current);
    }

    // A handed-over image has no channel, so there is no one to wait for and the object posts the
    // response itself. The row out of stCancel does not look at grabStatus: a failed grab_cancel
    // also leads back to stIdle and the cancel is answered.
    void enter_stCancel() {
        if (!grabChannel || grabChannel->grab_cancel() < 0) {
            grabStatus = -1;
            fsm_event(evGrabPortRsp);
        }
    }

    bool is_State_Idle() const { return service == Service::Idle; }
    bool is_State_Idle_Test() const { return is_State_Idle() && !TestBMP->empty(); }
    bool is_State_WaitGrab() const { return service == Service::WaitGrab; }
    bool is_State_Processing() const { return service == Service::Processing; }
    bool check_GrabPortRsp_fail() const { return grabStatus < 0; }
    /// A grab whose client has gone: its image or fault is dropped.
    bool orphaned_grab() const { return is_State_WaitGrab() && !current; }

    void set_State_Idle() { service = Service::Idle; }
    void set_State_WaitGrab() { service = Service::WaitGrab; }
    void set_State_Processing() { service = Service::Processing; }
    // Common end of every cancelled job. A waiting cancel gets its 0 here; after an abort or
    // detach pendingCancel is already empty and no answer goes out. Forgetting current also keeps
    // the client from being told of a result.
    void set_State_Idle_Rsp() {
        diagn(".set_State_Idle_Rsp()\n");
        service = Service::Idle;
        if (pendingCancel)
            pendingCancel->respond(0);
        pendingCancel.reset();
        if (current)
            current.reset();
    }

    // All job states lie inside stRscReady, so leaving it from any of them runs leave_stRscReady
    // and ends the job.
    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = dovinspection;
        using R = Transition<T, State>;
        // The states that only show in the trace name their leave action as a function.
        constexpr auto leaveTrace = [](T& object) { object.diagn(".leave_%s()\n", object.stateName()); };
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stRscFault,   top,        leaf,            traceEntry,            traceExit},
            {stRscReady,   top,        initial(stIdle), &T::enter_stRscReady,  &T::leave_stRscReady},
            {stIdle,       stRscReady, leaf,            &T::run,               &T::halt},
            {stGrab,       stRscReady, leaf,            &T::enter_stGrab,      leaveTrace},
            {stProcessing, stRscReady, leaf,            &T::enter_stProcessing, leaveTrace},
            {stIspReady,   stRscReady, leaf,            &T::enter_stIspReady,  leaveTrace},
            {stIspFault,   stRscReady, leaf,            &T::enter_stIspFault,  leaveTrace},
            {stCancel,     stRscReady, leaf,            &T::enter_stCancel,    leaveTrace},
        };
        // Order matters where guards overlap: the test bitmap row stands before the plain Idle
        // row, the orphaned_grab rows before the WaitGrab rows, and the unguarded evCancel and
        // evGrabPortRsp rows come last. A live job runs stIdle, stGrab, stIdle with WaitGrab,
        // stProcessing, stIdle with Processing, stIspReady, stIdle with Idle. A handed-over image
        // joins at WaitGrab. An evCancel outside WaitGrab needs no channel and goes straight to
        // set_State_Idle_Rsp.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stIdle,       evImage,       stProcessing, when(&T::is_State_Idle_Test)},
            {stIdle,       evImage,       stGrab,       when(&T::is_State_Idle)},
            {stIdle,       evGrabOk,      internal,     when(&T::orphaned_grab), then(&T::set_State_Idle)},
            {stIdle,       evGrabFail,    internal,     when(&T::orphaned_grab), then(&T::set_State_Idle)},
            {stIdle,       evGrabOk,      stProcessing, when(&T::is_State_WaitGrab)},
            {stIdle,       evGrabFail,    stIspFault,   when(&T::is_State_WaitGrab)},
            {stIdle,       evCancel,      stCancel,     when(&T::is_State_WaitGrab)},
            {stIdle,       evCancel,      stIdle,       then(&T::set_State_Idle_Rsp)},
            {stIdle,       evFilterRdy,   stIspReady,   when(&T::is_State_Processing)},
            {stIspReady,   evTrans,       stIdle,       then(&T::set_State_Idle)},
            {stCancel,     evGrabPortRsp, stIdle,       then(&T::set_State_Idle_Rsp)},
            {stIspFault,   evTrans,       stIdle,       then(&T::set_State_Idle)},
            {stGrab,       evGrabPortRsp, stIspFault,   when(&T::check_GrabPortRsp_fail), then(&T::set_State_Idle)},
            {stGrab,       evGrabPortRsp, stIdle,       then(&T::set_State_WaitGrab)},
            {stProcessing, evTrans,       stIdle,       then(&T::set_State_Processing)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

// The class itself is local to its unnamed namespace, so other code gets at it through this
// object.
const vorn::ApplClass class_dovinspection = vorn::applclass<dovinspection>("dovinspection");

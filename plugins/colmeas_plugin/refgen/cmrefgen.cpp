/*
 * Runs one request at a time as a state machine that asks a camera for a picture, waits for its
 * answer and processes the picture in a separate loop event. Each processed picture raises
 * evFilterDone, which either leads to the next grab or builds the result and reports it. stCheck
 * is the common junction: it reads the flags fault and cancel, which callbacks and requests set,
 * and chooses between a fault report, the cancelling of the grab and the return to stIdle. Every
 * way out of a request passes through reset, because the next request relies on the initial flag
 * values.
 */
#include "ifaces/colmeas_ifc/icmrefgen.hpp"
#include "ifaces/vistral_ifc/iimgcpt.hpp"
#include "platform/vorn/images/correlation.hpp"
#include "platform/vorn/loop/event.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/values/image_ops.hpp"
#include "plugins/colmeas_plugin/alignment/aligned_pictures.hpp"
#include "plugins/colmeas_plugin/classes.hpp"

#include <map>

namespace {

using vorn::cltpctxt;
using vorn::Mrcrd;
using vorn::Str;

/// Makes a colour reference from several grabs of one camera: `start` teaches a pattern on the first grab and aligns
/// the others to it, `start_aligned` aligns every grab to the pattern it is given. The median of the aligned
/// windows, the pattern and two qualities go into the requester's result block before `cbDone`. The pictures are
/// correlated one loop event each, so that the main thread stays free between them.
class cmrefgen : public vorn::applobjct {
    // stGrab and stCancel wait for the camera's answer to a call. The wait for the picture itself
    // is spent in stIdle, the only state with rows for evWork, evFilterDone and evCheck.
    enum State { stIni, stRscFault, stRscReady, stOperational, stIdle, stCheck, stCancel, stGrab };
    enum Event { evWork = vorn::firstClassEvent, evCheck, evRsp, evFilterDone };
    using Grabbers = MultiPort<iimgcpt::Client>;

    Port<icmrefgen::Server> spControl{this,
                                      "spControl",
                                      {.detach = on(&cmrefgen::spControl_detach),
                                       .abort = on(&cmrefgen::spControl_abort),
                                       .getBusy =
                                           [this] {
                                               diagn(".spControl_getBusy()\n");
                                               return busy;
                                           },
                                       .register_ = on(&cmrefgen::spControl_register),
                                       .unregister = on(&cmrefgen::spControl_unregister),
                                       .start = on(&cmrefgen::spControl_start),
                                       .start_aligned = on(&cmrefgen::spControl_start_aligned),
                                       .cancel = on(&cmrefgen::spControl_cancel)}};
    Attr<Mrcrd> ViewSize{this, "ViewSize"}; ///< the cameras' fields of view; declared for the configurations only
    Grabbers mcpGrab{this, "mcpGrab", required, [this](Grabbers::Channel& channel) {
                         return iimgcpt::Client::Handlers{.cbRespond =
                                                              [this, &channel](int16_t status) {
                                                                  // All channels share these handlers, so an answer
                                                                  // counts only when it comes from the channel of the
                                                                  // current request. After reset grabCh is null and
                                                                  // late callbacks are dropped.
                                                                  if (&channel != grabCh)
                                                                      return;
                                                                  diagn(".mcpGrab_cbRespond %d\n", status);
                                                                  grabStatus = status;
                                                                  fsm_event(evRsp);
                                                              },
                                                          .cbDone =
                                                              [this, &channel](const vorn::image& picture) {
                                                                  if (&channel != grabCh)
                                                                      return;
                                                                  diagn(".mcpGrab_cbDone()\n");
                                                                  currentGrab = picture;
                                                                  // A picture that arrives after a cancel is not
                                                                  // processed, since its evFilterDone would carry the
                                                                  // sequence on to another grab or a result.
                                                                  if (!cancel && !abort)
                                                                      filterStep.trigger();
                                                              },
                                                          .cbFault =
                                                              [this, &channel] {
                                                                  if (&channel != grabCh)
                                                                      return;
                                                                  diagn(".mcpGrab_cbFault()\n");
                                                                  // stCheck tests fault before cancel, so a fault
                                                                  // recorded here would replace the answer to the
                                                                  // cancel with cbFault.
                                                                  if (cancel || abort)
                                                                      return;
                                                                  fault = true;
                                                                  fsm_event(evCheck);
                                                              }};
                     }};
    Attr<int32_t> CmRange{this, "CmRange", {.init = 36, .min = 1, .max = 500}}; ///< pixels searched when teaching
    Attr<vorn::Lpnt> PictDim{this, "PictDim", {.init = vorn::Lpnt{752, 572}}};
    Attr<vorn::Lpnt> BmpViewDim{this, "BmpViewDim", {.init = vorn::Lpnt{608, 428}}};
    // A picture whose quality equals the threshold is kept: at 0.75 a quality of 0.75 passes and
    // 0.74 is dropped.
    Attr<double> CmToleranzSchwelle{this, "CmToleranzSchwelle", {.init = 0.75, .min = 0.0, .max = 1.0}};

    // The request under way.
    std::optional<cltpctxt> requester;
    Grabbers::Channel* grabCh = nullptr;
    int16_t grabStatus = 0;
    bool busy = false, abort = false, cancel = false, fault = false;
    // remaining counts the grabs not yet asked for, while kept starts at requested and loses one
    // for each picture rejected by the correlation.
    int16_t remaining = 0, requested = 0, kept = 0;
    bool teachFirst = true, alignedStart = false, modelDefined = false;
    double lowestQuality = 1.0;

    std::map<cltpctxt, vorn::Buffer<icmrefgen::Result>> blocks; ///< each client's result block
    vorn::Correlation correlation{colmeas::correlationParameters};
    Mrcrd modelRows; ///< given with `start_aligned`, or taught
    vorn::image currentGrab, firstPicture, resultPicture;
    // The evaluation area in the first picture; align moves a copy of it by the offset found in
    // each picture.
    vorn::Lrect window{};
    std::vector<colmeas::AlignedPicture> pictures;
    // At most one picture waits for this step, because the next grab is requested only after
    // evFilterDone. Killing the step drops that picture.
    vorn::kernel_event filterStep{[this] { filter_ready(); }};

    void spControl_detach(const cltpctxt& client) {
        blocks.erase(client);
        lose(client);
    }
    void spControl_abort(const cltpctxt& client) {
        diagn(".spControl_abort()\n");
        lose(client);
    }
    // The requester is gone: its generation ends without an answer.
    void lose(const cltpctxt& client) {
        if (requester != client)
            return;
        filterStep.kill();
        requester.reset();
        // cancel leads stCheck into stCancel, and abort then selects finishCancel, which answers
        // nobody, over sendCancelOk.
        abort = cancel = true;
        fsm_event(evCheck);
    }

    void spControl_register(const cltpctxt& client, const vorn::Buffer<icmrefgen::Result>& block) {
        // Registering the same block twice succeeds; another block is refused until the client has
        // unregistered. An entry without a block, which sendDone can leave behind for a client
        // that never registered, is filled in here.
        auto [bound, fresh] = blocks.try_emplace(client, block);
        if (!fresh && bound->second)
            return client.respond(bound->second == block ? 0 : -1);
        bound->second = block;
        client.respond(0);
    }
    void spControl_unregister(const cltpctxt& client) {
        blocks.erase(client);
        client.respond(0);
    }

    void spControl_start(const cltpctxt& client, const Str& channel, int16_t count) {
        diagn(".spControl_start\n");
        begin(client, channel, count, nullptr);
    }
    void spControl_start_aligned(const cltpctxt& client, const Str& channel, int16_t count, const Mrcrd& model) {
        diagn(".spControl_start_aligned\n");
        begin(client, channel, count, &model);
    }

    void begin(const cltpctxt& client, const Str& channel, int16_t count, const Mrcrd* model) {
        if (busy)
            return client.respond(-1);
        // Without a picture there is nothing to combine, and no share of kept pictures.
        if (count < 1)
            return client.respond(-1);
        Grabbers::Channel* found = mcpGrab.find(channel);
        if (!found) {
            diagn(".channel %s not found\n", channel);
            return client.respond(-1);
        }
        diagn(".imgBuff_resize()  BufSize = %d \n", int(count - 1));
        pictures.clear();
        // Without a model the flags keep their values from reset, teachFirst true and alignedStart
        // false, so the first picture is taught.
        if (model) {
            modelRows = *model;
            teachFirst = false;
            alignedStart = true;
        }
        grabCh = found;
        requester = client.context();
        // Set before cbBusy, so that a client that asks back through getBusy already reads true.
        busy = true;
        remaining = requested = kept = count;
        lowestQuality = 1.0;
        spControl.cbBusy();
        client.respond(0);
        fsm_event(evWork);
    }

    void spControl_cancel(const cltpctxt& client) {
        diagn(".spControl_cancel\n");
        if (requester != client)
            return client.respond(-1);
        if (!busy)
            return client.respond(0);
        // The call is answered later, by sendCancelOk, once the cancelling of the grab has been
        // answered or refused. Dropping the waiting step keeps a picture already received from
        // being processed.
        filterStep.kill();
        cancel = true;
        correlation.stop();
        fsm_event(evCheck);
    }

    void enter_stGrab() {
        diagn(".cmrefgen_enter_stGrab()\n");
        currentGrab.clear();
        // Counted when the grab is requested, not when its picture arrives: with a count of 3 it
        // reads 0 while the third picture is processed, so check_more_pictures ends the sequence
        // there.
        --remaining;
        grabStatus = 0;
        if (!grabCh || grabCh->grab() < 0) { // refused at once: as a negative answer
            grabStatus = -1;
            fsm_event(evRsp);
        }
    }

    bool check_rspfail() const {
        diagn(".check_rspfail() :%d\n", grabStatus);
        return grabStatus < 0;
    }
    void setFault() { fault = true; }

    void filter_ready() {
        diagn(".filter_ready()\n");
        diagn(".cmrefgen_doFilter()\n");
        if (teachFirst)
            teach();
        else
            align();
        // Raised whatever teach or align made of the picture, so a rejected picture still moves
        // the request on.
        fsm_event(evFilterDone);
    }

    // The first picture of `start`: its pattern becomes the model, and it is not itself combined.
    void teach() {
        firstPicture = currentGrab;
        if (firstPicture.empty())
            diagn(".image_empty !!!\n");
        // Finding a pattern is not enough: the model must also report itself as defined. Otherwise
        // the later pictures are combined without a shift.
        if (correlation.teach(firstPicture, double(*CmRange)) == 0) {
            modelDefined = correlation.model().defined();
        } else {
            diagn(".cmrefgen_doFilter() KEINE MARKE GEFUNDEN!\n");
            modelDefined = false;
        }
        teachFirst = false;
        window = colmeas::evaluationWindow(*PictDim, *BmpViewDim, firstPicture.size());
        if (modelDefined)
            modelRows = correlation.model().rows();
        else
            diagn(".cmrefgen_doFilter() kein Model definiert!\n");
    }

    void align() {
        // The first picture of an aligned start supplies the reference picture and the window, and
        // unlike a taught one it then goes on to be correlated and combined itself.
        if (alignedStart) {
            alignedStart = false;
            firstPicture = currentGrab;
            window = colmeas::evaluationWindow(*PictDim, *BmpViewDim, firstPicture.size());
            // Rows that hold no usable model give an empty one, which leaves modelDefined false;
            // setModel is then not called.
            const vorn::CorrelationModel model =
                vorn::CorrelationModel::fromRows(modelRows).value_or(vorn::CorrelationModel{});
            modelDefined = model.defined() && correlation.setModel(model) >= 0;
            diagn(modelDefined ? ".cmrefgen_doFilter() aligned Model OK!\n"
                               : ".cmrefgen_doFilter() aligned Model BAD!\n");
        }
        // With no model there is no offset to find, so each picture is taken with the same window
        // and kept stays unchanged.
        if (!modelDefined) {
            pictures.push_back({currentGrab, window});
            return;
        }
        const auto found = correlation.correlate(currentGrab);
        if (!found) {
            diagn(".cmrefgen_doFilter() Fehler: Es konnte kein Model erzeugt werden!\n");
            // A rejected picture is not replaced by another grab; it only lowers the share
            // reported as MedianQuality.
            --kept;
            return;
        }
        diagn(".Offset = (%lf;%lf), Quality = %lf\n", found->offset.x, found->offset.y, found->quality);
        if (found->quality < *CmToleranzSchwelle) {
            --kept;
            return;
        }
        lowestQuality = std::min(lowestQuality, found->quality);
        pictures.push_back({currentGrab, colmeas::shiftedWindow(window, found->offset)});
        diagn(".cmrefgen_doFilter ImgWith = %i ImgHeight = %i\n", currentGrab.width(), currentGrab.height());
    }

    bool check_more_pictures() const {
        diagn(".check_more_pictures()=%d\n", int(remaining));
        return remaining > 0;
    }
    bool check_fault() const {
        diagn(".check_fault()=%d\n", int(fault));
        return fault;
    }
    bool check_cancel() const {
        diagn(".check_cancel()=%d\n", int(cancel));
        return cancel;
    }
    bool check_abort() const {
        diagn(".check_abort()=%d\n", int(abort));
        return abort;
    }

    int32_t buildResultPict() {
        diagn(".cmrefgen_buildResultPict\n");
        diagn(".First image size Y=%d  X=%d\n", firstPicture.height(), firstPicture.width());
        // Happens when a plain start asked for one picture, which was only taught, or when every
        // aligned picture was rejected. The first picture, cut to the window, then serves as the
        // result.
        if (pictures.empty()) {
            resultPicture = vorn::crop(firstPicture, window);
            return resultPicture.empty() ? -1 : 0;
        }
        diagn(".BufSize = %d \n", int(pictures.size()));
        return colmeas::combineAligned(pictures, firstPicture, window, resultPicture) < 0 ? -1 : 0;
    }

    void sendDone() {
        diagn(".cmrefgen_sendDone()\n");
        // The clearing at the end of this method also runs when the build fails; the requester
        // stays set until stCheck leads to sendFault.
        if (buildResultPict() < 0) {
            fault = true; // reported by the next step
        } else {
            // The lookup adds an empty entry for a client that never registered; the pointer is
            // then null and the client gets cbDone without a result.
            if (icmrefgen::Result* block = requester ? blocks[*requester].get() : nullptr) {
                block->ResultPict = resultPicture;
                if (modelDefined) {
                    block->Model = modelRows;
                    block->ModelDefined = true;
                    block->AlignQuality = lowestQuality;
                    // With 5 pictures requested and 1 rejected this is 4 * 100.0 / 5 = 80.
                    // requested is at least 1, as begin refuses smaller counts.
                    block->MedianQuality = kept * 100.0 / requested;
                } else {
                    block->Model = vorn::CorrelationModel{}.rows();
                    block->ModelDefined = false;
                    block->AlignQuality = 0.0;
                    block->MedianQuality = 0.0;
                }
            }
            // The block is filled before cbDone, so the client can read it in that callback. The
            // request is cleared only afterwards, because cbDone needs the requester.
            if (requester)
                spControl.cbDone(*requester);
            reset();
            spControl.cbBusy();
        }
        diagn(".imgBuff_resize()  BufSize = %d \n", 0);
        modelRows = {};
        firstPicture.clear();
        resultPicture.clear();
        currentGrab.clear();
    }

    void sendFault() {
        if (requester)
            spControl.cbFault(*requester);
        // Also clears the fault flag; otherwise the next pass through stCheck would report the
        // same fault again.
        reset();
        spControl.cbBusy();
    }

    void enter_stCancel() {
        diagn(".cmrefgen_enter_stCancel()\n");
        // A refusal is turned into an answer event so that stCancel is left in this case too;
        // neither of its rows looks at grabStatus.
        if (!grabCh || grabCh->grab_cancel() < 0) {
            grabStatus = -1;
            fsm_event(evRsp);
        }
    }
    void finishCancel() {
        reset();
        spControl.cbBusy();
    }
    void sendCancelOk() {
        diagn(".cmrefgen_sendCancelOk()\n");
        if (requester)
            requester->respond(0);
        finishCancel();
    }

    // Ready for the next request.
    void reset() {
        pictures.clear();
        requester.reset();
        grabCh = nullptr;
        busy = abort = cancel = fault = false;
        // begin never sets this to true; a plain start depends on finding it so.
        teachFirst = true;
        alignedStart = modelDefined = false;
        lowestQuality = 1.0;
    }

    void enter_stRscReady() { diagn(".cmrefgen_enter_stRscReady\n"); }
    void leave_stRscReady() { diagn(".cmrefgen_leave_stRscReady\n"); }
    void enter_stOperational() {
        diagn(".cmrefgen_enter_stOperational\n");
        svrp_open();
    }
    void leave_stOperational() {
        diagn(".cmrefgen_leave_stOperational\n");
        svrp_close();
        // The request under way is dropped here without cbDone or cbFault. The waiting step goes
        // first, so that no picture is processed against the cleared state.
        filterStep.kill();
        reset();
        mcpGrab.abort();
    }
    void enter_stIdle() {
        diagn(".cmrefgen_enter_stIdle\n");
        run();
    }
    void leave_stIdle() {
        diagn(".cmrefgen_leave_stIdle\n");
        halt();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = cmrefgen;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stOperational, .entry = &T::enter_stRscReady, .exit = &T::leave_stRscReady}), rowsOf<S>({
            {stOperational, stRscReady,    initial(stIdle),        &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,        stOperational, leaf,                   &T::enter_stIdle,        &T::leave_stIdle},
            {stCheck,       stOperational},
            {stCancel,      stOperational, leaf,                   &T::enter_stCancel},
            {stGrab,        stOperational, leaf,                   &T::enter_stGrab},
        }));
        // An unguarded row stands last among the rows for the same state and event and is their
        // fallback, so the order matters. A plain start with a count of 2 runs stGrab, stCheck,
        // stIdle and teaches, runs stGrab, stCheck, stIdle again and aligns, and with remaining at
        // 0 calls sendDone.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stIdle,     evWork,       stGrab},
            {stIdle,     evFilterDone, stGrab,     when(&T::check_more_pictures)},
            {stIdle,     evFilterDone, stCheck,    when(&T::check_fault)},
            {stIdle,     evFilterDone, stCheck,    then(&T::sendDone)},
            {stIdle,     evCheck,      stCheck},
            {stCheck,    evTrans,      stIdle,     when(&T::check_fault), then(&T::sendFault)},
            {stCheck,    evTrans,      stCancel,   when(&T::check_cancel)},
            {stCheck,    evTrans,      stIdle},
            {stCancel,   evRsp,        stCheck,    when(&T::check_abort), then(&T::finishCancel)},
            {stCancel,   evRsp,        stCheck,    then(&T::sendCancelOk)},
            {stGrab,     evRsp,        stCheck,    when(&T::check_rspfail), then(&T::setFault)},
            {stGrab,     evRsp,        stCheck},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_cmrefgen = vorn::applclass<cmrefgen>("cmrefgen");

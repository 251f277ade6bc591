/*
 * Keeps local copies of three job tables and decides from them what each start needs. It first
 * registers with the data manager, attaches to the tables, reads them and registers its result
 * block with the generator; then it serves one start at a time. A start ends at once when the
 * position already has a picture or its source has no reference; otherwise it passes through
 * notification, generation and storing, each begun in a state that waits for one answer event.
 * Between the generator's acceptance and its result the machine rests in stIdle, where cancels and
 * table changes are taken up as well.
 */
#include "ifaces/colmeas_ifc/icmmeasure.hpp"
#include "ifaces/colmeas_ifc/icmrefgen.hpp"
#include "ifaces/dataman_ifc/watched_tables.hpp"
#include "platform/vorn/images/correlation.hpp"
#include "platform/vorn/interfaces/itimerdrv.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/colmeas_plugin/classes.hpp"
#include "plugins/colmeas_plugin/tables.hpp"
#include "plugins/common/automatic/camera_preset.hpp"
#include "plugins/common/coordination/cop_port.hpp"

namespace {

using vorn::cltpctxt;
using vorn::Mrcrd;
using vorn::Str;
namespace Pict = tables::CMRefPict;
namespace Key = tables::CMRefKey;
namespace Model = tables::CorrMdlDef;

/// Makes sure that a measured position has its reference picture before the automatic measures it. A start names
/// the position and the stored reference position it derives from; when the job has no reference picture for the
/// position yet, the store tells the coordination that the reference is about to be taken, lets the reference
/// generation combine grabs aligned to the reference's pattern and stores the picture with its quality.
class cmrefstore : public vorn::applobjct {
    using T = cmrefstore;

    // The states from stDbReg to stRefGenReg run in this order at start-up, and each needs the
    // success of the one before; the states from stIdle on belong to stOperational.
    enum State {
        stIni,
        stRscFault,
        stRscReady,
        stDbReg,
        stDbAttach,
        stDbQuery,
        stRefGenReg,
        stOperational,
        stIdle,
        stCancel,
        stRefStore,
        stRefNotify,
        stRefGenStart,
        stQueryData
    };
    enum Event {
        evMStart = vorn::firstClassEvent,
        evMCancel,
        evDataRsp,
        evNewData,
        evCopRsp,
        evRefGenRsp,
        evRefGenRdy,
        evRefGenFlt
    };

    Port<icmmeasure::Server> spMeasure{this,
                                       "spMeasure",
                                       {.getBusy = [this] { return startClient.has_value(); },
                                        .start = on(&T::spMeasure_start),
                                        .cancel = on(&T::spMeasure_cancel)}};
    Port<idatabase::Client> scpData{this,
                                    "scpData",
                                    required,
                                    {.cbRespond = [this](int16_t status) { answer(dataStatus, status, evDataRsp); },
                                     .cbTblModify =
                                         [this](const idatabase::Notice&) {
                                             diagn(".scpData_cbTblModify()\n");
                                             // evNewData has a row only in stIdle. The flag keeps
                                             // the change when a notice comes in another state,
                                             // and the evTrans row of stIdle picks it up.
                                             newData = true;
                                             fsm_event(evNewData);
                                         }}};
    Port<icmrefgen::Client> scpRefGen{
        this,
        "scpRefGen",
        required,
        {.cbRespond = [this](int16_t status) { answer(refGenStatus, status, evRefGenRsp); },
         .cbDone = [this] { scpRefGen_cbDone(); },
         .cbFault =
             [this] {
                 diagn(".scpRefGen_cbFault()\n");
                 fsm_event(evRefGenFlt);
             }}};
    CopPort scpCopCtrl{
        this, "scpCopCtrl", required, {.cbRespond = [this](int16_t status) { answer(copStatus, status, evCopRsp); }}};
    Port<itimerdrv::Client> scpTimer{this, "scpTimer", required};

    Attr<int16_t> ImgNum{this, "ImgNum", {.init = 1, .min = 1, .max = 100}, required};
    // A share in percent: with the default of 50, a result with 2 of 4 pictures kept is marked
    // good and one with 1 of 4 is marked bad, but both are stored.
    Attr<double> CmMedianQuality{this, "CmMedianQuality", {.init = 50.0, .min = 0.0, .max = 100.0}};
    Attr<Str> JobDataBase{this, "JobDataBase", required};
    Attr<Str> DBTableRefPos{this, "DBTableRefPos", required};
    Attr<Str> DBTableRefPict{this, "DBTableRefPict", required};
    Attr<Str> DBTableCorrMdl{this, "DBTableCorrMdl", required};
    Attr<Str> CbCopCtrlNotify{this, "CbCopCtrlNotify", required};

    vorn::Strpair refPosTable, refPictTable, corrMdlTable;
    WatchedTables watched; ///< the tables whose changes the data manager tells

    // The start under way.
    vorn::Strpair position; ///< the measured PosId and its source PosId as texts
    Str refId, camera;
    int32_t posId = 0, srcPosId = 0;
    std::optional<cltpctxt> startClient, cancelClient;

    // A member because the access is answered later: the results are read from it when evDataRsp
    // arrives.
    dbacccont access;
    // The reference positions and the pictures are both read with the columns of rdfCMRefKey
    // alone, while newPicture has the record of rdfCMRefPict, image included.
    Mrcrd refRows{tables::rdfCMRefKey()}, pictRows{tables::rdfCMRefKey()}, modelRows{tables::rdfCorrMdlDef()};
    Mrcrd newPicture{tables::rdfCMRefPict(), 1};
    Mrcrd model;
    // The generator writes its result here, as the block registered in stRefGenReg. The contents
    // are used in scpRefGen_cbDone, which then empties the picture and the model.
    icmrefgen::Result generated;
    bool newData = false;

    int16_t dataStatus = 0, copStatus = 0, refGenStatus = 0;

    void answer(int16_t& code, int16_t status, Event event) {
        diagn(".cbRespond %d\n", status);
        // Stored before the event is raised, because the guards of the transitions read the
        // status.
        code = status;
        fsm_event(event);
    }
    /// A request that its port refuses at once is answered negatively on the spot.
    void sent(int result, int16_t& code, Event event) {
        // A waiting state thus gets its answer event even when the call was refused, and the same
        // failure rows handle both cases.
        if (result < 0)
            answer(code, -1, event);
    }

    void attr_postupd() override {
        refPosTable = {*JobDataBase, *DBTableRefPos};
        refPictTable = {*JobDataBase, *DBTableRefPict};
        corrMdlTable = {*JobDataBase, *DBTableCorrMdl};
        // A new job database means other tables, so the resources have to be set up again. The
        // pairs above must be current by then, since the attach and the queries use them.
        if (JobDataBase.changed())
            rsc_change();
    }

    void spMeasure_start(const cltpctxt& client, const vorn::Strpair& pos, const Str& srcKey, int32_t) {
        if (startClient)
            return client.respond(-1);
        // A position text that yields no number counts as 0. The start is still accepted; a source
        // without a reference is reported later by cbFault, unless the position already has its
        // picture.
        posId = int32_t(automatic::positionNumber(pos.first).value_or(0));
        srcPosId = int32_t(automatic::positionNumber(pos.second).value_or(0));
        camera = srcKey;
        diagn(".spMeasure_start  PosId=%d  (SrcPosId=%d)  %s\n", posId, srcPosId, camera);
        const size_t row = refRows.find(Key::PosId, srcPosId);
        refId = row < refRows.size() ? refRows.get(row, Key::RefId) : Str{};
        if (row < refRows.size())
            diagn(".spMeasure_start  RefId=%s\n", refId);
        else
            diagn(".spMeasure_start  ERROR SrcPosId not found\n");
        // getBusy is derived from startClient, so it must be set before cbBusy. The guards for
        // evMStart use the position data stored above.
        startClient = client.context();
        client.respond(0);
        spMeasure.cbBusy();
        fsm_event(evMStart);
    }

    void spMeasure_cancel(const cltpctxt& client) {
        if (!startClient)
            return client.respond(0);
        cancelClient = client.context();
        // With no start left, the guard started drops a result or fault that the generator still
        // delivers to stIdle, and nothing is stored. The cancel itself is answered by finishCancel
        // after the generator's answer.
        startClient.reset();
        fsm_event(evMCancel);
    }

    void scpRefGen_cbDone() {
        const bool good = generated.MedianQuality >= *CmMedianQuality;
        // The result is copied into the row before the block is emptied below; the insert takes
        // place later, in stRefStore.
        newPicture[0]
            .set(Pict::RefId, refId)
            .set(Pict::PosId, posId)
            .set(Pict::MedianQuality, generated.MedianQuality)
            .set(Pict::RefPict, generated.ResultPict)
            .set(Pict::RefQuality, good);
        const auto now = scpTimer.getDateTime().value_or(itimerdrv::DateTime{});
        newPicture[0].set(Pict::Date, now.Date).set(Pict::Time, now.Time);
        diagn(".scpRefGen_cbDone() RefId=%s PosId=%d RefQlty=%f\n", refId, posId, generated.MedianQuality);
        diagn(".scpRefGen_cbDone(): Image h=%i w=%i\n", generated.ResultPict.height(), generated.ResultPict.width());
        generated.ResultPict.clear();
        generated.Model = {};
        fsm_event(evRefGenRdy);
    }

    void done() {
        if (!startClient)
            return;
        spMeasure.cbDone(*startClient);
        // Cleared after cbDone, which needs the client, and before cbBusy, so that getBusy reads
        // false.
        startClient.reset();
        spMeasure.cbBusy();
    }
    void fault() {
        if (startClient)
            spMeasure.cbFault(*startClient);
        startClient.reset();
    }

    // States

    void enter_stDbReg() { sent(scpData.register_(), dataStatus, evDataRsp); }
    void enter_stDbAttach() {
        diagn(".cmrefstore_enter_stDbAttach() Job=%s\n", *JobDataBase);
        sent(watched.attach(scpData, {refPosTable, refPictTable, corrMdlTable}), dataStatus, evDataRsp);
    }
    void queryData() {
        // Cleared before the query, not after it: a change reported while the query runs sets the
        // flag again and leads to another query.
        newData = false;
        access.clear();
        access.query(refPosTable, idatabase::AllRows, tables::rdfCMRefKey())
            .query(refPictTable, idatabase::AllRows, tables::rdfCMRefKey())
            .query(corrMdlTable, idatabase::AllRows, tables::rdfCorrMdlDef());
        sent(scpData.access(0, &access), dataStatus, evDataRsp);
    }
    void takeQueriedData() {
        // The indices follow the order of the queries in queryData, so the two must be changed
        // together. A failed query in stQueryData skips this method, and the former rows stay in
        // use.
        refRows = access.result(0);
        pictRows = access.result(1);
        modelRows = access.result(2);
        diagn(".action_querydata_rsp() size(CMRefPos)=%ld size(CMRefPict)=%ld size(CorrMdl)=%ld \n",
              long(refRows.size()), long(pictRows.size()), long(modelRows.size()));
    }
    void enter_stRefGenReg() { sent(scpRefGen.register_(&generated), refGenStatus, evRefGenRsp); }
    void enter_stOperational() {
        startClient.reset();
        cancelClient.reset();
        svrp_open();
    }
    void leave_stOperational() {
        // A start or cancel under way when the store restarts would never be answered: end them first.
        fault();
        finishCancel();
        svrp_close();
        scpRefGen.abort();
        watched.abort(scpData);
        scpCopCtrl.abort();
    }
    void enter_stIdle() { run(); }

    // Looks in the local copy, so a new picture counts only once the table has been read again
    // after its insert.
    bool posIdFound() const {
        const bool found = pictRows.find(Key::PosId, posId) < pictRows.size();
        diagn(found ? ".check_posid_found()  true  %ld\n" : ".check_posid_found()  false  %ld\n", long(posId));
        return found;
    }
    /// The source position is no reference's: there is nothing to make its picture of, or to align it with.
    bool noReference() const { return refId.empty(); }
    void enter_stRefNotify() {
        // The coordination receives the RefId first and the measured PosId second. The rows for
        // evCopRsp do not look at copStatus, so a refused notification does not stop the
        // generation.
        position = {refId, std::to_string(posId)};
        const Str text = vorn::toText(position);
        diagn(".enter_stRefNotify %s\n", text);
        sent(scpCopCtrl.notify(*CbCopCtrlNotify, text), copStatus, evCopRsp);
    }
    void enter_stRefGenStart() {
        // Without a pattern of its own a reference is generated unaligned, never with another reference's.
        const size_t row = modelRows.find(Model::Id, refId);
        if (row < modelRows.size()) {
            diagn(".cmrefstore_enter_stRefGenStart() Model found (Id=%s)\n", refId);
            model = vorn::CorrelationModel{modelRows.get(row, Model::Pattern), modelRows.get(row, Model::Pos),
                                           modelRows.get(row, Model::Range)}
                        .rows();
        } else {
            diagn(".cmrefstore_enter_stRefGenStart() Model NOT found \n");
            // cmrefgen finds this model undefined, combines the pictures unshifted and reports a
            // MedianQuality of 0, so RefQuality is false for any CmMedianQuality above 0.
            model = vorn::CorrelationModel{}.rows();
        }
        // The answer only tells whether the generation was accepted; the picture comes later
        // through cbDone and is awaited in stIdle.
        sent(scpRefGen.start_aligned(camera, *ImgNum, model), refGenStatus, evRefGenRsp);
    }
    void enter_stRefStore() {
        // Makes stIdle read the tables again after the insert, so that the next start for this
        // position finds the picture. It is set even if the insert fails, which costs only one
        // extra query.
        newData = true;
        sent(scpData.insert(0, refPictTable, newPicture), dataStatus, evDataRsp);
    }
    void enter_stCancel() { sent(scpRefGen.cancel(), refGenStatus, evRefGenRsp); }
    void finishCancel() {
        if (cancelClient)
            cancelClient->respond(0);
        cancelClient.reset();
    }

    bool dataFailed() const { return dataStatus < 0; }
    bool refGenFailed() const { return refGenStatus < 0; }
    bool started() const { return startClient.has_value(); }
    bool cancelPending() const { return cancelClient.has_value() && startClient.has_value(); }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stDbReg}), rowsOf<S>({
            {stDbReg,       stRscReady,    leaf,             &T::enter_stDbReg},
            {stDbAttach,    stRscReady,    leaf,             &T::enter_stDbAttach},
            {stDbQuery,     stRscReady,    leaf,             &T::queryData},
            {stRefGenReg,   stRscReady,    leaf,             &T::enter_stRefGenReg},
            {stOperational, stRscReady,    initial(stIdle),  &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,        stOperational, leaf,             &T::enter_stIdle,        &T::halt},
            {stCancel,      stOperational, leaf,             &T::enter_stCancel},
            {stRefStore,    stOperational, leaf,             &T::enter_stRefStore},
            {stRefNotify,   stOperational, leaf,             &T::enter_stRefNotify},
            {stRefGenStart, stOperational, leaf,             &T::enter_stRefGenStart},
            {stQueryData,   stOperational, leaf,             &T::queryData},
        }));
        // The order of the evMStart rows decides: an existing picture ends the start with cbDone
        // even if the source position is unknown, and an unknown source ends it with cbFault
        // before the coordination is notified. A successful run goes through stRefNotify,
        // stRefGenStart, stIdle, stRefStore, stIdle and then stQueryData.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stRscReady,    evRscChange, stRscReady},
            {stDbReg,       evDataRsp,   stRscFault,    when(&T::dataFailed)},
            {stDbReg,       evDataRsp,   stDbAttach},
            {stDbAttach,    evDataRsp,   stRscFault,    when(&T::dataFailed)},
            {stDbAttach,    evDataRsp,   stDbQuery},
            {stDbQuery,     evDataRsp,   stRscFault,    when(&T::dataFailed)},
            {stDbQuery,     evDataRsp,   stRefGenReg,   then(&T::takeQueriedData)},
            {stRefGenReg,   evRefGenRsp, stRscFault,    when(&T::refGenFailed)},
            {stRefGenReg,   evRefGenRsp, stOperational},
            {stIdle,        evNewData,   stQueryData},
            {stIdle,        evMStart,    stIdle,        when(&T::posIdFound), then(&T::done)},
            {stIdle,        evMStart,    stIdle,        when(&T::noReference), then(&T::fault)},
            {stIdle,        evMStart,    stRefNotify},
            {stIdle,        evRefGenRdy, stRefStore,    when(&T::started)},
            {stIdle,        evRefGenFlt, stIdle,        when(&T::started), then(&T::fault)},
            {stIdle,        evMCancel,   stCancel},
            {stIdle,        evTrans,     stQueryData,   when(flag<&T::newData>)},
            {stIdle,        evTrans,     stCancel,      when(&T::cancelPending)},
            {stCancel,      evRefGenRsp, stIdle,        then(&T::finishCancel)},
            {stRefStore,    evDataRsp,   stIdle,        when(&T::dataFailed), then(&T::fault)},
            {stRefStore,    evDataRsp,   stIdle,        then(&T::done)},
            {stRefNotify,   evCopRsp,    stIdle,        when(&T::cancelPending)},
            {stRefNotify,   evCopRsp,    stRefGenStart},
            {stRefGenStart, evRefGenRsp, stIdle,        when(&T::refGenFailed), then(&T::fault)},
            {stRefGenStart, evRefGenRsp, stIdle},
            {stQueryData,   evDataRsp,   stIdle,        when(&T::dataFailed)},
            {stQueryData,   evDataRsp,   stIdle,        then(&T::takeQueriedData)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_cmrefstore = vorn::applclass<cmrefstore>("cmrefstore");

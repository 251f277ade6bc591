/*
 * Keeps the references and colour fields of a job in step with its database tables and offers
 * them, with pictures and trends, to display clients and registered listeners. A state machine
 * registers with the servers one by one, then loads the tables, asks the camera position of one
 * reference after another, loads the pictures, sends a notice and goes idle. Server callbacks turn
 * into events; those that come at a busy time wait in the deferred queue until stIdle takes them.
 * The maps references and fields live across reloads, so colours and history survive for entries
 * that did not change.
 */
#include "plugins/colmeas_plugin/results/cmresult.hpp"

#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/colmeas_plugin/classes.hpp"
#include "plugins/colmeas_plugin/colour/colour_math.hpp"
#include "plugins/colmeas_plugin/tables.hpp"
#include "plugins/common/automatic/camera_preset.hpp"

#include <algorithm>
#include <cmath>

namespace colmeas {

using vorn::cltpctxt;
using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Str;
namespace Ref = tables::CMResRef;
namespace Area = tables::CMResField;
namespace List = tables::CMFieldList;
namespace Camera = iposdata::VlCamera;
namespace Method = tables::MethodDef;
namespace View = tables::ViewSizeDef;
namespace Side = tables::PSDef;
namespace Seq = tables::SeqDef;

namespace {

// Shared column set of XDir, YDir, KX and KY. storePosition looks up the camera key in KX and KY
// to get the sign of each axis.
const vorn::Rcrddscr dirColumns{automatic::DirDef::Id, automatic::DirDef::Direction};

/// A view size is usable when it has rows and every one is positive in both directions.
bool validViewSize(const Mrcrd& rows) {
    if (rows.empty())
        return false;
    for (const auto row : rows) {
        const vorn::Dpnt size = row[View::ViewSize];
        if (size.x <= 0 || size.y <= 0)
            return false;
    }
    return true;
}

// Builds the text for the log. The comma depends on the text so far, not on the index: "a", "b"
// gives "a,b", while an empty first item leaves no leading comma.
Str joined(const Mstr& items) {
    Str text;
    for (const Str& item : items)
        text += (text.empty() ? "" : ",") + item;
    return text;
}

} // namespace

// Wires the callbacks to the state machine in three ways: an answer raises its event directly, an
// answer with a status stores the status and then raises the event, and a change of data goes
// through deferEvent because it can arrive in the middle of a load.
cmresult::cmresult()
    : spCmAlarm(this, "spCmAlarm",
                {.getMode = [] { return int16_t(iresult::Modes::Inspect); },
                 .getResult =
                     [this] {
                         // Clients can read the alarm value through this service, but registration
                         // and queries are answered with -1.
                         diagn(".spCmAlarm_getResult res: %f\n", alarm);
                         return iresult::Result{{}, alarm};
                     },
                 .register_ = [](const cltpctxt& client) { client.respond(-1); },
                 .unregister = [](const cltpctxt& client) { client.respond(-1); },
                 .results_query = [](const cltpctxt& client, const vorn::Drect&,
                                     const vorn::Out<Mrcrd>&) { client.respond(-1); },
                 .stats_query = [](const cltpctxt& client, const vorn::Drect&) { client.respond(-1); }}),
      spControl(this, "spControl",
                {.detach = [this](const cltpctxt& client) { listeners.erase(client); },
                 .abort = [this](const cltpctxt& client) { listeners.erase(client); },
                 .register_ = on(&cmresult::spControl_register),
                 .unregister =
                     [this](const cltpctxt& client) {
                         // Erasing a client that is not in the map does nothing, so unregistering
                         // twice is still answered with 0.
                         listeners.erase(client);
                         client.respond(0);
                     }}),
      scpResult(this, "scpResult", required,
                {.cbRespond = raise(evResultRsp), .cbResult = [this] { scpResult_cbResult(); }}),
      scpData(this, "scpData", required,
              {.cbRespond =
                   [this](int16_t status) {
                       // The status has to be stored before the event is raised, because the
                       // guards of the transition run inside that event. The list and coordination
                       // answers below follow the same order.
                       dataStatus = status;
                       fsm_event(evDataRsp);
                   },
               .cbTblModify = [this](const idatabase::Notice&) { deferEvent(evReadData); }}),
      mcpPosData(
          this, "mcpPosData", required,
          [this](PosServers::Channel&) { return iposdata::Client::Handlers{.cbRespond = raise(evPosRsp, evPosFail)}; }),
      scpListData(this, "scpListData", required,
                  {.cbRespond =
                       [this](int16_t status) {
                           listStatus = status;
                           fsm_event(evLDRsp);
                       },
                   .cbListChange =
                       [this] {
                           // listMirror is the buffer handed over at registration, while the
                           // lookups use positionList. The copy is renewed here, when the
                           // registration is answered and at the start of each load.
                           positionList = listMirror;
                           deferEvent(evListChange);
                       }}),
      scpCopCtrl(this, "scpCopCtrl", required,
                 {.cbRespond =
                      [this](int16_t status) {
                          copStatus = status;
                          fsm_event(evCopRsp);
                      },
                  .cbNotify = [this] { scpCopCtrl_cbNotify(); }}),
      scpMeter(this, "scpMeter", required),
      MaxSeqTrend(this, "MaxSeqTrend", {.init = 100, .min = 1, .max = 1000}),
      SheetW(this, "SheetW", {.init = 100.0, .min = 0, .max = 99999999}),
      SheetH(this, "SheetH", {.init = 100.0, .min = 0, .max = 99999999}),
      SheetOffsX(this, "SheetOffsX", {.init = 0.0, .min = -99999999, .max = 99999999}),
      MinCorr(this, "MinCorr", {.init = 0.75, .min = 0, .max = 100}),
      CamselEvt(this, "CamselEvt", required),
      JobDataBase(this, "JobDataBase", required),
      CbNotify(this, "CbNotify", required),
      LearnEvt(this, "LearnEvt", required),
      XDir(this, "XDir", {.columns = dirColumns}, required),
      YDir(this, "YDir", {.columns = dirColumns}, required),
      KX(this, "KX", {.columns = dirColumns}, required),
      KY(this, "KY", {.columns = dirColumns}, required),
      PrintSideCfg(this, "PrintSideCfg", {.columns = tables::rdfPSDef()}),
      ViewSize(this, "ViewSize", {.columns = tables::rdfViewSizeDef()}, required),
      SeqList(this, "SeqList", {.columns = tables::rdfSeqDef()}, required),
      MethodCfg(this, "MethodCfg", {.columns = tables::rdfMethodDef()}, required),
      ColorSheetIf(this, "ColorSheetIf",
                   {.onQryState = on(&cmresult::ColorSheetIf_onQryState),
                    .onQryValue = on(&cmresult::ColorSheetIf_onQryValue),
                    .onSelect = on(&cmresult::ColorSheetIf_onSelect),
                    .onSelectAll = [this](bool all) { diagn(".ColorSheetIf_onSelectAll(): mode=%d\n", int(all)); },
                    .onGetItemList = [this] { return sheetItems; },
                    .onGetStateDiff = [this] { return sheetItems; },
                    .onGetValueDiff = [this] { return colourSheetChanged; },
                    .onGetSheetDim =
                        [this] {
                            return vorn::Dpnt{*SheetW, *SheetH};
                        },
                    .onGetSheetOffs = [this] { return *SheetOffsX; },
                    .onGetCylWidth = [] { return 1000.0; }}),
      ColRefSheIf(this, "ColRefSheIf",
                  {.onQryState =
                       [this](const Mstr& items, Mrcrd& rows) {
                           // The reference sheet shows a single selection: the field whose key
                           // equals selectedKey.
                           vorn::fillItemStates(items, rows, [this](const Str& key) { return key == selectedKey; });
                       },
                   .onQryValue = on(&cmresult::ColRefSheIf_onQryValue),
                   .onSelect = on(&cmresult::ColRefSheIf_onSelect),
                   .onSelectAll = [this](bool all) { diagn(".ColRefSheIf_onSelectAll(): mode=%d\n", int(all)); },
                   .onGetItemList = [this] { return fieldKeys; },
                   .onGetStateDiff = [this] { return selectedKey.empty() ? Mstr{} : Mstr{selectedKey}; },
                   .onGetValueDiff = [this] { return refSheetChanged; },
                   .onGetSheetDim =
                       [this] {
                           return vorn::Dpnt{double(refPicture.width()), double(refPicture.height())};
                       },
                   .onGetSheetOffs = [] { return 0.0; },
                   .onGetCylWidth = [this] { return double(refPicture.width()); },
                   .onAbort = [this] { diagn(".ColRefSheIf_onAbort\n"); }}),
      RefIf(this, "RefIf",
            {.onQryValue = [this](const Mstr& items, const Str&, Mrcrd& rows) { return RefIf_onQryValue(items, rows); },
             .onSelect = on(&cmresult::RefIf_onSelect),
             .onGetItemList = [this] { return fieldKeys; },
             .onGetListDiff = [this] { return RefIf_onGetListDiff(); },
             .onGetValueDiff = [this] { return fieldKeys; }}),
      FieldIf(this, "FieldIf",
              {.onQryValue = [this](const Mstr&, const Str&, Mrcrd& rows) { return FieldIf_onQryValue(rows); },
               .onGetItemList = [] { return Mstr{"field_item"}; },
               .onGetListDiff =
                   [] {
                       return vorn::ListDiff{{"field_item"}, {"field_item"}};
                   },
               .onGetValueDiff = [] { return Mstr{"field_item"}; }}),
      valueDisplays(fieldDisplays(std::make_index_sequence<valueDisplayCount>{})),
      RefQualIf(this, "RefQualIf", {.onGetValue = [this] { return RefQualIf_onGetValue(); }}),
      ColRefDspIf(this, "ColRefDspIf", {.onGetValue = [this] { return refPicture; }}),
      ThumbIf(this, "ThumbIf", {.onGetValue = [this] { return thumbnail; }}),
      CMTrendIf(this, "CMTrendIf",
                {.onQuery = on(&cmresult::CMTrendIf_onQuery),
                 .onGetSeqList = [this] { return trendSequences; },
                 .onGetSeqInfo = [this] { return CMTrendIf_onGetSeqInfo(); },
                 .onGetFirst = [this]() -> std::optional<int32_t> {
                     // The trend range belongs to the selected field, and MaxSeqTrend (1 to 1000)
                     // sets the size of its window. Without a selection both first and last are 0.
                     const ResultField* f = selectedField();
                     const int32_t first = f ? f->history.window(*MaxSeqTrend).first : 0;
                     diagn(".CMTrendIf_onGetFirst first: %ld\n", long(first));
                     return first;
                 },
                 .onGetLast = [this]() -> std::optional<int32_t> {
                     const ResultField* f = selectedField();
                     const int32_t last = f ? f->history.count() : 0;
                     diagn(".CMTrendIf_onGetLast last: %ld\n", long(last));
                     return last;
                 }}),
      listMirror(tables::rdfIdxValList()),
      positionList(tables::rdfIdxValList()),
      camRows(iposdata::rdfVlCamera()),
      viewRows(iposdata::rdfViewBuf()),
      fieldList(tables::rdfCMFieldList()),
      result(tables::rdfResultsAnaDef()) {}

// Decides which attribute changes restart the resource. A restart leaves stRscReady, which aborts
// the open requests, and runs the registrations and the load again.
void cmresult::attr_postupd() {
    diagn(".__cmresult_attr_postupd\n");
    // The results need a positive view size for every camera; a change between valid ones restarts them.
    const bool validNow = validViewSize(*ViewSize);
    viewSizeValid.report(validNow);
    // The table before the change must be valid as well. A change from or to an invalid table is
    // only passed on through viewSizeValid above.
    if (ViewSize.changed() && validNow && validViewSize(ViewSize.previous()))
        rsc_change();
    if (XDir.changed() || YDir.changed() || KX.changed() || KY.changed() || PrintSideCfg.changed() ||
        MethodCfg.changed() || SheetW.changed() || SheetH.changed() || SheetOffsX.changed() || JobDataBase.changed())
        rsc_change();
    // The flag stays set until the next load has used it: refObject then resets the colours and
    // fieldObject rebuilds the known fields. A new database counts too, since its entries may have
    // the same keys as those of the old one.
    if (SheetW.changed() || SheetH.changed() || JobDataBase.changed())
        sheetDimsChanged = true;
}

// Start-up

void cmresult::enter_stDbReg() {
    // A refused call is turned into the same event as an answer, with status -1. The machine then
    // leaves the state through its transition rows instead of waiting for a callback. The other
    // enter methods use the same pattern.
    if (scpData.register_() < 0) {
        dataStatus = -1;
        fsm_event(evDataRsp);
    }
}

void cmresult::enter_stDbAttach() {
    diagn(".enter_stDbAttach() Job=%s tblRef=%s tblField=%s\n", *JobDataBase, "CMRefPos", "CMField");
    // Only CMField is watched for changes. CMRefPos is read again with each load.
    if (watched.attach(scpData, {{*JobDataBase, "CMField"}}) < 0) {
        dataStatus = -1;
        fsm_event(evDataRsp);
    }
}

void cmresult::enter_stCopReg() {
    if (scpCopCtrl.register_() < 0) {
        copStatus = -1;
        fsm_event(evCopRsp);
    }
}

void cmresult::enter_stCopRegCamselEvt() {
    if (scpCopCtrl.event_register(*CamselEvt, "") < 0) {
        copStatus = -1;
        fsm_event(evCopRsp);
    }
}

void cmresult::enter_stCopRegLearnEvt() {
    if (scpCopCtrl.event_register(*LearnEvt, "") < 0) {
        copStatus = -1;
        fsm_event(evCopRsp);
    }
}

// Runs on the answer to the CamselEvt registration. The handle has to be copied before LearnEvt is
// registered, because both answers are read from the same notice() and could not be told apart
// later.
void cmresult::keepCamselHandle() {
    camselHandle = scpCopCtrl.notice().Handle;
    diagn(".cmresult_read_camsel_evthndl(): %s\n", *CamselEvt);
}

// learnHandle is the one handle that scpCopCtrl_cbNotify lets through.
void cmresult::keepLearnHandle() {
    learnHandle = scpCopCtrl.notice().Handle;
    diagn(".cmresult_read_learn_evthndl(): %s\n", *LearnEvt);
}

void cmresult::enter_stRegisterList() {
    if (scpListData.register_(&listMirror) < 0) {
        listStatus = -1;
        fsm_event(evLDRsp);
    }
}

void cmresult::takeList() {
    positionList = listMirror;
}

// evResultRsp carries no status, so a refused registration also leads on to stOperational and the
// tables are loaded without it.
void cmresult::enter_stRegisterData() {
    if (scpResult.register_(&received) < 0) {
        diagn(".cmresult_enter_stRegisterData scpResult not ready -1\n");
        fsm_event(evResultRsp);
    }
}

void cmresult::enter_stOperational() {
    // Opens the services and rebuilds the list of trend sequences. The configured ids come first
    // and "meter" is added last, after the log line: ids "A" and "B" give "A", "B", "meter".
    svrp_open();
    trendSequences.clear();
    for (const auto row : *SeqList)
        trendSequences.push_back(row[Seq::SeqId]);
    diagn(".cmresult_create_trendseqitem: List:%s\n", joined(trendSequences));
    trendSequences.push_back("meter");
}

// The listeners are forgotten here, so clients have to register with spControl again after a
// restart.
void cmresult::leave_stOperational() {
    svrp_close();
    listeners.clear();
}

// Exit action of stRscReady. Open requests are aborted so that a late answer does not reach the
// restarted chain, and queued events are dropped because the restart ends in a full load.
void cmresult::leave_stRscReady() {
    watched.abort(scpData);
    scpResult.abort();
    scpCopCtrl.abort();
    mcpPosData.abort();
    deferred.clear();
}

// Loading

void cmresult::enter_stLoadData() {
    // The order of the two queries matters: actionLoadData and recordsEmpty read CMRefPos as
    // result 0 and CMField as result 1.
    access.clear();
    access.query({*JobDataBase, "CMRefPos"}, idatabase::AllRows, tables::rdfCMResRef())
        .query({*JobDataBase, "CMField"}, idatabase::AllRows, tables::rdfCMResField());
    if (scpData.access(0, &access) < 0) {
        dataStatus = -1;
        fsm_event(evDataRsp);
    }
}

// Merges the loaded rows into the existing objects by mark and sweep. The present flags are
// cleared, refObject and fieldObject set them again for each row found, and whatever is still
// unmarked at the end is destroyed.
void cmresult::actionLoadData() {
    diagn(".cmresult_action_stLoadData \n");
    const Mrcrd refs = access.result(0), areas = access.result(1);
    positionList = listMirror;
    // The count is only reset here. generateFieldList sets it again from the history of the
    // selected field.
    selectedCount = 0;
    sheetItems.clear();
    createdItems.clear();
    removedItems.clear();
    for (auto& [key, reference] : references)
        reference.present = false;
    for (auto& [key, field] : fields)
        field.present = false;

    // method still holds the value of the previous load. It has to be replaced before the fields
    // are visited, since fieldObject compares each field with it.
    const Str previousMethod = method;
    const Mrcrd& methods = *MethodCfg;
    // Only the first row of MethodCfg counts. An empty table gives an empty method name.
    const Str configMethod = methods.empty() ? Str{} : methods.get(0, Method::Method);
    const double defaultTolerance = methods.empty() ? 0.0 : methods.get(0, Method::Tolerance);
    diagn(".cmresult_action_stLoadData Method=%s Tolerance=%f \n", configMethod, defaultTolerance);
    method = configMethod;
    const bool methodChanged = configMethod != previousMethod;

    bool currentFound = false;
    for (const auto row : refs) {
        const Str refId = row[Ref::RefId];
        const int32_t posId = row[Ref::PosId];
        const double quality = row[Ref::AlignQuality];
        diagn(".cmresult_action_stLoadData PosID=%i AlignQuality=%f MinCorr=%f \n", posId, quality, *MinCorr);
        // find returns the row count when nothing matches, so a smaller result means that the
        // reference has at least one field row.
        const bool hasFields = areas.find(Area::RefId, refId) < areas.size();
        // A position missing from the list is logged, but its reference is still created.
        if (positionList.find(ilistdata::IdxValList::Value, posId) >= positionList.size())
            diagn(".cmresult_action_stLoadData() PosId=%ld  not found in PosList! -1\n", long(posId));
        // The item name joins reference and position, so RefId "R1" at position 12 becomes
        // "R1_12". Field keys, learn notices and referenceItem rely on this form.
        const Str item = refId + "_" + std::to_string(posId);
        refObject(item, posId, refId, quality >= *MinCorr, hasFields, methodChanged);
        currentFound = currentFound || item == currentItem;
    }
    // The current reference is kept if it is still in the table, otherwise the first row takes its
    // place. With no rows the position stays 0, which enter_stCopCtrl reads as no position.
    if (!currentFound) {
        currentItem.clear();
        currentRefId.clear();
        currentPosId = 0;
        if (!refs.empty()) {
            currentRefId = refs.get(0, Ref::RefId);
            currentPosId = refs.get(0, Ref::PosId);
            currentItem = currentRefId + "_" + std::to_string(currentPosId);
        }
    }
    diagn(".cmresult_action_stLoadData final CurRefId=%s PosId=%i \n", currentRefId, currentPosId);

    for (size_t row = 0; row < areas.size(); ++row) {
        const Str refId = areas.get(row, Area::RefId);
        // A field row names only its RefId, so the position comes from the first reference row
        // with that id. Without such a row it stays -1: field "F2" of "R1" then gets the key
        // "R1_-1_F2" and belongs to no reference object.
        const size_t refRow = refs.find(Ref::RefId, refId);
        int32_t posId = -1;
        if (refRow < refs.size())
            posId = refs.get(refRow, Ref::PosId);
        else
            diagn(".cmresult_action_stLoadData() PosId=%ld  not found in FieldData! -1\n", long(posId));
        fieldObject(areas, row, posId);
    }

    // The item is noted in removedItems before its object goes, so that actionLoadImage can list
    // it among the changed sheet items.
    references.destroyIf([this](const ResultReference& r) {
        if (r.present)
            return false;
        removedItems.push_back(r.item);
        return true;
    });
    fields.destroyIf([](const ResultField& f) { return !f.present; });
    // Runs after the sweep, so that the last mark lands on a reference that still exists. It
    // belongs to the last one in map order, the order in which storePosition moves the cursor. A
    // reference without a field object turns blue: with "R1" at positions 5 and 7 the fields go to
    // the first row, say "R1_5", and "R1_7" becomes blue.
    ResultReference* last = nullptr;
    for (auto& [item, reference] : references) {
        reference.last = false;
        last = &reference;
        if (!fields.findIf([&](const ResultField& f) { return f.item == item; }))
            reference.colour = SheetColour::Blue;
    }
    if (last)
        last->last = true;
    if (!selectedKey.empty() && !fields.contains(selectedKey))
        selectedKey.clear();
    // Cleared only now, because refObject and fieldObject have read it above.
    sheetDimsChanged = false;
    // Starts the position queries at the first reference. An empty cursor makes enter_stGetPosData
    // raise evPosFail at once.
    positionCursor = references.begin() == references.end() ? Str{} : references.begin()->first;
    // New or removed items need a new list. Otherwise the states and values are refreshed, and
    // colourSheetChanged has to be filled before value(), since it is what the sheet hands out as
    // its changed items.
    if (!createdItems.empty() || !removedItems.empty()) {
        ColorSheetIf.list();
    } else {
        ColorSheetIf.state();
        colourSheetChanged = sheetItems;
        ColorSheetIf.value();
    }
}

// Creates the object of one reference row or marks the existing one as present. Both kinds are
// added to sheetItems, but only new ones to createdItems.
void cmresult::refObject(const Str& item, int32_t posId, const Str& refId, bool alignGood, bool hasFields,
                         bool methodChanged) {
    diagn(".cmresult_action_refobject CurItem=%s Item=%s PosId=%i \n", currentItem, item, posId);
    if (ResultReference* r = references.find(item)) {
        if (r->posId != posId) {
            r->posId = posId;
            r->refId = refId;
        } else if (sheetDimsChanged || methodChanged) {
            // A known reference normally keeps its colour over a reload. After a change of sheet
            // size, database or method it starts again: uncoloured with fields, blue without.
            r->active = false;
            r->colour = hasFields ? SheetColour::Non : SheetColour::Blue;
        }
        r->present = true;
        // The mark is given out anew by actionLoadData once all rows are in.
        r->last = false;
    } else {
        ResultReference& made = *references.create(item);
        made.item = item;
        made.refId = refId;
        made.posId = posId;
        made.colour = hasFields ? SheetColour::Non : SheetColour::Blue;
        made.alignGood = alignGood;
        made.present = true;
        diagn(".cmresult_action_refobject(): Create Ref:%s State:%i\n", item, int(alignGood));
        createdItems.push_back(item);
    }
    sheetItems.push_back(item);
}

// Creates or updates the object of one field row. A known field whose row did not change is only
// marked as present, so its measured values and history survive the reload.
void cmresult::fieldObject(const Mrcrd& areas, size_t row, int32_t posId) {
    const Str refId = areas.get(row, Area::RefId), fieldId = areas.get(row, Area::FieldId);
    const Str item = refId + "_" + std::to_string(posId);
    const Str key = item + "_" + fieldId;
    const Str L = areas.get(row, Area::L), a = areas.get(row, Area::a), b = areas.get(row, Area::b);
    const vorn::Lrect area = areas.get(row, Area::Area);
    const double tolerance = areas.get(row, Area::Tolerance);

    ResultField* field = fields.find(key);
    bool fresh = false, keepNominalColour = false;
    if (!field) {
        field = fields.create(key);
        fresh = true;
        diagn(".cmresult_action_fieldobject(): Create Field:%s RefItem:%s \n", key, item);
    } else {
        bool unequal = false;
        // L, a and b are compared as text, so "50" and "50.0" count as a change.
        if (!(field->area == area) || field->L != L || field->a != a || field->b != b) {
            diagn(".cmresult_action_fieldobject(): UnEqual Area!\n");
            unequal = true;
        }
        // The history was recorded with the old method, so it is emptied, and the selected count
        // with it. The other differences below leave the history as it is.
        if (field->method != method) {
            diagn(".cmresult_action_fieldobject(): UnEqual Method!\n");
            unequal = keepNominalColour = true;
            field->history.clear();
            selectedCount = 0;
        }
        if (field->posId != posId) {
            diagn(".cmresult_action_fieldobject(): UnEqual Posid!\n");
            unequal = true;
        }
        // A new tolerance resets the actual values but keeps the nominal colour, which does not
        // depend on it.
        if (field->tolerance != tolerance) {
            diagn(".cmresult_action_fieldobject(): UnEqual Tolerance!\n");
            unequal = keepNominalColour = true;
        }
        if (sheetDimsChanged) {
            diagn(".cmresult_action_fieldobject(): UnEqual Update!\n");
            unequal = true;
        }
        // Leaving here skips the reset below. The present mark is still needed, otherwise the
        // sweep in actionLoadData would destroy the field.
        if (!unequal) {
            field->present = true;
            return;
        }
    }
    ResultField& f = *field;
    f.key = key;
    f.refId = refId;
    f.item = item;
    f.fieldId = fieldId;
    f.comment = areas.get(row, Area::Comment);
    f.L = L;
    f.a = a;
    f.b = b;
    f.area = area;
    f.method = method;
    f.tolerance = tolerance;
    f.posId = posId;
    // atof gives 0 for an empty text or one that is not a number.
    f.nomL = std::atof(L.c_str());
    // a and b are converted only as a pair. If one of the texts is empty, neither is read.
    if (!a.empty() && !b.empty()) {
        f.nomA = std::atof(a.c_str());
        f.nomB = std::atof(b.c_str());
    }
    // Chroma is the length of the vector (a, b): a = 3 and b = 4 give 5. It must follow the
    // conversion above, as must the hue.
    f.nomC = std::hypot(f.nomA, f.nomB);
    f.nomH = hueDegrees(f.nomA, f.nomB);
    f.nomCText = vorn::toText(f.nomC);
    f.nomHText = vorn::toText(f.nomH);
    // A changed field starts again from its nominal colour.
    f.actL = f.nomL;
    f.actA = f.nomA;
    f.actB = f.nomB;
    f.actC = f.nomC;
    f.dH = 0;
    f.dE = 0;
    f.actRGB = ResultField::grey;
    // The nominal colour stays only for a known field whose method or tolerance differs. Otherwise
    // it goes back to grey.
    if (fresh || !keepNominalColour)
        f.nomRGB = ResultField::grey;
    f.colour = SheetColour::Non;
    f.present = true;
}

// Positions

void cmresult::enter_stGetPosData() {
    // Asks for the position of the reference under the cursor. The state is entered again for each
    // reference, so one query is open at a time and its answer belongs to positionCursor.
    const ResultReference* r = positionCursor.empty() ? nullptr : references.find(positionCursor);
    if (!r)
        return fsm_event(evPosFail); // no reference to place
    const int32_t posId = r->posId;
    std::vector<std::string> names;
    for (const auto& channel : mcpPosData) {
        names.push_back(channel.name);
        diagn(".->'%s' %d\n", channel.name, int(automatic::positionNumber(channel.name).value_or(0)));
    }
    const auto server = automatic::serverFor(names, posId);
    // Fresh tables for each query, so that an answer without rows is seen as empty by
    // storePosition and does not show the camera of the reference before.
    camRows = Mrcrd(iposdata::rdfVlCamera());
    viewRows = Mrcrd(iposdata::rdfViewBuf());
    // No matching server counts as a failed query. evPosFail ends the whole round, so the
    // references after this one are not asked in this pass.
    const int sent =
        server ? mcpPosData.find(names[*server])->query_data(posId, &camRows, {}, &viewRows, {}, {}, {}) : -1;
    if (sent < 0)
        fsm_event(evPosFail);
}

// Guard for evPosRsp, evaluated while the cursor still points to the reference just answered. An
// unknown reference counts as last, so that the loop ends.
bool cmresult::lastReference() const {
    const ResultReference* r = positionCursor.empty() ? nullptr : references.find(positionCursor);
    return !r || r->last;
}

// Writes the answered camera data into the reference under the cursor and then moves the cursor
// on. Without camera rows the key is empty and the rectangle zero, but the reference still counts
// as loaded.
void cmresult::storePosition() {
    ResultReference* r = positionCursor.empty() ? nullptr : references.find(positionCursor);
    if (!r)
        return;
    const Str key = camRows.empty() ? Str{} : camRows.get(0, Camera::SrcKey);
    const vorn::Drect stored = camRows.empty() ? vorn::Drect{} : camRows.get(0, Camera::CamRect);
    diagn(".cmresult_store_to_tool prod l: %le t: %le r: %le b: %le \n", stored.x0, stored.y0, stored.x1, stored.y1);
    const automatic::Axis kx = automatic::axisOf(*KX, key), ky = automatic::axisOf(*KY, key);
    vorn::Drect machine{};
    bool ok = true;
    // Both axes are checked before giving up, so a fault in KX does not hide one in KY. On a fault
    // the machine rectangle stays zero.
    for (const auto& [axis, name] : {std::pair{kx, "KX"}, std::pair{ky, "KY"}})
        if (axis.fault != automatic::AxisFault::None) {
            diagn(axis.fault == automatic::AxisFault::Missing ? ".cmresult_store_to_tool FAULT - parameter %s missing\n"
                                                              : ".cmresult_store_to_tool FAULT - parameter %s range\n",
                  name);
            ok = false;
        }
    if (ok)
        machine = automatic::storeToCamera(stored, kx.sign, ky.sign, *SheetOffsX);
    diagn(".cmresult_store_to_tool mach l: %le t: %le r: %le b: %le \n", machine.x0, machine.y0, machine.x1,
          machine.y1);
    double viewX = 0;
    if (const size_t v = ViewSize->find(View::Id, key); v < ViewSize->size())
        viewX = ViewSize->get(v, View::ViewSize).x;
    else
        diagn(".cmresult_action_stGetPosData() ViewSize(): FAIL - ViewSize missing\n");
    const size_t side = PrintSideCfg->find(Side::Id, key);
    // A camera without an entry in PrintSideCfg counts as front side.
    r->printSide = side < PrintSideCfg->size() ? PrintSideCfg->get(side, Side::PrintSide) : Str("sideFront");
    r->loaded = true;
    r->camKey = key;
    r->camRect = stored;
    const double width = machine.x1 - machine.x0, height = machine.y1 - machine.y0;
    // The centre of the rectangle: x from 100 to 300 gives 200.
    r->machineX = machine.x0 + 0.5 * width;
    r->machineY = machine.y0 + 0.5 * height;
    // A zero width, as after an axis fault, gives scale 0 instead of a division by zero. A view of
    // 50 over a width of 200 gives 0.25.
    r->viewScale = width != 0 ? viewX / width : 0;
    // Steps to the next key in map order. After the last one the cursor becomes empty.
    auto next = references.begin();
    while (next != references.end() && next->first != positionCursor)
        ++next;
    if (next != references.end())
        ++next;
    positionCursor = next == references.end() ? Str{} : next->first;
}

void cmresult::actionGetPosData() {
    storePosition();
}

void cmresult::actionFinalPosData() {
    // The last answer has to be stored first, because the list below copies the camera rectangle
    // of each reference.
    storePosition();
    fieldList = Mrcrd(tables::rdfCMFieldList());
    for (const auto& [key, f] : fields) {
        // A field without a reference object stays in the list with a zero rectangle.
        const ResultReference* r = references.find(f.item);
        diagn(".cmresult_action_stFinalPosData FieldId:%s RefId:%s Tolerance:%f\n", key, f.refId, f.tolerance);
        fieldList.append()
            .set(List::FieldId, key)
            .set(List::RefId, f.refId)
            .set(List::Tolerance, f.tolerance)
            .set(List::Comment, f.comment)
            .set(List::Area, f.area)
            .set(List::L, f.L)
            .set(List::a, f.a)
            .set(List::b, f.b)
            .set(List::CamRect, r ? r->camRect : vorn::Drect{});
    }
    sendFieldList();
    generateFieldList();
}

bool cmresult::recordsEmpty() const {
    // Guard for evPosFail. It relies on access still holding the answers of stLoadData;
    // enter_stLoadImage replaces them later.
    const bool empty = access.result(0).empty() && access.result(1).empty();
    diagn(empty ? ".cmresult_check_fielddata() mrcrd_empty\n" : ".cmresult_check_fielddata() !mrcrd_empty\n");
    return empty;
}

// With neither references nor fields in the database, the listeners get an empty list and the
// machine goes straight to stIdle, without loading pictures or sending a notice.
void cmresult::actionFieldEmpty() {
    fieldList = Mrcrd(tables::rdfCMFieldList());
    generateFieldList();
    sendFieldList();
    refreshPanel(false);
}

void cmresult::actionBuildFieldList() {
    generateFieldList();
}

void cmresult::sendFieldList() {
    // The mirror is written before cbChg, so that the client finds the new rows when it is told.
    // Clients without a buffer are passed over.
    for (auto& [client, buffer] : listeners)
        if (Mrcrd* mirror = buffer.get()) {
            *mirror = fieldList;
            spControl.cbChg(client);
        }
}

// Builds fieldKeys, the keys shown for the current position, and settles the selection. It does
// not touch fieldList, the table sent to the listeners.
void cmresult::generateFieldList() {
    previousFieldKeys = fieldKeys;
    fieldKeys.clear();
    for (const auto& [key, f] : fields)
        if (f.posId == currentPosId)
            fieldKeys.push_back(key);
    const auto listed = [this](const Str& key) { return std::ranges::find(fieldKeys, key) != fieldKeys.end(); };
    Str chosen;
    // The selection follows the field id across references: with "F2" selected, moving from "R1_5"
    // to "R2_7" picks "R2_7_F2". Failing that, the old key stays if it is listed, then the first
    // key is taken, and with no keys the selection is empty.
    for (const Str& key : fieldKeys)
        if (fields.find(key)->fieldId == selectedFieldId && !selectedFieldId.empty()) {
            chosen = key;
            break;
        }
    if (chosen.empty())
        chosen = listed(selectedKey) ? selectedKey : fieldKeys.empty() ? Str{} : fieldKeys.front();
    selectedKey = chosen;
    // Read only after selectedKey has its new value. Count and field id both follow from it.
    const ResultField* f = selectedField();
    selectedCount = f ? f->history.count() : 0;
    selectedFieldId = f ? f->fieldId : Str{};
}

void cmresult::spControl_register(const cltpctxt& client, const vorn::Buffer<Mrcrd>& buffer) {
    if (currentItem.empty())
        fieldList = Mrcrd(tables::rdfCMFieldList());
    // try_emplace leaves an existing entry as it is. A client may register again with the same
    // buffer, or supply one where it had none, but a different buffer is refused and the bound one
    // stays.
    auto [bound, fresh] = listeners.try_emplace(client, buffer);
    if (!fresh && bound->second && !(bound->second == buffer)) {
        diagn(".spControl_register()-1\n");
        return client.respond(-1);
    }
    bound->second = buffer;
    // A null buffer is answered with -1, yet the client stays in the map, so a later registration
    // can fill in the buffer.
    Mrcrd* mirror = buffer.get();
    if (!mirror)
        return client.respond(-1);
    *mirror = fieldList;
    client.respond(0);
}

// Pictures and notices

void cmresult::enter_stLoadImage() {
    // The thumbnail is stored under the source position: SrcValue if the row has one, otherwise
    // its Value. An unlisted position asks for key 0.
    const size_t row = positionList.find(ilistdata::IdxValList::Value, currentPosId);
    int32_t source = 0;
    if (row < positionList.size())
        source =
            positionList.tryGet<int32_t>(row, "SrcValue").value_or(positionList.get(row, ilistdata::IdxValList::Value));
    else
        diagn(".cmresult_enter_stLoadImage(): PosId:%i not found! -1\n", currentPosId);
    access.clear();
    access.query({*JobDataBase, "CMRefPos"}, "[]\nRefId\n" + currentRefId, tables::rdfCMResPict())
        .query({*JobDataBase, "VlThumbData"}, "[]\nKeyId\n" + std::to_string(source), tables::rdfCMThumbData());
    // Kept so that actionLoadImage looks for the same key that was queried.
    thumbKey = source;
    if (scpData.access(0, &access) < 0) {
        dataStatus = -1;
        fsm_event(evDataRsp);
    }
}

// Takes over picture and thumbnail. If a row is missing, an empty image replaces the old one, so
// the display does not go on showing the reference before.
void cmresult::actionLoadImage() {
    const Mrcrd& pictures = access.result(0);
    const Mrcrd& thumbs = access.result(1);
    const size_t p = pictures.find(tables::CMResPict::RefId, currentRefId);
    refPicture = p < pictures.size() ? pictures.get(p, tables::CMResPict::ShowPict) : vorn::image{};
    if (p >= pictures.size())
        diagn(".cmresult_action_stLoadImage(): RefId:%s not found! -1\n", currentRefId);
    const size_t t = thumbs.find(tables::CMThumbData::KeyId, thumbKey);
    thumbnail = t < thumbs.size() ? thumbs.get(t, tables::CMThumbData::Thumbnail) : vorn::image{};
    if (t >= thumbs.size())
        diagn(".cmresult_action_stLoadImage(): KeyId:%i not found! -1\n", thumbKey);
    refreshPanel(true);
    // Created and removed items together are the sheet items that changed with this load.
    colourSheetChanged = createdItems;
    colourSheetChanged.insert(colourSheetChanged.end(), removedItems.begin(), removedItems.end());
    // pictures and thumbs refer to the results of access, so it is cleared after their last use.
    access.clear();
}

// Sends the current position and field id as a pair of texts, both empty when the position is 0. A
// failed send raises evCopRsp itself, and either way the machine goes on to stIdle.
void cmresult::enter_stCopCtrl() {
    const Str pos = currentPosId == 0 ? Str{} : std::to_string(currentPosId);
    const Str field = currentPosId == 0 ? Str{} : selectedFieldId;
    const int sent = scpCopCtrl.notify(*CbNotify, vorn::toText(vorn::Strpair{pos, field}));
    diagn(".cmresult_cbNotify %s ret:%i\n", *CbNotify, sent);
    if (sent < 0) {
        copStatus = -1;
        fsm_event(evCopRsp);
    }
}

// Handles a learn notice at once, whatever the state, without going through the event queue.
// Notices with another handle than learnHandle are ignored.
void cmresult::scpCopCtrl_cbNotify() {
    const icopctrl::Coordination& notice = scpCopCtrl.notice();
    diagn(".CopCtrl_cbNotify(): %s\n", notice.Text);
    if (notice.Handle == camselHandle || notice.Handle != learnHandle)
        return;
    // The pair ("R1", "12") gives "R1_12", the form used in actionLoadData. A text that cannot be
    // read gives "_", which is not the name of a loaded reference.
    const auto [ref, pos] = vorn::fromText<vorn::Strpair>(notice.Text).value_or(vorn::Strpair{});
    const Str item = ref + "_" + pos;
    colourSheetChanged.clear();
    if (ResultReference* r = references.find(item)) {
        r->colour = SheetColour::Cyan;
        r->active = true;
        colourSheetChanged.push_back(item);
    }
    // The reference learned before loses its active mark and is repainted too, but only if the new
    // one is known and is a different one.
    if (!lastLearned.empty() && !colourSheetChanged.empty() && lastLearned != item) {
        if (ResultReference* previous = references.find(lastLearned))
            previous->active = false;
        colourSheetChanged.push_back(lastLearned);
    }
    lastLearned = item;
    lastActive = item;
    learnPending = true;
    ColorSheetIf.value();
}

// The queue must be empty as well, so that a new event does not overtake those waiting. A list
// change is also taken during the position queries, where the transition table leads it back to
// stLoadData.
bool cmresult::takesNow(Event event) const {
    return (fsm_in(stIdle) && deferred.empty()) || (event == evListChange && fsm_in(stGetPosData));
}

void cmresult::deferEvent(Event event) {
    if (takesNow(event))
        return fsm_event(event);
    // One reload reads all that changed before it.
    const bool pending = std::ranges::any_of(deferred, [&](const Pending& p) { return p.event == event; });
    // Outside stOperational the event is dropped, since entering that state loads the tables
    // anyway.
    if (fsm_in(stOperational) && !pending)
        deferred.push_back({event, {}});
}

// Takes one waiting event per entry. Its transition leads back to stIdle, directly or through a
// load, and the next one is taken then.
void cmresult::enter_stIdle() {
    run();
    if (deferred.empty())
        return;
    // The entry is moved out and removed before the event is raised. evResult enters stIdle again
    // and would otherwise find the same entry at the front.
    Pending next = std::move(deferred.front());
    deferred.pop_front();
    // Rows and value have to be in place before evResult is raised, as in scpResult_cbResult.
    if (next.event == evResult)
        takeResult(next.result);
    fsm_event(next.event);
}

void cmresult::takeResult(const icmresult::Result& r) {
    result = r.Rows;
    inspect = r.Value;
}

void cmresult::scpResult_cbResult() {
    diagn(".scpResult_cbResult(): \n");
    // Any other kind is taken over at once, past the queue, and reported as the start of a
    // measurement.
    if (received.Kind != icmresult::Kind::Measured) {
        takeResult(received);
        return measurementStarted();
    }
    if (takesNow(evResult)) {
        takeResult(received);
        return fsm_event(evResult);
    }
    // Each waiting result is queued with its own copy, because received is the registered buffer
    // and the next result overwrites it. Unlike in deferEvent, a second one is not merged with the
    // first.
    if (fsm_in(stOperational))
        deferred.push_back({evResult, received});
}

// Maps a position to its source: position 12 with SrcValue 5 gives 5. A position that is not
// listed, or has no SrcValue, maps to itself.
int32_t cmresult::sourceOf(int32_t posId) const {
    const size_t row = positionList.find(ilistdata::IdxValList::Value, posId);
    if (row >= positionList.size())
        return posId;
    return positionList.tryGet<int32_t>(row, "SrcValue").value_or(posId);
}

// Replaces the position at the end of an item name by its source. With position 12 mapped to 5,
// "A_B_12" becomes "A_B_5"; the search from the right keeps underscores in the reference id. A
// name without an underscore or without a number after it comes back unchanged.
Str cmresult::referenceItem(const Str& item) const {
    const size_t split = item.rfind('_');
    if (split == Str::npos)
        return item;
    const auto pos = automatic::positionNumber(item.substr(split + 1));
    if (!pos)
        return item;
    return item.substr(0, split + 1) + std::to_string(sourceOf(int32_t(*pos)));
}

// Describes the state machine as two constant tables. The registration states lie directly under
// stRscReady and the working states under stOperational, so leaving either parent runs its
// clean-up whichever child is active.
vorn::Tables cmresult::tables() {
    using namespace vorn::rows;
    using T = cmresult;
    using S = StateRow<T, State>;
    using R = Transition<T, State>;
    // clang-format off
    static constexpr auto states = join(resourceStates<T, State>({.first = stDbReg, .exit = &T::leave_stRscReady}), rowsOf<S>({
        {stDbReg,           stRscReady,    leaf,                  &T::enter_stDbReg},
        {stDbAttach,        stRscReady,    leaf,                  &T::enter_stDbAttach},
        {stCopReg,          stRscReady,    leaf,                  &T::enter_stCopReg},
        {stCopRegCamselEvt, stRscReady,    leaf,                  &T::enter_stCopRegCamselEvt},
        {stCopRegLearnEvt,  stRscReady,    leaf,                  &T::enter_stCopRegLearnEvt},
        {stRegisterList,    stRscReady,    leaf,                  &T::enter_stRegisterList},
        {stRegisterData,    stRscReady,    leaf,                  &T::enter_stRegisterData},
        {stOperational,     stRscReady,    initial(stLoadData),   &T::enter_stOperational,      &T::leave_stOperational},
        {stLoadData,        stOperational, leaf,                  &T::enter_stLoadData},
        {stGetPosData,      stOperational, leaf,                  &T::enter_stGetPosData},
        {stIdle,            stOperational, leaf,                  &T::enter_stIdle,             &T::halt},
        {stCopCtrl,         stOperational, leaf,                  &T::enter_stCopCtrl},
        {stLoadImage,       stOperational, leaf,                  &T::enter_stLoadImage},
    }));
    // Where several rows share a state and an event, the guarded row stands first and the
    // unguarded one is the fallback, so their order must be kept. stGetPosData returns to itself
    // until lastReference holds, and evRscChange leaves and enters stRscReady to restart the
    // chain.
    static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
        {stRscReady,        evRscChange,  stRscReady},
        {stDbReg,           evDataRsp,    stRscFault,        when(&T::dataFailed)},
        {stDbReg,           evDataRsp,    stDbAttach},
        {stDbAttach,        evDataRsp,    stRscFault,        when(&T::dataFailed)},
        {stDbAttach,        evDataRsp,    stCopReg},
        {stCopReg,          evCopRsp,     stCopRegCamselEvt},
        {stCopRegCamselEvt, evCopRsp,     stRscFault,        when(&T::copFailed)},
        {stCopRegCamselEvt, evCopRsp,     stCopRegLearnEvt,  then(&T::keepCamselHandle)},
        {stCopRegLearnEvt,  evCopRsp,     stRscFault,        when(&T::copFailed)},
        {stCopRegLearnEvt,  evCopRsp,     stRegisterList,    then(&T::keepLearnHandle)},
        {stRegisterList,    evLDRsp,      stRegisterData,    when(&T::listOk), then(&T::takeList)},
        {stRegisterList,    evLDRsp,      stRscFault,        then(&T::listRefused)},
        {stRegisterData,    evResultRsp,  stOperational},
        {stLoadData,        evDataRsp,    stGetPosData,      then(&T::actionLoadData)},
        {stGetPosData,      evPosRsp,     stGetPosData,      unless(&T::lastReference), then(&T::actionGetPosData)},
        {stGetPosData,      evPosRsp,     stLoadImage,       then(&T::actionFinalPosData)},
        {stGetPosData,      evPosFail,    stIdle,            when(&T::recordsEmpty), then(&T::actionFieldEmpty)},
        {stGetPosData,      evPosFail,    stLoadImage,       then(&T::actionBuildFieldList)},
        {stGetPosData,      evListChange, stLoadData},
        {stIdle,            evResult,     stIdle,            then(&T::actionResultData)},
        {stIdle,            evReadData,   stLoadData,        then(&T::actionReadData)},
        {stIdle,            evLoadImage,  stLoadImage},
        {stIdle,            evCopCtrl,    stCopCtrl},
        {stIdle,            evListChange, stLoadData},
        {stCopCtrl,         evCopRsp,     stIdle},
        {stLoadImage,       evDataRsp,    stCopCtrl,         then(&T::actionLoadImage)},
    }));
    // clang-format on
    return tablesOf<states, transitions>(this);
}

} // namespace colmeas

// Makes the class available under the name "cmresult".
const vorn::ApplClass class_cmresult = vorn::applclass<colmeas::cmresult>("cmresult");

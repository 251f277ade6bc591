/*
 * Carries out the work on stored reference positions: loading them into the browser, storing a new
 * one, moving to one and deleting. Most entry methods start a single request and hand its result
 * to sent with the status and event of the response, while the matching action methods use the
 * data once it has arrived. The buffers camData, flashData, viewData, imgData and access are
 * shared by these sequences, so a step relies on what the step before left in them. Camera windows
 * are kept in store coordinates and converted to machine coordinates for use, and back for
 * storing. A reference is spread over position data, position list, repeat map and database
 * tables, which is why storing and deleting take several steps in a fixed order.
 */
#include "platform/vorn/images/correlation.hpp"
#include "platform/vorn/images/geometry.hpp"
#include "platform/vorn/images/operator.hpp"
#include "plugins/colmeas_plugin/reference/cmreferencetool.hpp"
#include "plugins/colmeas_plugin/reference/reference_geometry.hpp"
#include "plugins/colmeas_plugin/tables.hpp"
#include "plugins/common/automatic/camera_preset.hpp"

#include <algorithm>

namespace colmeas {

namespace {

namespace Camera = iposdata::VlCamera;
namespace View = iposdata::ViewBuf;
namespace Element = ilistdata::IdxValList;
namespace Repeat = tables::RepeatMap;
namespace DirDef = automatic::DirDef;

/// A selection of the rows whose `column` is one of `values`.
Str selection(const char* column, const Mstr& values) {
    // The header and column lines are written even if there are no values.
    Str text = Str("[]\n") + column + "\n";
    for (const Str& value : values)
        text += value + "\n";
    return text;
}

} // namespace

// Coordinates

bool cmreferencetool::axesOk(const Str& key, const char* way) const {
    // Stops at the first faulty axis, so the log names KX when both are faulty. Both conversions
    // call this before they use the signs.
    for (const auto& [name, table] : {std::pair{"KX", &KX}, std::pair{"KY", &KY}}) {
        const automatic::Axis axis = automatic::axisOf(**table, key);
        if (axis.fault == automatic::AxisFault::None)
            continue;
        diagn(".cmreferencetool_%s FAULT - parameter %s %s\n", way, name,
              axis.fault == automatic::AxisFault::Missing ? "missing" : "range");
        return false;
    }
    return true;
}

// Returns nothing if an axis of the camera is missing or out of range; callers have to choose
// between giving up and using an empty window.
std::optional<vorn::Drect> cmreferencetool::store_to_tool(const Str& key, const vorn::Drect& s) const {
    diagn(".cmreferencetool_store_to_tool prod l: %le t: %le r: %le b: %le \n", s.x0, s.y0, s.x1, s.y1);
    if (!axesOk(key, "store_to_tool"))
        return std::nullopt;
    const vorn::Drect m =
        automatic::storeToCamera(s, automatic::axisOf(*KX, key).sign, automatic::axisOf(*KY, key).sign, *SheetOffsX);
    diagn(".cmreferencetool_store_to_tool mach l: %le t: %le r: %le b: %le \n", m.x0, m.y0, m.x1, m.y1);
    return m;
}

std::optional<vorn::Drect> cmreferencetool::tool_to_store(const Str& key, const vorn::Drect& m) const {
    diagn(".cmreferencetool_tool_to_store mach l: %le t: %le r: %le b: %le \n", m.x0, m.y0, m.x1, m.y1);
    if (!axesOk(key, "tool_to_store"))
        return std::nullopt;
    const vorn::Drect s =
        automatic::cameraToStore(m, automatic::axisOf(*KX, key).sign, automatic::axisOf(*KY, key).sign, *SheetOffsX);
    diagn(".cmreferencetool_tool_to_store prod l: %le t: %le r: %le b: %le \n", s.x0, s.y0, s.x1, s.y1);
    // Only this direction adjusts the result to the sheet height; store_to_tool has no such step.
    return wrapToSheet(s, *SheetH);
}

vorn::Drect cmreferencetool::calc_sheetrect(const vorn::Drect& m, const Str& key) const {
    diagn(".cmreferencetool_calc_sheetrect()IN x: %f, y: %f, w: %f, h: %f\n", m.x0, m.y0, m.width(), m.height());
    const auto direction = [&](const Mrcrd& table) -> int {
        const auto row = table[table.find(DirDef::Id, key)];
        // A camera without a row counts as direction 0.
        return row ? row[DirDef::Direction] : 0;
    };
    const vorn::Drect s = sheetRect(m, *SheetOffsX, direction(*XDir), direction(*YDir));
    diagn(".cmreferencetool_calc_sheetrect()OUT x: %f, y: %f, w: %f, h: %f\n", s.x0, s.y0, s.width(), s.height());
    return s;
}

Str cmreferencetool::get_printside(const Str& key) const {
    namespace PS = tables::PSDef;
    const auto row = (*PrintSideCfg)[PrintSideCfg->find(PS::Id, key)];
    const Str side = row ? row[PS::PrintSide] : Str{};
    diagn(".cmreferencetool_get_printside(): returning %s\n", side);
    return side;
}

// Adapts the camera row of the current view in camData for the reference: the window is widened if
// needed and the iris is set. It works on the camera of the first view row and needs that camera
// in ViewSize, camData and CMCamera.
bool cmreferencetool::check_setZoomIris() {
    namespace Size = tables::ViewSizeDef;
    namespace Iris = tables::CMCameraDef;
    const Str camera = viewData.empty() ? Str{} : viewData.get(0, View::SrcKey);
    const auto size = (*ViewSize)[ViewSize->find(Size::Id, camera)];
    if (!size) {
        diagn(".check_setZoomIris: FAIL - ViewSize missing\n");
        return false;
    }
    const vorn::Dpnt chip = size[Size::CamChipSize];
    const std::size_t index = camData.find(Camera::SrcKey, camera);
    // find signals a missing camera by an index outside the rows, so the index is checked before
    // the row is used.
    if (index >= camData.size()) {
        diagn(".check_setZoomIris() CamId nicht geunden: '%s'\n", camera);
        return false;
    }
    auto row = camData[index];
    // A MidFieldSize of 30.0 and a ZoomMax of 6.0 give a rate of 5.0. ZoomMax must not be zero.
    const double rate = *MidFieldSize / *ZoomMax;
    const vorn::Drect window = row[Camera::CamRect];
    diagn(".check_setZoomIris() Rate: %f, Chipsize: %f, Width: %f \n", rate, chip.x, window.width());
    // No result means that the window stays as it was queried.
    if (const auto widened = widenToChip(window, chip, rate))
        row.set(Camera::CamRect, *widened);
    const auto iris = (*CMCamera)[CMCamera->find(Iris::CamId, camera)];
    if (!iris) {
        diagn(".check_setZoomIris() CamId1 nicht geunden: '%s'\n", camera);
        return false;
    }
    row.set(Camera::Iris, double(iris[Iris::CMIris]));
    diagn(".check_setZoomIris() Iris = %f\n", double(iris[Iris::CMIris]));
    return true;
}

// Loading the position list into the browser

void cmreferencetool::enter_stClear() {
    // DeleteSelected works on the selection, so everything has to be selected first.
    browser.client.SelectAll(true);
    browser.client.DeleteSelected();
    BrowseIf.list();
    browser.entries.clear();
}

void cmreferencetool::enter_stLoadPosBegin() {
    listChanged = false;
    posIndex = 0;
    // An empty list makes this false; enter_stLoadPos reads the row at posIndex without a check of
    // its own.
    posValid = !posList.empty();
}

void cmreferencetool::enter_stLoadPos() {
    const std::int32_t value = posList.get(posIndex, Element::Value);
    currentKey = posList.get(posIndex, Element::Idx);
    posIdText = std::to_string(value);
    // A position listed twice is shown once: of the values 5, 7, 5 the third is skipped. Rows with
    // the value -1 are skipped as well.
    if (browser.byPosId(posIdText) || value == -1) {
        diagn(".enter_stLoadPos(): skipping PosId %s\n", posIdText);
        return fsm_event(evSkip);
    }
    diagn(".enter_stLoadPos(): GetPosData(%d)\n", value);
    // action_stLoadPos walks all rows of camData, so cameras of the previous position must not
    // remain.
    camData.clear();
    sent(scpPos.query_data(value, &camData, &flashData, &viewData, nullptr, nullptr, nullptr), posStatus, evPosRsp);
}

// Builds the browser entry from the position data just received. A position without a reference
// still gets an entry, with an empty reference id.
void cmreferencetool::action_stLoadPos() {
    const ColourReference* ref = refs.atPosition(std::int32_t(std::strtol(posIdText.c_str(), nullptr, 10)));
    const Str refId = ref ? ref->refId : Str{};
    BrowserEntry entry{.itemName = browser.insert(refId), .posId = posIdText, .sheetText = refId};
    for (const auto camera : camData) {
        const Str key = camera[Camera::SrcKey];
        // With faulty axes an empty window is good enough here, as the rectangle is only
        // displayed; enter_stSetPos gives up in the same case.
        const vorn::Drect machine = store_to_tool(key, camera[Camera::CamRect]).value_or(vorn::Drect{});
        const vorn::Drect sheet = calc_sheetrect(machine, key);
        // An entry has room for two rectangles: "camTop" fills the first, any other camera the
        // second, so of several others the last one counts.
        if (key == "camTop") {
            entry.rect1 = sheet;
            entry.side1 = get_printside(key);
        } else {
            entry.rect2 = sheet;
            entry.side2 = get_printside(key);
        }
    }
    // Holds until action_stLoadPosDatMap finds a stored mode for this list key.
    entry.repeat = *DefaultRepeat;
    entry.listIdx = currentKey;
    browser.entries.push_back(entry);
}

void cmreferencetool::enter_stLoadPosDatMap() {
    dataMapRows = Mrcrd(tables::rdfRepeatMap());
    // The map is keyed by the key of the list row, not by the position id.
    sent(scpDataMap.query(currentKey, &dataMapRows), dataMapStatus, evDataMapRsp);
}

// Without a stored row, or without an entry for its key, the default repeat mode remains.
void cmreferencetool::action_stLoadPosDatMap() {
    if (dataMapRows.empty())
        return diagn(".action_stLoadPosDatMap(): got no Pos DataMap\n");
    const std::int32_t key = dataMapRows.get(0, Repeat::KeyId);
    const auto entry = std::ranges::find(browser.entries, key, &BrowserEntry::listIdx);
    if (entry == browser.entries.end())
        return diagn(".action_stLoadPosDatMap(): ListIdx=%d not found\n", key);
    entry->repeat = dataMapRows.get(0, Repeat::Repeat);
}

void cmreferencetool::enter_stLoadPosNext() {
    // The index stops at the last row. With three rows it goes 0, 1, 2, and the next call sets
    // posValid to false and leaves it at 2.
    posValid = posIndex + 1 < posList.size();
    if (posValid)
        ++posIndex;
}

// Browser pictures

void cmreferencetool::enter_stLoadThumb() {
    // The predicate tells the loop whether a position still has a browser entry, as the list may
    // have changed since the pictures were asked for.
    const auto step = thumbs.query(
        scpPos, [this](const Str& posId) { return browser.byPosId(posId) != nullptr; }, "enter_stLoadThumb",
        [this](const Str& text) { diagn("%s", text); });
    if (step == ThumbnailLoop::Step::Skip)
        return fsm_event(evSkip);
    // A refused query is fed in as a failed request, so it takes the same way as a negative
    // response.
    if (step == ThumbnailLoop::Step::Refused)
        sent(-1, posStatus, evPosRsp);
}

void cmreferencetool::action_stLoadThumbEnd() {
    thumbs.answer([this](const Str& text) { diagn("%s", text); }, ThumbnailLoop::Rows::Found);
}

// Update and repeats

void cmreferencetool::enter_stEraseTablePict() {
    Mstr names;
    // For a new job the pictures of all listed references are erased, otherwise only those of
    // selected references that are known.
    if (newJob) {
        for (const BrowserEntry& entry : browser.entries)
            names.push_back(entry.sheetText);
        newJob = false;
    } else {
        for (const Str& id : browser.client.GetSelected())
            if (refs.find(id))
                names.push_back(id);
    }
    for (const Str& name : names)
        diagn(".Erase RefId: %s\n", name);
    updateRequested = false;
    sent(scpDatabase.erase(0, refPictTable(), selection("RefId", names)), dataStatus, evDataRsp);
}

void cmreferencetool::action_EraseTablePict() {
    browser.client.SelectAll(false);
    BrowseIf.state();
}

// Writes a row for each entry, not just for the ones that RepeatIf_onActivate changed.
void cmreferencetool::enter_stUpdDataMap() {
    Mrcrd rows(tables::rdfRepeatMap());
    for (const BrowserEntry& entry : browser.entries) {
        diagn(".enter_stUpdDataMap(): KeyId=%ld  Repeat=%s\n", long(entry.listIdx), entry.repeat);
        rows.append().set(Repeat::KeyId, entry.listIdx).set(Repeat::Repeat, entry.repeat);
    }
    sent(scpDataMap.store(rows), dataMapStatus, evDataMapRsp);
}

// Storing a reference

void cmreferencetool::enter_stQueryPos() {
    runGranted = false;
    // A cancel may have cleared storeInProgress since the button was pressed; the step then ends
    // like a refused query.
    if (!storePreset || !storeInProgress)
        return sent(-1, presetStatus, evPosPrsRsp);
    // Remembered so that enter_stCancelPosPrs can cancel on the same channel.
    presetInUse = storePreset;
    camData.clear();
    flashData.clear();
    viewData.clear();
    imgData.clear();
    sent(storePreset->query(&camData, &flashData, &viewData, &imgData), presetStatus, evPosPrsRsp);
}

void cmreferencetool::CancelIni() {
    cancelStore();
}

void cmreferencetool::enter_stBuildPresetPos() {
    const Str camera = viewData.empty() ? Str{} : viewData.get(0, View::SrcKey);
    presetInUse = channelOf(mcpPreset, *CamPrstAss, camera);
    // If the camera has no preset channel of its own, the first one is used. Only when there is
    // none at all does the step fail.
    if (!presetInUse && mcpPreset.size() > 0)
        presetInUse = &mcpPreset[0];
    if (!presetInUse)
        return sent(-1, presetStatus, evPosPrsRsp);
    // Set only once a channel is known, so the failure above leaves it untouched.
    presetRunning = true;
    sent(presetInUse->set(camData, flashData, viewData, imgData), presetStatus, evPosPrsRsp);
}

void cmreferencetool::enter_stRefGenBegin() {
    presetDone = false;
    refGenRunning = true;
    // enter_stStorePosData stores ownView rather than the queried viewData, so the new position
    // refers to the selected camera.
    ownView.set(0, View::SrcKey, camSel.camera());
    sent(scpRefGen.start(camSel.camera(), *ImgNum), refGenStatus, evRefGenRsp);
}

// Collects the generator's result and a time stamp in generated, from which the following store
// steps take their data. Model rows that cannot be read give an empty model, and a failing clock
// gives a default date and time.
void cmreferencetool::scpRefGen_cbDone() {
    refGenDone = true;
    const auto model = vorn::CorrelationModel::fromRows(refGenResult.Model).value_or(vorn::CorrelationModel{});
    generated = {.resultPict = refGenResult.ResultPict,
                 .corPict = model.Pattern,
                 .corPos = model.Pos,
                 .range = model.Range,
                 .modelDefined = refGenResult.ModelDefined,
                 .alignQuality = refGenResult.AlignQuality,
                 .medianQuality = refGenResult.MedianQuality};
    // Emptied only after generated has taken over the pictures and the model.
    refGenResult.ResultPict = {};
    refGenResult.Model = {};
    const auto now = TimerPort.getDateTime().value_or(itimerdrv::DateTime{});
    generated.date = now.Date;
    generated.time = now.Time;
    diagn(".scpRefGen_cbDone() ModelDefined=%d AlignQuality=%f\n", int(generated.modelDefined), generated.alignQuality);
    // Cleared although the writes are still to come: the operator's part is over once the
    // reference has been generated.
    storeInProgress = false;
    refreshStoreState();
    fsm_event(evRefGenRdy);
}

// Converts the windows in camData in place, from machine to store coordinates. It must therefore
// run only once per queried position, as a second pass would convert them again.
void cmreferencetool::enter_stStorePosData() {
    refGenDone = false;
    for (auto camera : camData) {
        const auto stored = tool_to_store(camera[Camera::SrcKey], camera[Camera::CamRect]);
        // A camera whose axes are not configured cannot be placed: nothing is stored rather than a zero window.
        if (!stored)
            return fsm_event(evSkip);
        camera.set(Camera::CamRect, *stored);
    }
    vorn::image thumb(vorn::ImageKind::Bgr, *ThumbWidth, *ThumbHeight);
    vorn::rgbzoomop zoom;
    // A missing result picture or a failed reduction stores an empty thumbnail; the position
    // itself is stored all the same.
    if (generated.resultPict.empty() || vorn::image_filter(zoom, generated.resultPict, {}, thumb) < 0)
        thumb = {};
    thumbData.set(0, iposdata::ThumbBuf::Thumbnail, thumb);
    // newPosId receives the id of the new position, which enter_stStoreTableData and
    // enter_stStorePosList need.
    sent(scpPos.store_data(&newPosId, camData, flashData, ownView, imgData, thumbData, Mrcrd(iposdata::rdfDscrDef())),
         posStatus, evPosRsp);
}

void cmreferencetool::clear_Thumbnail() {
    thumbData.set(0, iposdata::ThumbBuf::Thumbnail, vorn::image{});
}

// Creates the reference in memory and writes its position row and its model row in one access. If
// the write fails, action_storeTableFailed takes the reference out of memory again.
void cmreferencetool::enter_stStoreTableData() {
    refGenRunning = false;
    // With lastNumber at 7 the new id is "8".
    storedRefId = std::to_string(lastNumber + 1);
    ColourReference* ref = refs.create(storedRefId);
    if (!ref) {
        diagn(".enter_stStoreTableData() RefId %s exists\n", storedRefId);
        // Emptied so that a later clean-up by storedRefId does not hit the existing reference of
        // that number.
        storedRefId.clear();
        return fsm_event(evSkip);
    }
    // Advanced only after the id could be created, so a rejected id uses up no number.
    lastNumber += 1;
    ref->posId = newPosId;
    ref->modelDefined = generated.modelDefined;
    ref->alignQuality = generated.alignQuality;
    ref->date = generated.date;
    ref->time = generated.time;
    ref->corPos = generated.corPos;
    namespace Pos = tables::CMRefPos;
    namespace Model = tables::CorrMdl;
    Mrcrd pos(tables::rdfCMRefPos(), 1), model(tables::rdfCorrMdl(), 1);
    pos[0]
        .set(Pos::RefId, storedRefId)
        .set(Pos::PosId, newPosId)
        .set(Pos::ShowPict, generated.resultPict)
        .set(Pos::ModelDefined, generated.modelDefined)
        .set(Pos::AlignQuality, generated.alignQuality)
        .set(Pos::Date, generated.date)
        .set(Pos::Time, generated.time);
    model[0]
        .set(Model::Id, storedRefId)
        .set(Model::ModId, Str("cm"))
        .set(Model::Pos, generated.corPos)
        .set(Model::Pattern, generated.corPict)
        .set(Model::Range, generated.range);
    // The member is shared with enter_stEraseTablePos, whose operations would otherwise be sent
    // again.
    access.clear();
    access.insert(refPosTable(), pos).insert(corrMdlTable(), model);
    sent(scpDatabase.access(0, &access), dataStatus, evDataRsp);
}

void cmreferencetool::action_storeTableFailed() {
    // Without its rows the reference does not exist: it must neither count against the limit nor be found by its
    // position. Its number stays taken, as the refused write may have kept one of the two rows.
    diagn(".enter_stStoreTableData() insert of RefId %s failed\n", storedRefId);
    refs.erase(storedRefId);
}

// access is handed to the database by address, so this has to wait until its response has arrived.
void cmreferencetool::action_clearCont() {
    imgData.clear();
    generated = {};
    access.clear();
}

void cmreferencetool::enter_stStorePosList() {
    diagn(".enter_stStorePosList(): %ld\n", long(newPosId));
    // insertedKey receives the key of the new list row, under which enter_stStorePosDatMap then
    // files the repeat mode.
    sent(scpPosList.list_insert_last(&insertedKey, newPosId), posListStatus, evPosListRsp);
}

// Has to follow enter_stStorePosList, which supplies insertedKey.
void cmreferencetool::enter_stStorePosDatMap() {
    Mrcrd rows(tables::rdfRepeatMap());
    rows.append().set(Repeat::KeyId, insertedKey).set(Repeat::Repeat, *DefaultRepeat);
    sent(scpDataMap.store(rows), dataMapStatus, evDataMapRsp);
}

// Moving to a reference

void cmreferencetool::enter_stGetPosData() {
    const ColourReference* ref = refs.find(currentItem);
    if (!ref)
        diagn(".enter_stGetPosData(): %s\n", currentItem);
    runGranted = false;
    camData.clear();
    flashData.clear();
    viewData.clear();
    imgData.clear();
    // An unknown reference is only logged and queried as position 0, so the outcome is left to the
    // response.
    sent(scpPos.query_data(ref ? ref->posId : 0, &camData, &flashData, &viewData, &imgData, nullptr, nullptr),
         posStatus, evPosRsp);
}

// The counterpart of enter_stStorePosData: turns the windows in camData from store into machine
// coordinates in place and sends them to a preset channel.
void cmreferencetool::enter_stSetPos() {
    Str last;
    for (auto camera : camData) {
        last = camera[Camera::SrcKey];
        const auto machine = store_to_tool(last, camera[Camera::CamRect]);
        // Without its axes the camera would be sent to a zero window: the goto ends instead.
        if (!machine)
            return fsm_event(evSkip);
        camera.set(Camera::CamRect, *machine);
    }
    // With several cameras the last row decides on the channel. Without a camera row the key is
    // empty, and the first preset channel serves if none matches.
    presetInUse = channelOf(mcpPreset, *CamPrstAss, last);
    if (!presetInUse && mcpPreset.size() > 0)
        presetInUse = &mcpPreset[0];
    if (!presetInUse)
        return sent(-1, presetStatus, evPosPrsRsp);
    presetRunning = true;
    sent(presetInUse->set(camData, flashData, viewData, imgData), presetStatus, evPosPrsRsp);
}

// The end of a store, goto or cancel

void cmreferencetool::enter_stCancel() {
    // Deselecting comes first, since UpdateIacts enables the buttons by the selection.
    browser.client.SelectAll(false);
    BrowseIf.state();
    UpdateIacts();
}

void cmreferencetool::enter_stProcHalt() {
    // Points away from the monitor channels, so that scpCopCtrl_cbRespond changes none of their
    // states for this halt.
    currentProcess = &gotoProcess;
    sent(scpCopCtrl.halt(gotoProcess), copStatus, evCopRsp);
}

// Brings the flags of store, goto and cancel back to their resting state, so that the next request
// starts without leftovers.
void cmreferencetool::set_AttFalse() {
    gotoRequested = cancelRequested = runGranted = gotoRunning = false;
    refGenRunning = presetRunning = refGenDone = presetDone = false;
    // The store is over, whichever way it ended.
    storeInProgress = false;
    refreshStoreState();
}

void cmreferencetool::enter_stRefGenCancel() {
    storeInProgress = false;
    sent(scpRefGen.cancel(), refGenStatus, evRefGenRsp);
}

void cmreferencetool::enter_stCancelPosPrs() {
    presetRunning = false;
    // Without a channel there is nothing to cancel, but a result is still passed on so that the
    // sequence can continue.
    if (!presetInUse)
        return sent(-1, presetStatus, evPosPrsRsp);
    sent(presetInUse->cancel(), presetStatus, evPosPrsRsp);
}

// The response only tells whether the request was accepted; the run itself is reported by
// scpCopCtrl_cbProcRun, which sets runGranted.
void cmreferencetool::enter_stCopRun() {
    currentProcess = &gotoProcess;
    sent(scpCopCtrl.run(gotoProcess, false), copStatus, evCopRsp);
}

// Deleting

void cmreferencetool::enter_stEraseTablePos() {
    Mstr names;
    for (const Str& id : browser.client.GetSelected())
        if (const ColourReference* ref = refs.find(id)) {
            diagn(".Erase RefId: %s, PosId: %d\n", id, ref->posId);
            names.push_back(id);
        }
    access.clear();
    access.erase(refPosTable(), selection("RefId", names))
        .erase(refPictTable(), selection("RefId", names))
        .erase(corrMdlTable(), selection("Id", names));
    sent(scpDatabase.access(0, &access), dataStatus, evDataRsp);
}

// One round of the delete loop. The first round starts at the first selected item; later rounds
// use the currentItem that check_NextPosOk has set.
void cmreferencetool::enter_stErasePosData() {
    const std::optional<Str> id = firstErase ? browser.client.GetFirstSelected() : std::optional<Str>(currentItem);
    const ColourReference* ref = id ? refs.find(*id) : nullptr;
    if (!ref) {
        diagn(".enter_stErasePosData: KEINE POSITION ZUM LOESCHEN!\n");
        return fsm_event(evSkip);
    }
    currentItem = *id;
    // Kept for the next two steps, which look for the position in the map and in the list.
    erasedPosId = ref->posId;
    diagn(".enter_stErasePosData(): Erasing PosId %ld\n", long(erasedPosId));
    sent(scpPos.erase_data(erasedPosId), posStatus, evPosRsp);
}

// Advances the selection by one with each call, so calling it twice in a round would leave an item
// out.
bool cmreferencetool::check_NextPosOk() {
    const std::optional<Str> next = browser.client.GetNextSelected();
    if (!next)
        return false;
    currentItem = *next;
    return true;
}

// The map is keyed by list key, so the key is looked up through the position id. This has to
// happen before enter_stErasePosList removes the list row.
void cmreferencetool::enter_stErasePosDatMap() {
    for (std::size_t i = 0; i < posList.size(); ++i)
        if (posList.get(i, Element::Value) == erasedPosId)
            return sent(scpDataMap.erase(posList.get(i, Element::Idx)), dataMapStatus, evDataMapRsp);
    // A position that is not in the list has no key to erase by, and the step is skipped.
    fsm_event(evSkip);
}

void cmreferencetool::enter_stErasePosList() {
    // From now on enter_stErasePosData goes by currentItem instead of starting again at the first
    // selected item.
    firstErase = false;
    sent(scpPosList.value_erase(erasedPosId), posListStatus, evPosListRsp);
}

void cmreferencetool::action_stErasePosList_end() {
    // The references are removed while the selection still names them; deselecting first would
    // leave them in memory.
    for (const Str& id : browser.client.GetSelected())
        refs.erase(id);
    browser.client.SelectAll(false);
    BrowseIf.state();
    // With the last reference gone, numbering starts again and the next one stored gets the id
    // "1".
    if (refs.size() == 0)
        lastNumber = 0;
    deleteStarted = false;
}

} // namespace colmeas

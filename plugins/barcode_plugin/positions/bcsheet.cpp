/*
 * Drives a sheet view of camera positions and the barcode analysis started from it, as one state
 * machine whose events come from the client port callbacks. After registering with the process
 * control and the position list, it compares the list with the positions it knows, queries the new
 * ones one at a time and makes an item for each answer that holds a camera row. From idle it
 * follows the active position of the data manager, passes on the operator's selection, or runs an
 * analysis and colours the item by its grade. The sheet interface callbacks only read or mark this
 * state; requests go out from the entry actions. Callbacks and state actions share members such as
 * posIds, selPos, camPos, valueDiff and the answer tables, so these must be set before the
 * interface is told to publish.
 */
#include "plugins/barcode_plugin/positions/bcsheet.hpp"
#include "platform/vorn/objects/resource_rows.hpp"

#include "plugins/barcode_plugin/classes.hpp"
#include "plugins/barcode_plugin/positions/assignment.hpp"

#include <algorithm>

namespace sheet {

namespace {

namespace Camera = iposdata::VlCamera;
namespace Element = ilistdata::IdxValList;

// Yields nothing for text that is no position number; the callers here turn that into -1, which
// they treat as having no position.
std::optional<long long> number(const Str& text) {
    return automatic::positionNumber(text);
}

// Names are compared as text, so a position must be written exactly as std::to_string writes it to
// be found among posIds.
bool contains(const Mstr& names, const Str& name) {
    return std::ranges::find(names, name) != names.end();
}

} // namespace

bcsheet::bcsheet()
    : BCSheetIf(this, "BCSheetIf",
                {.onQryState = on(&T::BCSheetIf_onQryState),
                 .onQryValue = on(&T::BCSheetIf_onQryValue),
                 .onSelect = on(&T::BCSheetIf_onSelect),
                 .onSelectAll = [this](bool all) { diagn(".BCSheetIf_onSelectAll(): mode=%d\n", all); },
                 .onGetItemList = [this] { return items.keys(); },
                 .onGetStateDiff = on(&T::BCSheetIf_onGetStateDiff),
                 .onGetValueDiff = [this] { return valueDiff; },
                 .onGetSheetDim =
                     [this] {
                         return vorn::Dpnt{*SheetW, *SheetH};
                     },
                 .onGetSheetOffs = [this] { return *SheetOffsX; },
                 .onGetCylWidth = [] { return 500.0; }}),
      scpAnalyse(this, "scpAnalyse", required,
                 {.cbRespond =
                      [this](int16_t status) {
                          diagn(".scpAnalyse_cbRespond(): %d\n", status);
                          // A negative status becomes evFlt, so the waiting state takes its fault
                          // row instead of waiting for a ready call.
                          fsm_event(status >= 0 ? evAnalyseRsp : evFlt);
                      },
                  .cbReady =
                      [this] {
                          diagn(".scpAnalyse_cbReady() Position: %i\n", verifyData.PosId);
                          fsm_event(evAnalyseRdy);
                      },
                  .cbFault = raise(evAnalyseFlt)}),
      scpBCDataman(this, "scpBCDataman", required,
                   {.cbRespond =
                        [this](int16_t status) {
                            diagn(".scpBCDataman_cbRespond(): %d\n", status);
                            // Unlike the other ports that feed the state machine, the status is
                            // only traced: a negative answer also raises evBCDRsp, so a state that
                            // waits for the answer ends either way.
                            fsm_event(evBCDRsp);
                        },
                    .cbPosition =
                        [this] {
                            diagn(".scpBCDataman_cbPosition evBCDPos abgeschickt\n");
                            // The event has rows only in a few states and is lost in the others.
                            // The flag outlives it, and enter_stIdle() raises evBCDPos again from
                            // it.
                            newResult = true;
                            fsm_event(evBCDPos);
                        },
                    .cbActivePos = raise(evBCDActPos)}),
      mcpPosData(this, "mcpPosData", required,
                 [this](PosData::Channel&) {
                     // Every position server gets the same handler, and the event does not say
                     // which one answered. That is enough while list positions are queried one
                     // after the other, each new query waiting for the answer to the last.
                     return iposdata::Client::Handlers{.cbRespond = [this](int16_t status) {
                         diagn(".mcpPosData_cbRespond(): %i\n", status);
                         fsm_event(status >= 0 ? evPDRsp : evFlt);
                     }};
                 }),
      mcpPosPrst(this, "mcpPosPrst", required,
                 [this](Presets::Channel&) {
                     return iposprst::Client::Handlers{.cbRespond =
                                                           [this](int16_t status) {
                                                               diagn(".mcpPosPrst_cbRespond(): %i\n", status);
                                                               fsm_event(status >= 0 ? evPPRsp : evFlt);
                                                           },
                                                       .cbBusy = [this](bool) { fsm_event(evPPBusy); },
                                                       .cbDone = raise(evPPRdy),
                                                       .cbFault = raise(evFlt)};
                 }),
      scpListData(this, "scpListData", required,
                  {.cbRespond =
                       [this](int16_t status) {
                           diagn(".scpListData_cbRespond(): %i\n", status);
                           fsm_event(status >= 0 ? evLDRsp : evFlt);
                       },
                   .cbListChange = raise(evListChange)}),
      scpCopCtrl(this, "scpCopCtrl", required,
                 {.cbRespond =
                      [this](int16_t status) {
                          diagn(".scpCopCtrl_cbRespond(): %d\n", status);
                          fsm_event(status >= 0 ? evCopRsp : evFlt);
                      },
                  .cbProcLevel =
                      [this] {
                          // The port reports on processes in general; a call that does not concern
                          // this one must not disturb the running step.
                          if (!scpCopCtrl.concerns(process))
                              return;
                          diagn(".scpCopCtrl_cbProcLevel(): %d\n", process.level());
                          // Losing the level matters only while a step is under way. In Idle there
                          // is nothing to stop, so no event is raised.
                          if (step != Idle && !process.mayRun()) {
                              diagn(".scpCopCtrl_cbProcLevel(): evProcLevelFlt thrown\n");
                              fsm_event(evProcLevelFlt);
                          }
                      },
                  .cbProcRun =
                      [this] {
                          if (!scpCopCtrl.concerns(process))
                              return;
                          diagn(".scpCopCtrl_cbProcRun() evCopRun thrown\n");
                          fsm_event(evCopRun);
                      }}),
      scpWebDrive(this, "scpWebDrive", optional,
                  {.cbOpen = [this] { readWeb(".scpWebDrive_cbOpen() m_WebMoving: %s\n"); },
                   .cbClose =
                       [this] {
                           diagn(".scpWebDrive_cbClose()\n");
                           webMoving = true; // without the drive a moving web is assumed
                       },
                   .cbRespond = [this](int16_t status) { diagn(".scpWebDrive_cbRespond(): %d\n", status); },
                   .cbMove =
                       [this](bool) {
                           readWeb(".scpWebDrive_cbMove() m_WebMoving: %s\n");
                           // Only the start of movement is an event, which lets stStandstill go
                           // on. A stop just changes webMoving.
                           if (webMoving)
                               fsm_event(evWebMoving);
                       }}) {
    verifyData.Orientation = -1;
    verifyData.PosId = 3;
}

void bcsheet::readWeb(const char* trace) {
    // A drive that gives no value counts as moving, the same assumption as after the port has
    // closed.
    webMoving = scpWebDrive.getMove().value_or(true);
    diagn(trace, webMoving ? "true" : "false");
}

Str bcsheet::BCPosStrIf_onGetValue() const {
    diagn(".BCPosStrIf_onGetValue() \n");
    // The step is tested first, so a standstill flag with no step running still reads INACTIVE.
    // STANDSTILL thus means a begun analysis that is held, ACTIVE one that is going on.
    const Str value = step != Idle && standstill ? "STANDSTILL" : step != Idle ? "ACTIVE" : "INACTIVE";
    diagn(".BCPosStrIf_onGetValue() val: %s \n", value);
    return value;
}

Str bcsheet::BCSheetStrIf_onGetValue() const {
    diagn(".BCSheetStrIf_onGetValue CamPos: %s\n", camPos);
    return camPos;
}

// The analysis is started by the state machine and not here: evStartAna has its row in stIdle, so
// activating during a running analysis does not begin a second one.
void bcsheet::BCPosIf_onActivate() {
    diagn(".BCPosIf_onActivate() \n");
    fsm_event(evStartAna);
}

void bcsheet::BCSheetIf_onQryState(const Mstr& names, Mrcrd& rows) const {
    diagn(".BCSheetIf_onQryState()\n");
    // At most one name can match, because the sheet has a single selection; with an empty selPos
    // no listed position is marked.
    vorn::fillItemStates(names, rows, [this](const Str& name) { return name == selPos; });
}

void bcsheet::BCSheetIf_onQryValue(const Mstr& names, Mrcrd& rows) const {
    for (const Str& name : names) {
        const bcsheetitem* item = items.find(name);
        // A name can be asked for before its item exists or after it was destroyed; it gets no
        // row, and the other names are still answered.
        if (!item)
            continue;
        const automatic::Axis xd = automatic::axisOf(*XDir, item->camera);
        const automatic::Axis yd = automatic::axisOf(*YDir, item->camera);
        // Both axes must be valid before their signs are used as divisors below. The loop names
        // each faulty axis in the trace, and only this item is left out of the answer.
        if (xd.fault != automatic::AxisFault::None || yd.fault != automatic::AxisFault::None) {
            for (const auto& [axis, which] : {std::pair{xd, "XDir"}, std::pair{yd, "YDir"}})
                if (axis.fault != automatic::AxisFault::None)
                    diagn(".check_transform FAULT - parameter %s %s\n", which,
                          axis.fault == automatic::AxisFault::Missing ? "missing" : "range");
            continue;
        }
        diagn(".BCSheetIf_onQryValue() Key:%s Key2:%s\n", item->colour, item->state);
        const vorn::Drect& r = item->rect;
        const double w = r.x1 - r.x0, h = r.y1 - r.y0;
        const double cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
        diagn(".bcsheet_calc_sheetrect()IN x: %f, y: %f, w: %f, h: %f cam: %s Offs: %f\n", r.x0, r.y0, w, h,
              item->camera, *SheetOffsX);
        // Only the centre is transformed, so width and height stay as stored even when an axis is
        // mirrored. Across the sheet the mirror line is SheetOffsX: with an offset of 100, x from
        // 110 to 130 and a sign of -1, the centre 120 becomes 100 + 20 / -1 = 80 and the item is
        // shown from 70 to 90. The other axis is mirrored about zero.
        const double x = *SheetOffsX + (cx - *SheetOffsX) / xd.sign, y = cy / yd.sign;
        const vorn::Drect shown{x - w / 2, y - h / 2, x + w / 2, y + h / 2};
        diagn(".bcsheet_calc_sheetrect()OUT x: %f, y: %f, w: %f, h: %f cam: %s Offs: %f\n", shown.x0, shown.y0, w, h,
              item->camera, *SheetOffsX);
        // The stored rectangle in the item is left alone; the transformed one exists only in this
        // row, so a change of direction or offset takes effect at the next query.
        rows.append()
            .set(vorn::Field<Str>{"ItemType"}, item->type == 0 ? "ITEM_CAMERA" : "ITEM_POSITION")
            .set(vorn::Field<Str>{"ItemName"}, name)
            .set(vorn::Field<Str>{"Text"}, item->text)
            .set(vorn::Field<Str>{"PrintSide"}, item->printSide)
            .set(vorn::Field<Str>{"Key"}, item->colour)
            .set(vorn::Field<Str>{"Key2"}, item->state)
            .set(vorn::Field<vorn::Drect>{"Rect"}, shown);
    }
}

void bcsheet::BCSheetIf_onSelect(const Str& name) {
    diagn(".BCSheetIf_onSelect(): %s\n", name);
    // Camera items and names that have since left the list cannot be selected; the former
    // selection then stays.
    if (!contains(posIds, name))
        return;
    // The old selection has to be kept before state() is called, since BCSheetIf_onGetStateDiff()
    // names both items so that one loses its mark and the other gains it.
    prevSel = std::exchange(selPos, name);
    BCSheetIf.state();
    BCSheetStrIf.update();
    BCPosIf.enable(true);
    fsm_event(evActPos);
}

Mstr bcsheet::BCSheetIf_onGetStateDiff() const {
    diagn(".BCSheetIf_onGetStateDiff()\n");
    // Without a former selection only the new item has changed. Going from 3 to 5 gives 3 and 5.
    return prevSel.empty() ? Mstr{selPos} : Mstr{prevSel, selPos};
}

bool bcsheet::attr_check() {
    // Both sides are taken through next(), so the preset ports and the camera assignment are
    // checked against each other as a pair. False refuses the combination.
    if (barcode::assignsOnly(mcpPosPrst.pairs().next(), CamPrstAss.next()))
        return true;
    diagn(".check_cfg() prstport failed\n");
    return false;
}

void bcsheet::attr_preupd() {
    // The pointer may refer to a channel of the former pairs, so it is dropped as soon as the
    // pairs change and must be looked up again before use.
    if (mcpPosPrst.pairs().changed())
        prstChn = nullptr;
}

void bcsheet::attr_postupd() {
    diagn(".__bcsheet_attr_postupd() Wrn: %le Err: %le BCIris: %le\n", *WrnTol, *ErrTol, iris);
    rsc_change();
    BCSheetIf.list();
}

int32_t bcsheet::dataman_position() const {
    // -1 stands for no known position. Callers turn it into text like any other number and then
    // look it up.
    return scpBCDataman.getPosition().value_or(-1);
}

/// The position servers are split by ranges of numbers; each is named by the number that ends its range.
bool bcsheet::query_data(int32_t position) {
    diagn(".bcsheet_query_data(): PosId=%ld\n", position);
    std::vector<std::string> names;
    for (const auto& channel : mcpPosData)
        names.push_back(channel.name);
    // The result is an index into names, so names has to be filled with the channel names in this
    // form. No matching server means false, and the caller moves on without waiting for an answer.
    const auto chosen = automatic::serverFor(names, position);
    if (!chosen)
        return false;
    PosData::Channel* server = mcpPosData.find(names[*chosen]);
    // The request is given the addresses of members, not of locals, because the tables are read
    // only after evPDRsp, long after this call has returned. True means that an answer is to be
    // awaited; a negative return means that none is.
    return server->query_data(position, &camData, &flashData, &viewData, &pictureData, {}, &noDescriptor) >= 0;
}

// Turns a stored rectangle into machine coordinates with the signs that KX and KY give for this
// camera. If either sign is missing or out of range, nothing is returned, so a half-converted
// rectangle cannot arise.
std::optional<vorn::Drect> bcsheet::store_to_tool(const Str& camera, const vorn::Drect& p) const {
    diagn(".bcsheet_store_to_tool prod l: %le t: %le r: %le b: %le \n", p.x0, p.y0, p.x1, p.y1);
    const automatic::Axis kx = automatic::axisOf(*KX, camera), ky = automatic::axisOf(*KY, camera);
    for (const auto& [axis, name] : {std::pair{kx, "KX"}, std::pair{ky, "KY"}})
        if (axis.fault != automatic::AxisFault::None) {
            diagn(".bcsheet_store_to_tool FAULT - parameter %s %s\n", name,
                  axis.fault == automatic::AxisFault::Missing ? "missing" : "range");
            return std::nullopt;
        }
    const vorn::Drect m = automatic::storeToCamera(p, kx.sign, ky.sign, *SheetOffsX);
    diagn(".bcsheet_store_to_tool mach l: %le t: %le r: %le b: %le \n", m.x0, m.y0, m.x1, m.y1);
    return m;
}

/// A camera without its signs keeps the stored rectangle.
void bcsheet::toMachine(Mrcrd& cameras) const {
    for (auto row : cameras)
        if (const auto machine = store_to_tool(row[Camera::SrcKey], row[Camera::CamRect]))
            row.set(Camera::CamRect, *machine);
}

// Works out the difference between the server's list and posIds. With 3, 5 known and 5, 7 listed,
// addList becomes 7 and delList becomes 3. Nothing is queried or destroyed here; the next states
// work the two lists off.
void bcsheet::enter_stChkLists() {
    Mstr now;
    for (const auto row : list) {
        diagn(".bcsheet_enter_stChkLists()posid listinfo = %i\n", row[Element::Value]);
        now.push_back(std::to_string(row[Element::Value]));
    }
    diagn(".bcsheet_enter_stChkLists():size str_buf=%i\n", int(now.size()));
    // The order counts too: the same positions in another order leave both lists empty but still
    // set the flag, so the sheet is published again.
    listChanged = now != posIds;
    if (!listChanged) {
        diagn(".bcsheet_enter_stChkLists(): Listen sind identisch\n");
        return;
    }
    addList.clear();
    delList.clear();
    for (const Str& name : now) {
        if (contains(posIds, name)) {
            diagn(".bcsheet_enter_stChkLists(): string vorhanden nothing to add\n");
            continue;
        }
        // A name without a usable number is not queried and gets no item. It still enters posIds
        // below, so it is not taken for new at the next comparison.
        const long n = number(name).value_or(-1);
        diagn(".bcsheet_enter_stChkLists(): itemnbr: %i\n", int(n));
        if (n < 0) {
            diagn(".bcsheet_enter_stChkLists(): nothing to add\n");
            continue;
        }
        diagn(".bcsheet_enter_stChkLists(): add %s\n", name);
        addList.push_back(name);
    }
    for (const Str& name : posIds) {
        if (contains(now, name)) {
            diagn(".bcsheet_enter_stChkLists(): nothing to delete\n");
            continue;
        }
        diagn(".bcsheet_enter_stChkLists(): del Item %s\n", name);
        delList.push_back(name);
    }
    // Must come last, because both loops above compare with the former names.
    posIds = now;
}

// The last position to add first; its answer makes its item and comes back for the next.
void bcsheet::enter_stGetPosData() {
    diagn(".bcsheet_enter_stGetPosData()\n");
    if (addList.empty()) {
        diagn(".bcsheet_enter_stGetPosData() evQuit thrown\n");
        // An empty list is the way out of the loop between stGetPosData and stCreateItem; evQuit
        // leads on to the deletions.
        return fsm_event(evQuit);
    }
    const Str name = addList.back();
    // The name is removed before the query, so a failure cannot repeat it: evFlt enters this state
    // again and takes the next name. The loop therefore ends after as many rounds as there are
    // names.
    addList.pop_back();
    posId = int32_t(number(name).value_or(-1));
    diagn(".bcsheet_enter_stGetPosData() for posid: %i\n", posId);
    if (!query_data(posId))
        fsm_event(evFlt); // that position gets no item
}

void bcsheet::enter_stCreateItem() {
    diagn(".bcsheet_enter_stCreateItem posid: %i()\n", posId);
    // The conversion happens in the answer table itself and so must run once per answer, before
    // the rectangle is read from it.
    toMachine(camData);
    // An answer without a camera row makes no item. The state is left by evTrans all the same, and
    // the next position is queried.
    if (camData.empty())
        return;
    const vorn::Drect r = camData.get(0, Camera::CamRect);
    diagn(".bcsheet_generate_items(): W=%f H=%f x=%f y=%f posid=%d\n", *SheetW, *SheetH, r.x0, r.y0, posId);
    const Str camera = camData.get(0, Camera::SrcKey);
    // A camera without an entry gives an index outside the table, which the size test below turns
    // into an empty print side.
    const size_t side = PrintSideCfg->find(PSDef::Id, camera);
    // The item's key is the position number as text, the same form as in posIds, so selection,
    // deletion and colouring all find it by that name.
    bcsheetitem* item = items.create(std::to_string(posId));
    if (!item)
        return;
    *item = {.valid = 1,
             .rect = r,
             .posId = int16_t(posId),
             .type = 1,
             .printSide = side < PrintSideCfg->size() ? PrintSideCfg->get(side, PSDef::PrintSide) : Str{},
             .colour = "NON",
             .state = "INACTIVE",
             .camera = camData.get(camData.size() - 1, Camera::SrcKey)};
}

void bcsheet::enter_stGetPosDataDel() {
    diagn(".bcsheet_enter_stGetPosDataDel()\n");
    // The list is emptied as it is taken, so no name is deleted twice. The deletion itself happens
    // inside the argument of diagn(); removing the trace would remove it as well.
    for (const Str& name : std::exchange(delList, {}))
        diagn(items.destroy(name) ? ".bcsheet_enter_stGetPosDataDel(): deleting Item %s\n"
                                  : ".bcsheet_enter_stGetPosDataDel(): can't del %s\n",
              name);
    // The flag is used up here, after both adding and deleting, so the sheet is published once
    // with the finished set and not once per position.
    if (!std::exchange(listChanged, false))
        return; // the sheet shows what it showed
    BCSheetIf.state();
    BCSheetIf.value();
    BCSheetIf.list();
}

// Runs on the way from the deletions to idle. If the selected position has left the list, the
// selection is cleared, and selChanged makes enter_stIdle() raise evActPos. With 7 selected and
// only 3 and 5 left, enter_stWaitActPos() then selects 3.
void bcsheet::refreshSelPos() {
    diagn(".bcsheet_refreshSelPos\n");
    if (contains(posIds, selPos))
        return;
    selPos.clear();
    BCPosIf.enable(false);
    selChanged = true;
}

void bcsheet::enter_stIdle() {
    run();
    diagn(".bcsheet_enter_stIdle\n");
    // Idle is reached from finished, failed and cancelled analyses alike, so the step is reset in
    // this one place.
    if (step != Idle)
        setStep(Idle);
    // Makes up for a position that was reported while no row could take the event; the flag is
    // cleared first, so one report is not raised again at each entry.
    if (std::exchange(newResult, false))
        fsm_event(evBCDPos);
    if (std::exchange(selChanged, false))
        fsm_event(evActPos);
}

void bcsheet::leave_stIdle() {
    diagn(".bcsheet_leave_stIdle\n");
    halt();
}

// Guard for evBCDPos in stIdle, with a side effect: for a position that is not in the list it also
// empties camPos, and the unguarded row that follows keeps the machine in idle.
bool bcsheet::checkActPos() {
    const int32_t p = dataman_position();
    diagn(".bcsheet_checkActPos to %ld\n", p);
    if (contains(posIds, std::to_string(p)))
        return true;
    camPos.clear();
    return false;
}

void bcsheet::enter_stSetCamPos() {
    const int32_t p = dataman_position();
    diagn(".bcsheet_enter_stSetCamPos to %ld\n", p);
    camPos = std::to_string(p);
    BCSheetStrIf.update();
    // The state asks nothing of a server, so it raises the event for its own way out.
    fsm_event(evGotoActualize);
}

// The data manager's position becomes the active item, and its newest grade is asked for.
void bcsheet::enter_stActualize() {
    diagn(".bcsheet_enter_stActualize\n");
    // Starts empty on each entry, so a pass in which the active position stays the same reports no
    // state change.
    valueDiff.clear();
    const int32_t p = dataman_position();
    const Str name = std::to_string(p), old = std::to_string(actPos);
    // With actPos 3 and a reported position 5, item 5 becomes ACTIVE, item 3 INACTIVE, and both
    // are listed in valueDiff for the value() call below. An old position without an item, such as
    // one just deleted, is left out.
    if (name != old) {
        if (bcsheetitem* item = items.find(name)) {
            item->state = "ACTIVE";
            valueDiff = {name};
            if (bcsheetitem* before = items.find(old)) {
                before->state = "INACTIVE";
                valueDiff.push_back(old);
            }
        }
    }
    diagn(".bcsheet_getData key:%s oldkey:%s\n", name, old);
    actPos = p;
    // Must be emptied before the query: leave_stActualize() takes an empty table to mean that no
    // grade arrived and then keeps the colour.
    overall.clear();
    if (scpBCDataman.queryTrend(&overall, p, 1) < 0)
        fsm_event(evBCDRsp); // nothing to wait for: the colour stays
    diagn(".bcsheet_setCamPos to: %ld\n", p);
    // Also names the item that leave_stActualize() colours, so it has to match the position whose
    // grade was just requested.
    camPos = name;
    BCSheetIf.value();
    BCSheetStrIf.update();
}

void bcsheet::leave_stActualize() {
    diagn(".bcsheet_leave_stActualize\n");
    if (overall.empty())
        return;
    const double grade = overall.get(0, tables::BcTest::Overall) / 10.0;
    diagn(".bcsheet_actualizeSheet m_WrnTol: %le m_ErrTol: %le Overall: %le\n", *WrnTol, *ErrTol, grade);
    // Higher grades are better, and a grade equal to a tolerance falls into the worse class. With
    // WrnTol 2.5 and ErrTol 1.5, a stored 31 is 3.1 and GREEN, 25 is 2.5 and YELLOW, 15 is 1.5 and
    // RED.
    const Str colour = grade > *WrnTol ? "GREEN" : grade > *ErrTol ? "YELLOW" : "RED";
    if (bcsheetitem* item = items.find(camPos)) {
        diagn(".bcsheet_changeItemColor() Object: %s found\n", camPos);
        item->colour = colour;
    } else {
        diagn(".bcsheet_changeItemColor() Object: %s not found\n", camPos);
    }
    // Replaces the names left from the state change, which were published on entry; only the
    // colour of this item is new now.
    valueDiff = {camPos};
    BCSheetIf.value();
    BCSheetIf.state();
}

void bcsheet::enter_stWaitActPos() {
    diagn(".bcsheet_enter_stWaitActPos\n");
    int32_t p = -1;
    // After a first start or a deleted selection, the first listed position is chosen, so there is
    // a selection whenever the list has entries. With an empty list p stays -1 and is sent as
    // such.
    if (selPos.empty() && !posIds.empty()) {
        selPos = posIds.front();
        BCSheetIf.state();
        BCSheetStrIf.update();
        BCPosIf.enable(true);
    }
    if (!selPos.empty())
        p = int32_t(number(selPos).value_or(-1));
    diagn(".bcsheet_enter_stSetPos ibcdataman_setActivePos at%ld\n", p);
    // If the request could not be sent, no callback will follow, so the event that ends this state
    // is raised at once.
    if (scpBCDataman.setActivePos(p) < 0)
        fsm_event(evBCDActPos);
}

// First of four requests that must succeed in turn: registration, camera selection event, begin of
// the process, position list. Each waits for its answer, and evFlt from any of them leads to
// stRscFault, which is left when the resources change and pass their check.
void bcsheet::enter_stCopReg() {
    diagn(".bcsheet_enter_stCopReg\n");
    if (scpCopCtrl.register_() < 0) {
        diagn(".bcsheet_enter_stCopReg icopctrl_register fault \n");
        fsm_event(evFlt);
    }
}

void bcsheet::enter_stCopRegCamselEvt() {
    if (scpCopCtrl.event_register(*CamselEvt, "") < 0)
        fsm_event(evFlt);
}

// Runs on the transition out of stCopRegCamselEvt, when the answer to the event registration is
// there and notice() can be read.
void bcsheet::read_camsel_evthndl() {
    selCam = scpCopCtrl.notice().Text;
    diagn(".bcsheet_read_camsel_evthndl(): %s\n", selCam);
    BCSheetIf.value();
}

void bcsheet::enter_stCopBegin() {
    diagn(".bcsheet_enter_stCopBegin\n");
    if (scpCopCtrl.begin(process, {GotoProc->first, ""}) < 0) {
        diagn(".bcsheet_enter_stCopBegin icopctrl_begin fault \n");
        fsm_event(evFlt);
    }
}

void bcsheet::enter_stRegister() {
    diagn(".bcsheet_enter_stRegister\n");
    // The server is given the address of the member list, which enter_stChkLists() reads after the
    // answer and after each evListChange; it has to live as long as the registration.
    if (scpListData.register_(&list) < 0) {
        diagn(".bcsheet_enter_stRegister ilistdata register Error\n");
        fsm_event(evFlt);
    }
}

void bcsheet::enter_stOperational() {
    diagn(".bcsheet_enter_stOperational\n");
    svrp_open();
    BCSheetIf.enable(true);
    BCPosIf.enable(true);
    BCSheetStrIf.update();
}

void bcsheet::leave_stOperational() {
    diagn(".leave_stOperational\n");
    // Open requests are aborted because the tables and lists they belong to are reset below, and a
    // late answer would refer to positions that are no longer kept.
    for (vorn::Cltp* port : std::initializer_list<vorn::Cltp*>{&scpAnalyse, &scpBCDataman, &scpListData, &scpWebDrive})
        port->abort();
    scpCopCtrl.abort();
    mcpPosData.abort();
    mcpPosPrst.abort();
    BCPosIf.enable(false);
    svrp_close();
    items.clear();
    // Emptied together with the items: the next entry starts in stChkLists, finds every listed
    // position new and builds all items again. Were the names kept, the list would look unchanged
    // and the sheet would stay empty. selPos is kept, so a selection that is still listed
    // survives.
    posIds.clear();
    addList.clear();
    delList.clear();
    step = Idle;
    standstill = false;
}

// Builds the state tree and its transitions. The working states are children of stOperational, so
// its one evRscChange row serves them all and its exit action clears the sheet. An analysis goes
// from stActivated through stCopRun, stConv, stGetOrientation, stStartAna and stAnalysed to
// stWaitCopHalt, then to stActualize, which fetches the new grade.
vorn::Tables bcsheet::tables() {
    using namespace vorn::rows;
    using S = StateRow<T, State>;
    using R = Transition<T, State>;
    // clang-format off
    static constexpr auto states = join(resourceStates<T, State>({.first = stCopReg, .exit = &T::copctrl_abort}), rowsOf<S>({
        {stCopReg,              stRscReady,    leaf,                &T::enter_stCopReg},
        {stCopRegCamselEvt,     stRscReady,    leaf,                &T::enter_stCopRegCamselEvt},
        {stCopBegin,            stRscReady,    leaf,                &T::enter_stCopBegin},
        {stRegister,            stRscReady,    leaf,                &T::enter_stRegister},
        {stOperational,         stRscReady,    initial(stChkLists), &T::enter_stOperational,      &T::leave_stOperational},
        {stChkLists,            stOperational, leaf,                &T::enter_stChkLists},
        {stGetPosData,          stOperational, leaf,                &T::enter_stGetPosData},
        {stCreateItem,          stOperational, leaf,                &T::enter_stCreateItem},
        {stGetPosDataDel,       stOperational, leaf,                &T::enter_stGetPosDataDel},
        {stIdle,                stOperational, leaf,                &T::enter_stIdle,             &T::leave_stIdle},
        {stSetCamPos,           stOperational, leaf,                &T::enter_stSetCamPos},
        {stActualize,           stOperational, leaf,                &T::enter_stActualize,        &T::leave_stActualize},
        {stWaitActPos,          stOperational, leaf,                &T::enter_stWaitActPos},
        {stActivated,           stOperational, leaf,                &T::enter_stActivated},
        {stCopRun,              stOperational, leaf,                &T::enter_stCopRun},
        {stConv,                stOperational, leaf,                &T::enter_stConv},
        {stConvWait,            stOperational},
        {stGetOrientation,      stOperational, leaf,                &T::enter_stGetOrientation},
        {stStartAna,            stOperational, leaf,                &T::enter_stStartAna},
        {stStartAnaWait,        stOperational, leaf,                &T::enter_stStartAnaWait},
        {stAnalysed,            stOperational, leaf,                &T::enter_stAnalysed},
        {stAnalysedWait,        stOperational},
        {stWaitCopHalt,         stOperational},
        {stCancelAnaStandstill, stOperational, leaf,                &T::enter_stCancelAnaStandstill},
        {stCancelAna,           stOperational, leaf,                &T::enter_stCancelAna},
        {stCancelPrst,          stOperational, leaf,                &T::enter_stCancelPrst},
        {stStandstill,          stOperational, leaf,                &T::enter_stStandstill,       &T::leave_stStandstill},
        {stCopHalt,             stOperational, leaf,                &T::enter_stCopHalt},
    }));
    // For the same state and event, guarded rows stand before the unguarded one, which is the
    // fallback; their order matters. stConv and stStartAna have no evProcLevelFlt row, so a level
    // lost before the answer is caught by levelLost when it comes. stAnalysed and stAnalysedWait
    // together accept evBCDRsp and evBCDPos in either order and go on after two such events. The
    // cancel states wait for an answer before stCopHalt. From stStandstill, the guards pick where
    // to resume; if none holds, the process is halted.
    static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
        {stRscFault,            evRscChange,     stRscReady,            when(&T::rsc_check)},
        {stCopReg,              evCopRsp,        stCopRegCamselEvt},
        {stCopReg,              evFlt,           stRscFault},
        {stCopRegCamselEvt,     evCopRsp,        stCopBegin,            then(&T::read_camsel_evthndl)},
        {stCopRegCamselEvt,     evFlt,           stRscFault},
        {stCopBegin,            evCopRsp,        stRegister,            then(&T::storeCopBuf)},
        {stCopBegin,            evFlt,           stRscFault},
        {stRegister,            evLDRsp,         stOperational},
        {stRegister,            evFlt,           stRscFault},
        {stOperational,         evRscChange,     stCopReg},
        {stChkLists,            evTrans,         stGetPosData},
        {stGetPosData,          evPDRsp,         stCreateItem},
        {stGetPosData,          evQuit,          stGetPosDataDel},
        {stGetPosData,          evFlt,           stGetPosData},
        {stCreateItem,          evTrans,         stGetPosData},
        {stGetPosDataDel,       evTrans,         stIdle,                then(&T::refreshSelPos)},
        {stIdle,                evListChange,    stChkLists},
        {stIdle,                evStartAna,      stActivated},
        {stIdle,                evActPos,        stWaitActPos},
        {stIdle,                evBCDPos,        stSetCamPos,           when(&T::checkActPos)},
        {stIdle,                evBCDPos,        stIdle},
        {stSetCamPos,           evGotoActualize, stActualize},
        {stSetCamPos,           evGotoIdle,      stIdle},
        {stActualize,           evBCDRsp,        stIdle},
        {stActualize,           evProcLevelFlt,  stIdle},
        {stWaitActPos,          evBCDActPos,     stIdle},
        {stActivated,           evPDRsp,         stCopRun,              when(&T::runGuard)},
        {stActivated,           evPDRsp,         stIdle},
        {stActivated,           evFlt,           stIdle},
        {stCopRun,              evCopRun,        stCopHalt,             when(&T::checkExtProcFlt)},
        {stCopRun,              evCopRun,        stStandstill,          when(&T::checkStandstill)},
        {stCopRun,              evCopRun,        stConv},
        {stCopRun,              evFlt,           stCopHalt},
        {stCopRun,              evProcLevelFlt,  stCopHalt},
        {stConv,                evPPRsp,         stCancelPrst,          when(&T::levelLost)},
        {stConv,                evPPRsp,         stConvWait},
        {stConv,                evFlt,           stCopHalt},
        {stConvWait,            evPPRdy,         stGetOrientation},
        {stConvWait,            evFlt,           stCopHalt},
        {stConvWait,            evProcLevelFlt,  stCancelPrst},
        {stGetOrientation,      evBCDRsp,        stStandstill,          when(&T::checkStandstill)},
        {stGetOrientation,      evBCDRsp,        stStartAna},
        {stGetOrientation,      evFlt,           stCopHalt},
        {stGetOrientation,      evProcLevelFlt,  stCopHalt},
        {stStartAna,            evAnalyseRsp,    stCancelAna,           when(&T::levelLost)},
        {stStartAna,            evAnalyseRsp,    stCancelAnaStandstill, when(&T::checkStandstill)},
        {stStartAna,            evAnalyseRsp,    stStartAnaWait},
        {stStartAna,            evFlt,           stCopHalt},
        {stStartAnaWait,        evAnalyseRdy,    stAnalysed},
        {stStartAnaWait,        evFlt,           stCopHalt},
        {stStartAnaWait,        evAnalyseFlt,    stCopHalt},
        {stStartAnaWait,        evProcLevelFlt,  stCancelAna},
        {stAnalysed,            evBCDRsp,        stAnalysedWait},
        {stAnalysed,            evBCDPos,        stAnalysedWait},
        {stAnalysed,            evFlt,           stCopHalt},
        {stAnalysed,            evProcLevelFlt,  stCopHalt},
        {stAnalysedWait,        evBCDPos,        stWaitCopHalt,         then(&T::CopStop)},
        {stAnalysedWait,        evBCDRsp,        stWaitCopHalt,         then(&T::CopStop)},
        {stAnalysedWait,        evProcLevelFlt,  stCopHalt},
        {stWaitCopHalt,         evCopRsp,        stActualize},
        {stWaitCopHalt,         evFlt,           stIdle,                then(&T::CopStop)},
        {stWaitCopHalt,         evProcLevelFlt,  stActualize},
        {stCancelAnaStandstill, evAnalyseRsp,    stStandstill,          when(&T::checkExtProcRun)},
        {stCancelAnaStandstill, evAnalyseRsp,    stCopHalt},
        {stCancelAnaStandstill, evFlt,           stCopHalt},
        {stCancelAna,           evAnalyseRsp,    stCopHalt},
        {stCancelAna,           evFlt,           stCopHalt},
        {stCancelPrst,          evPPRdy,         stCopHalt},
        {stCancelPrst,          evPPRsp,         stCopHalt},
        {stCancelPrst,          evFlt,           stCopHalt},
        {stStandstill,          evWebMoving,     stConv,                when(&T::checkStCopRun)},
        {stStandstill,          evWebMoving,     stStartAna,            when(&T::checkStGetOrientation)},
        {stStandstill,          evWebMoving,     stStartAna,            when(&T::checkStStartAnaWait)},
        {stStandstill,          evWebMoving,     stCopHalt},
        {stStandstill,          evProcLevelFlt,  stCopHalt},
        {stCopHalt,             evCopRsp,        stIdle},
        {stCopHalt,             evFlt,           stIdle},
    }));
    // clang-format on
    return tablesOf<states, transitions>(this);
}

} // namespace sheet

// A const at namespace scope has internal linkage unless an extern declaration comes before it, so
// other files can reach this object only if an included header declares it.
const vorn::ApplClass class_bcsheet = vorn::applclass<sheet::bcsheet>("bcsheet");

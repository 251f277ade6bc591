/*
 * Carries out the store and the goto, and builds the position that a store sends. A store queries
 * the preset, reads a thumbnail, erases the slot's old position if there is one, grabs a picture
 * for a master slot, sends the position and notes its number. A goto fetches the position, looks
 * for a preset channel, runs the coordination process, converts the rectangles back, sets the
 * preset and halts the process. Rectangles are held in product coordinates in the store and in
 * machine coordinates at the preset, so each sequence converts once. The steps hand their data on
 * through members, while buildPosition works on copies.
 */
#include "plugins/vistral_plugin/quick/vlquickstore.hpp"

#include "platform/vorn/values/text.hpp"

#include <algorithm>

namespace quick {

namespace {

namespace Camera = iposdata::VlCamera;
namespace Flash = iposdata::VlFlash;
namespace View = iposdata::ViewBuf;
namespace Picture = iposdata::ImgBuf;

// Corners as x0, y0, x1, y1 in fractions of the window, with y growing downwards: the top half
// ends at y 0.5.
constexpr vorn::Drect leftHalf{0, 0, 0.5, 1}, rightHalf{0.5, 0, 1, 1}, topHalf{0, 0, 1, 0.5}, bottomHalf{0, 0.5, 1, 1};

// Writes one trace line per row, so an empty list leaves no trace.
void traceRows(const vorn::applobjct& tracer, const char* name, const Mrcrd& rows) {
    for (std::size_t row = 0; row < rows.size(); ++row)
        tracer.diagn(".vlquickstore_showViewData %s %s\n", name, vorn::toText(rows.select(std::array{row})));
}

} // namespace

// Picks the camera a rebuilt position is about. The selected camera wins if the data has it or is
// empty; otherwise the last row whose key is in AllowStoreSrc does, as the loop runs on after a
// hit. With "C" selected, rows A and B and both allowed, the result is B. If no row is allowed,
// the selected key comes back although no row has it, so callers must cope with a key that finds
// nothing.
Str vlquickstore::getSrcKey_Camdata() const {
    Str key = selectedCamera;
    if (camData.empty() || camData.contains(Camera::SrcKey, selectedCamera)) {
        diagn(".vlquickstore_getSrcKey_Camdata() SrcKey: %s\n", key);
        return key;
    }
    for (const auto row : camData) {
        const Str source = row[Camera::SrcKey];
        const bool allowed = std::ranges::find(*AllowStoreSrc, source) != AllowStoreSrc->end();
        diagn(allowed ? ".vlquickstore_findSource() Src: %s found\n" : ".vlquickstore_findSource() Src: %s not found\n",
              source);
        if (allowed)
            key = source;
    }
    diagn(".vlquickstore_getSrcKey_Camdata() SrcKey: %s\n", key);
    return key;
}

/// Between the preset's rectangle and the stored one; nothing, with the fault traced, without both signs.
std::optional<vorn::Drect> vlquickstore::convert(const Str& key, vorn::Drect rect, bool toStore) const {
    const char* way = toStore ? ".tool_to_store" : ".store_to_tool";
    const Direction kx = directionOf(*KX, key);
    const Direction ky = directionOf(*KY, key);
    // KX is tested first, so when both signs are bad the trace names KX only.
    for (const auto& [name, sign] : {std::pair{"KX", kx}, std::pair{"KY", ky}}) {
        if (sign.fault == Direction::Fault::none)
            continue;
        diagn("%s FAULT - parameter %s %s\n", way, name, sign.fault == Direction::Fault::missing ? "missing" : "range");
        return std::nullopt;
    }
    const char* from = toStore ? "mach" : "prod";
    const char* to = toStore ? "prod" : "mach";
    const vorn::Drect result = toStore ? machineToProduct(rect, kx.sign, ky.sign, *SheetOffsX)
                                       : productToMachine(rect, kx.sign, ky.sign, *SheetOffsX);
    diagn(toStore ? ".vlquickstore_tool_to_store %s l: %le t: %le r: %le b: %le \n"
                  : ".vlquickstore_store_to_tool %s l: %le t: %le r: %le b: %le \n",
          from, rect.x0, rect.y0, rect.x1, rect.y1);
    diagn(toStore ? ".vlquickstore_tool_to_store %s l: %le t: %le r: %le b: %le \n"
                  : ".vlquickstore_store_to_tool %s l: %le t: %le r: %le b: %le \n",
          to, result.x0, result.y0, result.x1, result.y1);
    return result;
}

// Without a row for the view the fallback serves as source and destination alike, so the left half
// of the picture appears in the left half of the window.
HalfWindow vlquickstore::halfWindow(const Str& name, vorn::Drect fallback) const {
    const auto row = (*ModeCfg)[ModeCfg->find(ModeCfgDef::ViewName, name)];
    return row ? HalfWindow{row[ModeCfgDef::SrcRect], row[ModeCfgDef::DstRect]} : HalfWindow{fallback, fallback};
}

/// The two views of a master slot: the live camera and the master picture, side by side as the mode says.
void vlquickstore::configViewData(QuickPosition& position, const Str& cameraKey) const {
    struct Layout {
        const char* live;
        const char* master;
        const char* prev;
        const char* next;
        HalfWindow liveHalf, masterHalf;
    };
    const HalfWindow left = halfWindow(*LeftName, leftHalf), right = halfWindow(*RightName, rightHalf);
    const HalfWindow top = halfWindow(*TopName, topHalf), bottom = halfWindow(*BotName, bottomHalf);
    Layout layout;
    // The live camera takes the half opposite the master: with MasterLeft it goes to "winRight".
    // The choice rests on slotMode, and a mode that matches none of the first three gets the
    // layout with the master at the bottom.
    if (slotMode == *MasterLeft)
        layout = {"winRight", "winLeft", "winRight", "winLeft", right, left};
    else if (slotMode == *MasterTop)
        layout = {"winBot", "winTop", "winBot", "winTop", bottom, top};
    else if (slotMode == *MasterRight)
        layout = {"winLeft", "winRight", "winRight", "winLeft", left, right};
    else
        layout = {"winTop", "winBot", "winTop", "winBot", top, bottom};
    // Starts from an empty list of the same layout, so the preset's own views are dropped. The
    // master view has the slot number as its source key, "3" for slot 3, and buildPosition gives
    // the master's camera and flash rows the same key.
    Mrcrd views(position.views.descriptor());
    for (const auto& [name, key, half] : {std::tuple{layout.live, cameraKey, layout.liveHalf},
                                          std::tuple{layout.master, std::to_string(workingSlot), layout.masterHalf}})
        views.append()
            .set(View::ViewName, name)
            .set(View::SrcKey, key)
            .set(View::PrevView, layout.prev)
            .set(View::NextView, layout.next)
            .set(View::SrcRect, half.source)
            .set(View::DstRect, half.destination);
    position.views = std::move(views);
}

// Changes no member, so storeRefused can call it ahead of time and judge by the same rules as the
// store itself. The rectangles are converted first, because the master's camera row later copies
// the one in row 0 and must get product coordinates too.
QuickPosition vlquickstore::buildPosition() const {
    QuickPosition position{camData,
                           flashData,
                           viewData,
                           Mrcrd(pictureData.descriptor()),
                           Mrcrd(iposdata::rdfThumbBuf(), 1),
                           Mrcrd(iposdata::rdfDscrDef(), 1)};
    for (auto row : position.cameras)
        if (const auto product = convert(row[Camera::SrcKey], row[Camera::CamRect], true)) // a fault keeps the input
            row.set(Camera::CamRect, *product);
    position.thumbnail.set(0, iposdata::ThumbBuf::Thumbnail, thumbImage);
    if (*MasterMode) {
        const Str mode = [&] {
            const auto row = (*ActiConfig)[ActiConfig->find(ActiConfig::Id, slotKey(workingSlot))];
            return row ? row[ActiConfig::Mode] : *QuickPos;
        }();
        // In the mode QuickPos, which also stands for a slot without a row, the cameras, flashes
        // and views go out as queried, apart from the converted rectangles.
        if (mode != *QuickPos) {
            const Str key = getSrcKey_Camdata();
            const bool full = m_splitmode == "winFull";
            diagn(".vlquickstore_checkWinFull() splitmode: %s returns: %i\n", m_splitmode, full);
            // On a split screen the preset may deliver several cameras. Only the chosen one and
            // its flashes are kept: from cameras A and B with key B, the row of B remains.
            if (!full) {
                diagn(".vlquickstore_resizePosData() SrcKey: %s\n", key);
                Mrcrd cameras(position.cameras.descriptor());
                if (const auto row = position.cameras[position.cameras.find(Camera::SrcKey, key)])
                    cameras.append(row); // a key that no row has leaves no camera
                position.cameras = std::move(cameras);
                position.flashes = position.flashes.filter([&](auto row) { return row[Flash::SrcKey] == key; });
            }
            // A single view over the whole window, which is its own predecessor and successor.
            if (!isMasterMode(mode)) {
                diagn(".vlquickstore_makeViewData_WinFull() SrcKey: %s\n", key);
                Mrcrd views(position.views.descriptor());
                views.append()
                    .set(View::ViewName, "winFull")
                    .set(View::SrcKey, key)
                    .set(View::PrevView, "winFull")
                    .set(View::NextView, "winFull")
                    .set(View::SrcRect, vorn::Drect{0, 0, 1, 1})
                    .set(View::DstRect, vorn::Drect{0, 0, 1, 1});
                position.views = std::move(views);
            } else {
                configViewData(position, key);
                const Str master = std::to_string(workingSlot);
                // The test protects the reads of row 0. Row 0 stays the live camera, and row 1
                // becomes the master with the same rectangle and iris.
                if (!position.cameras.empty()) {
                    position.cameras.resize(2);
                    position.cameras.set(1, Camera::SrcKey, master);
                    position.cameras.set(1, Camera::CamRect, position.cameras.get(0, Camera::CamRect));
                    position.cameras.set(1, Camera::Iris, position.cameras.get(0, Camera::Iris));
                }
                // The count is taken before the loop, which appends to the list it reads; testing
                // size() each time would not end. Two flashes become four, the new ones under the
                // master's key.
                const std::size_t n = position.flashes.size();
                for (std::size_t i = 0; i < n; ++i)
                    position.flashes.append()
                        .set(Flash::SrcKey, master)
                        .set(Flash::Name, position.flashes.get(i, Flash::Name))
                        .set(Flash::Intensity, position.flashes.get(i, Flash::Intensity));
                // When storeRefused calls this, the picture has not been grabbed yet. That does no
                // harm there, since the check looks at cameras, views and flashes only.
                position.pictures.append().set(Picture::SrcKey, key).set(Picture::Pict, grabbedImage);
                diagn(".vlquickstore_enter_stStore mrcrd_setImage\n");
            }
        }
    }
    position.descriptor.set(0, iposdata::DscrDef::PosKey, slotKey(workingSlot));
    position.descriptor.set(0, iposdata::DscrDef::Usage, *UsageList);
    return position;
}

/// Whether the store that `stStore` would send is sure to be refused, so that the slot's position should stay.
bool vlquickstore::storeRefused() const {
    // Asked before stDel, because once the old position is erased a failed store would leave the
    // slot with nothing.
    const QuickPosition position = buildPosition();
    if (position.cameras.empty() || position.views.empty())
        return true;
    // The database's position server refuses a position without flashes; the one in memory takes it.
    if (position.flashes.empty() && scpPosData.serverClass() == "posman")
        return true;
    const auto mode = (*ActiConfig)[ActiConfig->find(ActiConfig::Id, slotKey(workingSlot))];
    const bool master = *MasterMode && mode && isMasterMode(mode[ActiConfig::Mode]);
    // A master slot needs a grabbed picture, and without a grab channel stGrab would fail after
    // the erase. The channel is looked up by the same key as in enter_stGrab.
    return master && !mcpGrab.find(getSrcKey_Camdata());
}

void vlquickstore::enter_stPresetQuery() {
    // Fixes the slot for the rest of the store; the guards and steps that follow read workingSlot.
    workingSlot = selectedSlot;
    diagn(".vlquickstore_enter_stPresetQuery\t %s\n", selectedCamera);
    if (!presetInUse || presetInUse->query(&camData, &flashData, &viewData, &pictureData) < 0) {
        diagn(".vlquickstore_enter_stPresetQuery evFlt gesendet\n");
        return fsm_event(evFlt);
    }
    diagn(".vlquickstore_enter_stPresetQuery evFlt nicht gesendet\n");
}

// Also the exit function of stPresetQuery, so it traces what the buffers hold there after a fault
// as well as after a reply.
void vlquickstore::showViewData() {
    traceRows(*this, "CamData", camData);
    traceRows(*this, "FlashData", flashData);
    traceRows(*this, "ViewData", viewData);
    traceRows(*this, "Picture", pictureData);
}

// A failure is reported as evPixerRsp with status -1, since stThumbQuery has no row for evFlt.
// Without the assignment, a 0 left from the previous read would pass for success.
void vlquickstore::enter_stThumbQuery() {
    diagn(".vlquickstore_enter_stThumbQuery zoom=%i %s\n", *ThumbZoom, displayInUse ? displayInUse->name : "");
    if (!displayInUse || displayInUse->read(&thumbImage, *ThumbZoom, *ThumbZoom) < 0) {
        diagn(".vlquickstore_enter_stThumbQuery() FAIL - 1\n");
        pixerStatus = -1;
        fsm_event(evPixerRsp);
    }
}

// A fault does not end the store: the evFlt rows of stDel go on to stGrab or stStore just as the
// reply does.
void vlquickstore::enter_stDel() {
    diagn(".vlquickstore_enter_stDel Position: %i \n", slotPositions[workingSlot]);
    if (scpPosData.erase_data(slotPositions[workingSlot]) < 0)
        fsm_event(evFlt);
}

void vlquickstore::enter_stGrab() {
    grabInUse = mcpGrab.find(getSrcKey_Camdata());
    if (!grabInUse) {
        diagn(".vlquickstore_enter_stGrab Error no Grab Channel found\n");
        return fsm_event(evFlt);
    }
    if (grabInUse->grab() < 0)
        fsm_event(evFlt);
}

// newPosition is a member because it is read after this function has returned, by resetMLCBuff and
// enter_stStoreList.
void vlquickstore::enter_stStore() {
    const QuickPosition position = buildPosition();
    traceRows(*this, "CamData", position.cameras);
    traceRows(*this, "FlashData", position.flashes);
    traceRows(*this, "ViewData", position.views);
    if (scpPosData.store_data(&newPosition, position.cameras, position.flashes, position.views, position.pictures,
                              position.thumbnail, position.descriptor) < 0) {
        // By now an old position of the slot has been through stDel, so the slot counts as empty
        // when the new one cannot be sent.
        slotFlags[workingSlot] = 0;
        diagn(".vlquickstore_enter_stStore evFlt thrown\n");
        return fsm_event(evFlt);
    }
    // Set when the request is accepted, ahead of the server's result; on evCbStoreFlt or evFlt
    // reset_QuickPos clears it again.
    slotFlags[workingSlot] = 1;
}

void vlquickstore::enter_stStoreList() {
    for (const auto element : mainList)
        diagn(".vlquickstore mainposlist posid: %i\n", element[ilistdata::IdxValList::Value]);
    diagn(".setPosId : %i at %i\n", newPosition, workingSlot);
    // The number is taken over only here, after evCbStoreOk, so a failed store leaves
    // slotPositions unchanged.
    slotPositions[workingSlot] = newPosition;
}

/// A main-list change that already brought the new position is kept, whichever came first.
void vlquickstore::resetMLCBuff() {
    // If 42 is the new number and the list already holds it, the flag stays and stIdle goes on to
    // stChkMainList. If 42 is missing, the change noted so far is older than the new position and
    // is dropped; the list change that brings 42 sets the flag again.
    if (!mainList.contains(ilistdata::IdxValList::Value, newPosition))
        mainListChanged = false;
}

void vlquickstore::enter_stGotoWait() {
    newPosition = slotPositions[selectedSlot];
    diagn(".vlquickstore_enter_stGotoWait() get Data for Pos: %i\n", newPosition);
    // An unknown slot position of -1 is caught first, so no query is sent for it.
    if (newPosition < 0 ||
        scpPosData.query_data(newPosition, &camData, &flashData, &viewData, &pictureData, {}, &dscrData) < 0) {
        diagn(".vlquickstore_enter_stGotoWait() evFlt gesendet\n");
        fsm_event(evFlt);
    }
}

// Works as a guard and also sets presetInUse, which enter_stGoto uses. The first camera with a
// channel decides; if none has one, the pointer keeps its value and the goto ends in stIdle.
bool vlquickstore::check_prstchn() {
    for (const auto row : camData) {
        if (auto* preset = channelOf(mcpPosPrst, *CamPrstAss, row[Camera::SrcKey])) {
            presetInUse = preset;
            return true;
        }
    }
    return false;
}

// The next step waits for evCopRun, the notice that the process runs, and not for the reply to
// this request.
void vlquickstore::enter_stCopRun() {
    if (scpCopCtrl.run(process, false) < 0)
        fsm_event(evFlt);
}

void vlquickstore::enter_stGoto() {
    // Overwrites camData in place, so it may run only once per fetched position. That holds
    // because stGoto is reached only through stGotoWait, which fetches the data afresh. A
    // rectangle that cannot be converted stays as stored.
    for (auto row : camData)
        if (const auto machine = convert(row[Camera::SrcKey], row[Camera::CamRect], false))
            row.set(Camera::CamRect, *machine);
    showViewData();
    // The process is already running here, so the evFlt row of stGoto calls CopStop on its way to
    // stIdle.
    if (!presetInUse || presetInUse->set(camData, flashData, viewData, pictureData) < 0) {
        diagn(".vlquickstore_enter_stGoto() posprst fault\n");
        return fsm_event(evFlt);
    }
    diagn(".vlquickstore_enter_stGoto() posprst ok\n");
}

// Called at the end of a move, good or bad. From stMoving the machine then waits in stWaitCopHalt
// for the answer, so a new goto cannot start before the halt is answered.
void vlquickstore::CopStop() {
    diagn(".vlquickstore_CopStop\n");
    scpCopCtrl.halt(process);
}

} // namespace quick

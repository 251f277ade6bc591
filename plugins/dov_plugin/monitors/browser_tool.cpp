/*
 * Places items on the panel's sheet, answers the panel's item queries and carries out the steps of
 * a goto. For the sheet, a store rectangle goes through store_to_tool() and then calc_sheetrect().
 * For a goto, queryPosData() fills the four position records, and enter_stSetPos() converts a copy
 * of the camera rows and hands them all to a preset server. A request that fails locally raises
 * the same event as a server's reply, with -1 in `posCode` or `prstCode`, so the states handle
 * both alike.
 */
#include "plugins/dov_plugin/monitors/browser_tool.hpp"

#include "plugins/dov_plugin/auto/preset_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace monitors {

namespace {

namespace DirDef = dovgeometry::DirDef;

// Rectangles are rebuilt from centre and size because dividing the corners by a direction of -1
// would swap them. around(10, 20, 4, 6) gives (8, 17, 12, 23).
vorn::Drect around(double cx, double cy, double w, double h) {
    return {cx - 0.5 * w, cy - 0.5 * h, cx + 0.5 * w, cy + 0.5 * h};
}

} // namespace

BrowserTool::BrowserTool(vorn::Str key)
    : MonitorTool("ShowProc", std::move(key)),
      XDir(this, "XDir", {.columns = {DirDef::Id, DirDef::Direction}}, restarts),
      YDir(this, "YDir", {.columns = {DirDef::Id, DirDef::Direction}}, restarts),
      KX(this, "KX", {.columns = {DirDef::Id, DirDef::Direction}}, restarts),
      KY(this, "KY", {.columns = {DirDef::Id, DirDef::Direction}}, restarts),
      mcpPos(this, "mcpPos", required,
             [this](auto&) {
                 return iposdata::Client::Handlers{.cbRespond = [this](int16_t code) {
                     // The code is stored before the event is raised, since posFailed() reads it
                     // while the event is handled.
                     posCode = code;
                     fsm_event(evPosRsp);
                 }};
             }),
      mcpPreset(this, "mcpPreset", plain, [this](auto&) {
          return iposprst::Client::Handlers{.cbOpen =
                                                [this] {
                                                    diagn(".mcpPreset_cbOpen()\n");
                                                    // `prstOpen` is renewed first, because gotoMayRun()
                                                    // reads it and UpdateIacts() is there to tell the
                                                    // panel what it may do.
                                                    updatePrstOpen();
                                                    UpdateIacts();
                                                },
                                            .cbClose =
                                                [this] {
                                                    diagn(".mcpPreset_cbClose()\n");
                                                    updatePrstOpen();
                                                    UpdateIacts();
                                                    // A move under way cannot end any more.
                                                    fsm_event(evPrstFault);
                                                },
                                            .cbRespond =
                                                [this](int16_t code) {
                                                    prstCode = code;
                                                    fsm_event(evPrstRsp);
                                                },
                                            .cbDone = [this] { fsm_event(evPrstReady); },
                                            .cbFault = [this] { fsm_event(evPrstFault); }};
      }) {}

// Only the centre is converted; width and height are kept. With KX -1, KY 1 and SheetOffsX 100,
// the store rectangle (10, 20, 14, 26) has its centre at (12, 23), which moves to (88, 23), giving
// (86, 20, 90, 26).
std::optional<vorn::Drect> BrowserTool::store_to_tool(const vorn::Drect& store, const vorn::Str& key) const {
    int16_t directions[2] = {};
    const Attr<vorn::Mrcrd>* axes[2] = {&KX, &KY};
    for (int axis = 0; axis < 2; ++axis) {
        const char* fault = "";
        const auto direction = dovgeometry::unitDirection(**axes[axis], key, fault);
        if (!direction) {
            diagn(".store_to_tool FAULT - parameter %s %s\n", axis == 0 ? "KX" : "KY", fault);
            return {};
        }
        directions[axis] = *direction;
    }
    const double cx = 0.5 * (store.x0 + store.x1), cy = 0.5 * (store.y0 + store.y1);
    return around(cx / directions[0] + *SheetOffsX, cy / directions[1], store.x1 - store.x0, store.y1 - store.y0);
}

// Takes the offset off again and applies `XDir` and `YDir`. With SheetOffsX 100, XDir -1 and YDir
// 1, the tool rectangle (86, 20, 90, 26) has its centre at (88, 23), which becomes (-12, 23) and
// then (12, 23), giving (10, 20, 14, 26). A missing direction does not fail the call as it does in
// store_to_tool().
vorn::Drect BrowserTool::calc_sheetrect(const vorn::Drect& tool, const vorn::Str& key) const {
    const double w = tool.x1 - tool.x0, h = tool.y1 - tool.y0;
    diagn(".calc_sheetrect()IN x: %f, y: %f, w: %f, h: %f\n", tool.x0, tool.y0, w, h);
    // The offset belongs to tool coordinates, so it must come off before the direction is applied;
    // the other way round, a direction of -1 would turn its sign.
    double px = 0.5 * (tool.x0 + tool.x1) - *SheetOffsX, py = 0.5 * (tool.y0 + tool.y1);
    // Dividing by 0 would spoil the rectangle, so the coordinate is traced and goes on without a
    // direction.
    if (const int16_t x = dovgeometry::directionOf(*XDir, key); x == 0)
        diagn(".xtool_to_xpf FAULT - dir_e = %i\n", int(x));
    else
        px /= x;
    if (const int16_t y = dovgeometry::directionOf(*YDir, key); y == 0)
        diagn(".ytool_to_ypf FAULT - dir_e = %i\n", int(y));
    else
        py /= y;
    const vorn::Drect sheet = around(px, py, w, h);
    diagn(".calc_sheetrect()OUT x: %f, y: %f, w: %f, h: %f\n", sheet.x0, sheet.y0, w, h);
    return sheet;
}

std::optional<SheetPlace> BrowserTool::sheetPlace(const vorn::Drect& store, const vorn::Str& key) const {
    const auto tool = store_to_tool(store, key);
    const size_t side = PrintSideCfg->find(PSDef::Id, key);
    if (!tool || side >= PrintSideCfg->size())
        return {};
    SheetPlace place;
    const vorn::Drect sheet = calc_sheetrect(*tool, key);
    const vorn::Str text = PrintSideCfg->get(side, PSDef::PrintSide);
    // The row's index, not its text, picks the slot: row 0 fills the first and every later row the
    // second. Reordering `PrintSideCfg` therefore swaps the sides. The other slot keeps its empty
    // text and zero rectangle.
    if (side == 0) {
        place.side1 = text;
        place.rect1 = sheet;
    } else {
        place.side2 = text;
        place.rect2 = sheet;
    }
    return place;
}

namespace Item {
inline constexpr vorn::Field<vorn::Str> ItemName{"ItemName"};
inline constexpr vorn::Field<vorn::Dpnt> SheetDim{"SheetDim"};
inline constexpr vorn::Field<vorn::Str> Text{"Text"};
inline constexpr vorn::Field<vorn::Mstrpair> Info{"Info"};
inline constexpr vorn::Field<vorn::image> Thumbnail{"Thumbnail"};
inline constexpr vorn::Field<vorn::Drect> Rect{"Rect"};
inline constexpr vorn::Field<vorn::Str> Side{"Side"};
} // namespace Item

// The container's name is compared with the three configured names, and that choice fixes both the
// columns set and the rows per item. Names are answered in the order asked, and one without data
// still gets its rows, so the caller can match the answer to its question.
int BrowserTool::answerItems(const vorn::Mstr& names, const vorn::Str& container, vorn::Dpnt sheetDim,
                             vorn::Mrcrd& answer) const {
    const bool texts = container == *ItemTbl, rects = container == *RectTbl, images = container == *ImageTbl;
    if (!texts && !rects && !images)
        return -1;
    const char* build = texts ? "BuildItemCont" : rects ? "BuildRectCont" : "BuildImageCont";
    diagn(".%s()\n", build);
    // A rectangle answer has two rows per item, one for each print side, so three names need six
    // rows. The loop below must write exactly as many as are reserved here.
    if (!answer.resize(names.size() * (rects ? 2 : 1)))
        return -1;
    size_t row = 0;
    for (const vorn::Str& name : names) {
        diagn(".%s(): ItemName=%s\n", build, name);
        const auto found = items.find(name);
        const BrowserItem* item = found == items.end() ? nullptr : &found->second;
        if (texts) {
            answer.set(row, Item::ItemName, name);
            answer.set(row, Item::SheetDim, sheetDim);
            answer.set(row, Item::Text, item ? item->sheetText : vorn::Str("???"));
            answer.set(row++, Item::Info, item ? item->info : vorn::Mstrpair{});
        } else if (rects) {
            // The default place stands in for a missing item, so that both of its rows are still
            // written and `row` stays in step.
            const SheetPlace place = item ? item->place : SheetPlace{};
            for (const auto& [rect, side] :
                 {std::pair{place.rect1, place.side1}, std::pair{place.rect2, place.side2}}) {
                answer.set(row, Item::ItemName, name);
                answer.set(row, Item::Rect, rect);
                // `row` moves on with the last field of a record; a field added after this one
                // would land in the next row.
                answer.set(row++, Item::Side, side);
            }
        } else {
            const vorn::image thumbnail = item ? item->thumbnail : vorn::image{};
            diagn(".BuildImageCont(): thumbh=%i thumbw=%i\n", int(thumbnail.height()), int(thumbnail.width()));
            answer.set(row, Item::ItemName, name);
            answer.set(row++, Item::Thumbnail, thumbnail);
        }
    }
    return 0;
}

// Begin puts 0 in `pending`, while run and halt put the procedure's handle there.
void BrowserTool::enter_stGotoProcBegin() {
    pending = 0;
    (void)scpCopCtrl.begin(gotoProc, {*GotoProc, ""});
}

void BrowserTool::saveGotoProc() {
    // The level is taken over before UpdateIacts(), because whether a goto may run depends on it.
    gotoLevel = gotoProc.level();
    diagn(".action_stGotoProcBegin(): %d level=%d\n", gotoProc.handle(), int(gotoProc.level()));
    UpdateIacts();
}

void BrowserTool::enter_stGotoRun() {
    pending = gotoProc.handle();
    (void)scpCopCtrl.run(gotoProc, true);
}

void BrowserTool::clearPosData() {
    camera.clear();
    flash.clear();
    view.clear();
    picture.clear();
}

void BrowserTool::queryPosData(int32_t posId, const char* who) {
    diagn(".%s_query_data(): PosId=%ld\n", who, long(posId));
    // Rows of an earlier position must not survive: noCamera() judges the answer by whether
    // `camera` is empty.
    clearPosData();
    // The names are gathered in port order, so the index chosen from them is also the index into
    // `mcpPos`.
    std::vector<vorn::Str> names;
    for (const auto& channel : mcpPos) {
        names.push_back(channel.name);
        diagn(".->'%s' %d\n", channel.name, int(dovgeometry::channelNumber(channel.name)));
    }
    const auto chosen = dovgeometry::positionDataChannel(names, posId);
    // `chosen` is tested first, as it may hold no index. Without a channel or with a refused
    // query, the event is raised here so that the goto does not wait for a reply.
    if (!chosen || mcpPos[*chosen].query_data(posId, &camera, &flash, &view, &picture, nullptr, nullptr) < 0) {
        posCode = -1;
        fsm_event(evPosRsp);
    }
}

void BrowserTool::enter_stSetPos() {
    diagn(".enter_stSetPos()\n");
    // The conversion works on a copy, leaving `camera` in store coordinates; entering this state
    // again would otherwise convert the rows twice.
    vorn::Mrcrd moved = camera;
    for (size_t row = 0; row < moved.size(); ++row) {
        const auto tool =
            store_to_tool(moved.get(row, iposdata::VlCamera::CamRect), moved.get(row, iposdata::VlCamera::SrcKey));
        // A row that cannot be converted stays in the record with a zero rectangle instead of
        // being dropped.
        moved.set(row, iposdata::VlCamera::CamRect, tool.value_or(vorn::Drect{}));
    }
    // The last row's key picks the server for the whole record, since one set() call carries all
    // rows.
    const vorn::Str key = moved.size() ? moved.get(moved.size() - 1, iposdata::VlCamera::SrcKey) : vorn::Str{};
    const auto pair = std::ranges::find_if(*CamPrstAss, [&](const auto& entry) { return entry.first == key; });
    auto* preset = pair != CamPrstAss->end() ? mcpPreset.find(pair->second) : nullptr;
    // A camera without an association, or one whose server is not found, falls back to the first
    // preset server. With no server at all `preset` stays null and the step fails below.
    if (!preset && mcpPreset.size())
        preset = &mcpPreset[0];
    if (!preset || preset->set(moved, flash, view, picture) < 0) {
        prstCode = -1;
        fsm_event(evPrstRsp);
    }
}

void BrowserTool::enter_stGotoHalt() {
    pending = gotoProc.handle();
    (void)scpCopCtrl.halt(gotoProc);
}

// One closed server is enough to make this false. Without any preset server it is true, and a goto
// then fails in enter_stSetPos() with -1.
void BrowserTool::updatePrstOpen() {
    diagn(".update_PrstOpen()\n");
    prstOpen = true;
    for (const auto& channel : mcpPreset)
        if (!channel.isopen())
            prstOpen = false;
}

// Checks the `next()` values of both attributes against each other. An empty server list passes
// whatever `CamPrstAss` says; otherwise each associated server must be listed. With only server A
// listed, associations to A and B fail because of B.
bool BrowserTool::presetsConfigured() const {
    const vorn::Mstrpair& presets = mcpPreset.pairs().next();
    if (presets.empty())
        return true;
    for (const auto& [camera, server] : CamPrstAss.next())
        if (std::ranges::none_of(presets, [&](const auto& pair) { return pair.first == server; })) {
            diagn(".check_cfg() prstport failed\n");
            return false;
        }
    return true;
}

// One channel at lvNone locks the selection, but the lock ends only when none is left there. If
// two channels are at lvNone and one recovers, the selection stays locked until the second does
// too.
bool BrowserTool::channelLevel(Channel& channel) {
    if (channel.data.level == icopctrl::Level::lvNone) {
        diagn(".PosBrowser_BlockSelection()\n");
        // The lock is set before the two calls, so that both already find it in force.
        selectionLocked = true;
        blockSelection();
        UpdateIacts();
        return true;
    }
    diagn(".no_channel_none()\n");
    if (!anyLevelNone()) {
        diagn(".PosBrowser_AllowSelection()\n");
        selectionLocked = false;
        UpdateIacts();
    }
    return false;
}

// A query and a preset move may each be outstanding, on whichever port was chosen, so all ports of
// both kinds are aborted.
void BrowserTool::leaveGoto() {
    for (auto& channel : mcpPos)
        channel.abort();
    for (auto& channel : mcpPreset)
        channel.abort();
}

} // namespace monitors

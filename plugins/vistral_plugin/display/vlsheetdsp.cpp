/*
 * Turns motor positions and stored positions into rectangles on an operator's sheet. Motor
 * callbacks create, move and delete camera items directly, while a state machine registers the
 * position list, fetches one position at a time and adds an item for each of its cameras that
 * qualifies. Both kinds share one registry, from which the list of names is rebuilt before the
 * sheet is told of a new list; the sheet then asks for values by item name. Later list changes are
 * worked off as a difference against the last list handled.
 */
#include "ifaces/vistral_ifc/ilistdata.hpp"
#include "ifaces/vistral_ifc/iposdata.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/interfaces/istrin.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/objctreg.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/display/sheet_geometry.hpp"
#include "plugins/vistral_plugin/presets/product_frame.hpp"

#include <algorithm>

namespace {

using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Str;

namespace Item {
constexpr vorn::Field<Str> ItemType{"ItemType"};
constexpr vorn::Field<Str> Text{"Text"};
constexpr vorn::Field<Str> PrintSide{"PrintSide"};
constexpr vorn::Field<Str> Key{"Key"};
constexpr vorn::Field<vorn::Drect> Rect{"Rect"};
} // namespace Item

namespace IdxVal = ilistdata::IdxValList;

/// One thing drawn on the sheet: a camera where its motors stand, or a camera of a stored position.
struct sheetitem {
    // The kind decides who owns an item: motor callbacks and the selection touch camera items, the
    // position list touches position items. Both sit in one registry, so code that changes an item
    // found by name checks the kind first.
    enum Kind : std::int32_t { camera = 0, position = 1 };

    Kind kind = camera;
    // X and Y are the centre in machine coordinates. For a camera, zoom is the position of its Z
    // motor; for a stored position it is computed in add_item() from the view size and the stored
    // rectangle.
    double X = 0, Y = 0, zoom = 0;
    // camKey is the key for the configuration tables. For a camera it equals the item's name; for
    // a position it is the source camera, while the name also carries the position id.
    Str state, camKey, printSide, text;
    std::int32_t posId = 0;
};

void appendName(Str& list, const Str& name) {
    list += (list.empty() ? "" : ",") + name;
}

/// Feeds the operator's sheet: one item per camera whose three motors are open, marked "ACTIVE" while it is the
/// selected one, and one per camera of each stored position whose usage is shown, kept in step with the position
/// list.
class vlsheetdsp : public vorn::applobjct {
    // clang-format off
    enum State {
        // Two loops fetch positions: stCheckList, stGetPosData and stCreateItem build the first
        // set after registration, and stCheckChg with stChangeItem adds what later list changes
        // bring. stIdle waits between them.
        stIni, stRscFault, stRscReady, stOperational, stCheckPorts, stIdle, stCheckChg, stChangeItem, stListReg,
        stCheckList, stGetPosData, stCreateItem
    };
    // clang-format on
    enum Event { evDataRsp = vorn::firstClassEvent, evListRsp, evCbListCh, evFail };

    using Motors = MultiPort<imotor::Client>;
    using Motor = Motors::Channel;

    Attr<double> SheetW{this, "SheetW", {.init = 100.0, .min = 0.0, .max = 99999999.0}};
    Attr<double> SheetH{this, "SheetH", {.init = 100.0, .min = 0.0, .max = 99999999.0}};
    Attr<double> SheetOffsX{this, "SheetOffsX", {.init = 0.0, .min = -99999999.0, .max = 99999999.0}};
    Attr<Str> DefaultCam{this, "DefaultCam"};
    Attr<Str> JobDataBase{this, "JobDataBase"};
    Attr<Mstr> UsageList{this, "UsageList"};
    // XDir and YDir hold the signs used from machine to sheet, read at each value query. KX and KY
    // below hold the signs used from product to machine, read once when a position item is built.
    Attr<Mrcrd> XDir{this, "XDir", {.columns = {DirDef::Id, DirDef::Direction}}};
    Attr<Mrcrd> YDir{this, "YDir", {.columns = {DirDef::Id, DirDef::Direction}}};
    Attr<Mrcrd> KX{this, "KX", {.columns = {DirDef::Id, DirDef::Direction}}};
    Attr<Mrcrd> KY{this, "KY", {.columns = {DirDef::Id, DirDef::Direction}}};
    Attr<Mrcrd> PrintSideCfg{this, "PrintSideCfg", {.columns = {PSDef::Id, PSDef::PrintSide}}};
    Attr<Mrcrd> ViewSize{
        this, "ViewSize", {.columns = {ViewSizeDef::Id, ViewSizeDef::ViewSize, ViewSizeDef::CamChipSize}}};
    Port<istrin::Client> scpSelect{this, "scpSelect", optional, {.cbValue = on(&vlsheetdsp::scpSelect_cbValue)}};
    // The reply only raises an event; the data itself is already in the buffers handed to
    // query_data(). A negative status becomes evFail, which skips this one position while a fetch
    // is running.
    Port<iposdata::Client> scpPosData{this, "scpPosData", optional, {.cbRespond = [this](std::int16_t status) {
                                          diagn(".scpPosData_cbRespond() %d\n", status);
                                          fsm_event(status >= 0 ? evDataRsp : evFail);
                                      }}};
    Port<ilistdata::Client> scpListData{this,
                                        "scpListData",
                                        optional,
                                        {.cbRespond =
                                             [this](std::int16_t status) {
                                                 diagn(".scpListData_cbRespond() retval: %i \n", status);
                                                 fsm_event(status >= 0 ? evListRsp : evFail);
                                             },
                                         .cbListChange = on(&vlsheetdsp::scpListData_cbListChange)}};
    Motors mcpXmot{this, "mcpXmot", plain, [this](Motor& motor) { return motorHandlers(motor, 0); }};
    Motors mcpYmot{this, "mcpYmot", plain, [this](Motor& motor) { return motorHandlers(motor, 1); }};
    Motors mcpZmot{this, "mcpZmot", plain, [this](Motor& motor) { return motorHandlers(motor, 2); }};
    // The sheet pulls its data through these callbacks, so itemList and valueDiff must be up to
    // date before SheetIf.list() or SheetIf.value() is called. The state difference is always
    // empty: a camera's selection state travels inside its Key value instead.
    vorn::Sheet SheetIf{this,
                        "SheetIf",
                        {.onQryState = [this](const Mstr&, Mrcrd&) { diagn(".SheetIf_onQryState()\n"); },
                         .onQryValue = on(&vlsheetdsp::SheetIf_onQryValue),
                         .onSelect = [this](const Str& name) { diagn(".SheetIf_onSelect(): %s\n", name); },
                         .onSelectAll = [this](bool all) { diagn(".SheetIf_onSelectAll(): mode=%d\n", all); },
                         .onGetItemList = [this] { return itemList; },
                         .onGetStateDiff = [] { return Mstr{}; },
                         .onGetValueDiff = [this] { return valueDiff; },
                         .onGetSheetDim =
                             [this] {
                                 return vorn::Dpnt{*SheetW, *SheetH};
                             },
                         .onGetSheetOffs = [this] { return *SheetOffsX; },
                         .onGetCylWidth = [] { return cylWidth; }}};

    // These four conditions are reported from attr_postupd(): a valid ViewSize table and at least
    // one configured motor for each of the three axes.
    Resource viewSizeValid{this}, xConfigured{this}, yConfigured{this}, zConfigured{this};

    static constexpr double cylWidth = 1000.0;
    // Keyed by item name: the plain camera name for a camera, position id and camera key such as
    // "12_C1" for a stored position.
    vorn::objctreg<Str, sheetitem> items;
    Mstr itemList, valueDiff;
    Str added, removed; ///< traced only: the sheet compares its item lists itself
    Str selected;
    // The position now being fetched. check_ChgList() sets it, query_position() asks for it and
    // add_item() stamps it on the items, so it must not change between a query and its reply.
    std::int32_t posId = 0;
    // registered is handed to the list port by address and is not written here. previous is the
    // list last compared, and changes is the separate copy being walked, so an update of
    // registered in mid-walk cannot shift its rows.
    Mrcrd registered{ilistdata::rdfIdxValList()}, previous{ilistdata::rdfIdxValList()},
        changes{ilistdata::rdfIdxValList()};
    // restart makes the next check_ChgList() begin at row 0, and walking stays false until there
    // has been a list to walk. listChanged remembers a change that arrives while the state machine
    // is busy.
    bool restart = false, walking = false, listChanged = false;
    std::size_t walkIndex = 0;
    // These are members because query_data() gets their addresses and the reply is handled later,
    // in another state; locals would be gone by then.
    Mrcrd cameras{iposdata::rdfVlCamera()}, views{iposdata::rdfViewBuf()}, descriptor{iposdata::rdfDscrDef()};

    imotor::Client::Handlers motorHandlers(Motor& motor, int axis) {
        return {.cbOpen = on(&vlsheetdsp::chn_open, motor),
                .cbClose = on(&vlsheetdsp::del_item, motor),
                .cbPosition = [this, &motor, axis](double) { chg_item(motor, axis); }};
    }

    // Camera items

    Motor* openMotor(const Motors& motors, const Str& name) const {
        Motor* motor = motors.find(name);
        return motor && motor->isopen() ? motor : nullptr;
    }

    // Runs for each motor channel that opens. With X and Y open but Z still closed it returns
    // without an item; the last of the three to open creates it, whatever the order.
    void chn_open(Motor& opened) {
        diagn(".chn_open()\n");
        const Str name = opened.name;
        Motor *x = openMotor(mcpXmot, name), *y = openMotor(mcpYmot, name), *z = openMotor(mcpZmot, name);
        if (!x || !y || !z)
            return;
        diagn(".chn_open(): creating item(%s)\n", name);
        // create() gives null when the name is already taken, and the existing item is then left
        // as it is.
        sheetitem* item = items.create(name);
        if (!item)
            return;
        *item = {.kind = sheetitem::camera,
                 .X = x->getPosition().value_or(0),
                 .Y = y->getPosition().value_or(0),
                 .zoom = z->getPosition().value_or(0),
                 .state = name == selected ? "ACTIVE" : "INACTIVE",
                 .camKey = name,
                 .printSide = sheet::printSideOf(*PrintSideCfg, name)};
        generate_itemlist();
        added = name;
        removed.clear();
        SheetIf.list();
    }

    // Moves arriving before all three motors are open find no item and are dropped. Nothing is
    // lost, since chn_open() reads all three positions when it creates the item.
    void chg_item(Motor& motor, int axis) {
        const double position = motor.getPosition().value_or(0);
        diagn(".vlsheetdsp_chg_item(): pos=%f mot=%d cam=%s\n", position, axis, motor.name);
        sheetitem* item = items.find(motor.name);
        if (!item || item->kind != sheetitem::camera)
            return;
        (axis == 0 ? item->X : axis == 1 ? item->Y : item->zoom) = position;
        // The difference is replaced, not extended, so the sheet is pointed at this one camera
        // only.
        valueDiff = {motor.name};
        SheetIf.value();
    }

    // One closed motor is enough to remove the camera. When its other two motors close later,
    // destroy() finds nothing and the sheet is not told again.
    void del_item(Motor& motor) {
        diagn(".vlsheetdsp_del_item()\n");
        if (!items.destroy(motor.name))
            return;
        generate_itemlist();
        removed = motor.name;
        added.clear();
        SheetIf.list();
    }

    // Moves the "ACTIVE" mark from the old camera to the new one and reports just the items that
    // changed. An empty or unknown key simply leaves no camera marked.
    void update_camsel(const Str& key) {
        if (key == selected)
            return;
        valueDiff.clear();
        if (sheetitem* old = items.find(selected); old && old->kind == sheetitem::camera) {
            old->state = "INACTIVE";
            valueDiff.push_back(selected);
        }
        if (sheetitem* now = items.find(key); now && now->kind == sheetitem::camera) {
            now->state = "ACTIVE";
            valueDiff.push_back(key);
        }
        // The key is kept even if no item has that name yet, so chn_open() can mark the camera
        // "ACTIVE" when its motors open later.
        selected = key;
        SheetIf.sheetoffs();
        SheetIf.value();
    }

    // The argument is ignored and the value read back from the port; if there is none, the empty
    // key clears the selection.
    void scpSelect_cbValue(const Str&) {
        const Str key = scpSelect.getValue().value_or("");
        diagn(".scpSelect_cbValue(): %s\n", key);
        update_camsel(key);
    }

    // Rebuilds the names from the registry and must run after items are added or removed but
    // before SheetIf.list(), because the sheet is answered from itemList and not from the
    // registry.
    void generate_itemlist() {
        itemList.clear();
        for (const auto& [name, item] : items)
            itemList.push_back(name);
        if (tracing()) {
            Str text;
            for (const Str& name : itemList)
                appendName(text, name);
            diagn(".vlsheetdsp_generate_itemlist(): %s\n", text);
        }
    }

    // The panel's value query

    int SheetIf_onQryValue(const Mstr& names, Mrcrd& rows) {
        diagn(".SheetIf_onQryValue()\n");
        if (!rows.resize(names.size()))
            return -1;
        // Moves on only after a row has been filled, so skipped names leave no gap: if the second
        // of three names is unknown, the third goes into row 1.
        std::size_t index = 0;
        for (const Str& name : names) {
            const sheetitem* item = items.find(name);
            if (!item)
                continue;
            const Direction dx = directionOf(*XDir, item->camKey), dy = directionOf(*YDir, item->camKey);
            if (dx.fault != Direction::Fault::none) {
                diagn(dx.fault == Direction::Fault::missing ? ".check_transform FAULT - parameter XDir missing\n"
                                                            : ".check_transform FAULT - parameter XDir range\n");
                continue;
            }
            if (dy.fault != Direction::Fault::none) {
                diagn(dy.fault == Direction::Fault::missing ? ".check_transform FAULT - parameter YDir missing\n"
                                                            : ".check_transform FAULT - parameter YDir range\n");
                continue;
            }
            const bool camera = item->kind == sheetitem::camera;
            rows.set(index, Item::ItemType, camera ? "ITEM_CAMERA" : "ITEM_POSITION");
            rows.set(index, vorn::ItemName, name);
            rows.set(index, Item::Text, item->text);
            diagn(".SheetIf_onQryValue(): Text: %s\n", item->text);
            rows.set(index, Item::PrintSide, item->printSide);
            // For a camera the state is appended, so selecting "C1" turns its key from
            // "C1INACTIVE" into "C1ACTIVE". A position uses the bare camera key.
            rows.set(index, Item::Key, camera ? name + item->state : item->camKey);
            // Looked up by camKey, so a stored position takes the view size of the camera it
            // belongs to.
            const auto view = sheet::viewSizeOf(*ViewSize, item->camKey);
            diagn(".SheetIf_onQryValue() CamID(): %s Pos=%i MSize=%i\n", item->camKey,
                  std::int32_t(ViewSize->find(ViewSizeDef::Id, item->camKey)), std::int32_t(ViewSize->size()));
            if (!view) {
                diagn(".ViewSize(): FAIL - ViewSize missing\n");
                return -1;
            }
            diagn(".SheetIf_onQryValue() ViewSize(): X=%f Y=%f \n", view->x, view->y);
            // The rectangle is computed at query time from the stored centre and zoom, so a motor
            // move only has to update the item and announce a value change.
            const vorn::Drect rect =
                sheet::sheetRect({item->X, item->Y}, item->zoom, *view, dx.sign, dy.sign, *SheetOffsX);
            diagn(".SheetIf_onQryValue(): x=%f y=%f w=%f h=%f cam=%s\n", (rect.x0 + rect.x1) * 0.5,
                  (rect.y0 + rect.y1) * 0.5, rect.width(), rect.height(), item->camKey);
            rows.set(index, Item::Rect, rect);
            if (index < rows.size())
                ++index;
        }
        return 0;
    }

    // The position list

    void scpListData_cbListChange() {
        diagn(".scpListData_cbListChange() \n");
        // The event has a row only in stIdle. In the middle of a walk the flag keeps the change,
        // and stIdle picks it up as soon as the walk is over.
        listChanged = true;
        fsm_event(evCbListCh);
    }

    // Used as a transition guard, but with side effects: each call moves to the next usable row
    // and stores its id in posId. One extra call would skip a position. With values 7, -1, 9 the
    // calls give 7, then 9, then false.
    bool check_ChgList() {
        if (!walking)
            return false;
        for (;;) {
            // The first step after a restart must stay on row 0 instead of advancing, which is why
            // a flag is needed besides walkIndex.
            if (restart) {
                restart = false;
                walkIndex = 0;
                if (changes.empty())
                    return false;
            } else if (walkIndex >= changes.size() || ++walkIndex >= changes.size()) {
                return false;
            }
            const std::int32_t idx = changes.get(walkIndex, IdxVal::Idx), value = changes.get(walkIndex, IdxVal::Value);
            diagn(".vlsheetdsp_check_ChgList() idx=%d posid=%d\n", idx, value);
            // A row with value -1 names no position and is passed over; restart is false by now,
            // so the loop advances.
            if (value == -1)
                continue;
            posId = value;
            return true;
        }
    }

    // Runs on the reply to the registration. All rows count as changes, and previous is set to the
    // same list so that the next difference starts from here.
    void copy_list() {
        previous = registered;
        changes = registered;
        restart = walking = true;
    }

    static Mstr valuesOf(const Mrcrd& list) {
        Mstr values;
        for (const auto row : list)
            values.push_back(std::to_string(row[IdxVal::Value]));
        return values;
    }
    // Values of a that are missing in b, in the order of a and each once: {7, 8, 8, 9} minus {7}
    // gives {8, 9}.
    static Mstr minus(const Mstr& a, const Mstr& b) {
        Mstr result;
        for (const Str& value : a)
            if (std::ranges::find(b, value) == b.end() && std::ranges::find(result, value) == result.end())
                result.push_back(value);
        return result;
    }

    /// Every item of a removed position goes with it.
    void new_list() {
        // Cleared before the lists are compared, so a change reported during the walk that follows
        // sets it again and leads to another round.
        listChanged = false;
        removed.clear();
        added.clear();
        valueDiff.clear();
        // Only values are compared, so a position that merely moved to another index is no change.
        // Going from {3, 5} to {5, 8}, the items of 3 are deleted and only 8 is fetched.
        const Mstr now = valuesOf(registered), before = valuesOf(previous);
        const Mstr newIds = minus(now, before), goneIds = minus(before, now);
        for (const Str& gone : goneIds) {
            const std::int32_t id = std::stoi(gone);
            diagn(".vlsheetdsp_del_item() %d\n", id);
            for (auto& [name, item] : items)
                if (item.kind == sheetitem::position && item.posId == id) {
                    diagn(".vlsheetdsp_del_item() found posid=%d %s\n", id, name);
                    appendName(removed, name);
                    items.destroy(name);
                }
        }
        // When positions were added too, the sheet is not told yet: chg_end() then publishes
        // removals and additions together.
        if (!goneIds.empty() && newIds.empty()) {
            generate_itemlist();
            SheetIf.list();
        }
        previous = registered;
        // The earlier walk is at its end, or none was ever started, so check_ChgList() answers
        // false and the round closes through chg_end().
        if (newIds.empty())
            return;
        Mrcrd list(ilistdata::rdfIdxValList());
        for (const Str& id : newIds) {
            diagn(".vlsheetdsp_new_list(): add=%s\n", id);
            // The index is set to 0 because the walk uses only the value; the index is merely
            // traced.
            list.append().set(IdxVal::Idx, 0).set(IdxVal::Value, std::stoi(id));
        }
        changes = std::move(list);
        restart = walking = true;
    }

    // Turns the reply for posId into items, one per camera row. A camera with a direction fault or
    // with no usage on display is skipped without affecting the others.
    void add_item() {
        for (const auto row : cameras) {
            const vorn::Drect rect = row[iposdata::VlCamera::CamRect];
            const Str key = row[iposdata::VlCamera::SrcKey];
            const Direction kx = directionOf(*KX, key), ky = directionOf(*KY, key);
            if (kx.fault != Direction::Fault::none) {
                diagn(kx.fault == Direction::Fault::missing ? ".store_to_tool FAULT - parameter KX missing\n"
                                                            : ".store_to_tool FAULT - parameter KX range\n");
                continue;
            }
            if (ky.fault != Direction::Fault::none) {
                diagn(ky.fault == Direction::Fault::missing ? ".store_to_tool FAULT - parameter KY missing\n"
                                                            : ".store_to_tool FAULT - parameter KY range\n");
                continue;
            }
            const vorn::Drect machine = productToMachine(rect, kx.sign, ky.sign, *SheetOffsX);
            // Centre of the machine rectangle: edges at 100 and 140 give X = 120. The width is
            // taken from the product rectangle, before the conversion.
            const double X = (machine.x0 + machine.x1) * 0.5, Y = (machine.y0 + machine.y1) * 0.5, W = rect.width();
            if (descriptor.empty())
                continue;
            const Str posKey = descriptor.tryGet(0, iposdata::DscrDef::PosKey).value_or("");
            const Mstr usage = descriptor.tryGet(0, iposdata::DscrDef::Usage).value_or(Mstr{});
            // One usage in common with UsageList is enough. If either list is empty there is no
            // match, and the position is not shown.
            const bool shown = std::ranges::any_of(
                usage, [&](const Str& u) { return std::ranges::find(*UsageList, u) != UsageList->end(); });
            Str usageText;
            for (const Str& u : usage)
                appendName(usageText, u);
            diagn(".vlsheetdsp_generate_item(): x=%f  y=%f  W=%f  PosId=%d poskey=%s usage=%s\n", X, Y, W, posId,
                  posKey, usageText);
            if (!shown)
                continue;
            // The id in front keeps the same camera apart across positions: camera "C1" in
            // positions 12 and 13 gives "12_C1" and "13_C1".
            const Str name = std::to_string(posId) + "_" + key;
            diagn(".vlsheetdsp_generate_item(): Key=%s\n", name);
            sheetitem* item = items.create(name);
            if (!item) // a camera listed twice in one position keeps its first item
                continue;
            *item = {.kind = sheetitem::position,
                     .X = X,
                     .Y = Y,
                     .camKey = key,
                     .printSide = sheet::printSideOf(*PrintSideCfg, key),
                     .text = posKey,
                     .posId = posId};
            const auto view = sheet::viewSizeOf(*ViewSize, key);
            diagn(".vlsheetdsp_generate_item() CamID(): %s Pos=%i MSize=%i\n", key,
                  std::int32_t(ViewSize->find(ViewSizeDef::Id, key)), std::int32_t(ViewSize->size()));
            if (!view) {
                diagn(".vlsheetdsp_generate_item() ViewSize(): FAIL - ViewSize missing\n");
                continue;
            }
            // Chosen so that view width divided by zoom gives the stored width again: a view of 12
            // and a width of 48 give 0.25, and 12 / 0.25 is 48. A width of 0 would divide by zero,
            // so 1.0 is used.
            item->zoom = W == 0 ? 1.0 : view->x / W;
            diagn(".vlsheetdsp_generate_item() Zoom(): %f\n", item->zoom);
            appendName(added, name);
        }
    }

    void create_end() {
        diagn(".vlsheetdsp_create_end() \n");
        generate_itemlist();
        SheetIf.list();
    }

    void chg_end() {
        diagn(".vlsheetdsp_chg_end(): m_Removed=%s\n", removed);
        diagn(".vlsheetdsp_chg_end(): m_Added=%s\n", added);
        generate_itemlist();
        SheetIf.list();
    }

    // States

    void enter_stOperational() {
        // The list and the selection are prepared before svrp_open(). An open selection port takes
        // precedence, even when it has no value; DefaultCam counts only while that port is closed.
        diagn(".enter_stOperational()\n");
        generate_itemlist();
        update_camsel(scpSelect.isopen() ? scpSelect.getValue().value_or("") : *DefaultCam);
        svrp_open();
    }

    // Undoes what the operational states built up, so that the next entry can register and fetch
    // from the start. svrp_close() comes first, before the items are taken away.
    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        svrp_close();
        diagn(".vlsheetdsp_delAll_item_qck()\n");
        // Camera items stay, because they are created when motors open and the state machine would
        // not build them again. Position items come back through the next registration.
        for (auto& [name, item] : items)
            if (item.kind != sheetitem::camera) {
                diagn(".vlsheetdsp_delAll_item_qck() %s \n", name);
                items.destroy(name);
            }
        if (sheetitem* item = items.find(selected); item && item->kind == sheetitem::camera)
            item->state = "INACTIVE";
        // Without this, the next entry would see an unchanged key, and update_camsel() would
        // return before marking the camera "ACTIVE" again.
        selected.clear();
        itemList.clear();
        valueDiff.clear();
        added.clear();
        removed.clear();
        posId = 0;
        restart = walking = false;
        walkIndex = 0;
        changes = Mrcrd(ilistdata::rdfIdxValList());
    }

    // Both ports are optional, but positions need the two together. If one is closed, the state
    // machine goes straight to stIdle and no position items are fetched.
    bool check_ports() const { return scpListData.isopen() && scpPosData.isopen(); }

    void enter_stIdle() { diagn(".vlsheetdsp_enter_stIdle()\n"); }

    void enter_stListReg() {
        removed.clear();
        added.clear();
        valueDiff.clear();
        diagn(".enter_stListReg()\n");
        // The registration brings the complete list, so an older change notice has nothing to add.
        listChanged = false;
        if (scpListData.register_(&registered) < 0) {
            diagn(".enter_stListReg ilistdata register Error\n");
            fsm_event(evFail);
        }
    }

    // Shared by both fetch loops. The buffers are renewed first so that no rows of the previous
    // position can end up in the new items; a query refused at once takes the same path as a
    // failed reply.
    void query_position() {
        cameras = Mrcrd(iposdata::rdfVlCamera());
        views = Mrcrd(iposdata::rdfViewBuf());
        descriptor = Mrcrd(iposdata::rdfDscrDef());
        if (scpPosData.query_data(posId, &cameras, {}, &views, {}, {}, &descriptor) < 0)
            fsm_event(evFail);
    }
    void enter_stChangeItem() {
        diagn(".vlsheetdsp_enter_stChangeItem() posid=%d\n", posId);
        query_position();
    }
    void enter_stCreateItem() {
        diagn(".vlsheetdsp_enter_stCreateItem()\n");
        add_item();
    }

    // Configuration

    bool attr_check() override {
        // Checks the proposed values, not those in force. An empty table passes, but a filled one
        // must cover every configured motor of its axis: with motors "C1" and "C2", an XDir
        // holding only "C1" makes the check fail.
        const auto directed = [&](const Attr<Mrcrd>& directions, const Motors& motors) {
            return directions.next().empty() || std::ranges::all_of(motors.pairs().next(), [&](const auto& pair) {
                       return directionOf(directions.next(), pair.first).fault == Direction::Fault::none;
                   });
        };
        // Same rule for the print side: no table at all, or an entry for each X and Y motor.
        const auto sided = [&](const Motors& motors) {
            const Mrcrd& sides = PrintSideCfg.next();
            return sides.empty() || std::ranges::all_of(motors.pairs().next(), [&](const auto& pair) {
                       return sides.contains(PSDef::Id, pair.first);
                   });
        };
        return directed(XDir, mcpXmot) && directed(YDir, mcpYmot) && sided(mcpXmot) && sided(mcpYmot);
    }

    void attr_postupd() override {
        if (ViewSize.changed()) {
            const bool valid = sheet::validViewSizes(*ViewSize);
            // Going from one valid table to another leaves the condition ready throughout, so the
            // change has to be announced separately.
            if (valid && sheet::validViewSizes(ViewSize.previous()))
                rsc_change();
            viewSizeValid.report(valid);
        }
        for (auto [motors, configured] : {std::pair{&mcpXmot, &xConfigured}, std::pair{&mcpYmot, &yConfigured},
                                          std::pair{&mcpZmot, &zConfigured}}) {
            // Skips an axis whose motors did not change, unless the reported condition still
            // disagrees with them, as it can before the first report.
            if (!motors->pairs().changed() && configured->ready() == !motors->pairs()->empty())
                continue;
            // As with ViewSize, swapping one set of motors for another keeps the condition ready
            // and needs its own notice.
            if (!motors->pairs().previous().empty() && !motors->pairs()->empty())
                rsc_change();
            configured->report(!motors->pairs()->empty());
        }
        // These values feed the items or the sheet layout, so changing one sends stOperational
        // through its row to itself, which leaves and enters it again.
        if (XDir.changed() || YDir.changed() || KX.changed() || KY.changed() || PrintSideCfg.changed() ||
            SheetW.changed() || SheetH.changed() || SheetOffsX.changed() || JobDataBase.changed())
            rsc_change();
        diagn(".attr_postupd() %s \n", *JobDataBase);
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = vlsheetdsp;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stOperational}), rowsOf<S>({
            {stOperational, stRscReady,    initial(stCheckPorts), &T::enter_stOperational, &T::leave_stOperational},
            {stCheckPorts,  stOperational},
            {stIdle,        stOperational, leaf,                  &T::enter_stIdle},
            {stCheckChg,    stOperational},
            {stChangeItem,  stOperational, leaf,                  &T::enter_stChangeItem},
            {stListReg,     stOperational, leaf,                  &T::enter_stListReg},
            {stCheckList,   stOperational},
            {stGetPosData,  stOperational, leaf,                  &T::query_position},
            {stCreateItem,  stOperational, leaf,                  &T::enter_stCreateItem},
        }));
        // For the same state and event, the guarded row stands before the unguarded one and must
        // stay there, as the second is the fallback when the guard says no. A failed registration
        // leads to stRscFault, whereas a failed position query returns to the walk and goes on
        // with the next one.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stRscFault,    evRscChange, stRscReady,    when(&T::rsc_check)},
            {stOperational, evRscChange, stOperational},
            {stCheckPorts,  evTrans,     stListReg,     when(&T::check_ports)},
            {stCheckPorts,  evTrans,     stIdle},
            {stIdle,        evTrans,     stCheckChg,    when(flag<&T::listChanged>), then(&T::new_list)},
            {stIdle,        evCbListCh,  stCheckChg,    then(&T::new_list)},
            {stIdle,        evFail,      stRscFault,    leaving(stRscReady)},
            {stCheckChg,    evTrans,     stChangeItem,  when(&T::check_ChgList)},
            {stCheckChg,    evTrans,     stIdle,        then(&T::chg_end)},
            {stChangeItem,  evDataRsp,   stCheckChg,    then(&T::add_item)},
            {stChangeItem,  evFail,      stCheckChg},
            {stListReg,     evListRsp,   stCheckList,   then(&T::copy_list)},
            {stListReg,     evFail,      stRscFault,    leaving(stRscReady)},
            {stCheckList,   evTrans,     stGetPosData,  when(&T::check_ChgList)},
            {stCheckList,   evTrans,     stIdle,        then(&T::create_end)},
            {stGetPosData,  evDataRsp,   stCreateItem},
            {stGetPosData,  evFail,      stCheckList},
            {stCreateItem,  evTrans,     stCheckList},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

// The class itself is local to this file, so this object is how the rest of the program reaches
// it.
const vorn::ApplClass class_vlsheetdsp = vorn::applclass<vlsheetdsp>("vlsheetdsp");

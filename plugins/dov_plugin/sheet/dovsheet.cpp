/*
 * Holds what the panel's sheet draws, cameras and list positions, in one registry and answers the
 * sheet's queries from it. Cameras come and go with their motor channels. The state machine
 * registers for the camera selection event, fetches the position list, builds the items R1, R2 and
 * on from the camera data and then asks for the latest result of each. Results announced after
 * that are matched by rectangle in analyse_result. Changed names are gathered in valueChanges
 * before the sheet is told of them. A changed list rebuilds the positions after a short wait;
 * changed tolerances repeat the results pass.
 */
#include "ifaces/vistral_ifc/iposdata.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/interfaces/iresult.hpp"
#include "platform/vorn/loop/timer.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/objctreg.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/common/coordination/cop_port.hpp"
#include "plugins/dov_plugin/auto/preset_geometry.hpp"
#include "plugins/dov_plugin/classes.hpp"
#include "plugins/dov_plugin/results/grading.hpp"
#include "plugins/dov_plugin/sheet/announced_result.hpp"
#include "plugins/dov_plugin/sheet/position_walk.hpp"

#include <cmath>
#include <fmt/format.h>

namespace {

using vorn::Drect;
using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Mstrpair;
using vorn::Str;
namespace DirDef = dovgeometry::DirDef;
namespace ViewSizeDef = dovgeometry::ViewSizeDef;

namespace PSDef {
inline constexpr vorn::Field<Str> Id{"Id"};
inline constexpr vorn::Field<Str> PrintSide{"PrintSide"};
} // namespace PSDef

// The columns of the sheet tool's value query.
namespace SheetValue {
inline constexpr vorn::Field<Str> ItemType{"ItemType"};
inline constexpr vorn::Field<Str> ItemName{"ItemName"};
inline constexpr vorn::Field<Str> Text{"Text"};
inline constexpr vorn::Field<Str> PrintSide{"PrintSide"};
inline constexpr vorn::Field<Str> Key{"Key"};
inline constexpr vorn::Field<Drect> Rect{"Rect"};
} // namespace SheetValue

const Str active = "ACTIVE", inactive = "INACTIVE";
constexpr double cylinderWidth = 1000.0;
constexpr int listSettleMs = 10; ///< a change of the list waits this long for the next

/// A camera's view or a position of the list, as the sheet shows it.
struct resultitem {
    enum class Kind { Camera, Position };
    Kind kind = Kind::Camera;
    double x = 0, y = 0, z = 0; ///< a camera's motor positions
    Drect sheet;                ///< a position's rectangle on the sheet
    Drect source;               ///< a position's camera rectangle, against which results are matched
    Str id;                     ///< the camera, or the position's source key
    Str printSide;
    Str state;
};

Drect around(vorn::Dpnt centre, double w, double h) {
    return {centre.x - 0.5 * w, centre.y - 0.5 * h, centre.x + 0.5 * w, centre.y + 0.5 * h};
}

vorn::Dpnt centreOf(const Drect& r) {
    return {0.5 * (r.x0 + r.x1), 0.5 * (r.y0 + r.y1)};
}

/// Equal to within the double's precision at the larger magnitude.
bool nearlyEqual(double a, double b) {
    // The first comparison is needed for two zeros, where the bound is 0 and 0 < 0 fails. -1 and a
    // value 1.1e-16 above it count as equal, since the bound is then 2.2e-16 times 1.
    return a == b || std::abs(a - b) < 2.220446e-16 * std::max(std::abs(a), std::abs(b));
}

/// Models the printed sheet for the panel's sheet: where each camera looks, marked active for the selected one, and
/// each position of the list graded by its latest result.
class dovsheet : public vorn::applobjct {
    enum State {
        stIni,
        stRscFault,
        stRscReady,
        stCopReg,
        stCopRegCamselEvt,
        stOperational,
        stListReg,
        stGetPosData,
        stIdleIsp,
        stGetAllRes,
        stIdle
    };
    enum Event {
        evCopRsp,
        evListRsp,
        evFail,
        evDataRsp,
        evListEnd,
        evCbListCh,
        evResRsp,
        evResEnd,
        evResult,
        evTimer,
        evNewTol
    };
    enum Axis { axisX, axisY, axisZ };

    PositionWalk walk; ///< before the list port, whose handlers hold it
    using Motors = MultiPort<imotor::Client>;
    Motors XmotPort{this, "XmotPort", plain | restarts, motorHandlers(axisX)};
    Motors YmotPort{this, "YmotPort", plain | restarts, motorHandlers(axisY)};
    Motors ZmotPort{this, "ZmotPort", plain | restarts, motorHandlers(axisZ)};
    CopPort CopCtrl{this,
                    "CopCtrl",
                    required,
                    {.cbRespond =
                         [this](int16_t status) {
                             diagn(".CopCtrl_cbRespond(): %d\n", status);
                             fsm_event(evCopRsp);
                         },
                     .cbNotify = on(&dovsheet::CopCtrl_cbNotify)}};
    Attr<Str> CamselEvt{this, "CamselEvt", required};
    vorn::Sheet DovSheetIf{this,
                           "DovSheetIf",
                           {.onQryValue = on(&dovsheet::DovSheetIf_onQryValue),
                            .onSelect = [this](const Str& name) { diagn(".DovSheetIf_onSelect() %s\n", name); },
                            .onSelectAll = [this](bool mode) { diagn(".DovSheetIf_onSelectAll() %d\n", int(mode)); },
                            .onGetItemList = [this] { return itemList(); },
                            .onGetValueDiff = [this] { return valueChanges; },
                            .onGetSheetDim =
                                [this] {
                                    return vorn::Dpnt{*SheetW, *SheetH};
                                },
                            .onGetSheetOffs = [this] { return *SheetOffsX; },
                            .onGetCylWidth = [] { return cylinderWidth; }}};
    Attr<Mrcrd> XDir{this, "XDir", {.columns = {DirDef::Id, DirDef::Direction}}, restarts};
    Attr<Mrcrd> YDir{this, "YDir", {.columns = {DirDef::Id, DirDef::Direction}}, restarts};
    Attr<Mrcrd> KX{this, "KX", {.columns = {DirDef::Id, DirDef::Direction}}, restarts};
    Attr<Mrcrd> KY{this, "KY", {.columns = {DirDef::Id, DirDef::Direction}}, restarts};
    Attr<Mrcrd> PrintSideCfg{this, "PrintSideCfg", {.columns = {PSDef::Id, PSDef::PrintSide}}, restarts};
    Attr<Str> JobDataBase{this, "JobDataBase", restarts}; // only its changes count
    Attr<Mrcrd> ViewSize{
        this, "ViewSize", {.columns = {ViewSizeDef::Id, ViewSizeDef::ViewSize, ViewSizeDef::CamChipSize}}, restarts};
    Attr<double> SheetW{this, "SheetW", {.init = 100.0, .min = 0, .max = 99999999}, restarts};
    Attr<double> SheetH{this, "SheetH", {.init = 100.0, .min = 0, .max = 99999999}, restarts};
    Attr<double> SheetOffsX{this, "SheetOffsX", {.init = 0, .min = -99999999, .max = 99999999}, restarts};
    Port<iposdata::Client> PosData{this, "PosData", required, {.cbRespond = [this](int16_t status) {
                                       fsm_event(status < 0 ? evFail : evDataRsp);
                                   }}};
    Port<ilistdata::Client> ListData{this, "ListData", required, walk.handlers(*this, evListRsp, evFail, evCbListCh)};
    AnnouncedResult announced; ///< before the result port, whose handlers hold it
    Port<iresult::Client> ResultPort{
        this, "ResultPort", required,
        announced.handlers(
            *this, ResultPort, [this](int16_t status) { fsm_event(status < 0 ? evFail : evResRsp); }, evResult)};
    Attr<double> WrnTol{this, "WrnTol", {.init = 20.0, .min = 0, .max = 100}};
    Attr<double> ErrTol{this, "ErrTol", {.init = 10.0, .min = 0, .max = 100}};
    Attr<double> RectCoeff{this, "RectCoeff", {.init = 1.0, .min = 0.1, .max = 1.0}};
    Attr<bool> ShowImpress{this, "ShowImpress", {.init = true}};
    Attr<Str> CamId{this, "CamId", {.init = "camTop"}};

    /// The three channel lists are named and every camera has a field of view.
    Resource configured{this};

    // Cameras are keyed by their channel name, positions as R1, R2 and on by their row in the
    // list. ask_results counts up and ends at the first name that is no position, so a gap would
    // hide the positions behind it.
    vorn::objctreg<Str, resultitem> items;
    Mstr valueChanges; ///< the items whose value or state changed last
    // Kept even when no camera of that name has an item yet; chn_open compares with it and marks
    // the camera active when it comes up.
    Str selectedCamera;
    // Handle under which the selection event was registered; 0 means none, and notices are then
    // ignored.
    int32_t camselHandle = 0;
    Mrcrd cameras{iposdata::rdfVlCamera()}, views{iposdata::rdfViewBuf()};
    vorn::Timer timer{[this] {
        diagn(".dovsheet_timer()\n");
        fsm_event(evTimer);
    }};
    Mrcrd resBuf{iresult::rdfRes()};
    int32_t resultCounter = 0;
    Str resultName;
    bool resultAsked = false;

    // Makes one set of handlers per motor channel, whose name is the camera's. The three ports are
    // constructed before items, so no item may be touched while the handlers are made; the lambdas
    // only capture and do their work when a callback comes.
    Motors::MakeHandlers motorHandlers(Axis axis) {
        return [this, axis](Motors::Channel& channel) {
            return imotor::Client::Handlers{
                .cbOpen = [this, &channel] { chn_open(channel.name); },
                .cbClose = [this, &channel] { del_item(channel.name); },
                .cbPosition = [this, &channel, axis](double position) { chg_item(channel.name, axis, position); }};
        };
    }

    Motors& motors(Axis axis) { return axis == axisX ? XmotPort : axis == axisY ? YmotPort : ZmotPort; }

    Mstr itemList() const { return items.keys(); }

    void announceList() { DovSheetIf.list(); }
    void announceValues() { DovSheetIf.value(); }

    // Each channel needs a row with +1 or -1, because cameraView divides by it. An empty table
    // passes the check all the same; the cameras then have no direction, and cameraView gives no
    // rectangle for them.
    static bool validDirections(const Mrcrd& directions, const Mstrpair& channels) {
        if (channels.empty() || directions.empty())
            return true;
        for (const auto& [name, address] : channels) {
            const size_t row = directions.find(DirDef::Id, name);
            if (row >= directions.size() || std::abs(directions.get(row, DirDef::Direction)) != 1)
                return false;
        }
        return true;
    }

    static bool sidesKnown(const Mrcrd& sides, const Mstrpair& channels) {
        if (channels.empty() || sides.empty())
            return true;
        for (const auto& [name, address] : channels)
            if (!sides.contains(PSDef::Id, name))
                return false;
        return true;
    }

    // Judges the values of next(), and tables and channels together: a table that fits the present
    // channels may lack a row for a new one. The z channels are not checked, as there is no
    // direction table for them.
    bool attr_check() override {
        const Mstrpair &x = XmotPort.pairs().next(), &y = YmotPort.pairs().next();
        const bool ok = validDirections(XDir.next(), x) && validDirections(YDir.next(), y) &&
                        sidesKnown(PrintSideCfg.next(), x) && sidesKnown(PrintSideCfg.next(), y);
        diagn(ok ? ".__dovsheet_attr_check() Ok \n" : ".__dovsheet_attr_check() False \n");
        return ok;
    }

    // Unlike the direction tables, an empty table fails here. The test is written as not greater
    // than 0, so that a NaN fails as well. It looks at the rows alone; whether a given camera has
    // one shows only in cameraView.
    static bool validViewSizes(const Mrcrd& sizes) {
        if (sizes.empty())
            return false;
        for (size_t row = 0; row < sizes.size(); ++row) {
            const vorn::Dpnt size = sizes.get(row, ViewSizeDef::ViewSize);
            if (!(size.x > 0 && size.y > 0))
                return false;
        }
        return true;
    }

    void attr_postupd() override {
        configured.report(!XmotPort.pairs()->empty() && !YmotPort.pairs()->empty() && !ZmotPort.pairs()->empty() &&
                          validViewSizes(*ViewSize));
        if (WrnTol.changed() || ErrTol.changed())
            fsm_event(evNewTol);
        diagn("._dovsheet_attr_postupd() %s \n", *JobDataBase);
    }

    // A camera missing from the table counts as sideBack. attr_check refuses a filled table that
    // lacks an X or Y channel, so this serves the case of an empty table.
    Str printSideOf(const Str& camera) const {
        const size_t row = PrintSideCfg->find(PSDef::Id, camera);
        return row < PrintSideCfg->size() ? PrintSideCfg->get(row, PSDef::PrintSide) : Str("sideBack");
    }

    // Runs for each channel that opens, on whichever axis. The camera gets its item only when the
    // X, Y and Z channels of its name are all open: if they open in the order X, Y, Z, the item
    // comes with the third.
    void chn_open(const Str& name) {
        diagn(".dovsheet_chn_open() %s\n", name);
        Motors::Channel *x = XmotPort.find(name), *y = YmotPort.find(name), *z = ZmotPort.find(name);
        if (!x || !y || !z)
            return;
        if (x->isopen() && y->isopen() && z->isopen()) {
            if (resultitem* item = items.create(name)) {
                item->kind = resultitem::Kind::Camera;
                // A motor without a position gives 0. For z that means that cameraView gives no
                // rectangle until chg_item brings a value above 0.
                item->x = x->getPosition().value_or(0);
                item->y = y->getPosition().value_or(0);
                item->z = z->getPosition().value_or(0);
                item->id = name;
                item->state = name == selectedCamera ? active : inactive;
                item->printSide = printSideOf(name);
            }
        }
        announceList();
    }

    void chg_item(const Str& name, Axis axis, double position) {
        resultitem* item = items.find(name);
        if (!item || item->kind != resultitem::Kind::Camera)
            return;
        (axis == axisX ? item->x : axis == axisY ? item->y : item->z) = position;
        valueChanges = {name};
        announceValues();
    }

    // Closing any one of the three channels removes the camera; the closings that follow find no
    // item and return before they announce the list again.
    void del_item(const Str& name) {
        const resultitem* item = items.find(name);
        if (!item || item->kind != resultitem::Kind::Camera)
            return;
        items.destroy(name);
        announceList();
    }

    // At most two items change, the camera left and the camera chosen, and either may have no
    // item. The new name is stored in any case, for a camera that comes up later.
    void update_camsel(const Str& camera) {
        if (camera == selectedCamera)
            return;
        valueChanges.clear();
        if (resultitem* old = items.find(selectedCamera); old && old->kind == resultitem::Kind::Camera) {
            old->state = inactive;
            valueChanges.push_back(selectedCamera);
        }
        if (resultitem* chosen = items.find(camera); chosen && chosen->kind == resultitem::Kind::Camera) {
            chosen->state = active;
            valueChanges.push_back(camera);
        }
        selectedCamera = camera;
        announceValues();
    }

    void CopCtrl_cbNotify() {
        diagn(".CopCtrl_cbNotify() %s\n", CopCtrl.notice().Text);
        if (camselHandle != 0 && CopCtrl.notice().Handle == camselHandle)
            update_camsel(CopCtrl.notice().Text);
    }

    // True on failure, as it guards the way to stRscFault; the row after it takes the success.
    bool check_coprsp() const { return CopCtrl.retval() < 0; }

    // The answer to the registration carries the handle and also a selection, so a camera can be
    // marked active before the first notice comes.
    void read_camsel_evthndl() {
        camselHandle = CopCtrl.notice().Handle;
        update_camsel(CopCtrl.notice().Text);
    }

    /// The direction of `id` in `directions` when it is +1 or -1; else traces, after `where`, why not.
    std::optional<int16_t> direction(const char* where, const char* parameter, const Mrcrd& directions,
                                     const Str& id) const {
        const char* fault = "";
        const auto found = dovgeometry::unitDirection(directions, id, fault);
        if (!found)
            diagn("%s FAULT - parameter %s %s\n", where, parameter, fault);
        return found;
    }

    /// Where a camera looks; nothing without both mirror directions, a field of view or a zoom.
    std::optional<Drect> cameraView(const Str& name, const resultitem& item) const {
        const auto xDir = direction(".check_transform", "XDir", *XDir, name);
        if (!xDir)
            return {};
        const auto yDir = direction(".check_transform", "YDir", *YDir, name);
        if (!yDir)
            return {};
        const auto view = dovgeometry::viewSizeOf(*ViewSize, name);
        if (!view) {
            diagn(".ViewSize(): FAIL - ViewSize missing\n");
            return {};
        }
        // z divides the field of view below. Written this way the test turns away NaN as well as 0
        // and negative values.
        if (!(item.z > 0))
            return {};
        // Dividing by -1 mirrors, dividing by +1 leaves the value. With SheetOffsX 100, x 130 and
        // direction -1 the centre lies at 100 + 30 / -1 = 70; y is mirrored about 0. The field of
        // view shrinks as z grows: 50 by 40 at z = 2 gives 25 by 20.
        const vorn::Dpnt centre{*SheetOffsX + (item.x - *SheetOffsX) / *xDir, item.y / *yDir};
        return around(centre, view->x / item.z, view->y / item.z);
    }

    void DovSheetIf_onQryValue(const Mstr& names, Mrcrd& rows) {
        if (!rows.resize(names.size()))
            return;
        size_t row = 0;
        // Names without an item and cameras without a view are skipped, and row moves on only for
        // a name that gave values. The filled rows thus stand together at the front, and a row's
        // index need not be the index of its name; ItemName says which item it is.
        for (const Str& name : names) {
            const resultitem* item = items.find(name);
            if (!item)
                continue;
            Drect rect = item->sheet;
            Str key = item->state;
            if (item->kind == resultitem::Kind::Camera) {
                const auto view = cameraView(name, *item);
                if (!view)
                    continue;
                rect = *view;
                key = name + item->state;
            }
            const bool camera = item->kind == resultitem::Kind::Camera;
            rows.set(row, SheetValue::ItemType, Str(camera ? "ITEM_CAMERA" : "ITEM_POSITION"));
            rows.set(row, SheetValue::ItemName, name);
            rows.set(row, SheetValue::Text, Str{});
            rows.set(row, SheetValue::PrintSide, item->printSide);
            rows.set(row, SheetValue::Key, key);
            rows.set(row, SheetValue::Rect, rect);
            ++row;
        }
    }

    void enter_stRscReady() { diagn(".dovsheet_enter_stRscReady()\n"); }
    void leave_stRscReady() { CopCtrl.abort(); }

    void enter_stOperational() { announced.mode = ResultPort.getMode().value_or(0); }

    void deletePositions() {
        items.destroyIf([](const resultitem& item) { return item.kind == resultitem::Kind::Position; });
    }

    void leave_stOperational() {
        // The sheet is closed and the timer stopped before the positions go, so no evTimer is
        // raised for a list already left. The cameras stay, because they follow their motor
        // channels and not the list.
        DovSheetIf.close();
        timer.disarm();
        deletePositions();
        announceList();
    }

    void enter_stListReg() {
        valueChanges.clear();
        walk.restart();
        if (ListData.register_(&walk.registered) < 0)
            diagn(".dovsheet_enter_stListReg ilistdata register Error\n");
    }

    void copy_list() {
        walk.takeChanged();
        diagn(".dovsheet_copy_list() size=%ld\n", long(walk.working().size()));
        for (size_t row = 0; row < walk.working().size(); ++row)
            diagn(".dovsheet_print_list() idx=%d value=%d\n", walk.working().get(row, ilistdata::IdxValList::Idx),
                  walk.working().get(row, ilistdata::IdxValList::Value));
    }

    std::optional<PositionWalk::Step> building;

    void enter_stGetPosData() {
        building = walk.next();
        if (!building)
            return fsm_event(evListEnd);
        diagn(".dovsheet_enter_stGetPosData() it=%d:  idx=%d posid=%d\n", int(building->row), building->idx,
              building->posId);
        // create_item takes an empty buffer to mean a position without camera data, so no row of
        // the position before may be left in it.
        cameras.clear();
        views.clear();
        if (PosData.query_data(building->posId, &cameras, nullptr, &views, nullptr, nullptr, nullptr) < 0) {
            diagn(".dovsheet_enter_stGetPosData() query not sent\n");
            fsm_event(evFail);
        }
    }

    /// The position's rectangle on the sheet; (0, 0, 0, 0) before mirroring without both signs of `CamId`.
    Drect sheetRect(const Drect& camRect) const {
        Drect rect;
        if (const auto kx = direction(".store_to_tool", "KX", *KX, *CamId)) {
            if (const auto ky = direction(".store_to_tool", "KY", *KY, *CamId))
                rect = dovgeometry::storeToTool(camRect, {*kx, *ky}, *SheetOffsX);
        }
        const int16_t xDir = dovgeometry::directionOf(*XDir, *CamId), yDir = dovgeometry::directionOf(*YDir, *CamId);
        vorn::Dpnt centre = centreOf(rect);
        // A direction of 0 leaves the axis unmirrored and must not reach the division.
        if (xDir != 0)
            centre.x = *SheetOffsX + (centre.x - *SheetOffsX) / xDir;
        if (yDir != 0)
            centre.y /= yDir;
        // The size is scaled about the centre, so the rectangle keeps its place. One of 200 by 100
        // with RectCoeff 0.9 becomes 180 by 90, and without ShowImpress a square of 90 by 90, from
        // the shorter side.
        double ww = *RectCoeff * rect.width(), hh = *RectCoeff * rect.height();
        if (!*ShowImpress)
            ww = hh = std::min(ww, hh);
        return around(centre, ww, hh);
    }

    /// False when the build cannot go on: the position has no camera data.
    bool create_item() {
        // Rows count from 0 and names from 1, so row 0 gives R1. building holds a step here, since
        // a query is sent only after walk.next() gave one.
        const size_t number = building->row + 1;
        if (cameras.empty()) {
            diagn(".dovsheet_create_item(): ERROR R%d\n", int(number));
            return false;
        }
        const Drect camRect = cameras.get(0, iposdata::VlCamera::CamRect);
        resultitem* item = items.create("R" + std::to_string(number));
        if (!item)
            return false;
        item->kind = resultitem::Kind::Position;
        item->printSide = "sideFront";
        item->id = cameras.get(0, iposdata::VlCamera::SrcKey);
        item->state = "NON";
        item->sheet = sheetRect(camRect);
        item->source = camRect;
        return true;
    }

    /// Also where a build ends early, the sheet gets the items built so far.
    void create_end() {
        announceList();
        DovSheetIf.open();
        resultCounter = 0;
    }

    void arm_timer() { timer.arm(listSettleMs); }

    void enter_stIdleIsp() {
        // A results pass that a change cut short is read anew from its first item.
        if (std::exchange(resultAsked, false))
            ResultPort.abort();
        resultCounter = 0;
        // Catches a list change that came during the build, for which stGetPosData has no row. It
        // goes through the timer like a later change, and the results pass begins meanwhile on the
        // positions just built.
        if (walk.takeChange()) {
            diagn(".dovsheet_enter_stIdleIsp(): mrcrd  not equal \n");
            arm_timer();
        }
    }

    void new_list() {
        DovSheetIf.close();
        valueChanges.clear();
        deletePositions();
        walk.takeChanged();
    }

    // Does not ask for results itself: its transition enters stIdleIsp again, and the pass that
    // begins there grades the positions from R1 on with the new tolerances.
    void new_tol() {
        valueChanges.clear();
        walk.restart();
    }

    /// Grades an item; true when its state changed.
    bool set_state(resultitem& item, int16_t resultMode, double rating) {
        Str state = item.state;
        // Modes other than the three named leave the state as it is, and the return is then false.
        // In mode None a rating of -1 gives KORR_ERROR and other ratings give NON.
        switch (resultMode) {
        case iresult::Modes::Learn: state = "LRN"; break;
        case iresult::Modes::Inspect:
            switch (grade(resultMode, rating, *WrnTol, *ErrTol)) {
            case Grade::Error: state = "ERR"; break;
            case Grade::Warning: state = "WRN"; break;
            default: state = "OK"; break;
            }
            break;
        case iresult::Modes::None: state = nearlyEqual(rating, -1) ? "KORR_ERROR" : "NON"; break;
        default: break;
        }
        return std::exchange(item.state, state) != state;
    }

    resultitem* position(const Str& name) {
        resultitem* item = items.find(name);
        return item && item->kind == resultitem::Kind::Position ? item : nullptr;
    }

    void ask_results() {
        resultName = "R" + std::to_string(++resultCounter);
        const resultitem* item = position(resultName);
        if (!item) {
            // The first number without a position ends the pass: with R1 to R5, the sixth call
            // sends evResEnd.
            resultCounter = 0;
            return fsm_event(evResEnd);
        }
        resBuf.resize(1);
        resultAsked = ResultPort.results_query(item->source, &resBuf) >= 0;
        if (!resultAsked)
            fsm_event(evFail);
    }

    void get_results() {
        resultAsked = false;
        resultitem* item = position(resultName);
        if (!item) {
            diagn(".dovsheet_get_results() ERROR \n");
            return;
        }
        if (resBuf.empty()) {
            // A position without a result becomes NON. The rating passed has to differ from -1,
            // which would give KORR_ERROR.
            set_state(*item, iresult::Modes::None, 0.0);
            return;
        }
        for (size_t row = 0; row < resBuf.size(); ++row)
            if (set_state(*item, iresult::Modes::Inspect, resBuf.get(row, iresult::Res::Res)))
                valueChanges.push_back(resultName);
    }

    void get_res_end() {
        resultAsked = false;
        resultCounter = 0;
        announceValues();
    }

    void analyse_result() {
        valueChanges.clear();
        // An exact match with a position's camera rectangle settles the matter: that one item is
        // graded, and the search by centre below is skipped even if its state stays the same.
        for (auto& [name, item] : items)
            if (item.kind == resultitem::Kind::Position && item.source == announced.rect) {
                if (set_state(item, announced.mode, announced.value)) {
                    valueChanges = {name};
                    announceValues();
                }
                return;
            }
        vorn::Dpnt c = centreOf(announced.rect);
        const double half = 0.5 * *SheetH;
        // A centre outside the sheet is brought back by one sheet height, the rectangle keeping
        // its size. With SheetH 100 the sheet runs from -50 to 50; a rectangle from 60 to 80 has
        // its centre at 70 and becomes -40 to -20. The shift is done once, so a centre more than
        // one and a half heights from the middle stays outside.
        if (c.y < -half || c.y > half) {
            diagn(c.y < -half ? ".dovsheet_analyse_result() top above sheet\n"
                              : ".dovsheet_analyse_result() bottom under sheet\n");
            const double shift = c.y < -half ? *SheetH : -*SheetH;
            announced.rect.y0 += shift;
            announced.rect.y1 += shift;
            c = centreOf(announced.rect);
        }
        valueChanges.clear();
        const resultitem* first =
            items.findIf([](const resultitem& item) { return item.kind == resultitem::Kind::Position; });
        if (!first)
            return;
        // The first position's size stands for all. If it is at least as wide or at least as high
        // as the result, the result goes to one position; only a result larger both ways is spread
        // over several.
        const bool smaller =
            first->source.width() >= announced.rect.width() || first->source.height() >= announced.rect.height();
        bool graded = false;
        // Hides the free function grade() within this method; set_state still calls the free one.
        // graded is set even when the state stays the same, so that the trace at the end reports
        // only a result that fits no position.
        const auto grade = [&](const Str& name, resultitem& item) {
            graded = true;
            if (set_state(item, announced.mode, announced.value))
                valueChanges.push_back(name);
        };
        if (smaller) {
            std::pair<const Str, resultitem>* nearest = nullptr;
            double distance = 1e32;
            for (auto& entry : items) {
                // Left and top edges belong to a rectangle, right and bottom do not, so a centre
                // on the border of two neighbours lies in one of them. Overlapping positions
                // compete by the squared distance of their centres, and the first found keeps a
                // tie.
                const Drect& r = entry.second.source;
                if (entry.second.kind != resultitem::Kind::Position ||
                    !(r.x0 <= c.x && c.x < r.x1 && r.y0 <= c.y && c.y < r.y1))
                    continue;
                const vorn::Dpnt centre = centreOf(r);
                const double d = (centre.x - c.x) * (centre.x - c.x) + (centre.y - c.y) * (centre.y - c.y);
                if (d < distance) {
                    distance = d;
                    nearest = &entry;
                }
            }
            if (nearest)
                grade(nearest->first, nearest->second);
        } else {
            for (auto& [name, item] : items) {
                // Here the position's centre is tested against the result, not the other way
                // round. For a result from 0 to 200 in x and positions centred at 50, 150 and 250,
                // the first two are graded if y fits too; a centre at exactly 200 would be left
                // out.
                const vorn::Dpnt centre = centreOf(item.source);
                if (item.kind == resultitem::Kind::Position && announced.rect.x0 <= centre.x &&
                    centre.x < announced.rect.x1 && announced.rect.y0 <= centre.y && centre.y < announced.rect.y1)
                    grade(name, item);
            }
        }
        if (!graded)
            diagn(".dovsheet_set_result() Rect not found\n");
        else if (!valueChanges.empty())
            announceValues();
    }

    // stIdleIsp encloses both the results pass and the idling, so its rows for a list change, the
    // timer and new tolerances hold during either. The two registrations at CopCtrl come before
    // stOperational, so list work begins only once the selection event is registered.
    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = dovsheet;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stCopReg, .entry = &T::enter_stRscReady, .exit = &T::leave_stRscReady}), rowsOf<S>({
            {stCopReg,          stRscReady,    leaf,                  [](T& self) { (void)self.CopCtrl.register_(); }},
            {stCopRegCamselEvt, stRscReady,    leaf,                  [](T& self) { (void)self.CopCtrl.event_register(*self.CamselEvt, ""); }},
            {stOperational,     stRscReady,    initial(stListReg),    &T::enter_stOperational, &T::leave_stOperational},
            {stListReg,         stOperational, leaf,                  &T::enter_stListReg},
            {stGetPosData,      stOperational, leaf,                  &T::enter_stGetPosData},
            {stIdleIsp,         stOperational, initial(stGetAllRes),  &T::enter_stIdleIsp},
            {stGetAllRes,       stIdleIsp,     leaf,                  &T::ask_results},
            {stIdle,            stIdleIsp,     leaf,                  &T::run,                 &T::halt},
        }));
        // Where two rows share state and event, the guarded one stands first and the plain one
        // takes what it refuses. create_item is such a guard and builds the item while it decides.
        // stGetPosData and stGetAllRes lead to themselves to ask for the next position. evCbListCh
        // enters stIdleIsp again, which restarts the results pass, and arms the timer; only
        // evTimer leads to the rebuild, so changes in quick succession share one. A failed query
        // in the build still goes through create_end, with the positions made so far.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stCopReg,          evCopRsp,    stCopRegCamselEvt},
            {stCopRegCamselEvt, evCopRsp,    stRscFault,        when(&T::check_coprsp)},
            {stCopRegCamselEvt, evCopRsp,    stOperational,     then(&T::read_camsel_evthndl)},
            {stOperational,     evRscChange, stOperational},
            {stListReg,         evListRsp,   stGetPosData,      then(&T::copy_list)},
            {stListReg,         evFail,      stRscFault},
            {stGetPosData,      evDataRsp,   stGetPosData,      when(&T::create_item)},
            {stGetPosData,      evDataRsp,   stIdleIsp,         then(&T::create_end)},
            {stGetPosData,      evFail,      stIdleIsp,         then(&T::create_end)},
            {stGetPosData,      evListEnd,   stIdleIsp,         then(&T::create_end)},
            {stIdleIsp,         evCbListCh,  stIdleIsp,         then(&T::arm_timer)},
            {stIdleIsp,         evTimer,     stGetPosData,      then(&T::new_list)},
            {stIdleIsp,         evNewTol,    stIdleIsp,         then(&T::new_tol)},
            {stGetAllRes,       evResRsp,    stGetAllRes,       then(&T::get_results)},
            {stGetAllRes,       evFail,      stIdle,            then(&T::get_res_end)},
            {stGetAllRes,       evResEnd,    stIdle,            then(&T::get_res_end)},
            {stIdle,            evResult,    stIdle,            then(&T::analyse_result)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_dovsheet = vorn::applclass<dovsheet>("dovsheet");

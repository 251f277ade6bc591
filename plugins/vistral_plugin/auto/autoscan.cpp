/*
 * Computes a grid of camera views over a sheet and stores each view as a position, then a base
 * list and an ordered list of the position numbers, and last the configuration behind them. The
 * state machine sends one request at a time through its ports and moves on with the answer. It
 * starts by reading the existing lists and configuration, which decide whether everything is
 * computed again, only the order is renewed, or nothing is done. `gridRow` walks first through the
 * old positions to erase them and then through the new ones to store them. A relevant attribute
 * change restarts the sequence.
 */
#include "ifaces/dataman_ifc/idatabase.hpp"
#include "ifaces/vistral_ifc/ilistdata.hpp"
#include "ifaces/vistral_ifc/iposdata.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/vistral_plugin/auto/flash_config.hpp"
#include "plugins/vistral_plugin/auto/scan_grid.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/presets/product_frame.hpp"
#include "plugins/vistral_plugin/tables.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

using vorn::Mrcrd;
using vorn::Str;
namespace Camera = iposdata::VlCamera;
namespace List = ilistdata::IdxValList;
namespace Config = tables::AutoScanBuf;

namespace FlashAutoScanDef {
inline constexpr vorn::Field<Str> FlashId{"FlashId"};
// Read with two thresholds: above 0 the flash belongs to the scan and is stored as lit, but only
// above 0.5 does it become part of the key that selects the iris.
inline constexpr vorn::Field<double> FlashIntensity{"FlashIntensity"};
inline constexpr vorn::Field<Str> CamId{"CamId"};
} // namespace FlashAutoScanDef

namespace DovCameraDef {
inline constexpr vorn::Field<Str> CamId{"CamId"}; ///< a camera's key, or it with "!" and each flash of a combination
inline constexpr vorn::Field<double> Iris{"Iris"};
} // namespace DovCameraDef

/// The flash rows of a scan position, as the position store keeps a source's flashes.
const vorn::Rcrddscr& flashBuf() {
    // The columns are the ones `createFlashData` fills by name, so a change to a name or type here
    // has to be made there too.
    static const vorn::Rcrddscr descriptor("SrcKey:string,SrcTyp:int16,Name:string,Intensity:double");
    return descriptor;
}

const Str fullView = "winFull";
constexpr vorn::Drect fullRect{0, 0, 1, 1};

// Undoes the joining in `enter_stStoreConfig`. "a,b" gives two items and an empty text gives none,
// so a scan without flashes compares equal to its stored form. A flash name must not contain a
// comma itself.
vorn::Mstr splitAtCommas(const Str& text) {
    vorn::Mstr items;
    // `from` may equal the size, which turns a trailing comma into a last empty item: "a," gives
    // "a" and "".
    for (std::size_t from = 0; from <= text.size() && !text.empty();) {
        const std::size_t comma = std::min(text.find(',', from), text.size());
        items.push_back(text.substr(from, comma - from));
        from = comma + 1;
    }
    return items;
}

/// Makes the positions for scanning a whole sheet with one camera: a grid of views over the usable area, stored as
/// positions with the camera's iris and flashes, a base list in grid order and an ordered list in the visiting order
/// of `AutoMode`, and the configuration it was computed from, so that an unchanged one is not computed again.
class autoscan : public vorn::applobjct {
    enum State {
        stIni,
        stFault,
        stReady,
        stOperational,
        stChkFlash,
        stIdle,
        stListRegister,
        stBaseListRegister,
        stLoadConfig,
        stClearConfig,
        stErasePos,
        stCalculate,
        stStoreNextPos,
        stStorePos,
        stStoreBaseList,
        stOrderList,
        stStoreList,
        stStoreConfig
    };
    // Both list ports answer with evListRsp, and the position store and the database both with
    // evDataRsp. This is unambiguous only because each state waits for one request.
    enum Event { evListRsp = vorn::firstClassEvent, evDataRsp, evFault };

    Port<iposdata::Client> PosData{this, "PosData", required, {.cbRespond = on(&autoscan::PosData_cbRespond)}};
    Port<ilistdata::Client> ListPort{this, "ListPort", required, {.cbRespond = on(&autoscan::ListPort_cbRespond)}};
    Port<ilistdata::Client> BaseListPort{
        this, "BaseListPort", required, {.cbRespond = on(&autoscan::BaseListPort_cbRespond)}};
    Port<idatabase::Client> DataPort{this, "DataPort", required, {.cbRespond = on(&autoscan::DataPort_cbRespond)}};
    Attr<Str> JobDataBase{this, "JobDataBase", required};
    Attr<Str> CfgTable{this, "CfgTable", required};
    Attr<Str> CfgKey{this, "CfgKey", required};
    Attr<Str> CamId{this, "CamId", required};
    Attr<double> SheetW{this, "SheetW", {.init = 500.0, .min = 0.0, .max = 99999.0}};
    Attr<double> SheetH{this, "SheetH", {.init = 800.0, .min = 0.0, .max = 99999.0}};
    Attr<double> Resolution{this, "Resolution", {.init = 200.0, .min = 0.0, .max = 99999.0}};
    Attr<double> Overlap{this, "Overlap", {.init = 0.0, .min = 0.0, .max = 1.0}};
    Attr<Mrcrd> FlashCfg{this, "FlashCfg", {.columns = {FlashCfgDef::Id, FlashCfgDef::Type, FlashCfgDef::CamId}}};
    Attr<double> BoundLeft{this, "BoundLeft", {.init = 0.0, .min = 0.0, .max = 99999.0}};
    Attr<double> BoundRight{this, "BoundRight", {.init = 0.0, .min = 0.0, .max = 99999.0}};
    Attr<double> ChaWidth{this, "ChaWidth", {.init = 0.0, .min = 0.0, .max = 99999.0}};
    // Only -1 has an effect of its own, reversing the rows of the grid; 0 and 1 both keep them as
    // computed.
    Attr<std::int16_t> PosOrder{this, "PosOrder", {.init = 1, .min = -1, .max = 1}};
    Attr<vorn::Dpnt> CamViewSize{this, "CamViewSize", {.init = {220.0, 176.0}}};
    Attr<Str> AutoMode{this, "AutoMode", {.init = "autox"}};
    Attr<Mrcrd> XDir{this, "XDir", {.columns = {DirDef::Id, DirDef::Direction}}};
    Attr<Mrcrd> YDir{this, "YDir", {.columns = {DirDef::Id, DirDef::Direction}}};
    Attr<Mrcrd> KX{this, "KX", {.columns = {DirDef::Id, DirDef::Direction}}};
    Attr<Mrcrd> KY{this, "KY", {.columns = {DirDef::Id, DirDef::Direction}}};
    Attr<Mrcrd> FlashAutoScan{
        this,
        "FlashAutoScan",
        {.columns = {FlashAutoScanDef::FlashId, FlashAutoScanDef::FlashIntensity, FlashAutoScanDef::CamId}}};
    Attr<Mrcrd> DovCamera{this, "DovCamera", {.columns = {DovCameraDef::CamId, DovCameraDef::Iris}}};

    int code = 0;       ///< of the last answer
    bool fault = false; ///< a step that completes at once has failed
    // Remembers a change of `PosOrder` until `new_config` looks at it, as the stored configuration
    // has no column that would show the difference.
    bool orderChanged = false;
    bool firstPos = false;
    vorn::Strpair archtbl;
    // The mirrors are handed to the list ports at registration. The work is done on `orderedList`
    // and `baseList`, which are copied from them when the register states are left.
    Mrcrd orderedMirror{ilistdata::rdfIdxValList()};
    Mrcrd baseMirror{ilistdata::rdfIdxValList()};
    // Filled in by the position store, so it holds the new number only once evDataRsp has come.
    std::int32_t newPosId = 0;
    // Grid size, set either by `enter_stCalculate` or from the stored configuration; ordering
    // needs it in both cases.
    int nx = 0, ny = 0;
    Mrcrd gridCamData{iposdata::rdfVlCamera()};
    Mrcrd posCamData{iposdata::rdfVlCamera()};
    Mrcrd flashData{flashBuf()};
    Mrcrd viewData{iposdata::rdfViewBuf()};
    Mrcrd baseList{ilistdata::rdfIdxValList()};
    Mrcrd orderedList{ilistdata::rdfIdxValList()};
    std::size_t gridRow = 0; ///< the row of `gridCamData` and `baseList` being stored, or `baseList`'s being erased
    Mrcrd scanConfig{tables::rdfAutoScanBuf()};
    // A member because the request gets its address and is answered only later.
    dbacccont accesses;

    // Loading and erasing use the same selection, so the row that is replaced is the one that was
    // compared.
    Str selection() const { return "[]\nKey\n" + *CfgKey; }

    void attr_postupd() override {
        archtbl = {*JobDataBase, *CfgTable};
        const auto moved = [](const Attr<double>& value) { return *value != value.previous(); };
        const auto slightly = [](double before, double now) {
            // Counts as changed only if the difference reaches the rounding size of a double
            // relative to the larger value. Around 220 the limit is about 4.9e-14, so the
            // neighbouring double, some 2.8e-14 away, passes as equal.
            return before != now &&
                   std::fabs(now - before) >= std::max(std::fabs(now), std::fabs(before)) * 2.220446049250313e-16;
        };
        const vorn::Dpnt view = *CamViewSize, before = CamViewSize.previous();
        if (PosOrder.changed())
            orderChanged = true;
        // Whatever enters the grid, the flashes, the iris or the order is checked here. The change
        // takes stOperational through its exit and entry, which drops open requests and starts
        // again at stChkFlash.
        if (moved(Resolution) || moved(Overlap) || moved(SheetW) || moved(SheetH) || moved(BoundLeft) ||
            moved(BoundRight) || moved(ChaWidth) || FlashCfg.changed() || AutoMode.changed() ||
            slightly(before.x, view.x) || slightly(before.y, view.y) || FlashAutoScan.changed() ||
            DovCamera.changed() || PosOrder.changed())
            rsc_change();
    }

    void respond(std::int16_t status, Event done) {
        code = status;
        // A negative status is a failure whichever request it answers; zero and positive values
        // both count as success.
        fsm_event(status < 0 ? evFault : done);
    }
    void PosData_cbRespond(std::int16_t status) {
        diagn(".PosData_cbRespond %d\n", status);
        respond(status, evDataRsp);
    }
    void ListPort_cbRespond(std::int16_t status) {
        diagn(".ListPort_cbRespond %d\n", status);
        respond(status, evListRsp);
    }
    void BaseListPort_cbRespond(std::int16_t status) {
        diagn(".BaseListPort_cbRespond %d\n", status);
        respond(status, evListRsp);
    }
    void DataPort_cbRespond(std::int16_t status) {
        diagn(".DataPort_cbRespond %d\n", status);
        respond(status, evDataRsp);
    }
    /// A request that cannot be sent is a failed one.
    void sent(int status) {
        // Without this the state would wait for an answer that never comes.
        if (status < 0)
            respond(-1, evFault);
    }

    /// The combined key of the camera and its flashes over half intensity names the iris; a camera without a row
    /// of its own gets 0.
    double iris() const {
        Str key = *CamId;
        // Flashes are appended in row order, so the keys in `DovCamera` must list them in the same
        // order. Camera "C1" with F1 at 0.8 and F2 at 0.3 gives the key "C1!F1".
        for (const auto row : *FlashAutoScan)
            if (row[FlashAutoScanDef::CamId] == *CamId && row[FlashAutoScanDef::FlashIntensity] > 0.5)
                key += "!" + row[FlashAutoScanDef::FlashId];
        // The lookup for the combination comes first; the plain camera key is only the fallback.
        // Without a flash over 0.5 the two keys are the same.
        auto found = (*DovCamera)[DovCamera->find(DovCameraDef::CamId, key)];
        if (found)
            diagn(".autoscan_get_iris(): found key %s!\n", key);
        else
            found = (*DovCamera)[DovCamera->find(DovCameraDef::CamId, *CamId)];
        if (!found)
            diagn(".autoscan_get_iris(): FAILED for key %s!\n", *CamId);
        const double value = found ? found[DovCameraDef::Iris] : 0.0;
        diagn(".autoscan_get_iris(): iris=%lf\n", value);
        return value;
    }

    vorn::Mstr flashCombination() const {
        diagn(".autoscan_getCombi\n");
        vorn::Mstr combination;
        // Any intensity above 0 counts here, so a flash at 0.3 is part of the stored combination
        // although it does not affect the iris key.
        for (const auto row : *FlashAutoScan)
            if (row[FlashAutoScanDef::CamId] == *CamId && row[FlashAutoScanDef::FlashIntensity] > 0)
                combination.push_back(row[FlashAutoScanDef::FlashId]);
        return combination;
    }

    bool chk_flash() const {
        // A camera without a configured flash is not scanned: the machine goes to stIdle and
        // leaves positions, lists and configuration untouched.
        if (FlashCfg->contains(FlashCfgDef::CamId, *CamId))
            return true;
        diagn(".autoscan_chk_flash(): %s  ERROR\n", *CamId);
        return false;
    }

    // Without an ordered list the stored configuration proves nothing, so it is not even loaded
    // and everything is computed anew.
    bool orderedListEmpty() const { return orderedMirror.empty(); }

    bool new_config() {
        diagn(".autoscan_new_config() size=%d\n", scanConfig.size());
        // No row means that no run was completed for this key, since `enter_stClearConfig` removes
        // it first and `enter_stStoreConfig` writes it last.
        if (scanConfig.empty())
            return true;
        const auto row = scanConfig[0];
        // Taken over before the comparison: if only the order has changed, stCalculate is skipped
        // and `enter_stOrderList` needs the size of the stored grid.
        nx = row[Config::DimX];
        ny = row[Config::DimY];
        diagn(".autoscan_new_config()  cam=%s\t Res=%f W=%f  H=%f\n", row[Config::CamId], row[Config::Resolution],
              row[Config::SheetW], row[Config::SheetH]);
        diagn(".autoscan_checkFlash\n");
        diagn(".autoscan_checkFlash ConfigBuf SelFlash: %s\n", row[Config::SelFlash]);
        const vorn::Mstr stored = splitAtCommas(row[Config::SelFlash]), current = flashCombination();
        // The flashes are compared as sets, so "a,b" and "b,a" are the same scan. The mode is left
        // out on purpose of this test, because `new_order` handles it without new positions.
        const bool same =
            row[Config::CamId] == *CamId && row[Config::Resolution] == *Resolution &&
            row[Config::Overlap] == *Overlap && row[Config::SheetW] == *SheetW && row[Config::SheetH] == *SheetH &&
            row[Config::BoundLeft] == *BoundLeft && row[Config::BoundRight] == *BoundRight &&
            row[Config::ChaWidth] == *ChaWidth && row[Config::Iris] == iris() &&
            std::set(stored.begin(), stored.end()) == std::set(current.begin(), current.end()) && !orderChanged;
        // Reset only after it has entered the result, so one change of `PosOrder` causes one new
        // computation.
        orderChanged = false;
        return !same;
    }

    bool new_order() const {
        diagn(".autoscan_new_order() size=%d\n", scanConfig.size());
        // Asked after `new_config` has said no. A different mode then only sorts the existing base
        // list again, and no position is erased or stored.
        return scanConfig.empty() || scanConfig.get(0, Config::AutoMode) != *AutoMode;
    }

    // For steps that send no request and so get no answer: evTrans leaves them by itself, and this
    // guard turns it towards stFault.
    bool faulted() const { return fault; }

    void enter_stOperational() {
        diagn(".enter_stOperational() \n");
        // A restart must not inherit the failure of the previous pass, or the first guard that
        // asks `faulted` would end it in stFault.
        fault = false;
    }

    /// An answer of a request sent before a change would be taken for one sent after it.
    void leave_stOperational() {
        diagn(".leave_stOperational() \n");
        PosData.abort();
        ListPort.abort();
        BaseListPort.abort();
        DataPort.abort();
    }

    void enter_stListRegister() {
        diagn(".enter_stListRegister() \n");
        sent(ListPort.register_(&orderedMirror));
    }
    void leave_stListRegister() {
        diagn(".leave_stListRegister() \n");
        // Runs when the answer has come. From here on the erase and sort steps work on this copy
        // and not on the record that the port was given.
        orderedList = orderedMirror;
    }
    void enter_stBaseListRegister() {
        diagn(".enter_stBaseListRegister() \n");
        sent(BaseListPort.register_(&baseMirror));
    }
    void leave_stBaseListRegister() {
        diagn(".leave_stBaseListRegister() \n");
        baseList = baseMirror;
    }

    void enter_stLoadConfig() {
        diagn(".enter_stLoadConfig() \n");
        // Emptied before the query, so that a key without a stored row is recognised by the empty
        // record and not mistaken for the previous result.
        scanConfig = Mrcrd(tables::rdfAutoScanBuf());
        sent(DataPort.query(0, archtbl, selection(), &scanConfig));
    }

    void saveConfig() {
        accesses.clear();
        // Erasing before inserting replaces the row. With an empty `scanConfig` nothing is
        // inserted, and the call just deletes.
        accesses.erase(archtbl, selection()).insert(archtbl, scanConfig);
        sent(DataPort.access(0, &accesses));
    }

    void enter_stClearConfig() {
        diagn(".enter_stClearConfig() \n");
        // The configuration goes before the first position is touched. If the run breaks off
        // halfway, the next one finds no row and computes everything again instead of relying on
        // an incomplete set.
        scanConfig = Mrcrd(tables::rdfAutoScanBuf());
        saveConfig();
    }

    // Guard that also sets up the erase loop. False means that there are no old positions, and the
    // computation follows directly.
    bool autoscan_first() {
        gridRow = 0;
        return !baseList.empty();
    }
    // A guard with a side effect: each call moves on one row, so it may be evaluated only once per
    // answer. With three rows it returns true for rows 1 and 2 and then false; the first test
    // keeps `gridRow` from running past the end.
    bool autoscan_next() { return gridRow < baseList.size() && ++gridRow < baseList.size(); }

    void enter_stErasePos() {
        diagn(".enter_stErasePos() \n");
        const std::int32_t posId = baseList.get(gridRow, List::Value);
        diagn(".autoscan_del_pos.posid=%d\n", posId);
        // A failed erase does not stop the run: the evFault rows of stErasePos move on to the next
        // row just as a success does, so a position that no longer exists is passed over.
        sent(PosData.erase_data(posId));
    }

    void enter_stCalculate() {
        diagn(".enter_stCalculate() \n");
        const double viewIris = iris();
        const scan::Sheet sheet{*SheetW, *SheetH, *BoundLeft, *BoundRight, *ChaWidth};
        const std::optional<scan::Grid> grid = scan::grid(sheet, *Resolution, *Overlap, *CamViewSize);
        // No grid can be laid with these values. Nothing is sent in this state, so the failure is
        // left in `fault` for the evTrans guard. The old positions and the configuration have
        // already been dealt with by then.
        if (!grid) {
            diagn(".autoscan_calculate(): grid out of range\n");
            fault = true;
            return;
        }
        diagn(".autoscan_calculate(): W=%f H=%f x_cam=%f y_cam=%f\n", grid->usableW, grid->usableH, grid->camW,
              grid->camH);
        diagn(".autoscan_calculate(): Nx=%d Ny=%d  dx=%f dy=%f \n", grid->nx, grid->ny, grid->dx, grid->dy);
        const int count = grid->nx * grid->ny;
        gridCamData = Mrcrd(iposdata::rdfVlCamera(), std::size_t(count));
        for (int j = 0; j < grid->ny; ++j)
            for (int i = 0; i < grid->nx; ++i) {
                // Row by row over the sheet. In a grid of 3 by 2 the view i=1, j=0 has number 1;
                // with `PosOrder` -1 it goes to row 6 - 1 - 1 = 4, so the last view comes first.
                const int number = j * grid->nx + i;
                setCamData(std::size_t(*PosOrder == -1 ? count - 1 - number : number), scan::view(*grid, i, j),
                           viewIris);
            }
        nx = grid->nx;
        ny = grid->ny;
        createViewData();
        createFlashData();
        // Tells `next_pos` that its next call starts a new series and does not continue one.
        firstPos = true;
    }

    /// From sheet to tool coordinates by the camera's directions, then to stored ones by its signs.
    void setCamData(std::size_t row, const vorn::Drect& rect, double viewIris) {
        diagn(".pf_to_tool pf l=%f t=%f r=%f b=%f\n", rect.x0, rect.y0, rect.x1, rect.y1);
        // A missing row or value gives 0, which the divisions below treat as 1, so a camera
        // without a direction keeps the sheet's coordinates. `KX` and `KY` are stricter and must
        // be present.
        const auto sign = [&](const Mrcrd& table) {
            const auto found = table[table.find(DirDef::Id, *CamId)];
            return found ? found.tryGet(DirDef::Direction).value_or(0) : std::int16_t(0);
        };
        const std::int16_t dX = sign(*XDir), dY = sign(*YDir);
        diagn(".xpf_to_xtool %s XDir=%d SheetOffsX=%f\n", *CamId, dX, 0.0);
        const double w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
        // Only the centre is mirrored, and the size is added again afterwards, so x0 stays below
        // x1. A view from 0 to 220 with direction -1 has its centre moved from 110 to -110 and
        // becomes -220 to 0.
        const double cx = (rect.x0 + rect.x1) / 2 / (dX != 0 ? dX : 1);
        const double cy = (rect.y0 + rect.y1) / 2 / (dY != 0 ? dY : 1);
        const vorn::Drect tool{cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
        diagn(".pf_to_tool mach l=%f t=%f r=%f b=%f \n", tool.x0, tool.y0, tool.x1, tool.y1);
        bool failed = false;
        // Both factors are checked before the result is used, so the trace names each faulty one.
        const auto check = [&](const Mrcrd& table, const char* name) {
            const Direction direction = directionOf(table, *CamId);
            if (direction.fault != Direction::Fault::none) {
                diagn(".tool_to_store FAULT - parameter %s %s\n", name,
                      direction.fault == Direction::Fault::missing ? "missing" : "range");
                failed = true;
            }
            return direction.sign;
        };
        const std::int16_t kx = check(*KX, "KX"), ky = check(*KY, "KY");
        diagn(".xtool_to_xstore %s KX=%d SheetOffsX=%f\n", *CamId, kx, 0.0);
        diagn(".ytool_to_ystore %s KY=%d\n", *CamId, ky);
        // With a faulty factor the row gets an empty rectangle instead of one computed from a
        // wrong sign.
        const vorn::Drect stored = failed ? vorn::Drect{0, 0, 0, 0} : machineToProduct(tool, kx, ky, 0.0);
        gridCamData.set(row, Camera::SrcKey, *CamId);
        gridCamData.set(row, Camera::CamRect, stored);
        gridCamData.set(row, Camera::Iris, viewIris);
        diagn(".%d.CamData.SrcKey=%s\t \n", row, *CamId);
        diagn(".%d.CamData.CamRect=(%f,%f,%f,%f)\n", row, stored.x0, stored.y0, stored.x1, stored.y1);
        diagn(".%d.CamData.Iris=%f\n", row, viewIris);
    }

    void createViewData() {
        viewData = Mrcrd(iposdata::rdfViewBuf());
        // The camera has a single view covering the whole picture, so it is its own predecessor
        // and successor.
        viewData.append()
            .set(iposdata::ViewBuf::SrcKey, *CamId)
            .set(iposdata::ViewBuf::ViewName, fullView)
            .set(iposdata::ViewBuf::PrevView, fullView)
            .set(iposdata::ViewBuf::NextView, fullView)
            .set(iposdata::ViewBuf::SrcRect, fullRect)
            .set(iposdata::ViewBuf::DstRect, fullRect);
        diagn(".autoscan_create_viewdata Key=%s\tName=%s \n", *CamId, fullView);
    }

    /// Every flash of the camera, at full intensity where the scan uses it and off elsewhere.
    void createFlashData() {
        diagn(".autoscan_create_flashdata \n");
        flashData = Mrcrd(flashBuf());
        for (const auto flash : *FlashCfg) {
            if (flash[FlashCfgDef::CamId] != *CamId)
                continue;
            // The link between the tables is the flash's `Type` here and `FlashId` in
            // `FlashAutoScan`; the `Id` column of the configuration plays no part.
            const Str name = flash[FlashCfgDef::Type];
            diagn(".autoscan_getIntensity\n");
            double found = 0;
            bool lit = false;
            for (const auto row : *FlashAutoScan)
                if (row[FlashAutoScanDef::FlashId] == name && row[FlashAutoScanDef::CamId] == *CamId) {
                    found = row[FlashAutoScanDef::FlashIntensity];
                    lit = found > 0;
                    // The first matching row decides, even if it holds 0 and a later one does not.
                    break;
                }
            diagn(".autoscan_getIntensity ret: %i intensity: %le\n", int(lit), found);
            // The configured strength is not passed on: 0.3 and 0.9 are both stored as 1.0, and a
            // flash without a row in `FlashAutoScan` is stored as 0.0.
            const double intensity = lit ? 1.0 : 0.0;
            flashData.append()
                .set(iposdata::VlFlash::SrcKey, *CamId)
                .set(vorn::Field<std::int16_t>{"SrcTyp"}, std::int16_t(0))
                .set(iposdata::VlFlash::Name, name)
                .set(iposdata::VlFlash::Intensity, intensity);
            diagn(".autoscan_create_flashdata Key=%s\t Name=%s Intensity: %f\n", *CamId, name, intensity);
        }
    }

    // Guard of stStoreNextPos that also moves `gridRow`, so it may be evaluated only once per
    // pass. For six views it returns true six times, with rows 0 to 5, and false on the seventh
    // call, which leads on to storing the base list.
    bool next_pos() {
        if (firstPos) {
            // The old list is replaced only now, because the erase loop still needed its numbers.
            // The new one gets all its rows at once, and `list_elm` fills them by index.
            baseList = Mrcrd(ilistdata::rdfIdxValList(), std::size_t(nx * ny));
            gridRow = 0;
            firstPos = false;
            return !gridCamData.empty();
        }
        if (gridRow < gridCamData.size())
            ++gridRow;
        return gridRow < gridCamData.size();
    }

    void enter_stStorePos() {
        diagn(".enter_stStorePos() \n");
        // One camera row per request, while the flash and view rows are the same for all
        // positions. The image and thumbnail records stay empty, as no picture has been taken yet.
        posCamData = Mrcrd(iposdata::rdfVlCamera());
        posCamData.append(gridCamData[gridRow]);
        sent(PosData.store_data(&newPosId, posCamData, flashData, viewData, Mrcrd(iposdata::rdfImgBuf()),
                                Mrcrd(iposdata::rdfThumbBuf()), Mrcrd()));
    }

    void list_elm() {
        // Runs as the action of evDataRsp, before `next_pos` moves `gridRow` on and before the
        // next request can overwrite `newPosId`.
        baseList.set(gridRow, List::Value, newPosId);
        diagn(".autoscan_list_elm(): [%d] <- posid=%d\n", gridRow, newPosId);
    }

    void enter_stStoreBaseList() {
        diagn(".enter_stStoreBaseList() size=%d\n", baseList.size());
        sent(BaseListPort.list_store(baseList));
    }

    void enter_stOrderList() {
        diagn(".enter_stOrderList() \n");
        diagn(".enter_stOrderList()\n");
        orderedList = Mrcrd(ilistdata::rdfIdxValList());
        // The numbers are rows of `baseList`, and the range test skips those it does not have.
        // That matters when the list and the grid size were loaded from storage and not computed
        // in this run.
        for (const std::size_t number : scan::visitingOrder(*AutoMode, nx, ny))
            if (number < baseList.size())
                orderedList.append()
                    .set(List::Idx, std::int32_t(orderedList.size() + 1))
                    .set(List::Value, baseList.get(number, List::Value));
    }

    void enter_stStoreList() {
        diagn(".enter_stStoreList() size=%d\n", orderedList.size());
        sent(ListPort.list_store(orderedList));
    }

    void enter_stStoreConfig() {
        diagn(".enter_stStoreConfig() \n");
        const vorn::Mstr combination = flashCombination();
        Str joined;
        // The separator goes before each name except the first, so no flash gives an empty text,
        // which `splitAtCommas` turns back into no items.
        for (const Str& flash : combination)
            joined += (joined.empty() ? "" : ",") + flash;
        diagn(".enter_stStoreConfig() SelFlash: %s\n", joined);
        // Written only after the positions and both lists are stored, so the existence of this row
        // marks the set as complete. It holds the values that `new_config` and `new_order` compare
        // next time.
        scanConfig = Mrcrd(tables::rdfAutoScanBuf());
        scanConfig.append()
            .set(Config::Key, *CfgKey)
            .set(Config::CamId, *CamId)
            .set(Config::Resolution, std::min(*Resolution, CamViewSize->x))
            .set(Config::Overlap, *Overlap)
            .set(Config::SheetW, *SheetW)
            .set(Config::SheetH, *SheetH)
            .set(Config::BoundLeft, *BoundLeft)
            .set(Config::BoundRight, *BoundRight)
            .set(Config::ChaWidth, *ChaWidth)
            .set(Config::DimX, std::int32_t(nx))
            .set(Config::DimY, std::int32_t(ny))
            .set(Config::Iris, iris())
            .set(Config::AutoMode, *AutoMode)
            .set(Config::SelFlash, joined);
        saveConfig();
    }

    void enter_stFault() { diagn(".enter_stFault()\n"); }
    void enter_stIdle() { diagn(".enter_stIdle() \n"); }

    // stStoreNextPos and stStorePos form a loop, one round per view. stChkFlash and stStoreNextPos
    // have no entry function; they exist only to choose a way by their guards.
    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = autoscan;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stFault,            top,           leaf,                &T::enter_stFault},
            {stReady,            top,           initial(stOperational)},
            {stOperational,      stReady,       initial(stChkFlash), &T::enter_stOperational, &T::leave_stOperational},
            {stChkFlash,         stOperational},
            {stIdle,             stOperational, leaf,                &T::enter_stIdle},
            {stListRegister,     stOperational, leaf,                &T::enter_stListRegister, &T::leave_stListRegister},
            {stBaseListRegister, stOperational, leaf,                &T::enter_stBaseListRegister,
                                                                     &T::leave_stBaseListRegister},
            {stLoadConfig,       stOperational, leaf,                &T::enter_stLoadConfig},
            {stClearConfig,      stOperational, leaf,                &T::enter_stClearConfig},
            {stErasePos,         stOperational, leaf,                &T::enter_stErasePos},
            {stCalculate,        stOperational, leaf,                &T::enter_stCalculate},
            {stStoreNextPos,     stOperational},
            {stStorePos,         stOperational, leaf,                &T::enter_stStorePos},
            {stStoreBaseList,    stOperational, leaf,                &T::enter_stStoreBaseList},
            {stOrderList,        stOperational, leaf,                &T::enter_stOrderList},
            {stStoreList,        stOperational, leaf,                &T::enter_stStoreList},
            {stStoreConfig,      stOperational, leaf,                &T::enter_stStoreConfig},
        };
        // After stBaseListRegister there are three ways: compute all through stClearConfig, only
        // sort again through stOrderList, or go to stIdle if nothing has changed. Guarded rows
        // precede the plain row for the same event, so `new_config` is asked before `new_order`.
        // evFault ends in stFault from every requesting state except stErasePos.
        static constexpr auto transitions = join(resourceRows<T, State>({.fault = stFault, .ready = stReady}), rowsOf<Transition<T, State>>({
            {stOperational,      evRscChange, stOperational},
            {stChkFlash,         evTrans,     stListRegister,     when(&T::chk_flash)},
            {stChkFlash,         evTrans,     stIdle},
            {stListRegister,     evListRsp,   stBaseListRegister},
            {stBaseListRegister, evListRsp,   stClearConfig,      when(&T::orderedListEmpty)},
            {stBaseListRegister, evListRsp,   stLoadConfig},
            {stLoadConfig,       evDataRsp,   stClearConfig,      when(&T::new_config)},
            {stLoadConfig,       evDataRsp,   stOrderList,        when(&T::new_order)},
            {stLoadConfig,       evDataRsp,   stIdle},
            {stClearConfig,      evTrans,     stFault,            when(&T::faulted)},
            {stClearConfig,      evDataRsp,   stErasePos,         when(&T::autoscan_first)},
            {stClearConfig,      evDataRsp,   stCalculate},
            {stErasePos,         evDataRsp,   stErasePos,         when(&T::autoscan_next)},
            {stErasePos,         evDataRsp,   stCalculate},
            {stErasePos,         evFault,     stErasePos,         when(&T::autoscan_next)},
            {stErasePos,         evFault,     stCalculate},
            {stCalculate,        evTrans,     stFault,            when(&T::faulted)},
            {stCalculate,        evTrans,     stStoreNextPos},
            {stStoreNextPos,     evTrans,     stStorePos,         when(&T::next_pos)},
            {stStoreNextPos,     evTrans,     stStoreBaseList},
            {stStorePos,         evDataRsp,   stStoreNextPos,     then(&T::list_elm)},
            {stStoreBaseList,    evListRsp,   stOrderList},
            {stOrderList,        evTrans,     stFault,            when(&T::faulted)},
            {stOrderList,        evTrans,     stStoreList},
            {stStoreList,        evListRsp,   stStoreConfig},
            {stStoreConfig,      evTrans,     stFault,            when(&T::faulted)},
            {stStoreConfig,      evDataRsp,   stIdle},
            {stListRegister,     evFault,     stFault},
            {stBaseListRegister, evFault,     stFault},
            {stLoadConfig,       evFault,     stFault},
            {stOrderList,        evFault,     stFault},
            {stStoreConfig,      evFault,     stFault},
            {stClearConfig,      evFault,     stFault},
            {stCalculate,        evFault,     stFault},
            {stStorePos,         evFault,     stFault},
            {stStoreBaseList,    evFault,     stFault},
            {stStoreList,        evFault,     stFault},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_autoscan = vorn::applclass<autoscan>("autoscan");

// What the history browser and the reference tool add to the monitor procedure: the operator's selection, locked
// while some monitor's procedure may not run, the coordinates of the printed sheet, and the goto procedure that sends
// the web video camera to the camera position of a selected item. Store coordinates are those of the positions and
// the album, tool coordinates those of the positioning tool and the preset servers, print-format coordinates those of
// the panel's sheet; the print-format x is measured from `SheetOffsX`.
#pragma once

#include "ifaces/vistral_ifc/iposdata.hpp"
#include "ifaces/vistral_ifc/iposprst.hpp"
#include "plugins/dov_plugin/monitors/monitor_tool.hpp"

#include <map>
#include <optional>

namespace monitors {

/// The events of the goto procedure.
enum GotoEvent { evPosRsp, evPrstRsp, evPrstReady, evPrstFault };

namespace PSDef {
inline constexpr vorn::Field<vorn::Str> Id{"Id"};
inline constexpr vorn::Field<vorn::Str> PrintSide{"PrintSide"};
} // namespace PSDef

/// Where an item lies on the panel's sheet: in the first slot for the first print side, else in the second.
struct SheetPlace {
    vorn::Str side1, side2;
    vorn::Drect rect1{}, rect2{};
};

/// What the browser shows of one item.
struct BrowserItem {
    SheetPlace place;
    vorn::Str sheetText;
    vorn::image thumbnail;
    vorn::Str posId, srcKey;
    vorn::Mstrpair info;
};

class BrowserTool : public MonitorTool {
protected:
    explicit BrowserTool(vorn::Str key);

    Attr<vorn::Str> GotoProc{this, "GotoProc", required};
    Attr<vorn::Str> ImageTbl{this, "ImageTbl"}; ///< the names of the containers that the panel asks for
    Attr<vorn::Str> RectTbl{this, "RectTbl"};
    Attr<vorn::Str> ItemTbl{this, "ItemTbl"};
    Attr<vorn::Mstrpair> CamPrstAss{this, "CamPrstAss"}; ///< camera key, preset server name
    Attr<vorn::Mrcrd> XDir, YDir, KX, KY;
    Attr<double> SheetOffsX{this, "SheetOffsX", {.init = 0.0, .min = -999999.0, .max = 999999.0}, restarts};
    Attr<vorn::Mrcrd> PrintSideCfg{this, "PrintSideCfg", {.columns = {PSDef::Id, PSDef::PrintSide}}, restarts};
    MultiPort<iposdata::Client> mcpPos;    ///< named by numbers: a position goes to the first above it
    MultiPort<iposprst::Client> mcpPreset; ///< not a resource; its opens and closes change `prstOpen`

    /// Called whenever what the panel may do has changed: the lock, the preset servers, the goto level.
    virtual void UpdateIacts() = 0;
    /// The lock began: the tool deselects everything and tells the panel.
    virtual void blockSelection() = 0;

    /// The states that every browser has: the preset servers are looked at when the resources are ready, and the
    /// panel is told what it may do as the servers open.
    void enter_stRscReady() {
        diagn(".enter_stRscReady\n");
        updatePrstOpen();
    }
    void enter_stOperational() {
        UpdateIacts();
        svrp_open();
    }

    // Coordinates.
    /// Nothing, traced, without a `KX` and `KY` row of ±1 for the camera.
    std::optional<vorn::Drect> store_to_tool(const vorn::Drect& store, const vorn::Str& camera) const;
    vorn::Drect calc_sheetrect(const vorn::Drect& tool, const vorn::Str& camera) const;
    /// Nothing when the camera has no `PrintSideCfg` row, or its rectangle cannot be converted.
    std::optional<SheetPlace> sheetPlace(const vorn::Drect& store, const vorn::Str& camera) const;

    /// Answers a value query of the item, rectangle or thumbnail container for the items `names`; -1 for another
    /// container, or when the answer cannot take the rows. An item without data is "???" at (0, 0, 0, 0).
    int answerItems(const vorn::Mstr& names, const vorn::Str& container, vorn::Dpnt sheetDim,
                    vorn::Mrcrd& answer) const;

    // The goto procedure.
    void enter_stGotoProcBegin();
    void saveGotoProc();
    void enter_stGotoRun();
    /// Asks the position-data server of `posId`; `who` names the tool in the trace.
    void queryPosData(int32_t posId, const char* who);
    void enter_stSetPos();
    void enter_stGotoHalt();
    bool gotoMayRun() const { return prstOpen && gotoProc.level() == icopctrl::Level::lvRun; }
    bool posFailed() const { return posCode < 0; }
    bool noCamera() const { return camera.empty(); }
    bool prstFailed() const { return prstCode < 0; }
    void updatePrstOpen();
    void clearPosData();
    /// `CamPrstAss` names only configured preset servers.
    bool presetsConfigured() const;

    bool channelLevel(Channel& channel) override;
    const CopProcess* gotoProcess() const override { return &gotoProc; }
    void leaveGoto();

    std::map<vorn::Str, BrowserItem> items; ///< by the browser's item name
    CopProcess gotoProc;
    bool prstOpen = false;
    bool selectionLocked = false;
    vorn::Mrcrd camera{iposdata::rdfVlCamera()}, flash{iposdata::rdfVlFlash()}, view{iposdata::rdfViewBuf()},
        picture{iposdata::rdfImgBuf()}; ///< the position data of the goto
    int16_t posCode = 0, prstCode = 0;
};

} // namespace monitors

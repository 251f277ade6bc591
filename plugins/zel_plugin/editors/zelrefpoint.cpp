#include "ifaces/zel_ifc/izelctrl.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/zel_plugin/classes.hpp"
#include "plugins/zel_plugin/editors/sheet_view.hpp"

namespace {

using vorn::Drect;
using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Str;

constexpr const char* anchorItem = "mask_1";

/// The editor of the alignment's anchor: one rectangle on the format, which the central control keeps.
class zelrefpoint : public vorn::applobjct {
    enum State { stIni, stRscFault, stRscReady, stOperational, stIdle, stSendMaskData };
    enum Event { evSendMaskData, evZelRsp, evZelFail };

    Port<izelsenspara::Client> scpZelSensParam{this, "scpZelSensParam", required};
    Port<izelctrl::Client> scpZelctrl{
        this, "scpZelctrl", required, {.cbRespond = raise(evZelRsp, evZelFail), .cbAnchor = on(&zelrefpoint::reread)}};

    vorn::Activator StartIf{this, "StartIf", {.onActivate = on(&zelrefpoint::reread)}, {.role = required}};
    vorn::Activator StoreIf{this, "StoreIf", {.onActivate = on(&zelrefpoint::StoreIf_onActivate)}, {.role = required}};
    vorn::Activator MaskDelIf{this,
                              "MaskDelIf",
                              {.onActivate = on(&zelrefpoint::MaskDelIf_onActivate)},
                              {.enabled = false, .role = required}};
    vorn::Sheet MaskBrwIf{this,
                          "MaskBrwIf",
                          {.onQryState = on(&zelrefpoint::MaskBrwIf_onQryState),
                           .onQryValue = on(&zelrefpoint::MaskBrwIf_onQryValue),
                           .onUpdValue = on(&zelrefpoint::MaskBrwIf_onUpdValue),
                           .onGetItemList = on(&zelrefpoint::items),
                           .onGetStateDiff = on(&zelrefpoint::items),
                           .onGetValueDiff = on(&zelrefpoint::items),
                           .onGetSheetDim = [this] { return format; },
                           .onGetCylWidth = [this] { return format.x; }},
                          {.role = required}};
    vorn::Pointer MaskPointIf{
        this, "MaskPointIf", {.onDeliver = on(&zelrefpoint::MaskPointIf_onDeliver)}, {.role = required}};

    sheet::CameraDirection camera{this};
    Attr<double> SheetOffsX{this, "SheetOffsX", {.min = -999999, .max = 999999}}; // no effect
    Attr<bool> Konter{this, "Konter"};                                            // no effect
    Attr<vorn::Lpnt> MaskDimDefault{this, "MaskDimDefault", {.init = {1, 99999}}};
    Attr<vorn::Lpnt> MaskDimMax{this, "MaskDimMax", {.init = {1, 99999}}};

    Drect anchor;         ///< all zero for none
    bool changed = false; ///< edited since the last store
    vorn::Dpnt format;

    void attr_postupd() override {
        if (camera.changed())
            diagn("._attr_postupd(): rsc_change evt \n");
    }

    bool hasAnchor() const { return anchor != Drect{}; }
    Mstr items() const { return hasAnchor() ? Mstr{anchorItem} : Mstr{}; }

    void show(const Drect& rect) {
        anchor = rect;
        MaskBrwIf.list();
        MaskBrwIf.value();
        MaskDelIf.enable(hasAnchor());
    }

    void edit(const Drect& rect) {
        changed = true;
        show(rect);
    }

    void reread() { show(scpZelctrl.getAnchor().value_or(Drect{})); }

    void StoreIf_onActivate() {
        if (changed)
            fsm_event(evSendMaskData);
    }

    void MaskDelIf_onActivate() { edit({}); }

    void MaskPointIf_onDeliver(const Str& text) {
        diagn(hasAnchor() ? ".MaskPointIf_onDeliver() item exist.\n" : ".MaskPointIf_onDeliver() new item.\n");
        const auto direction = camera.lookUp();
        if (!direction)
            return;
        const Drect drawn = sheet::parseRect(text);
        edit(hasAnchor() ? sheet::moveAnchor(anchor, drawn, *direction, format, MaskDimDefault)
                         : sheet::drawAnchor(drawn, *direction, format, MaskDimDefault, MaskDimMax));
    }

    void MaskBrwIf_onQryState(const Mstr&, Mrcrd& rows) const {
        vorn::fillItemStates({anchorItem}, rows, [](const Str&) { return 1; });
    }

    int MaskBrwIf_onQryValue(const Mstr&, Mrcrd& rows) const {
        const auto direction = camera.lookUp();
        if (!direction)
            return -1;
        sheet::appendPosition(rows, anchorItem).set(sheet::ItemRect, direction->mirror(anchor));
        return 0;
    }

    int MaskBrwIf_onUpdValue(const Mrcrd& rows) {
        const auto direction = camera.lookUp();
        if (!direction)
            return -1;
        for (const auto row : rows) {
            const Str item = row[vorn::ItemName];
            diagn("OLD.name=%s rect=%f:%f:%f:%f \n", item, anchor.x0, anchor.y0, anchor.x1, anchor.y1);
            diagn("NEW.name=%s rect=%s \n", item, vorn::toText(row[sheet::ItemRect]));
            diagn(".zelrefpoint_check_rectposdata(): width:%f lenght:%f \n", format.x, format.y);
            anchor = sheet::dragAnchor(anchor, row[sheet::ItemRect], *direction, format, MaskDimMax);
        }
        changed = true;
        MaskBrwIf.value();
        return 0;
    }

    void enter_stOperational() {
        reread();
        svrp_open();
    }

    void enter_stIdle() {
        format = sheet::formatSize(scpZelSensParam);
        MaskBrwIf.sheetdim();
        run();
    }

    void enter_stSendMaskData() { scpZelctrl.setAnchor(anchor); }

    void action_stSendMaskData() {
        diagn(".action_stSendMaskData()\n");
        changed = false;
    }

    void actionfail_stSendMaskData() {
        diagn(".zelrefpoint_actionfail_stSendMaskData()\n");
        reread();
        changed = false;
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = zelrefpoint;
        // The panel waits during a store, whose answer would otherwise take a later edit for stored.
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stRscFault},
            {stRscReady,     top,           initial(stOperational), traceEntry,              traceExit},
            {stOperational,  stRscReady,    initial(stIdle),        &T::enter_stOperational, &T::svrp_close},
            {stIdle,         stOperational, leaf,                   &T::enter_stIdle,        &T::halt},
            {stSendMaskData, stOperational, leaf,                   &T::enter_stSendMaskData},
        };
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<Transition<T, State>>({
            {stRscReady,     evRscChange,    stRscReady},
            {stIdle,         evSendMaskData, stSendMaskData},
            {stSendMaskData, evZelRsp,       stIdle,     then(&T::action_stSendMaskData)},
            {stSendMaskData, evZelFail,      stIdle,     then(&T::actionfail_stSendMaskData)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_zelrefpoint = vorn::applclass<zelrefpoint>("zelrefpoint");

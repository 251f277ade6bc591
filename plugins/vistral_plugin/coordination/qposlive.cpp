#include "ifaces/vistral_ifc/icamprst.hpp"
#include "ifaces/vistral_ifc/iimgview.hpp"
#include "ifaces/vistral_ifc/iposstore.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/coordination/job_client.hpp"
#include "plugins/vistral_plugin/coordination/reply.hpp"
#include "plugins/vistral_plugin/coordination/stored_position.hpp"
#include "plugins/vistral_plugin/display/mode_config.hpp"
#include "plugins/vistral_plugin/presets/preset_geometry.hpp"
#include "plugins/vistral_plugin/presets/product_frame.hpp"
#include "plugins/vistral_plugin/steprepeat/step_grid.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Str;
namespace Preset = ipreset::PresetDef;
namespace View = iimgview::View;

namespace ModeCfgDef = vistral::ModeCfgDef;

/// One stored position of one camera, under its key in the position store, with a live image of the area it covers:
/// Store saves where the camera stands, Goto brings it back there, each inside the coordinator's matching job.
class qposlive : public vistral::JobClient {
    enum State {
        stIni,
        stRscFault,
        stRscReady,
        stCheckPos,
        stOperational,
        stCheck,
        stIdle,
        stAcquire,
        stWaitGranted,
        stQueryPrst,
        stUpdateThumb,
        stEnableThumb,
        stStore,
        stRelease,
        stGoto,
        stCancel,
        stUpdateLive,
        stEnableLive,
        stReloadData,
        stRemoveLive,
        stQueryPos,
        stFailure
    };
    enum Event { evStoreRsp = vorn::firstClassEvent, evImgRsp, evPrstRsp, evModified, evStore };

    Attr<Str> DimTrav{this, "DimTrav", required};
    Attr<Str> DimTrig{this, "DimTrig", required};
    Attr<Str> DimZoom{this, "DimZoom", required};
    Attr<Str> DimIris{this, "DimIris", required};
    Attr<Str> DimFocus{this, "DimFocus"}; // configured with the others; a position keeps no focus
    Attr<Str> PosKey{this, "PosKey", required};
    Attr<Str> LiveViewName{this, "LiveViewName", required};
    Attr<Str> FullName{this, "FullName", required};
    Attr<Str> CamId{this, "CamId", required};
    Attr<Mstr> Usage{this, "Usage"};
    Attr<vorn::Lpnt> ImageSize{this, "ImageSize", {.init = {128, 102}}};
    Attr<std::int16_t> RepeatRate{this, "RepeatRate", {.init = 5, .min = 1, .max = 1000}};
    Attr<vorn::Dpnt> CamViewSize{this, "CamViewSize", {.init = {100, 100}}};
    Attr<std::int16_t> KX{this, "KX", {.init = 1, .min = -1, .max = 1}};
    Attr<std::int16_t> KY{this, "KY", {.init = 1, .min = -1, .max = 1}};
    Attr<double> SheetOffsX{this, "SheetOffsX", {.init = 0, .min = -999999, .max = 999999}};
    Attr<Mrcrd> ModeCfg{
        this,
        "ModeCfg",
        {.columns = {ModeCfgDef::Monitor, ModeCfgDef::ModeName, ModeCfgDef::ViewName, ModeCfgDef::PrevView,
                     ModeCfgDef::NextView, ModeCfgDef::SrcKey, ModeCfgDef::SrcRect, ModeCfgDef::DstRect}},
        required};
    Port<iposstore::Client> scpStore{this,
                                     "scpStore",
                                     required,
                                     {.cbRespond = [this](std::int16_t s) { storeReply(s); },
                                      .cbPoslist = [this](const Mstr&) { process_poslist(true); },
                                      .cbPoschg = on(&qposlive::scpStore_cbPoschg)}};
    Port<icamprst::Client> scpCamPrst{this,
                                      "scpCamPrst",
                                      required,
                                      {.cbRespond = [this](std::int16_t s) { prstReply(s); },
                                       .cbDone = [this] { gotoEnded(); },
                                       .cbFault = [this] { gotoEnded(); }}};
    Port<iimgview::Client> scpImg{
        this,
        "scpImg",
        required,
        {.cbRespond = [this](std::int16_t s) { imgReply(s); }, .cbRefresh = on(&qposlive::scpImg_cbRefresh)}};
    vorn::Activator GotoActIf{
        this, "GotoActIf", {.onActivate = on(&qposlive::GotoActIf_onActivate)}, vorn::startsDisabled};
    vorn::Activator StoreActIf{
        this, "StoreActIf", {.onActivate = on(&qposlive::StoreActIf_onActivate)}, vorn::startsDisabled};
    vorn::StrDisplay StateDspIf{
        this,
        "StateDspIf",
        {.onGetInfo = [] { return Str{}; }, .onGetValue = [this] { return Str(stored ? "STORED" : "EMPTY"); }},
        vorn::startsDisabled};
    vorn::Display ImgDspIf{this, "ImgDspIf", {.onGetValue = [this] { return thumbnail; }}, vorn::startsDisabled};

    bool stored = false;
    bool reloadFlag = false, updateFlag = false, removedFlag = false;
    bool posAvailable = false;
    Mrcrd posData{iposstore::rdfPosdata()};
    Mrcrd storeData{iposstore::rdfPosdata()};
    Mrcrd queryList{ipreset::rdfPresetDef()}, flashQuery{ipreset::rdfPresetDef()};
    Mrcrd gotoPresets{ipreset::rdfPresetDef()}, flashPresets{ipreset::rdfPresetDef()};
    vorn::image thumbnail;
    Mrcrd liveView{iimgview::rdfView()};
    vorn::Drect liveRect{};
    vistral::Reply storeReply{*this, evStoreRsp, "scpStore"};
    vistral::Reply imgReply{*this, evImgRsp, "scpImg"};
    vistral::Reply prstReply{*this, evPrstRsp, "scpCamPrst"};

    double kx() const { return *KX == 0 ? 1 : *KX; }
    double ky() const { return *KY == 0 ? 1 : *KY; }

    void refreshDisplays() {
        StateDspIf.update();
        ImgDspIf.update();
    }

    void scpStore_cbPoschg(const Mrcrd& changed) {
        const std::size_t row = changed.find(iposstore::Posdata::PosKey, *PosKey);
        if (row < changed.size())
            process_poschg(changed[row], true);
    }

    void scpImg_cbRefresh(const iimgview::Refresh& refresh) {
        if (refresh.Views.size() != 1) {
            std::puts("qposlive.scpImg_cbRefresh() FAILURE - no Data");
            return;
        }
        thumbnail = refresh.Views.get(0, iimgview::ViewImage::Image);
        diagn(".scpImg_cbRefresh() received id=%s size=%d,%d \n", refresh.Views.get(0, iimgview::ViewImage::Id),
              thumbnail.width(), thumbnail.height());
        ImgDspIf.update();
    }

    void GotoActIf_onActivate() { pressGoto(stored && !gotoPresets.empty()); }

    void StoreActIf_onActivate() {
        diagn(".StoreActIf_onActivate()\n");
        if (!storeAvailable)
            return;
        if (mode != Mode::idle) {
            diagn(".StoreActIf_onActivate() NOT IDLE\n");
            return;
        }
        queryList.clear();
        for (const Attr<Str>* dim : {&DimTrav, &DimTrig, &DimZoom, &DimIris})
            queryList.append().set(Preset::Dim, **dim);
        flashQuery.clear();
        for (const Str& flash : scpCamPrst.getFlashlist().value_or(Mstr{}))
            flashQuery.append().set(Preset::Dim, flash);
        mode = Mode::storing;
        fsm_event(evStore);
    }

    // The stored position.

    void process_poslist(bool withEvent) {
        const Mstr keys = scpStore.getPoslist().value_or(Mstr{});
        diagn(".qposlive_process_poslist() list=%s\n", vorn::toText(keys));
        const bool listed = std::ranges::find(keys, *PosKey) != keys.end();
        if (listed && !posAvailable) {
            posAvailable = true;
            reloadFlag = true;
        } else if (!listed && posAvailable) {
            posAvailable = false;
            liveRect = {};
            removedFlag = true;
        } else {
            return;
        }
        cancelFlag = mode != Mode::idle;
        refreshDisplays();
        if (withEvent)
            fsm_event(evModified);
    }

    bool fill_live_viewdata(vorn::Drect rect) {
        liveView = vistral::stored_position::liveViewOf(*LiveViewName, rect, *ImageSize, *RepeatRate);
        return true;
    }

    void process_poschg(vorn::Mrcrd::ConstRow row, bool withEvent) {
        thumbnail = row[iposstore::Posdata::Thumbnail];
        gotoPresets.clear();
        flashPresets.clear();
        const Mrcrd sources = row[iposstore::Posdata::Source];
        const std::size_t own = sources.find(iposstore::Source::SrcKey, *CamId);
        for (const auto source : sources)
            diagn(".qposlive_process_poschg() trigger=%d srckey=%s\n", withEvent, source[iposstore::Source::SrcKey]);
        if (own < sources.size()) {
            const vorn::Drect rect = sources.get(own, iposstore::Source::CamRect);
            const vorn::Drect machine = productToMachine(rect, kx(), ky(), *SheetOffsX);
            const AxisTargets targets = fitRect(machine, *CamViewSize);
            const std::pair<const Attr<Str>*, double> rows[] = {{&DimTrav, targets.traverse},
                                                                {&DimTrig, targets.webDirection},
                                                                {&DimZoom, targets.zoom},
                                                                {&DimIris, sources.get(own, iposstore::Source::Iris)}};
            for (const auto& [dim, position] : rows)
                gotoPresets.append().set(Preset::Dim, **dim).set(Preset::Pos, position);
            for (const auto flash : sources.get(own, iposstore::Source::Flash))
                flashPresets.append()
                    .set(Preset::Dim, flash[iposstore::Flash::Name])
                    .set(Preset::Pos, flash[iposstore::Flash::Intensity]);
            if (!vistral::stored_position::sameRect(rect, liveRect)) {
                liveRect = rect;
                if (fill_live_viewdata(machine)) {
                    updateFlag = true;
                    if (withEvent)
                        fsm_event(evModified);
                }
            }
        }
        if (!stored) {
            stored = true;
            refreshDisplays();
        }
    }

    void query_pos() {
        posData.clear();
        storeReply.sent(scpStore.load_posdata({*PosKey}));
    }

    void take_loaded(bool withEvent) {
        posData = scpStore.load_posdata_readres();
        diagn(".qposlive_process_data() size=%d trigger=%d\n", posData.size(), withEvent);
        if (!posData.empty())
            process_poschg(posData[0], withEvent);
    }

    void process_querydata() { take_loaded(false); }
    void process_reloaddata() { take_loaded(true); }

    void load_fault() {
        stored = false;
        thumbnail = {};
        refreshDisplays();
    }

    // Storing.

    /// The camera's queried axes: trav, trig, zoom, iris.
    double queried(std::size_t row) const { return queryList.get(row, Preset::Pos); }

    vorn::Dpnt viewSize() const {
        const double zoom = queried(2);
        vorn::Dpnt size = *CamViewSize;
        if (zoom != 0)
            size = {size.x / zoom, size.y / zoom};
        return size;
    }

    bool check_prep_thumb() {
        if (queryList.size() != 4)
            return false;
        const vorn::Dpnt size = viewSize();
        const double trav = queried(0), trig = queried(1);
        return fill_live_viewdata({trav - 0.5 * size.x, trig - 0.5 * size.y, trav + 0.5 * size.x, trig + 0.5 * size.y});
    }

    bool check_prep_store() {
        diagn(".qposlive_fill_storedata()\n");
        const auto mode = (*ModeCfg)[ModeCfg->find(ModeCfgDef::ModeName, *FullName)];
        if (!mode) {
            diagn(".qposlive_fill_storedata FAILURE2()\n");
            return false;
        }
        if (queryList.size() != 4) {
            diagn(".qposlive_fill_storedata FAILURE3()\n");
            return false;
        }
        const vorn::Dpnt size = viewSize();
        const double x = (queried(0) - *SheetOffsX) * *KX, y = *KY * queried(1);
        const vorn::Drect rect{x - 0.5 * size.x, y - 0.5 * size.y, x + 0.5 * size.x, y + 0.5 * size.y};
        Mrcrd flashes(iposstore::rdfFlash());
        for (const auto flash : flashQuery)
            flashes.append()
                .set(iposstore::Flash::Name, flash[Preset::Dim])
                .set(iposstore::Flash::Intensity, flash[Preset::Pos]);
        Mrcrd sources(iposstore::rdfSource());
        sources.append()
            .set(iposstore::Source::SrcKey, *CamId)
            .set(iposstore::Source::CamRect, rect)
            .set(iposstore::Source::Iris, queried(3))
            .set(iposstore::Source::Flash, flashes);
        Mrcrd views(iposstore::rdfView());
        views.append()
            .set(iposstore::View::SrcKey, *CamId)
            .set(iposstore::View::ViewName, mode[ModeCfgDef::ViewName])
            .set(iposstore::View::PrevView, mode[ModeCfgDef::PrevView])
            .set(iposstore::View::NextView, mode[ModeCfgDef::NextView])
            .set(iposstore::View::SrcRect, mode[ModeCfgDef::SrcRect])
            .set(iposstore::View::DstRect, mode[ModeCfgDef::DstRect]);
        storeData.clear();
        storeData.append()
            .set(iposstore::Posdata::PosKey, *PosKey)
            .set(iposstore::Posdata::Usage, *Usage)
            .set(iposstore::Posdata::Thumbnail, thumbnail)
            .set(iposstore::Posdata::Source, sources)
            .set(iposstore::Posdata::View, views)
            .set(iposstore::Posdata::Image, Mrcrd(iposstore::rdfImage()));
        diagn(".PosKey=%s CamId=%s\n", *PosKey, *CamId);
        return true;
    }

    void store_done() {
        if (mode == Mode::storing) {
            stored = true;
            refreshDisplays();
        }
        mode = Mode::idle;
    }

    void store_fault() {
        if (mode == Mode::storing) {
            stored = false;
            thumbnail = {};
            refreshDisplays();
        }
        mode = Mode::idle;
    }

    // Guards and small actions.

    bool check_posavail() const { return posAvailable; }
    bool check_removed() const { return removedFlag; }
    bool check_reload() const { return reloadFlag; }
    bool check_update() const { return updateFlag; }
    bool check_is_store() const { return mode == Mode::storing; }
    bool check_storersp_fail() const { return storeReply.failed(); }
    bool check_prstrsp_fail() const { return prstReply.failed(); }
    bool check_imgrsp_fail() const { return imgReply.failed(); }
    void reset_removed() { removedFlag = false; }
    void reset_reload() { reloadFlag = false; }
    void reset_changed() { updateFlag = false; }

    // Entry actions.

    void enter_stRscReady() {
        const vorn::Drect frame = scpImg.getFrameRect().value_or(vorn::Drect{});
        diagn(".enter_stReady() framerect=%f:%f:%f:%f\n", frame.x0, frame.y0, frame.x1, frame.y1);
        set_jobstate();
        process_poslist(false);
    }
    void leave_stRscReady() { diagn(".leave_stReady()\n"); }

    void enter_stAcquire() { acquire(mode == Mode::storing ? storeJob : gotoJob); }
    void enter_stRelease() { releaseJob(); }
    void enter_stQueryPrst() { prstReply.sent(scpCamPrst.query(&queryList, &flashQuery)); }
    void enter_stGoto() {
        gotoStarting();
        prstReply.sent(scpCamPrst.start(gotoPresets, flashPresets));
    }
    void enter_stCancel() { prstReply.sent(scpCamPrst.cancel()); }
    void enter_stUpdate() {
        diagn(".qposlive_enter_stUpdate()\n");
        for (const auto view : liveView) {
            const vorn::Drect rect = view[View::ViewRect];
            diagn(".id=%s rect=%f:%f:%f:%f\n", view[View::Id], rect.x0, rect.y0, rect.x1, rect.y1);
        }
        imgReply.sent(scpImg.update(liveView));
    }
    void enter_stEnable() {
        diagn(".qposlive_enter_stEnable(%s)\n", *LiveViewName);
        imgReply.sent(scpImg.enable({}, {*LiveViewName}));
    }
    void enter_stStore() { storeReply.sent(scpStore.save(storeData)); }
    void enter_stRemoveLive() {
        diagn(".enter_stRemoveLive(%s)\n", *LiveViewName);
        imgReply.sent(scpImg.remove({*LiveViewName}));
        thumbnail = {};
        ImgDspIf.update();
    }

    std::array<vorn::PanelElement*, 4> tools() { return {&GotoActIf, &StoreActIf, &StateDspIf, &ImgDspIf}; }

    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        svrp_open();
        for (vorn::PanelElement* tool : tools())
            tool->enable(true);
    }

    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        scpStore.abort();
        abortCoord();
        scpCamPrst.abort();
        scpImg.abort();
        thumbnail = {};
        for (vorn::PanelElement* tool : tools())
            tool->enable(false);
        svrp_close();
        reloadFlag = updateFlag = removedFlag = false;
        clearGoto();
        stored = false;
        liveRect = {};
    }

    void attr_postupd() override {
        if (!nearlyEqual(SheetOffsX.previous(), *SheetOffsX) || KX.changed() || KY.changed()) {
            reloadFlag = true;
            fsm_event(evModified);
        }
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = qposlive;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stCheckPos, .entry = &T::enter_stRscReady, .exit = &T::leave_stRscReady}), rowsOf<S>({
            {stCheckPos,    stRscReady},
            {stOperational, stRscReady,    initial(stCheck),    &T::enter_stOperational, &T::leave_stOperational},
            {stCheck,       stOperational},
            {stIdle,        stOperational, leaf,                &T::run, &T::halt},
            {stAcquire,     stOperational, leaf,                &T::enter_stAcquire},
            {stWaitGranted, stOperational},
            {stQueryPrst,   stOperational, leaf,                &T::enter_stQueryPrst},
            {stUpdateThumb, stOperational, leaf,                &T::enter_stUpdate},
            {stEnableThumb, stOperational, leaf,                &T::enter_stEnable},
            {stStore,       stOperational, leaf,                &T::enter_stStore},
            {stRelease,     stOperational, leaf,                &T::enter_stRelease},
            {stGoto,        stOperational, leaf,                &T::enter_stGoto},
            {stCancel,      stOperational, leaf,                &T::enter_stCancel},
            {stUpdateLive,  stOperational, leaf,                &T::enter_stUpdate},
            {stEnableLive,  stOperational, leaf,                &T::enter_stEnable},
            {stReloadData,  stOperational, leaf,                &T::query_pos},
            {stRemoveLive,  stOperational, leaf,                &T::enter_stRemoveLive},
            {stQueryPos,    stRscReady,    leaf,                &T::query_pos},
            {stFailure,     stRscReady},
        }));
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stCheckPos,    evTrans,    stQueryPos,    when(&T::check_posavail)},
            {stCheckPos,    evTrans,    stOperational},
            {stCheck,       evTrans,    stRemoveLive,  when(&T::check_removed), then(&T::reset_removed)},
            {stCheck,       evTrans,    stReloadData,  when(&T::check_reload), then(&T::reset_reload)},
            {stCheck,       evTrans,    stUpdateLive,  when(&T::check_update), then(&T::reset_changed)},
            // A goto that ended while another state listened still gives its job back.
            {stCheck,       evTrans,    stRelease,     when(&T::check_gotoend), then(&T::setmode_idle)},
            {stCheck,       evTrans,    stCancel,      when(&T::check_cancel), then(&T::reset_cancel)},
            // Pressed again while moving: the job was given back, so it is taken anew.
            {stCheck,       evTrans,    stAcquire,     when(&T::check_goto), then(&T::reset_goto)},
            {stCheck,       evTrans,    stIdle},
            {stIdle,        evModified, stCheck},
            {stIdle,        evGotoEnd,  stRelease,     when(&T::check_gotoend), then(&T::setmode_idle)},
            {stIdle,        evGoto,     stAcquire},
            {stIdle,        evStore,    stAcquire},
            {stIdle,        evCancel,   stCancel,      then(&T::reset_cancel)},
            {stAcquire,     evCoordRsp, stCheck,       when(&T::check_coordrsp_fail), then(&T::acquire_failed)},
            {stAcquire,     evCoordRsp, stWaitGranted},
            {stWaitGranted, evGranted,  stGoto,        when(&T::check_is_goto)},
            {stWaitGranted, evGranted,  stQueryPrst,   when(&T::check_is_store)},
            {stWaitGranted, evFault,    stCheck,       then(&T::acquire_failed)},
            {stQueryPrst,   evPrstRsp,  stRelease,     when(&T::check_prstrsp_fail), then(&T::store_fault)},
            {stQueryPrst,   evPrstRsp,  stUpdateThumb, when(&T::check_prep_thumb)},
            {stQueryPrst,   evPrstRsp,  stRelease,     then(&T::store_fault)},
            {stUpdateThumb, evImgRsp,   stRelease,     when(&T::check_imgrsp_fail), then(&T::store_fault)},
            {stUpdateThumb, evImgRsp,   stEnableThumb},
            {stEnableThumb, evImgRsp,   stRelease,     when(&T::check_imgrsp_fail), then(&T::store_fault)},
            {stEnableThumb, evImgRsp,   stStore,       when(&T::check_prep_store)},
            {stEnableThumb, evImgRsp,   stRelease,     then(&T::store_fault)},
            {stStore,       evStoreRsp, stRelease,     when(&T::check_storersp_fail), then(&T::store_fault)},
            {stStore,       evStoreRsp, stRelease,     then(&T::store_done)},
            {stRelease,     evCoordRsp, stCheck,       then(&T::reset_coord)},
            {stGoto,        evPrstRsp,  stRelease,     when(&T::check_prstrsp_fail), then(&T::setmode_idle)},
            {stGoto,        evPrstRsp,  stCheck},
            {stCancel,      evPrstRsp,  stRelease,     then(&T::setmode_idle)},
            {stUpdateLive,  evImgRsp,   stCheck,       when(&T::check_imgrsp_fail)},
            {stUpdateLive,  evImgRsp,   stEnableLive},
            {stEnableLive,  evImgRsp,   stCancel,      when(&T::check_cancel)},
            {stEnableLive,  evImgRsp,   stCheck},
            {stReloadData,  evStoreRsp, stCheck,       when(&T::check_storersp_fail), then(&T::load_fault)},
            {stReloadData,  evStoreRsp, stCheck,       then(&T::process_reloaddata)},
            {stRemoveLive,  evImgRsp,   stCancel,      when(&T::check_cancel)},
            {stRemoveLive,  evImgRsp,   stCheck},
            {stQueryPos,    evStoreRsp, stFailure,     when(&T::check_storersp_fail)},
            {stQueryPos,    evStoreRsp, stOperational, then(&T::process_querydata)},
            {stFailure,     evRscChange, stCheckPos},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_qposlive = vorn::applclass<qposlive>("qposlive");

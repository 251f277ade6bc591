#include "ifaces/vistral_ifc/iautoctrl.hpp"
#include "ifaces/vistral_ifc/iimagesvr.hpp"
#include "ifaces/vistral_ifc/iimgcpt.hpp"
#include "ifaces/vistral_ifc/iimgview.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/objctreg.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/values/image_ops.hpp"
#include "plugins/vistral_plugin/auto/background_picture.hpp"
#include "plugins/vistral_plugin/classes.hpp"

#include <algorithm>
#include <cmath>

namespace {

using vorn::cltpctxt;
using vorn::Drect;
using vorn::Mstr;
using vorn::Str;
namespace View = iimgview::View;
namespace ViewImage = iimgview::ViewImage;

namespace ViewSizeDef {
inline constexpr vorn::Field<Str> Id{"Id"};
inline constexpr vorn::Field<vorn::Dpnt> ViewSize{"ViewSize"};
inline constexpr vorn::Field<vorn::Dpnt> CamChipSize{"CamChipSize"};
} // namespace ViewSizeDef

/// The views that one client of the view port has enabled.
struct bgiclt {
    Mstr enabled;
};

/// One named view: the whole picture scaled to its size.
struct bgiview {
    vorn::image image;
    Drect ViewRect{};
    vorn::Lpnt ImgSize{};
    std::int16_t Quality = 0;
    std::int16_t Repeat = 0;

    void calcShrink(const vorn::image& picture, vorn::Lpnt size) {
        if (!picture.empty())
            image = background::viewImage(picture, size);
    }
    void refresh(const vorn::image& picture) { calcShrink(picture, ImgSize); }

    void init(vorn::Mrcrd::ConstRow row, const vorn::image& picture) {
        calcShrink(picture, ImgSize);
        store(row);
    }

    /// Whether the view changes; the image keeps the size from before until the next refresh.
    bool update(vorn::Mrcrd::ConstRow row, const vorn::image& picture) {
        const Drect rect = row[View::ViewRect];
        const auto moved = [](double before, double now) {
            return before != now && std::fabs(now - before) >= std::max(std::fabs(before), std::fabs(now)) * 0x1p-52;
        };
        const bool changed = moved(ViewRect.x0, rect.x0) || moved(ViewRect.y0, rect.y0) ||
                             moved(ViewRect.x1, rect.x1) || moved(ViewRect.y1, rect.y1) ||
                             !(ImgSize == row[View::ImgSize]) || Quality != row[View::Quality] ||
                             Repeat != row[View::Repeat];
        if (changed)
            calcShrink(picture, ImgSize);
        store(row);
        return changed;
    }

    void store(vorn::Mrcrd::ConstRow row) {
        ViewRect = row[View::ViewRect];
        ImgSize = row[View::ImgSize];
        Quality = row[View::Quality];
        Repeat = row[View::Repeat];
    }
};

Mstr intersection(const Mstr& names, const Mstr& wanted) {
    Mstr both;
    for (const Str& name : names)
        if (std::ranges::find(wanted, name) != wanted.end())
            both.push_back(name);
    return both;
}

/// Assembles a picture of the whole sheet from the grabs that its camera makes at the stops of the automatic mode,
/// and offers it whole and as scaled views.
class backgrndimg : public vorn::applobjct {
    enum State {
        stIni,
        stFault,
        stReady,
        stAttach,
        stOperational,
        stCheck,
        stIdle,
        stGrab,
        stGrabWait,
        stGrabCancel,
        stContinue,
        stDisable,
        stEnable
    };
    enum Event { evRsp = vorn::firstClassEvent, evStopped, evCancel, evStart, evGrabFault, evGrabDone, evGrabRsp };

    Attr<bool> AutoStop{this, "AutoStop"};
    Attr<std::int16_t> XDir{this, "XDir", {.init = 1, .min = -1, .max = 1}};
    Attr<std::int16_t> YDir{this, "YDir", {.init = 1, .min = -1, .max = 1}};
    Attr<std::int16_t> DestImgW{this, "DestImgW", {.init = 600, .min = 0, .max = background::maxPictureSide}};
    Attr<std::int16_t> DestImgH{this, "DestImgH", {.init = 600, .min = 0, .max = background::maxPictureSide}};
    Attr<double> SheetW{this, "SheetW", {.init = 100.0, .min = 0.0, .max = 99999999.0}};               // mm
    Attr<double> SheetH{this, "SheetH", {.init = 100.0, .min = 0.0, .max = 99999999.0}};               // mm
    Attr<double> SheetOffsX{this, "SheetOffsX", {.init = 0.0, .min = -99999999.0, .max = 99999999.0}}; // mm
    Attr<double> SheetOffsY{this, "SheetOffsY", {.init = 0.0, .min = -99999999.0, .max = 99999999.0}}; // mm
    Attr<vorn::Mrcrd> ViewSize{
        this, "ViewSize", {.columns = {ViewSizeDef::Id, ViewSizeDef::ViewSize, ViewSizeDef::CamChipSize}}};
    Attr<Str> CamId{this, "CamId", required};
    Attr<Mstr> CategoryList{this, "CategoryList", required};
    Port<iimagesvr::Server> spImage{
        this,
        "spImage",
        {.getImage = on(&backgrndimg::spImage_getImage), .getSrckey = on(&backgrndimg::spImage_getSrckey)}};
    Port<iimgview::Server> spImgView{this,
                                     "spImgView",
                                     {.detach = on(&backgrndimg::spImgView_detach),
                                      .abort = on(&backgrndimg::spImgView_detach),
                                      .getFrameRect = [this] { return frameRect; },
                                      .getViewlist = [this] { return viewList; },
                                      .enable = on(&backgrndimg::spImgView_enable),
                                      .update = on(&backgrndimg::spImgView_update),
                                      .remove = on(&backgrndimg::spImgView_remove),
                                      .query = on(&backgrndimg::spImgView_query)}};
    Port<iautoctrl::Client> scpAutoCtrl{this,
                                        "scpAutoCtrl",
                                        required,
                                        {.cbRespond = on(&backgrndimg::scpAutoCtrl_cbRespond),
                                         .cbStopped = on(&backgrndimg::scpAutoCtrl_cbStopped),
                                         .cbState = on(&backgrndimg::scpAutoCtrl_cbState),
                                         .cbPosId = on(&backgrndimg::scpAutoCtrl_cbPosId)}};
    Port<iimgcpt::Client> scpGrab{this,
                                  "scpGrab",
                                  required,
                                  {.cbRespond = on(&backgrndimg::scpGrab_cbRespond),
                                   .cbDone = on(&backgrndimg::scpGrab_cbDone),
                                   .cbFault = on(&backgrndimg::scpGrab_cbFault)}};

    vorn::image picture; ///< colour, empty until the first paste
    vorn::image grabbed;
    std::int32_t destW = 0, destH = 0; ///< pixels
    double pixPerMm = 0;
    Drect posRect{};   ///< of the current grab, mm on the sheet
    Drect frameRect{}; ///< mm, camera coordinates
    double lastOffsX = 0, lastOffsY = 0;
    Str firstPosId; ///< of the current cycle
    std::int16_t autoState = 0;
    bool grabWanted = false;
    bool geometryChanged = false;
    bool enableRequested = false;
    bool imageComplete = false;
    bool scalePending = true;
    bool owesContinue = false; ///< a stop of the automatic mode waits for this object's continue
    bool restarting = false;   ///< the object leaves its operation only to start again with a changed configuration
    int autoCode = 0, grabCode = 0;
    Mstr viewList;
    vorn::objctreg<cltpctxt, bgiclt> viewClients;
    vorn::objctreg<Str, bgiview> views;

    background::Frame frame() const { return {*SheetW, *SheetH, *SheetOffsX, *XDir, *YDir}; }

    bool attr_check() override {
        const vorn::Mrcrd& sizes = ViewSize.next();
        if (CamId.next().empty() || sizes.empty())
            return true;
        const auto row = sizes[sizes.find(ViewSizeDef::Id, CamId.next())];
        if (!row)
            return false;
        const vorn::Dpnt view = row[ViewSizeDef::ViewSize], chip = row[ViewSizeDef::CamChipSize];
        return view.x > 0 && view.y > 0 && chip.x > 0 && chip.y > 0;
    }

    void attr_postupd() override {
        if (XDir.changed() || YDir.changed() || SheetW.changed() || SheetH.changed()) {
            geometryChanged = true;
            restarting = true;
            rsc_change();
        } else if (geometryChanged || CamId.changed() || ViewSize.changed() || CategoryList.changed() ||
                   SheetOffsX.changed() || SheetOffsY.changed() || DestImgW.changed() || DestImgH.changed()) {
            restarting = true;
            rsc_change();
        }
    }

    vorn::image spImage_getImage() const {
        diagn(".spImage_getImage()\n");
        return picture;
    }

    Str spImage_getSrckey() const {
        diagn(".spImage_getSrckey()\n");
        return *CamId;
    }

    void spImgView_detach(const cltpctxt& client) { viewClients.destroy(client.context()); }

    void spImgView_enable(const cltpctxt& client, const Mstr& off, const Mstr& on) {
        diagn(".spImgView_enable() \n");
        bgiclt& viewer = viewClients.findOrCreate(client.context());
        Mstr enabled;
        for (const Str& name : viewer.enabled)
            if (std::ranges::find(off, name) == off.end())
                enabled.push_back(name);
        Mstr added;
        for (const Str& name : intersection(viewList, on))
            if (std::ranges::find(enabled, name) == enabled.end()) {
                enabled.push_back(name);
                if (std::ranges::find(viewer.enabled, name) == viewer.enabled.end())
                    added.push_back(name);
            }
        viewer.enabled = std::move(enabled);
        sendTo(added, client.context());
        client.respond(0);
    }

    /// Views wider or higher than the frame, and images larger than the picture can be, are refused.
    void spImgView_update(const cltpctxt& client, const vorn::Mrcrd& records) {
        diagn(".spImgView_update()\n");
        for (const auto row : records) {
            const Drect rect = row[View::ViewRect];
            const vorn::Lpnt size = row[View::ImgSize];
            if (rect.width() > frameRect.width() || rect.height() > frameRect.height() || size.x < 0 || size.y < 0 ||
                size.x > background::maxPictureSide || size.y > background::maxPictureSide) {
                client.respond(-1);
                return;
            }
        }
        bool created = false;
        Mstr changed;
        for (const auto row : records) {
            const Str id = row[View::Id];
            if (bgiview* view = views.find(id)) {
                if (view->update(row, picture))
                    changed.push_back(id);
                continue;
            }
            views.create(id)->init(row, picture);
            viewList.push_back(id);
            changed.push_back(id);
            created = true;
        }
        if (created)
            spImgView.cbViewlist();
        if (!changed.empty()) {
            spImgView.cbUpdate(iimgview::Update{.Views = records});
            handleRefresh(changed);
        }
        client.respond(0);
    }

    void spImgView_remove(const cltpctxt& client, const Mstr& names) {
        diagn(".spImgView_remove()\n");
        bool removed = false;
        for (const Str& name : names)
            if (std::ranges::find(viewList, name) != viewList.end()) {
                views.destroy(name);
                std::erase(viewList, name);
                removed = true;
            }
        if (removed)
            spImgView.cbViewlist();
        client.respond(0);
    }

    void spImgView_query(const cltpctxt& client, const Mstr& names) {
        vorn::Mrcrd records(iimgview::rdfView());
        for (const Str& name : intersection(viewList, names))
            if (const bgiview* view = views.find(name))
                records.append()
                    .set(View::Id, name)
                    .set(View::ViewRect, view->ViewRect)
                    .set(View::ImgSize, view->ImgSize)
                    .set(View::Quality, view->Quality)
                    .set(View::Repeat, view->Repeat);
        spImgView.query_respond(client, records);
    }

    void sendTo(const Mstr& names, const cltpctxt& client) {
        vorn::Mrcrd records(iimgview::rdfViewImage());
        for (const Str& name : names)
            if (const bgiview* view = views.find(name))
                records.append().set(ViewImage::Id, name).set(ViewImage::Image, view->image);
        spImgView.cbRefresh(client, iimgview::Refresh{.Format = 1, .Views = std::move(records)});
    }

    void handleRefresh(const Mstr& names) {
        for (auto& [client, viewer] : viewClients)
            if (const Mstr both = intersection(viewer.enabled, names); !both.empty())
                sendTo(both, client);
    }

    void scpAutoCtrl_cbRespond(std::int16_t status) {
        autoCode = status;
        diagn(".scpAutoCtrl_cbRespond(): %d\n", status);
        fsm_event(evRsp);
    }

    void scpAutoCtrl_cbPosId(const Str& posId) { diagn(".scpAutoCtrl_cbPosId(): %s\n", posId); }

    /// A stop where this camera has no rectangle, or that the preset did not reach, is passed at once.
    void scpAutoCtrl_cbStopped(const iautoctrl::Stopped& stop) {
        grabWanted = false;
        owesContinue = true;
        diagn(".scpAutoCtrl_cbStopped() posid=%s state=%d\n", stop.PosId, stop.State);
        if (firstPosId.empty())
            firstPosId = stop.PosId;
        else if (firstPosId == stop.PosId)
            firstPosId.clear();
        if ((!*AutoStop || !firstPosId.empty()) && stop.State == 0 && frame().usable())
            for (const auto camera : stop.Cameras) {
                diagn(".camid=%s\n", camera[iautoctrl::VlCamera::SrcKey]);
                if (camera[iautoctrl::VlCamera::SrcKey] != *CamId)
                    continue;
                place(camera[iautoctrl::VlCamera::CamRect]);
                break;
            }
        fsm_event(evStopped);
    }

    void place(const Drect& camera) {
        const double w = camera.width(), h = camera.height();
        diagn(".vorher x=%8.2f y=%8.2f w=%8.2f h=%8.2f \n", camera.x0 + 0.5 * w, camera.y0 + 0.5 * h, w, h);
        posRect = background::sheetRect(camera, frame());
        diagn(".mitte newx=%8.2f newy=%8.2f\n", posRect.x0 + 0.5 * w + *SheetOffsX - 0.5 * *SheetW,
              posRect.y0 + 0.5 * h - 0.5 * *SheetH);
        diagn(".nachher x=%8.2f y=%8.2f\n", posRect.x0, posRect.y0);
        grabWanted = true;
    }

    void scpAutoCtrl_cbState(std::int16_t) {
        const std::int16_t now = scpAutoCtrl.getState().value_or(0);
        diagn(".scpAutoCtrl_cbState(): old=%d new=%d\n", autoState, now);
        const std::int16_t old = std::exchange(autoState, now);
        if (now == old)
            return;
        if (old == 0) {
            firstPosId.clear();
            enableRequested = true;
            fsm_event(evStart);
        } else if (now == 0 || now == 1) {
            fsm_event(evCancel);
        }
    }

    void scpGrab_cbRespond(std::int16_t status) {
        grabCode = status;
        diagn(".scpGrab_cbRespond %d\n", status);
        fsm_event(evGrabRsp);
    }

    void scpGrab_cbDone(const vorn::image&) {
        diagn(".scpGrab_cbDone \n");
        grabbed = scpGrab.read_image();
        fsm_event(evGrabDone);
    }

    void scpGrab_cbFault() {
        diagn(".scpGrab_cbFault \n");
        fsm_event(evGrabFault);
    }

    void build_image() {
        imageComplete = true;
        if (grabbed.empty() || !frame().usable())
            return;
        if (scalePending && !rescale())
            return;
        const double sheetW = *SheetW;
        Drect rect = posRect;
        if ((rect.x0 < 0 && rect.x1 < 0) || (rect.x0 > sheetW && rect.x1 > sheetW)) {
            grabbed.clear();
            return;
        }
        if (rect.x1 <= rect.x0 || rect.y1 <= rect.y0)
            return;
        if (rect.x0 < 0 || rect.x1 > sheetW) {
            const double s = grabbed.width() / (rect.x1 - rect.x0);
            const vorn::Lrect part{std::int32_t((std::max(rect.x0, 0.0) - rect.x0) * s), 0,
                                   std::int32_t((std::min(rect.x1, sheetW) - rect.x0) * s),
                                   std::int32_t((rect.y1 - rect.y0) * s)};
            diagn(".preprect x=%ld y=%ld w=%ld h=%ld \n", part.x0, part.y0, part.width(), part.height());
            if (vorn::image inside = vorn::crop(grabbed, part); !inside.empty()) {
                grabbed = std::move(inside);
                rect.x0 = std::max(rect.x0, 0.0);
                rect.x1 = std::min(rect.x1, sheetW);
            }
        }
        if (rect.y0 < 0) {
            const auto row = background::splitRow(grabbed, -rect.y0, rect.y1 - rect.y0);
            diagn(".backgrndimg_split_ver() diffmm=%4.2f cutpos=%d\n", std::fmod(-rect.y0, rect.y1 - rect.y0),
                  row.value_or(0));
            if (row && background::cutRows(grabbed, *row))
                rect.y0 = 0;
        }
        if (grabbed.empty())
            return;
        paste(rect);
    }

    bool rescale() {
        const background::PictureSize size = background::pictureSize(*SheetW, *SheetH, destW, destH);
        vorn::image fresh;
        if (!fresh.redef(vorn::ImageKind::Bgr, size.width, size.height))
            return false;
        picture = std::move(fresh);
        pixPerMm = size.pixPerMm;
        diagn(".backgrndimg_calc_shrink() fw=%8.2f fh=%8.2f pixpermm=%8.2f\n", size.fw, size.fh, pixPerMm);
        diagn(".destw=%d desth=%d neww=%d newh=%d\n", destW, destH, size.width, size.height);
        destW = size.width;
        destH = size.height;
        scalePending = false;
        return true;
    }

    /// The grab, `rect` on the sheet, scaled to the picture's resolution at its place.
    void paste(const Drect& rect) {
        const double s = grabbed.width() / (rect.x1 - rect.x0);
        const Drect sheet{0, 0, *SheetW, *SheetH};
        const Drect on{std::max(rect.x0, sheet.x0), std::max(rect.y0, sheet.y0), std::min(rect.x1, sheet.x1),
                       std::min(rect.y1, sheet.y1)};
        const vorn::Lrect source{std::int32_t((on.x0 - rect.x0) * s), std::int32_t((on.y0 - rect.y0) * s),
                                 std::int32_t((on.x1 - rect.x0) * s), std::int32_t((on.y1 - rect.y0) * s)};
        const double shrinkW = (rect.x1 - rect.x0) * pixPerMm / grabbed.width();
        const double shrinkH = (rect.y1 - rect.y0) * pixPerMm / grabbed.height();
        diagn(".backgrndimg_build_image() offsx=%4.2f offsy=%4.2f shrinkw= %4.2f shrinkh= %4.2f\n", lastOffsX,
              lastOffsY, shrinkW, shrinkH);
        const double zoom = shrinkH > shrinkW ? 1 / shrinkW : 1 / shrinkH;
        const auto newW = std::int32_t(grabbed.width() / zoom) + 1, newH = std::int32_t(grabbed.height() / zoom) + 1;
        diagn(".grabw=%d grabh=%d neww=%d newh=%d zoom=%4.2f\n", grabbed.width(), grabbed.height(), newW, newH, zoom);
        diagn(".srcrect x=%ld y=%ld w=%ld h=%ld \n", source.x0, source.y0, source.width(), source.height());
        diagn(".posrect x=%4.2f y=%4.2f w=%4.2f h=%4.2f \n", rect.x0, rect.y0, rect.width(), rect.height());
        const std::int32_t left = std::max(std::int32_t(rect.x0 * pixPerMm), 0);
        const std::int32_t top = std::max(std::int32_t(rect.y0 * pixPerMm), 0);
        const vorn::Lrect dest{left, top, std::min(left + newW, destW), std::min(top + newH, destH)};
        diagn(".shift l=%d t=%d w=%d h=%d\n", dest.x0, dest.y0, dest.width(), dest.height());
        if (!background::pasteInto(grabbed, source, picture, dest))
            return;
        lastOffsX = *SheetOffsX;
        lastOffsY = *SheetOffsY;
        spImage.cbImage();
        for (auto& [name, view] : views)
            view.refresh(picture);
        handleRefresh(viewList);
    }

    /// A change of the sheet's offsets moves the picture along; a part of a millimetre or of a pixel is kept for
    /// the next change.
    void followOffsets() {
        destW = *DestImgW;
        destH = *DestImgH;
        autoState = scpAutoCtrl.getState().value_or(0);
        if (geometryChanged) {
            geometryChanged = false;
            scalePending = true;
            picture.clear();
            return;
        }
        if (!frame().usable())
            return;
        if (*SheetOffsY != lastOffsY) {
            const double difference = std::trunc((*SheetOffsY - lastOffsY) * *YDir);
            const auto row = background::splitRow(picture, difference, *SheetH);
            diagn(".backgrndimg_split_ver() diffmm=%4.2f cutpos=%d\n", difference, row.value_or(0));
            if (row && *row != 0 && background::rollRows(picture, *row))
                lastOffsY = *SheetOffsY;
        }
        const double d = std::trunc((*SheetOffsX - lastOffsX) * *XDir);
        if (*SheetOffsX == lastOffsX || picture.empty() || d == 0)
            return;
        const auto columns = std::int32_t(std::floor(picture.width() / *SheetW * d + 0.5));
        diagn(".backgrndimg_shift_hor() diffmm=%4.2f cutpos=%d\n", d, columns);
        if (columns != 0 && background::shiftColumns(picture, columns))
            lastOffsX = *SheetOffsX;
    }

    void enter_stOperational() {
        frameRect = {*SheetOffsX - *SheetW / 2, -*SheetH / 2, *SheetOffsX + *SheetW / 2, *SheetH / 2};
        diagn(".enter_stOperational() framerect=%f,%f,%f,%f\n", frameRect.x0, frameRect.y0, frameRect.x1, frameRect.y1);
        followOffsets();
        firstPosId.clear();
        enableRequested = autoState != 0;
        grabWanted = false;
        imageComplete = false;
        restarting = false;
        svrp_open();
    }

    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        svrp_close();
        // The abort tells the automatic mode that this client leaves, so that it does not wait for its continue. Only
        // a restart with a changed configuration between two stops keeps the client in the mode.
        if (scpAutoCtrl.isopen() && (!scpAutoCtrl.isready() || owesContinue || !restarting))
            scpAutoCtrl.abort();
        if (scpGrab.isopen() && !scpGrab.isready())
            scpGrab.abort();
        owesContinue = false;
        viewList.clear();
        viewClients.clear();
        views.clear();
    }

    void leave_stReady() { diagn(".leave_stReady()\n"); }

    /// A request that cannot be sent counts as refused.
    void sent(int status, int& code, Event answer) {
        if (status >= 0)
            return;
        code = -1;
        fsm_event(answer);
    }

    void enter_stAttach() {
        diagn(".attach()\n");
        sent(scpAutoCtrl.attach({}, *CategoryList), autoCode, evRsp);
    }
    void enter_stGrab() {
        diagn(".enter_stGrab()\n");
        sent(scpGrab.grab(), grabCode, evGrabRsp);
    }
    void enter_stGrabCancel() {
        diagn(".enter_stGrabCancel()\n");
        sent(scpGrab.grab_cancel(), grabCode, evGrabRsp);
        imageComplete = false;
    }
    void enter_stContinue() {
        diagn(".continue() complete=%d\n", int(imageComplete));
        owesContinue = false;
        sent(scpAutoCtrl.continue_(imageComplete), autoCode, evRsp);
    }
    void enter_stDisable() {
        diagn(".disable()\n");
        owesContinue = false;
        sent(scpAutoCtrl.enable(false), autoCode, evRsp);
    }
    void enter_stEnable() {
        diagn(".enable()\n");
        sent(scpAutoCtrl.enable(true), autoCode, evRsp);
    }

    bool autoFailed() const { return autoCode < 0; }
    bool grabFailed() const { return grabCode < 0; }
    bool enablePending() const { return enableRequested; }
    bool cycleDone() const { return firstPosId.empty() && *AutoStop; }
    bool wantsGrab() const { return grabWanted; }
    void passStop() { imageComplete = true; }
    void set_disabled() { diagn(".backgrndimg_set_disabled()\n"); }
    void reset_disabled() {
        diagn(".backgrndimg_reset_disabled()\n");
        enableRequested = false;
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = backgrndimg;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stFault},
            {stReady,       top,           initial(stAttach), none,                    &T::leave_stReady},
            {stAttach,      stReady,       leaf,              &T::enter_stAttach},
            {stOperational, stReady,       initial(stCheck),  &T::enter_stOperational, &T::leave_stOperational},
            {stCheck,       stOperational},
            {stIdle,        stOperational, leaf,              &T::run,                 &T::halt},
            {stGrab,        stOperational, leaf,              &T::enter_stGrab},
            {stGrabWait,    stOperational},
            {stGrabCancel,  stOperational, leaf,              &T::enter_stGrabCancel},
            {stContinue,    stOperational, leaf,              &T::enter_stContinue},
            {stDisable,     stOperational, leaf,              &T::enter_stDisable},
            {stEnable,      stOperational, leaf,              &T::enter_stEnable},
        };
        static constexpr auto transitions = join(resourceRows<T, State>({.fault = stFault, .ready = stReady}), rowsOf<Transition<T, State>>({
            {stAttach,      evRsp,       stFault,      when(&T::autoFailed)},
            {stAttach,      evRsp,       stOperational},
            {stOperational, evRscChange, stAttach},
            {stCheck,       evTrans,     stEnable,     when(&T::enablePending)},
            {stCheck,       evTrans,     stIdle},
            {stIdle,        evStopped,   stDisable,    when(&T::cycleDone)},
            {stIdle,        evStopped,   stGrab,       when(&T::wantsGrab)},
            {stIdle,        evStopped,   stContinue,   then(&T::passStop)},
            {stIdle,        evStart,     stEnable},
            {stGrab,        evGrabRsp,   stFault,      when(&T::grabFailed)},
            {stGrab,        evGrabRsp,   stGrabWait},
            {stGrabWait,    evGrabDone,  stContinue,   then(&T::build_image)},
            {stGrabWait,    evGrabFault, stContinue},
            {stGrabWait,    evCancel,    stGrabCancel},
            {stGrabCancel,  evGrabRsp,   stFault,      when(&T::grabFailed)},
            {stGrabCancel,  evGrabRsp,   stContinue},
            {stContinue,    evRsp,       stFault,      when(&T::autoFailed)},
            {stContinue,    evRsp,       stCheck},
            {stDisable,     evRsp,       stFault,      when(&T::autoFailed), then(&T::set_disabled)},
            {stDisable,     evRsp,       stCheck,      then(&T::set_disabled)},
            {stEnable,      evRsp,       stFault,      when(&T::autoFailed), then(&T::reset_disabled)},
            {stEnable,      evRsp,       stIdle,       then(&T::reset_disabled)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_backgrndimg = vorn::applclass<backgrndimg>("backgrndimg");

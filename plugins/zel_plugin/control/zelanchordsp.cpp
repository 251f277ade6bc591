/*
 * Turns the alignment state that comes with the formats into a text for the panel, and the core's
 * reference data into a picture of the anchor. On the way to stOperational, stQryRef fetches the
 * anchor rectangle and queries the reference, and init_ref builds the first picture from the
 * answer; later ones arrive through cbReference. The state text is worked out on request from
 * shownState and goodCount, which scpZelFormat_cbFormatInfo keeps up to date and leaving
 * stOperational resets.
 */
#include "ifaces/zel_ifc/izelctrl.hpp"
#include "ifaces/zel_ifc/izelformat.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "platform/vorn/values/image_ops.hpp"
#include "plugins/zel_plugin/classes.hpp"

namespace {

using namespace izelformat::AnchorState;
using vorn::Mrcrd;

/// Shows how well the alignment holds the print image, with short runs of bad formats smoothed out, and a picture of
/// the anchor that it locks on.
class zelanchordsp : public vorn::applobjct {
    enum State { stIni, stRscFault, stRscReady, stQryRef, stOperational };
    enum Event { evZelRsp };

    Attr<int16_t> MinGoodCnt{this, "MinGoodCnt", {.init = 10, .min = 1, .max = 1000}}; // formats in a row
    Attr<int16_t> MinBadCnt{this, "MinBadCnt", {.init = 3, .min = 1, .max = 1000}};
    Port<izelformat::Client> scpZelFormat{
        this, "scpZelFormat", required, {.cbFormatInfo = on(&zelanchordsp::scpZelFormat_cbFormatInfo)}};
    Port<izelctrl::Client> scpZelCtrl{
        this,
        "scpZelCtrl",
        required,
        {.cbRespond = raise(evZelRsp),
         .cbAnchor = [this](const vorn::Drect& rect) { anchor = rect; },
         .cbReference = [this](const izelctrl::Reference& reference) { process_ref(reference.Data); }}};
    vorn::StrDisplay AnchorStateIf{this, "AnchorStateIf", {.onGetValue = on(&zelanchordsp::AnchorStateIf_onGetValue)}};
    vorn::Display AnchorImageIf{this, "AnchorImageIf", {.onGetValue = [this] { return picture; }}};

    uint16_t shownState = AnchorOff;
    int goodCount = 0;
    int badCount = 0;
    // A new rectangle from cbAnchor is just stored; the picture takes on its proportions when the
    // next reference data arrive.
    vorn::Drect anchor;
    vorn::image picture;

    /// A failed query ends in `stRscFault` with nothing missing, so any update tries again.
    void attr_postupd() override {
        if (fsm_in(stRscFault))
            rsc_change();
    }

    vorn::Str AnchorStateIf_onGetValue() const {
        switch (shownState) {
        case AnchorOff: return "ANCHOR_OFF";
        case AnchorLost: return "ANCHOR_LOST";
        case AnchorDistError: return "ANCHOR_DIST_ERROR";
        case AnchorPosError: return "ANCHOR_POS_ERROR";
        // AnchorStable gives the empty text until MinGoodCnt good formats have come in a row. A
        // bad run that is still too short gives it too, because the run has already set goodCount
        // to 0.
        default: return goodCount >= *MinGoodCnt ? "ANCHOR_STABLE" : "";
        }
    }

    void scpZelFormat_cbFormatInfo(const Mrcrd& formats) {
        if (formats.empty())
            return diagn(".scpZelFormat_cbFormatInfo() FAILURE\n");

        // The texts are compared, not the states, because the text also depends on goodCount: with
        // MinGoodCnt 10 it changes at the tenth good format although the state is the same as at
        // the ninth.
        const vorn::Str before = AnchorStateIf_onGetValue();
        shownState = formats.get(0, izelformat::FormatInfo::AnchorState);
        diagn(".scpZelFormat_cbFormatInfo() AnchorState=%d\n", shownState);
        if (shownState == AnchorStable) {
            badCount = 0;
            // The count stops at MinGoodCnt, so a long good run cannot overflow it.
            goodCount += goodCount < *MinGoodCnt;
        } else if (shownState >= AnchorLost && shownState <= AnchorPosError) {
            goodCount = 0;
            badCount += badCount < *MinBadCnt;
            // With MinBadCnt 3 the first two bad formats in a row pass as AnchorStable and the
            // third shows its own state. A state that is neither stable nor in this range leaves
            // both counters as they are.
            if (badCount < *MinBadCnt)
                shownState = AnchorStable;
        }
        if (AnchorStateIf_onGetValue() != before)
            AnchorStateIf.update();
    }

    /// The first channel's picture that there is, stretched to the anchor's proportions on the web.
    vorn::image anchorPicture(const Mrcrd& reference) const {
        const std::vector<vorn::image> images = reference.column(izelctrl::Refdata::AnchorImg);
        const auto source = std::ranges::find(images, false, &vorn::image::empty);
        if (source == images.end() || anchor.width() == 0 || anchor.height() == 0)
            return {};

        vorn::image result;
        // The width of the source is kept and the height follows from the anchor: a source 200
        // pixels wide and an anchor of 50 x 20 give 200 * 20 / 50 = 80 rows. The check above keeps
        // a zero anchor width out of this division.
        const int32_t height = vorn::roundHalfUp(std::trunc(source->width() * anchor.height() / anchor.width()));
        if (!result.redef(vorn::ImageKind::Bgr, source->width(), height))
            diagn(".process_ref() FAILURE REDEF\n");
        else if (!scalePixels(convert(*source, vorn::ImageKind::Bgr), source->rect(), result, result.rect()))
            diagn(".process_ref() FAILURE FILTER\n");
        return result;
    }

    void process_ref(const Mrcrd& reference) {
        diagn(".process_ref() size=%d anchor=%f x %f\n", reference.size(), anchor.width(), anchor.height());
        // An empty result replaces the old picture as well, so no picture of an earlier reference
        // stays on the panel.
        picture = anchorPicture(reference);
        AnchorImageIf.update();
    }

    void query_ref() {
        // The rectangle has to be there before the answer to the query, since init_ref scales the
        // picture by it.
        anchor = scpZelCtrl.getAnchor().value_or(vorn::Drect{});
        scpZelCtrl.reference_query();
    }

    void init_ref() { process_ref(scpZelCtrl.reference_query_readres()); }

    void leave_stOperational() {
        shownState = AnchorOff;
        goodCount = badCount = 0;
        picture.clear();
        svrp_close();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = zelanchordsp;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stRscFault},
            {stRscReady,    top,        initial(stQryRef)},
            {stQryRef,      stRscReady, leaf,              &T::query_ref},
            {stOperational, stRscReady, leaf,              &T::svrp_open, &T::leave_stOperational},
        };
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<Transition<T, State>>({
            {stRscFault,    evRscChange, stRscReady,    when(&T::rsc_check)},
            {stQryRef,      evZelRsp,    stRscFault,    when(failed<&T::scpZelCtrl>)},
            {stQryRef,      evZelRsp,    stOperational, then(&T::init_ref)},
            {stOperational, evRscChange, stOperational},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_zelanchordsp = vorn::applclass<zelanchordsp>("zelanchordsp");

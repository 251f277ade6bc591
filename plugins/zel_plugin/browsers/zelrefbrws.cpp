/*
 * Fetches the learned reference and sensitivity images, first as two thumbnails and then, for the
 * selected entry, as a large image of a section that the operator can narrow. The entry functions
 * of the states send the queries, the answers come back as events, and the actions of the
 * transitions read the results. Selecting and zooming change `selection` and `section` and mark
 * the large image as out of date, while new reference info marks the thumbnails. stCheck, which
 * follows each sequence of queries and each deletion, looks at these marks and asks again until
 * nothing is stale. The deletion process has to be registered and begun before the panel is
 * served.
 */
#include "ifaces/zel_ifc/izelinspect.hpp"
#include "platform/vorn/objects/objctreg.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/common/coordination/cop_port.hpp"
#include "plugins/zel_plugin/browsers/selection.hpp"
#include "plugins/zel_plugin/browsers/zoom.hpp"
#include "plugins/zel_plugin/classes.hpp"
#include "plugins/zel_plugin/product_frame.hpp"

namespace {

using vorn::Lpnt;
using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Str;

// These names are both the keys in `m_Items` and the values of `selection.m_selitem`, and the
// guards compare against them to choose the query.
constexpr const char* refEntry = "Ref";
constexpr const char* sensEntry = "Sens";

// Steps in only if both sides are below 1: {0, 0} becomes {1, 1}, but {0, 50} is passed on as it
// is.
Lpnt atLeastOnePixel(Lpnt size) {
    return size.x < 1 && size.y < 1 ? Lpnt{1, 1} : size;
}

/// Shows what the inspection has learned: the reference and the sensitivity image of the format, as thumbnails and as
/// a large image to zoom into. One key deletes the references of all strategies, inside a coordinated process.
class zelrefbrws : public vorn::applobjct {
    // clang-format off
    enum State {
        // The thumbnails are loaded by two pairs of states with the same entry functions: the pair
        // ending in Begin runs before stOperational, the other pair inside it.
        stIni, stRscFault, stRscReady, stCopReg, stCopBegin, stQueryRefBegin, stQuerySensBegin, stOperational, stIdle,
        stCopRun, stDeleteRef, stCopHalt, stCheck, stQueryRefSel, stQuerySensSel, stQueryRef, stQuerySens, stFailure
    };
    // clang-format on
    enum Event { evCopRsp, evZelInspect, evRefInfo, evSelect, evZoom, evResetZoom, evDelete };

    using T = zelrefbrws;

    // The answers to register, begin, run and halt all arrive as evCopRsp; the state tells them
    // apart.
    CopPort scpCopCtrl{this, "scpCopCtrl", required, {.cbRespond = raise(evCopRsp)}};
    // Both kinds of query and the deletion are answered by evZelInspect. Reference info comes on
    // its own and may arrive while a query is under way.
    Port<izelinspect::Client> scpInspect{
        this,
        "scpInspect",
        required,
        {.cbRespond = raise(evZelInspect), .cbReferenceInfo = on(&T::scpInspect_cbReferenceInfo)}};
    vorn::ListBrowser RefselBrwsIf{
        this,
        "RefselBrwsIf",
        {.onClear = on(&T::RefselBrwsIf_onClear),
         .onQryState = [this](const Mstr& items, Mrcrd& rows) { selection.queryStates(items, rows); },
         .onQryValue = on(&T::RefselBrwsIf_onQryValue),
         .onSelect = on(&T::RefselBrwsIf_onSelect),
         .onSelectAll = on(&T::RefselBrwsIf_onSelectAll),
         .onGetItemList = on(&T::RefselBrwsIf_onGetItemList),
         .onGetStateDiff = [this] { return selection.stateDiff(); }},
        vorn::startsDisabled};
    vorn::Activator DeleteActIf{this, "DeleteActIf", {.onActivate = raise(evDelete)}, vorn::startsDisabled};
    vorn::Display RefimgDspIf{this, "RefimgDspIf", {.onGetValue = on(&T::RefimgDspIf_onGetValue)}};
    // Enabled by the first large image, since a rectangle can be drawn only on a picture.
    vorn::Pointer ZoomdefPtrIf{
        this, "ZoomdefPtrIf", {.onDeliver = on(&T::ZoomdefPtrIf_onDeliver)}, vorn::startsDisabled};
    vorn::Activator ZoomresActIf{
        this, "ZoomresActIf", {.onActivate = on(&T::ZoomresActIf_onActivate)}, vorn::startsDisabled};
    Attr<Str> DeleteProc{this, "DeleteProc", required};
    Attr<Lpnt> ImageSize{this, "ImageSize", {.init = {1, 99999}}, restarts};
    Attr<Lpnt> ThumbSize{this, "ThumbSize", {.init = {1, 99999}}, restarts};
    Attr<Str> ImageTbl{this, "ImageTbl", required};
    Attr<Str> RectTbl{this, "RectTbl", required};
    Attr<Str> ItemTbl{this, "ItemTbl", required};
    Attr<bool> Konter{this, "Konter"};
    Attr<int16_t> MinZoomSize{this, "MinZoomSize", {.init = 10, .min = 0, .max = 100}}; // pixels

    // Begun once in stCopBegin, then run and halted around each deletion.
    CopProcess deleteProcess;
    // The queries and the deletion take their strategies from this copy, and thumbnailsStale
    // compares it with the present info.
    Mrcrd refInfo;
    vorn::objctreg<Str, vorn::image> m_Items; ///< the entries' thumbnails
    Selection selection;
    vorn::Drect section; ///< of the format, that the large image shows
    // Its pixel size is the frame in which the zoom rectangles are drawn.
    vorn::image largeImage;
    bool refInfoChanged = false; ///< since the thumbnails were asked for
    bool zoomChanged = false;    ///< since the large image was asked for

    // One strategy with a valid or extended reference is enough.
    bool usable() const {
        using namespace izelinspect::RefState;
        const auto state = izelinspect::ReferenceInfo::State;
        return refInfo.contains(state, RefValid) || refInfo.contains(state, RefExtend);
    }

    // A missing answer counts as empty info, which is not usable.
    Mrcrd refInfoNow() const { return scpInspect.getReferenceInfo().value_or(Mrcrd{}); }
    Mstr strategies() const { return refInfo.column(izelinspect::ReferenceInfo::Strategy); }
    // The format is centred on the origin: a size of 800 by 600 gives x from -400 to 400 and y
    // from -300 to 300.
    vorn::Drect fullSection() const { return inflate(vorn::Drect{}, formatSizeOf(scpInspect.getFormatRect()) * 0.5); }

    void scpInspect_cbReferenceInfo(const Mrcrd& info) {
        refInfo = info;
        if (usable()) {
            diagn(".scpInspect_cbReferenceInfo() jetzt Bilder abgefragen\n");
            // Set besides raising the event, because evRefInfo has a transition in stIdle only. In
            // the other states under stOperational the flag waits for stCheck.
            refInfoChanged = true;
            return fsm_event(evRefInfo);
        }
        diagn(".scpInspect_cbReferenceInfo() es koennen keine Bilder abgefragt werden\n");
        showNothing();
    }

    // The thumbnails are cleared before list() is called, so that the browser finds the list empty
    // when it asks.
    void showNothing() {
        m_Items.clear();
        RefselBrwsIf.list();
        DeleteActIf.enable(false);
        dropSelection();
    }

    // Takes the large image and the zoom along with the selection, so no picture stays without an
    // entry that it belongs to.
    void dropSelection() {
        selection = {};
        largeImage.clear();
        RefimgDspIf.update();
        resetZoom();
    }

    // Sets the section but asks for no image; a caller that wants the picture redrawn calls
    // askAgain afterwards.
    void resetZoom() {
        section = fullSection();
        ZoomresActIf.enable(false);
    }

    vorn::image RefimgDspIf_onGetValue() const {
        if (largeImage.empty())
            diagn(".RefimgDspIf_onGetValue() leeres Image\n");
        return largeImage;
    }

    Mstr RefselBrwsIf_onGetItemList() const {
        for (const auto& [entry, thumbnail] : m_Items)
            diagn(".RefselBrwsIf_onGetItemList() ShownName: %s\n", entry);
        return m_Items.keys();
    }

    int RefselBrwsIf_onQryValue(const Mstr& items, const Str& table, Mrcrd& rows) const {
        // RectTbl is a known table without rows here and yields 0; an unknown table yields -1.
        if (table != *ItemTbl && table != *ImageTbl)
            return table == *RectTbl ? 0 : -1;
        for (const Str& item : items) {
            const Mrcrd::Row row = rows.append().set(vorn::ItemName, item);
            // An item without a thumbnail still gets its row, with the name alone, as does each
            // item of ItemTbl.
            if (const vorn::image* thumbnail = m_Items.find(item); thumbnail && table == *ImageTbl)
                row.set("Thumbnail", *thumbnail);
        }
        return 0;
    }

    void RefselBrwsIf_onSelect(const Str& item) {
        // Read anew, because the info may have changed since the list was built. If it is no
        // longer usable, the former selection stays.
        refInfo = refInfoNow();
        if (!usable())
            return;
        // Without this the new entry would open in the section to which the former one was zoomed.
        resetZoom();
        selection.select(item);
        RefselBrwsIf.state();
        askAgain(evSelect);
    }

    // Ignores its argument and asks for no image; the large image and its section stay as they
    // are.
    void RefselBrwsIf_onSelectAll(bool /*selected*/) {
        selection.select({});
        RefselBrwsIf.state();
    }

    void RefselBrwsIf_onClear() { dropSelection(); }

    int ZoomdefPtrIf_onDeliver(const Str& text) {
        const std::optional<vorn::Lrect> drawn = vorn::fromText<vorn::Lrect>(text);
        // The rectangle is in pixels of the large image, so without that image it cannot be turned
        // into a section.
        if (!drawn || largeImage.empty()) {
            diagn(".ZoomdefPtrIf_onDeliver() %s: %s\n", drawn ? "leeres Image" : "no rectangle", text);
            return -1;
        }
        const vorn::Drect zoom = widenZoom(vorn::toDrect(*drawn), *MinZoomSize);
        // Each zoom is computed from the current section, so zooming into a zoomed image narrows
        // it further. A rectangle that is still flat after widening leaves the section alone, and
        // the same image is asked for again.
        if (zoom.width() != 0 && zoom.height() != 0)
            section = zoomselection(section, largeImage.size(), zoom, *Konter);
        ZoomresActIf.enable(true);
        askAgain(evZoom);
        return 0;
    }

    void ZoomresActIf_onActivate() {
        resetZoom();
        askAgain(evResetZoom);
    }

    // The flag is set before the event is raised. If the state has no transition for the event,
    // the wish is not lost, as stCheck finds the flag through refStale or sensStale.
    void askAgain(Event event) {
        zoomChanged = true;
        fsm_event(event);
    }

    bool check_sens_selected() const { return selection.m_selitem == sensEntry; }
    // The comparison alone would miss an announced change, since scpInspect_cbReferenceInfo has
    // already overwritten `refInfo` with the new info. The flag covers that case, and the
    // comparison covers a change that was not announced.
    bool thumbnailsStale() const { return usable() && (refInfoChanged || refInfo != refInfoNow()); }
    // Asks for the entry by name, so that stCheck fetches no large image while nothing is
    // selected.
    bool refStale() const { return usable() && zoomChanged && selection.m_selitem == refEntry; }
    bool sensStale() const { return usable() && zoomChanged && check_sens_selected(); }

    void enter_stCopReg() { scpCopCtrl.register_(); }
    void enter_stCopRun() { scpCopCtrl.run(deleteProcess); }
    void enter_stDeleteRef() { scpInspect.reference_clear(strategies()); }
    void enter_stCopHalt() { scpCopCtrl.halt(deleteProcess); }

    void enter_stCopBegin() {
        // Needed before the answer to begin arrives, because the transitions out of this state use
        // usable() to decide whether there are thumbnails to load.
        refInfo = refInfoNow();
        scpCopCtrl.begin(deleteProcess, {*DeleteProc, ""}, {.wait = true});
    }

    void enter_stQueryRef() {
        // Cleared before the query is sent, so that a change arriving while it is under way sets
        // the flag again and stCheck repeats the query.
        refInfoChanged = false;
        refInfo = refInfoNow();
        m_Items.clear();
        scpInspect.refimage_query(strategies(), fullSection(), atLeastOnePixel(*ThumbSize));
    }

    // Must not clear `m_Items`: it runs after the reference thumbnail has been stored, and
    // enter_stQueryRef has already emptied the list for both.
    void enter_stQuerySens() { scpInspect.sensimage_query(strategies(), fullSection(), atLeastOnePixel(*ThumbSize)); }

    void enter_stQueryRefSel() {
        // Cleared before the query for the same reason as `refInfoChanged`. It also ends the loop
        // through stCheck, which would otherwise ask for the image again and again.
        zoomChanged = false;
        scpInspect.refimage_query(strategies(), section, atLeastOnePixel(*ImageSize));
    }

    void enter_stQuerySensSel() {
        zoomChanged = false;
        scpInspect.sensimage_query(strategies(), section, atLeastOnePixel(*ImageSize));
    }

    // This and the three functions below are actions of transitions on evZelInspect. They stand
    // after the rows that lead to stFailure, so a failed answer is not read.
    void takeRefThumbnail() { takeThumbnail(refEntry, scpInspect.refimage_query_readres()); }
    void takeSensThumbnail() { takeThumbnail(sensEntry, scpInspect.sensimage_query_readres()); }
    void takeRefImage() { takeLargeImage(scpInspect.refimage_query_readres()); }
    void takeSensImage() { takeLargeImage(scpInspect.sensimage_query_readres()); }

    /// An image that arrives after the reference has gone is not shown, here and in `takeLargeImage`.
    void takeThumbnail(const Str& entry, const Mrcrd& imageRes) {
        if (!imageRes.empty() && usable()) {
            // The result of a sensitivity query is read by the same column as that of a reference
            // query.
            m_Items.create(entry, imageRes.get(0, izelinspect::RefimageRes::Image));
            // A new thumbnail means that the large image of the selected entry is out of date too,
            // so stCheck will fetch it again.
            zoomChanged = true;
            DeleteActIf.enable(true);
        } else if (selection.m_selitem == entry) {
            // The selected entry has lost its picture. A selection of the other entry is left
            // alone.
            dropSelection();
        }
        RefselBrwsIf.list();
    }

    void takeLargeImage(const Mrcrd& imageRes) {
        // An empty answer also takes away the old picture, which would otherwise stand under the
        // new selection or section.
        if (imageRes.empty() || !usable())
            return dropSelection();
        largeImage = imageRes.get(0, izelinspect::RefimageRes::Image);
        RefimgDspIf.update();
        // Stays enabled when the image is dropped later, which is why ZoomdefPtrIf_onDeliver
        // checks for an empty image itself.
        ZoomdefPtrIf.enable(true);
    }

    // The section and the list are made ready before svrp_open(), and leave_stOperational begins
    // with svrp_close().
    void enter_stOperational() {
        resetZoom();
        RefselBrwsIf.enable(true);
        svrp_open();
    }

    void leave_stOperational() {
        svrp_close();
        // Pending requests are aborted before the flags and images are reset, so that no answer
        // fills them again afterwards.
        cltpabort();
        refInfoChanged = zoomChanged = false;
        showNothing();
        RefselBrwsIf.enable(false);
    }

    // Runs when stRscReady or stOperational is left and when stFailure is entered, so no request
    // outlives them. The two states ending in Begin also call it when resources change.
    void cltpabort() {
        scpCopCtrl.abort();
        scpInspect.abort();
    }

    // The rows of a parent state also hold for the states below it. So evRscChange in any state
    // under stOperational runs leave_stOperational and goes back to stCopBegin, where the info is
    // read anew.
    vorn::Tables tables() override {
        using namespace vorn::rows;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stRscFault,       top,           leaf,              traceEntry},
            {stRscReady,       top,           initial(stCopReg), traceEntry,              &T::cltpabort},
            {stCopReg,         stRscReady,    leaf,              &T::enter_stCopReg},
            {stCopBegin,       stRscReady,    leaf,              &T::enter_stCopBegin},
            {stQueryRefBegin,  stRscReady,    leaf,              &T::enter_stQueryRef},
            {stQuerySensBegin, stRscReady,    leaf,              &T::enter_stQuerySens},
            {stOperational,    stRscReady,    initial(stIdle),   &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,           stOperational, leaf,              &T::run,                 &T::halt},
            {stCopRun,         stOperational, leaf,              &T::enter_stCopRun},
            {stDeleteRef,      stOperational, leaf,              &T::enter_stDeleteRef},
            {stCopHalt,        stOperational, leaf,              &T::enter_stCopHalt},
            {stCheck,          stOperational, leaf,              traceEntry},
            {stQueryRefSel,    stOperational, leaf,              &T::enter_stQueryRefSel},
            {stQuerySensSel,   stOperational, leaf,              &T::enter_stQuerySensSel},
            {stQueryRef,       stOperational, leaf,              &T::enter_stQueryRef},
            {stQuerySens,      stOperational, leaf,              &T::enter_stQuerySens},
            {stFailure,        stRscReady,    leaf,              &T::cltpabort},
        };
        // For one state and event the order of the rows counts: guarded rows come first and the
        // last one is the fallback. If the info changes in stIdle while the reference is selected,
        // the path is stQueryRef, stQuerySens, stCheck, stQueryRefSel, stCheck, stIdle.
        // stDeleteRef has no row for a failed answer, so the process is halted whether or not the
        // deletion succeeded; a failed run skips both the deletion and the halt.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<Transition<T, State>>({
            {stCopReg,         evCopRsp,     stCopBegin},
            {stCopBegin,       evCopRsp,     stFailure,        when(failed<&T::scpCopCtrl>)},
            {stCopBegin,       evCopRsp,     stOperational,    unless(&T::usable)},
            {stCopBegin,       evCopRsp,     stQueryRefBegin},
            {stQueryRefBegin,  evRscChange,  stCopBegin,       then(&T::cltpabort)},
            {stQueryRefBegin,  evZelInspect, stFailure,        when(failed<&T::scpInspect>)},
            {stQueryRefBegin,  evZelInspect, stQuerySensBegin, then(&T::takeRefThumbnail)},
            {stQuerySensBegin, evRscChange,  stCopBegin,       then(&T::cltpabort)},
            {stQuerySensBegin, evZelInspect, stFailure,        when(failed<&T::scpInspect>)},
            {stQuerySensBegin, evZelInspect, stQueryRefBegin,  when(&T::thumbnailsStale)},
            {stQuerySensBegin, evZelInspect, stOperational,    then(&T::takeSensThumbnail)},
            {stOperational,    evRscChange,  stCopBegin},
            {stIdle,           evRefInfo,    stQueryRef},
            {stIdle,           evSelect,     stQuerySensSel,   when(&T::check_sens_selected)},
            {stIdle,           evSelect,     stQueryRefSel},
            {stIdle,           evZoom,       stQuerySensSel,   when(&T::check_sens_selected)},
            {stIdle,           evZoom,       stQueryRefSel},
            {stIdle,           evResetZoom,  stQuerySensSel,   when(&T::check_sens_selected)},
            {stIdle,           evResetZoom,  stQueryRefSel},
            {stIdle,           evDelete,     stCopRun},
            {stCopRun,         evCopRsp,     stCheck,          when(failed<&T::scpCopCtrl>)},
            {stCopRun,         evCopRsp,     stDeleteRef},
            {stDeleteRef,      evZelInspect, stCopHalt},
            {stCopHalt,        evCopRsp,     stCheck},
            {stCheck,          evTrans,      stQueryRef,       when(&T::thumbnailsStale)},
            {stCheck,          evTrans,      stQueryRefSel,    when(&T::refStale)},
            {stCheck,          evTrans,      stQuerySensSel,   when(&T::sensStale)},
            {stCheck,          evTrans,      stIdle},
            {stQueryRefSel,    evZelInspect, stFailure,        when(failed<&T::scpInspect>)},
            {stQueryRefSel,    evZelInspect, stCheck,          then(&T::takeRefImage)},
            {stQuerySensSel,   evZelInspect, stFailure,        when(failed<&T::scpInspect>)},
            {stQuerySensSel,   evZelInspect, stCheck,          then(&T::takeSensImage)},
            {stQueryRef,       evZelInspect, stFailure,        when(failed<&T::scpInspect>)},
            {stQueryRef,       evZelInspect, stQuerySens,      then(&T::takeRefThumbnail)},
            {stQuerySens,      evZelInspect, stFailure,        when(failed<&T::scpInspect>)},
            {stQuerySens,      evZelInspect, stCheck,          then(&T::takeSensThumbnail)},
            {stFailure,        evRscChange,  stCopReg},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

// The class itself is in the unnamed namespace, so it is through this object that the rest of the
// plugin reaches it.
const vorn::ApplClass class_zelrefbrws = vorn::applclass<zelrefbrws>("zelrefbrws");

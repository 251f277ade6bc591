/*
 * Feeds inspection results into the defect list and the search for the strongest defect, and tells
 * the panel elements what has changed. After the process is begun and the results are enabled, a
 * query fills the list with the defects already known; from then on each result updates it. The
 * elements are only notified here and fetch their contents through the query handlers, so the data
 * must be in place before a notification goes out. In stOperational the state machine also runs
 * camera moves and the query for a reference image, one at a time from stIdle.
 */
#include "plugins/zel_plugin/browsers/zeldefectbrws.hpp"

#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/zel_plugin/classes.hpp"

namespace {

/// The sheet's only item: where the strongest new defect lies.
constexpr const char* strErrRect = "ER";

} // namespace

// The limits are handed over at every update, while the panel elements are notified only of
// attributes that really changed.
void zeldefectbrws::attr_postupd() {
    defects.configure(*MaxErr, {*ThumbWidth, *ThumbHeight});
    if (CamList.changed())
        CamSelectIf.list();
    if (mcpPosPrst.pairs().changed() || CamPrstAss.changed() || FavorCam.changed())
        channelsChanged();
    if (SheetW.changed() || SheetH.changed())
        ZelSheetIf.sheetdim();
    if (SheetOffsX.changed())
        ZelSheetIf.sheetoffs();
}

// Beginnings are taken in before updates and ends, so a defect may begin, be updated and end
// within one result.
void zeldefectbrws::scpResult_cbResult(const izelresult::Result& result) {
    for (const auto defect : result.DefectBeg) {
        if (defects.begin(defect, result.Format)) {
            diagn(".zeldefectbrws_defect_beg ID = '%s'\n", defect[izelresult::Defect::Id]);
            traceSighting("dscrcreate", defect, result.Format);
        }
    }
    for (const auto defect : result.DefectUpd)
        if (defects.update(defect, result.Format))
            traceSighting("dscrupdate", defect, result.Format);
    for (const Str& id : result.DefectEnd)
        defects.end(id);

    if (strongest.findimage(result, formatSize.y))
        ZelSheetIf.list();
    announceList();
    announceStrongest();
}

void zeldefectbrws::traceSighting(const char* step, Mrcrd::ConstRow defect, int32_t format) const {
    using namespace izelresult::Defect;
    // Checked first so that the rectangles are not turned into text for nothing.
    if (tracing())
        diagn(".zeldefectbrws_%s ID=%s class=%d format=%d magnitude=%f Fehlerbereich=%s Bildausschnitt=%s\n", step,
              defect[Id], defect[Class], format, defect[Magnitude], vorn::toText(defect[Rect]),
              vorn::toText(defect[ImgRect]));
}

void zeldefectbrws::querydefect() {
    using namespace izelresult::QueryRes;
    // Must be set before the loop, because findimage is given the format height.
    formatSize = formatSizeOf(scpResult.getFormatRect());
    for (const auto row : scpResult.query_readres()) {
        // The same defect may occur in several rows: an update is tried first, and only an id that
        // is still unknown begins a new entry.
        for (const auto defect : row[Defect])
            if (!defects.update(defect, row[Format]))
                defects.begin(defect, row[Format]);
        strongest.findimage(row[Defect], row[Format], formatSize.y);
    }
    announceList();
}

void zeldefectbrws::announceList() {
    // The exchange returns the former list, which is then compared with the new one already stored
    // in m_Items.
    if (std::exchange(m_Items, defects.items()) != m_Items)
        DefBrwsIf.list();
    // Taking the changes also resets their flags, so the result is kept in m_ItemsDiff for the
    // trace and the test below.
    m_ItemsDiff = defects.takeChanged();
    if (tracing())
        diagn(".zeldefectbrws_createitemlist itembuf=%s itembufdiff=%s\n", vorn::toText(m_Items),
              vorn::toText(m_ItemsDiff));
    if (!m_ItemsDiff.empty())
        DefBrwsIf.value();
}

void zeldefectbrws::announceStrongest() {
    ZelSheetIf.value();
    DefectimgDspIf.update();
    DefectinfoDspIf.update();
}

vorn::Mstr zeldefectbrws::DefBrwsIf_onGetItemList() const {
    diagn(".DefBrwsIf_onGetItemList() size of m_Items: %i\n", m_Items.size());
    return m_Items;
}

// Returns -1 for a table that the defect list does not know.
int zeldefectbrws::DefBrwsIf_onQryValue(const Mstr& items, const Str& table, Mrcrd& rows) const {
    if (table == "RectTable")
        diagn(".BuildRectCont()  sheetW: %le sheetH: %le\n", formatSize.x, formatSize.y);
    return defects.describe(items, table, formatSize, rows) ? 0 : -1;
}

void zeldefectbrws::DefBrwsIf_onSelect(const Str& item) {
    const size_t point = item.find('.');
    // Only a cell can be selected: "17" and "17." are passed over, "17.2" is accepted.
    if (point == Str::npos || point + 1 == item.size())
        return;
    selection.select(item);
    showSelection();
}

void zeldefectbrws::DefBrwsIf_onSelectAll() {
    selection.select({});
    showSelection();
}

// Ends the freeze, which may drop defects beyond the limit and bring hidden ones into view, then
// announces the list and removes the selection.
void zeldefectbrws::DefBrwsIf_onClear() {
    defects.thaw();
    announceList();
    DefBrwsIf_onSelectAll();
}

// From here on the list stands still for the operator, while new defects go on being collected
// unseen.
void zeldefectbrws::BrwsOpenActIf_onActivate() {
    defects.freeze();
    announceList();
}

void zeldefectbrws::showSelection() {
    const Sighting* cell = defects.cell(selection.m_selitem);
    // Without a cell, both images become empty and the display is cleared.
    dspImage = selImage = cell ? cell->image : vorn::image{};
    // A reference image belongs to the former selection, so it is dropped along with the wish to
    // show it.
    refImage.clear();
    showRef = false;
    if (cell)
        toggleTimer.arm(*DefShowTime);
    else
        toggleTimer.disarm();

    // These go by whether an item is selected, not by whether its cell was found.
    CamSelectIf.enable(!selection.m_selitem.empty());
    ShowRefActIf.enable(!selection.m_selitem.empty());
    ShowRefDspIf.update();
    DefBrwsIf.state();
    ImgDspIf.update();

    // True only for the duration of this update, so that the display can tell a new selection from
    // any other refresh.
    newSelect = true;
    NewSelectDspIf.update();
    newSelect = false;
}

// The sheet has no item at all until the strongest defect has an image.
vorn::Mstr zeldefectbrws::sheetItems() const {
    return strongest.pictured().image.empty() ? Mstr{} : Mstr{strErrRect};
}

void zeldefectbrws::ZelSheetIf_onQryValue(const Mstr& items, Mrcrd& rows) const {
    vorn::Drect rect = translate(strongest.pictured().imgRect, {*SheetOffsX, 0});
    // Mirrors the rectangle along the web. The two edges change places as well as sign, so y from
    // 10 to 30 becomes -30 to -10 and the lower value stays first.
    if (*Konter)
        rect = {rect.x0, -rect.y1, rect.x1, -rect.y0};
    for (const Str& item : items) {
        if (item == strErrRect)
            appendPositionItem(rows, item, rect).set("Key2", strongest.picturedClass());
        else
            rows.append();
    }
}

void zeldefectbrws::enter_stOperational() {
    DefBrwsIf.enable(true);
    DefectinfoDspIf.enable(true);
    // Stays disabled until showSelection finds an item selected.
    CamSelectIf.enable(false);
    svrp_open();
}

void zeldefectbrws::leave_stOperational() {
    // Timer, pending calls and move are stopped first, then the data are cleared, and only then
    // are the elements notified, so that what they fetch is already empty.
    toggleTimer.disarm();
    cltpabort();
    dropMove();
    defects.clear();
    strongest.clear();
    selection = {};
    dspImage = selImage = refImage = {};
    showRef = false;

    DefBrwsIf.enable(false);
    CamSelectIf.enable(false);
    ShowRefActIf.enable(false);
    DefectinfoDspIf.enable(false);
    // The defects are gone by now, so this empties m_Items and reports the change if anything was
    // listed.
    announceList();
    ZelSheetIf.list();
    announceStrongest();
    ImgDspIf.update();
    svrp_close();
}

// Gives up the outstanding calls of all four clients. It serves as the exit action of stRscReady,
// as the entry action of stFailure and as the action of rows that start again at stCopBegin.
void zeldefectbrws::cltpabort() {
    scpCopCtrl.abort();
    scpResult.abort();
    scpInspect.abort();
    mcpPosPrst.abort();
}

vorn::Tables zeldefectbrws::tables() {
    using namespace vorn::rows;
    // clang-format off
    static constexpr StateRow<T, State> states[] = {
        {stIni},
        {stRscFault,    top,           leaf,              traceEntry},
        {stRscReady,    top,           initial(stCopReg), traceEntry,              &T::cltpabort},
        {stCopReg,      stRscReady,    leaf,              &T::enter_stCopReg},
        {stCopBegin,    stRscReady,    leaf,              &T::enter_stCopBegin},
        {stEnable,      stRscReady,    leaf,              &T::enter_stEnable},
        {stQueryBegin,  stRscReady,    leaf,              &T::enter_stQueryBegin},
        {stOperational, stRscReady,    initial(stIdle),   &T::enter_stOperational, &T::leave_stOperational},
        {stIdle,        stOperational, leaf,              &T::run,                 &T::halt},
        {stCopHalt,     stOperational, leaf,              &T::enter_stCopHalt},
        {stCopRun,      stOperational, leaf,              &T::enter_stCopRun},
        {stGoto,        stOperational, leaf,              &T::enter_stGoto},
        {stQueryRef,    stOperational, leaf,              &T::enter_stQueryRef},
        {stFailure,     stRscReady,    leaf,              &T::cltpabort},
    };
    // The evRscChange row of stOperational needs no cltpabort, since leave_stOperational already
    // calls it; stEnable and stQueryBegin have no such exit action and name it themselves. A
    // camera move passes through stCopRun and stGoto and returns to stIdle with the process still
    // running; stCopHalt follows when the move is ready, has failed or is found to have ended, and
    // at once if it was refused. If stCopRun fails, dropMove discards the move instead. stFailure
    // waits for a resource change and then registers anew.
    static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<Transition<T, State>>({
        {stCopReg,      evCopRsp,       stCopBegin},
        {stCopBegin,    evCopRsp,       stFailure,     when(failed<&T::scpCopCtrl>)},
        {stCopBegin,    evCopRsp,       stEnable},
        {stEnable,      evRscChange,    stCopBegin,    then(&T::cltpabort)},
        {stEnable,      evZelResult,    stFailure,     when(failed<&T::scpResult>)},
        {stEnable,      evZelResult,    stQueryBegin},
        {stQueryBegin,  evRscChange,    stCopBegin,    then(&T::cltpabort)},
        {stQueryBegin,  evZelResult,    stFailure,     when(failed<&T::scpResult>)},
        {stQueryBegin,  evZelResult,    stOperational, then(&T::querydefect)},
        {stOperational, evRscChange,    stCopBegin},
        {stIdle,        evShowRef,      stQueryRef},
        {stIdle,        evGoto,         stCopRun},
        {stIdle,        evPosPrstRdy,   stCopHalt},
        {stIdle,        evPosPrstFault, stCopHalt},
        {stIdle,        evTrans,        stCopHalt,     when(&T::moveEnded)},
        {stCopHalt,     evCopRsp,       stIdle},
        {stCopRun,      evCopRsp,       stIdle,        when(failed<&T::scpCopCtrl>), then(&T::dropMove)},
        {stCopRun,      evCopRsp,       stGoto},
        {stGoto,        evPosPrst,      stCopHalt,     when(flag<&T::prstRefused>)},
        {stGoto,        evPosPrst,      stIdle},
        {stGoto,        evFail,         stCopHalt},
        {stQueryRef,    evZelInspect,   stIdle,        when(failed<&T::scpInspect>)},
        {stQueryRef,    evZelInspect,   stIdle,        then(&T::showref)},
        {stFailure,     evRscChange,    stCopReg},
    }));
    // clang-format on
    return tablesOf<states, transitions>(this);
}

const vorn::ApplClass class_zeldefectbrws = vorn::applclass<zeldefectbrws>("zeldefectbrws");

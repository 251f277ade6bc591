// The mask editor's states: loading, storing, and the hand-over to the central control.
#include "plugins/zel_plugin/masks/zelmasksetup.hpp"

#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/zel_plugin/classes.hpp"
#include "plugins/zel_plugin/masks/hand_over.hpp"
#include "plugins/zel_plugin/masks/mask_tables.hpp"

namespace masks {

// This only leaves a trace; it raises no event and changes no member.
void zelmasksetup::attr_postupd() {
    if (JobDataBase.changed() || SheetOffsX.changed() || camera.changed())
        diagn("._attr_postupd(): rsc_change evt \n");
}

// The event has a transition only in stIdle. For a change that arrives in another state the flag
// remembers it, and stIdle then goes to stQueryParamData on evTrans.
void zelmasksetup::scpDataBase_cbTblModify() {
    tableModified = true;
    fsm_event(evSensiDataChange);
}

// The version is kept in tableVersion at this moment, before the event can lead to nextVersion().
// It is this kept value that enter_stWriteMaskData() writes. Without unsaved edits no store
// begins.
void zelmasksetup::DataStoreIf_onActivate() {
    tableVersion = version;
    diagn(".check_resize_data() OK\n");
    if (job.unsaved())
        fsm_event(evSendMaskData);
}

// The flag is cleared before registering, so that a change reported afterwards is not lost.
void zelmasksetup::enter_stDbReg() {
    tableModified = false;
    scpDataBase.register_();
}

void zelmasksetup::enter_stDbAttach() {
    scpDataBase.attach({}, {{*JobDataBase, setTable}});
}

// The same member carries the query and later its answer, which load() reads. It is passed by
// address and so must stay untouched until the response is there.
void zelmasksetup::queryTables() {
    access = MaskTables::query(SysArch, SelArch);
    scpDataBase.access(0, &access);
}

// Replaces the whole state of the editor with what the tables hold. The masks count as sent
// afterwards, which is right only if the central control already has the same data; loadJob() is
// for the other case.
void zelmasksetup::load() {
    const MaskTables read = MaskTables::of(access);
    job.loadSets(read.sets);
    job.loadMasks(read.masks);
    setDefaults = read.defaults;
    hasVersionRow = read.hasVersion;
    version = 0;
    format = sheet::formatSize(scpZelSensParam);
    pattern = {{NumX, NumY}, {OffsetX, OffsetY}};
    kits = MaskKitList->column(MaskKitId);
    diagn(".zelmasksetup_maskkit_items:%s\n", vorn::toText(kits));
    for (const auto& [id, mask] : job.masks())
        diagn(".zelmasksetup_get_systemdata() ID:%s InUse:%i\n", mask.SensiId, true);
    showAllSets();
    showAllMasks();
}

// The central control has nothing of this job yet, so all masks are marked and stStartUp hands
// them all over.
void zelmasksetup::loadJob() {
    load();
    job.markAllChanged();
}

/// Edits that the central control has been given cannot be taken back one by one.
void zelmasksetup::replaceJob() {
    // The abort makes the central control drop its masks; loadJob() then marks all of them, so
    // that stStartUp can build the job up anew.
    scpZelSensParam.abort();
    loadJob();
}

// The flag is cleared before the query: a change during the reading sets it again, and stIdle then
// reads once more. All masks are marked so that the hand-over takes along the sets they name,
// whichever of them has changed.
void zelmasksetup::enter_stQueryParamData() {
    tableModified = false;
    job.markAllChanged();
    setRows.redef(setColumns());
    scpDataBase.query(0, {*SysArch, setTable}, idatabase::AllRows, &setRows);
}

// Only the sets are replaced. The masks keep their unsaved edits, except that those whose set has
// gone get the standard set.
void zelmasksetup::loadSets() {
    job.loadSets(setsOf(setRows));
    showAllSets();
    showMaskValues(job.maskIds(&zelmaskdscr::visible));
}

void zelmasksetup::traceHandOver(const Mrcrd& masks, const Mrcrd& sets) const {
    for (const auto& [id, mask] : job.masks()) {
        if (const vorn::Drect rect = mask.rect(); mask.changed && mask.isRect())
            diagn(".zelmasksetup_generate_contour() contour_size:%i X1:%f y1:%f x2:%f y2:%f\n", mask.geometry.size(),
                  rect.x0, rect.y0, rect.x1, rect.y1);
    }
    diagn(".zelmasksetup_set_zelsensparamdata: MaskCount:%i\n", masks.size());
    diagn(".zelmasksetup_set_zelsensparamdata: SensiCount:%i\n", sets.size());
    diagn(".enter_stUpdateMask: Version:%i MaskDataSize:%i SensiDataSize:%i\n", version, masks.size(), sets.size());
    for (const auto mask : masks)
        diagn(".enter_stUpdateMask: ID:%s\n", mask[izelsenspara::Mask::Id]);
}

void zelmasksetup::sendChangedMasks() {
    const auto [masks, sets] = handOver(job);
    if (tracing())
        traceHandOver(masks, sets);
    // Set before the answer is known. If the update fails, it stays set, and the next reload goes
    // through replaceJob() instead of relying on what the central control holds.
    coreDiffers = true;
    scpZelSensParam.update(version, masks, sets);
}

// The job keeps its list of removals until markStored(), so a failed removal leaves the Ids in
// place.
void zelmasksetup::enter_stRemoveMask() {
    const Mstr ids = job.removedIds();
    diagn(".zelmasksetup_enter_stRemoveMask: Version:%i MaskDataSize:%i SensiDataSize:%i\n", version, ids.size(), 0);
    for (const Str& id : ids)
        diagn(".zelmasksetup_enter_stRemoveMask: ID:%s\n", id);
    coreDiffers = true;
    scpZelSensParam.remove(version, ids);
}

void zelmasksetup::enter_stWriteMaskData() {
    // The member may still hold an earlier query with its answer, which must not be sent along
    // with the writes.
    access.clear();
    // Both archives get the same masks and sets within one access, but the version goes to SysArch
    // only.
    writeMasks(access, JobDataBase, job);
    writeMasks(access, SysArch, job);
    writeVersion(access, SysArch, tableVersion, hasVersionRow);
    scpDataBase.access(0, &access);
}

// After a hand-over outside a store the central control may have edits that the tables lack.
// coreDiffers then stays true, and a reload replaces the job there too.
void zelmasksetup::markSent() {
    job.markSent();
    coreDiffers = job.unsaved();
}

// After the start the central control has just what was read from the tables, so nothing is left
// to send or to store.
void zelmasksetup::markStarted() {
    job.markStored();
    coreDiffers = false;
}

// The version row exists from now on, so the next store has to update it rather than insert
// another.
void zelmasksetup::markStored() {
    markStarted();
    hasVersionRow = true;
}

void zelmasksetup::leave_stOperational() {
    // This makes the central control drop all masks of the job.
    scpZelSensParam.abort();
    svrp_close();
}

// Ends a data access that is still pending when the resources go away or change.
void zelmasksetup::leave_stRscReady() {
    scpDataBase.abort();
}

vorn::Tables zelmasksetup::tables() {
    using namespace vorn::rows;
    // In the transitions, the rows with these guards stand before the rows for the same state and
    // event without a guard, which thus mean success. A failure leads to stRscFault while the job
    // is first read, and later back to stIdle without marking anything as sent or stored.
    constexpr auto dataFailed = when(failed<&T::scpDataBase>);
    constexpr auto coreFailed = when(failed<&T::scpZelSensParam>);
    // The panel waits outside stIdle, so that the end of a store cannot take a later edit for stored.
    // clang-format off
    static constexpr StateRow<T, State> states[] = {
        {stIni},
        {stRscFault},
        {stRscReady,       top,           initial(stDbReg),   &T::halt,      &T::leave_stRscReady},
        {stDbReg,          stRscReady,    leaf,               &T::enter_stDbReg},
        {stDbAttach,       stRscReady,    leaf,               &T::enter_stDbAttach},
        {stQueryData,      stRscReady,    leaf,               &T::queryTables},
        {stOperational,    stRscReady,    initial(stStartUp), &T::svrp_open, &T::leave_stOperational},
        {stStartUp,        stOperational, leaf,               &T::sendChangedMasks},
        {stIdle,           stOperational, leaf,               &T::run,       &T::halt},
        {stQueryParamData, stOperational, leaf,               &T::enter_stQueryParamData},
        {stUpdateAfterJob, stOperational, leaf,               &T::sendChangedMasks},
        {stQueryAllData,   stOperational, leaf,               &T::queryTables},
        {stWriteMaskData,  stOperational, leaf,               &T::enter_stWriteMaskData},
        {stProtData,       stOperational, leaf,               traceEntry},
        {stRemoveMask,     stOperational, leaf,               &T::enter_stRemoveMask},
        {stUpdateMask,     stOperational, leaf,               &T::sendChangedMasks},
    };
    // A full store runs from stIdle through stProtData, stUpdateMask, stRemoveMask and
    // stWriteMaskData back to stIdle, where markStored() closes it. The update or the removal is
    // left out when its check says so, and without check_send() only the tables are written. The
    // tables come last, so they get the edits only after the central control has accepted them. On
    // evDataChange the tables are read again, and coreDiffers decides whether the job is also
    // handed over anew by way of stStartUp.
    static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<Transition<T, State>>({
        {stRscFault,       evRscChange,       stRscReady,       when(&T::rsc_check)},
        {stRscReady,       evRscChange,       stRscReady},

        {stDbReg,          evDataRsp,         stRscFault,       dataFailed},
        {stDbReg,          evDataRsp,         stDbAttach},
        {stDbAttach,       evDataRsp,         stRscFault,       dataFailed},
        {stDbAttach,       evDataRsp,         stQueryData},
        {stQueryData,      evDataRsp,         stRscFault,       dataFailed},
        {stQueryData,      evDataRsp,         stOperational,    then(&T::loadJob)},
        {stStartUp,        evSensParamRsp,    stIdle,           coreFailed},
        {stStartUp,        evSensParamRsp,    stIdle,           then(&T::markStarted)},

        {stIdle,           evTrans,           stQueryParamData, when(flag<&T::tableModified>)},
        {stIdle,           evSensiDataChange, stQueryParamData},
        {stQueryParamData, evDataRsp,         stIdle,           dataFailed},
        {stQueryParamData, evDataRsp,         stUpdateAfterJob, then(&T::loadSets)},
        {stUpdateAfterJob, evSensParamRsp,    stIdle,           coreFailed},
        {stUpdateAfterJob, evSensParamRsp,    stIdle,           then(&T::markSent)},

        {stIdle,           evDataChange,      stQueryAllData},
        {stQueryAllData,   evDataRsp,         stIdle,           dataFailed},
        {stQueryAllData,   evDataRsp,         stStartUp,        when(flag<&T::coreDiffers>), then(&T::replaceJob)},
        {stQueryAllData,   evDataRsp,         stIdle,           then(&T::load)},

        {stIdle,           evSendMaskData,    stProtData,       when(&T::check_send), then(&T::nextVersion)},
        {stIdle,           evSendMaskData,    stWriteMaskData},
        {stProtData,       evTrans,           stUpdateMask,     when(&T::check_update)},
        {stProtData,       evTrans,           stRemoveMask},
        {stUpdateMask,     evSensParamRsp,    stIdle,           coreFailed},
        {stUpdateMask,     evSensParamRsp,    stRemoveMask,     when(&T::check_remove)},
        {stUpdateMask,     evSensParamRsp,    stWriteMaskData},
        {stRemoveMask,     evSensParamRsp,    stIdle,           coreFailed},
        {stRemoveMask,     evSensParamRsp,    stWriteMaskData},
        {stWriteMaskData,  evDataRsp,         stIdle,           dataFailed},
        {stWriteMaskData,  evDataRsp,         stIdle,           then(&T::markStored)},
    }));
    // clang-format on
    return tablesOf<states, transitions>(this);
}

} // namespace masks

const vorn::ApplClass class_zelmasksetup = vorn::applclass<masks::zelmasksetup>("zelmasksetup");

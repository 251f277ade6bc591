/*
 * Lets a panel user pick the resolution, the cameras and the flashes of an inspection job, and
 * keeps the picks in the job's archive. The rows that `read_edata` asks for are turned by
 * `copy_edata` into an `etinspproc`; `setup_proc` then enables and fills the lists, the select
 * handlers edit that state, and `write_edata` turns it back into rows. Resolution and cameras live
 * in `Values`, so a change there shows by comparison, whereas flash choices live outside it and
 * reach the archive through the `force` flag. The camera list belongs to the tool itself and not
 * to an `etinspproc`, so whichever job was loaded last decides it.
 */
#include "plugins/jobman_plugin/classes.hpp"
#include "plugins/jobman_plugin/frame/choice_list.hpp"
#include "plugins/jobman_plugin/frame/edittool.hpp"
#include "plugins/jobman_plugin/items/camdscr.hpp"
#include "plugins/jobman_plugin/items/flashdscr.hpp"
#include "plugins/jobman_plugin/items/resoldscr.hpp"
#include "plugins/jobman_plugin/tables/job_tables.hpp"

#include <array>

namespace {

using vorn::Field;
using vorn::Str;
namespace Resol = tables::InspResol;
namespace Flash = tables::FlashAutoScan;
namespace Resolutions = tables::DovResolution;
namespace Entry = tables::Catalogue;

constexpr Field<Str> CamId{"CamId"};
constexpr Field<Str> Id{"Id"};
constexpr Field<Str> Type{"Type"};

/// The fixed cameras, of the slots 1 to 3; the first two have their flashes chosen on the panel.
constexpr std::array<const char*, 3> slotCameras{"camTop", "camBot", "camZel"};

using Flashes = vorn::objctreg<Str, flashdscr>;

// What the tool keeps for one panel key: the values being edited, the choices on offer and the
// lists last shown. `copy_edata` fills it, and the handlers reach it through `procOf`.
struct etinspproc : edit::editproc {
    struct Values {
        Str ResolId;
        Str CamInspect;
        double ResolVal = 0;
        // Compares the three fields member by member. Flash choices are no part of `Values`, so
        // two equal `Values` say nothing about the flashes.
        bool operator==(const Values&) const = default;
    };
    Values current;
    Values saved;
    bool force = false;         ///< the flash list's states were queried: the next check writes
    bool noResol = true;        ///< the job has no `InspResol` row yet
    // Counts from 1 while the arrays count from 0, hence the `- 1` wherever it is used as an
    // index. It must stay 1 or 2: `flashLists` has two entries, and the other camera is found as
    // `1 - slot`.
    int flashCamera = 1;        ///< the camera whose flashes `FlashSelIf` lists
    // Indexed like `slotCameras`; an entry stays empty when `CamList` lacks that camera. With only
    // "camBot" present, entry 1 is set and entries 0 and 2 are empty.
    std::array<Str, 3> slotIds; ///< the slot cameras that `CamList` has
    edit::ChoiceList<resoldscr> resolutions;
    vorn::objctreg<Str, camdscr> cameras;
    // Indexed like `slotIds`. The third camera has no flash list on the panel, but its flashes are
    // loaded, given defaults and written like those of the other two.
    std::array<Flashes, 3> flashes;
    std::array<Str, 2> flashLists;   ///< every flash of cameras 1 and 2
    std::array<Str, 2> chosen;       ///< the flashes that fire
    std::array<Str, 2> chosenBefore; ///< as they were before the last change
    Str flashState;                  ///< the flashes of the camera chosen from last
};

/// The job's inspection resolution of `DovResolution`, the cameras of `CamList` that take part, and the flashes of
/// each camera (`FlashAutoScan` of the selection archive) that fire, in `InspResol` and `FlashAutoScan`. Flash types
/// decide which flashes combine. A new job is written at its start; flash choices are written at the panel's next
/// state query of the flash list.
class etinsp : public edit::edittool<etinspproc> {
public:
    etinsp() : edittool("etinsp") {}

private:
    using Proc = etinspproc;
    using Values = Proc::Values;

    Attr<Mrcrd> CamList{this, "CamList", {.columns = {CamId}}};

    vorn::ListBrowser ResolutionIf{this, "ResolutionIf",
                                   edit::tracingRest(*this, "ResolutionIf",
                                                     {.onQryState =
                                                          [this](PanelKey key, const vorn::Mstr& asked, Mrcrd& rows) {
                                                              diagn(".ResolutionIf_onQryState()\n");
                                                              // `procOf` can give null, so it is checked before
                                                              // use here and in the other handlers, which then
                                                              // answer with nothing or an empty list.
                                                              if (const Proc* proc = procOf(key))
                                                                  proc->resolutions.stateRows(asked, rows);
                                                          },
                                                      .onSelect = on(&etinsp::ResolutionIf_onSelect),
                                                      .onGetItemList =
                                                          [this](PanelKey key) {
                                                              const Proc* proc = procOf(key);
                                                              return proc ? edit::itemsOf(proc->resolutions.itemList)
                                                                          : vorn::Mstr();
                                                          },
                                                      .onGetListDiff =
                                                          [this](PanelKey key) {
                                                              const Proc* proc = procOf(key);
                                                              return proc ? proc->resolutions.diff() : vorn::ListDiff();
                                                          },
                                                      .onGetStateDiff =
                                                          [this](PanelKey key) {
                                                              const Proc* proc = procOf(key);
                                                              return proc ? proc->resolutions.changed() : vorn::Mstr();
                                                          },
                                                      .onAbort = [this] { diagn(".ResolutionIf_onAbort\n"); }}),
                                   vorn::startsDisabled};

    vorn::ListBrowser CamSelectIf{
        this,
        "CamSelectIf",
        {.onQryState = on(&etinsp::CamSelectIf_onQryState),
         .onQryValue = [](const vorn::Mstr& items, const Str&, Mrcrd& rows) { nameRows(items, "Camera", rows); },
         .onSelect = on(&etinsp::CamSelectIf_onSelect),
         .onGetItemList = [this] { return edit::itemsOf(cameraList); },
         .onGetListDiff =
             [this] {
                 // The present list comes first and the earlier one second, the same order as in
                 // `chosenFlashes`.
                 return vorn::ListDiff{edit::itemsOf(cameraList), edit::itemsOf(cameraListLoaded)};
             },
         .onGetStateDiff = [this] { return edit::itemsOf(cameraList); },
         .onAbort = [this] { diagn(".CamSelectIf_onAbort\n"); }},
        vorn::startsDisabled};

    // `chosenFlashes` runs while the members are still being constructed. That works because it
    // only captures `this` and the slot; the state is read when a handler is called.
    vorn::ListBrowser FlashCam1If{this, "FlashCam1If", chosenFlashes(0)};
    vorn::ListBrowser FlashCam2If{this, "FlashCam2If", chosenFlashes(1)};

    vorn::ListBrowser FlashSelIf{
        this,
        "FlashSelIf",
        {.onQryState = on(&etinsp::FlashSelIf_onQryState),
         .onQryValue = [](const vorn::Mstr& items, const Str&, Mrcrd& rows) { nameRows(items, "Flash", rows); },
         .onSelect = on(&etinsp::FlashSelIf_onSelect),
         .onGetItemList =
             [this](PanelKey key) {
                 const Proc* proc = procOf(key);
                 // Holds each flash of the camera being edited, firing or not; which of them fire
                 // is answered by `FlashSelIf_onQryState`.
                 return proc ? edit::itemsOf(proc->flashLists[proc->flashCamera - 1]) : vorn::Mstr();
             },
         .onGetStateDiff =
             [this](PanelKey key) {
                 const Proc* proc = procOf(key);
                 return proc ? edit::itemsOf(proc->flashState) : vorn::Mstr();
             },
         .onAbort = [this] { diagn(".FlashSelIf_onAbort\n"); }},
        vorn::startsDisabled};

    vorn::Activator Cam1FlashActIf{
        this, "Cam1FlashActIf", {.onActivate = [this](PanelKey key) { showFlashes(key, 1); }}};
    vorn::Activator Cam2FlashActIf{
        this, "Cam2FlashActIf", {.onActivate = [this](PanelKey key) { showFlashes(key, 2); }}};

    // Rebuilt by each `copy_edata`, and answered by `CamSelectIf` without looking at the panel
    // key.
    Str cameraList;       ///< the `CamId`s of `CamList`, joined by ","
    Str cameraListLoaded; ///< as it was at the last set-up

    /// One row of the name in `ItemName` and in `column` for each item.
    static void nameRows(const vorn::Mstr& items, const Str& column, Mrcrd& rows) {
        // The first column has the fixed name and the second a name chosen by the caller, so the
        // row layout has to be defined anew before rows are appended.
        rows.redef(vorn::Rcrddscr{vorn::ItemName, Field<Str>(column)});
        for (const Str& item : items)
            rows.append().set(vorn::ItemName, item).set(Field<Str>(column), item);
    }

    /// The list that shows the flashes of camera `slot` + 1 that fire.
    vorn::ListBrowser::Handlers chosenFlashes(int slot) {
        return {.onQryValue = [](const vorn::Mstr& items, const Str&, Mrcrd& rows) { nameRows(items, "Flash", rows); },
                .onGetItemList =
                    [this, slot](PanelKey key) {
                        const Proc* proc = procOf(key);
                        return proc ? edit::itemsOf(proc->chosen[slot]) : vorn::Mstr();
                    },
                .onGetListDiff =
                    [this, slot](PanelKey key) {
                        const Proc* proc = procOf(key);
                        return proc ? vorn::ListDiff{edit::itemsOf(proc->chosen[slot]),
                                                     edit::itemsOf(proc->chosenBefore[slot])}
                                    : vorn::ListDiff();
                    }};
    }

    void ResolutionIf_onSelect(PanelKey key, const Str& item) {
        diagn(".ResolutionIf_onSelect\n");
        Proc* proc = procOf(key);
        if (!proc)
            return;
        // An item that `select` does not know leaves `current` as it was; the state is still sent
        // again. Id and value are taken from the same entry so that the two stay a pair in the
        // `InspResol` row.
        if (const resoldscr* resolution = proc->resolutions.select(item)) {
            proc->current.ResolId = resolution->id;
            proc->current.ResolVal = resolution->value;
        }
        ResolutionIf.state(key);
        user_change(key);
    }

    void CamSelectIf_onQryState(PanelKey key, const vorn::Mstr& items, Mrcrd& rows) {
        diagn(".CamSelectIf_onQryState()\n");
        const Proc* proc = procOf(key);
        if (!proc)
            return;
        // Items that are not among the cameras get no row. The bool becomes 0 or 1 as the item
        // state.
        for (const Str& item : items)
            if (const camdscr* camera = proc->cameras.find(item))
                rows.append().set(vorn::ItemName, item).set(vorn::ItemState, std::int16_t(camera->selected));
    }

    void CamSelectIf_onSelect(PanelKey key, const Str& item) {
        diagn(".CamSelectIf_onSelect\n");
        Proc* proc = procOf(key);
        if (!proc)
            return;
        if (camdscr* camera = proc->cameras.find(item))
            camera->selected = !camera->selected;
        // The string is rebuilt from all cameras instead of being patched. Its order is thus that
        // of the registry and not that of the clicks, and the same set of cameras gives the same
        // string when `Values` are compared.
        proc->current.CamInspect.clear();
        for (const auto& [name, camera] : proc->cameras)
            if (camera.selected)
                edit::appendItem(proc->current.CamInspect, name);
        CamSelectIf.state(key);
        user_change(key);
    }

    /// The other main camera's flashes that fire come first, as not chosen here.
    void FlashSelIf_onQryState(PanelKey key, const vorn::Mstr& items, Mrcrd& rows) {
        diagn(".FlashSelIf_onQryState()\n");
        Proc* proc = procOf(key);
        if (!proc)
            return;
        // With `flashCamera` 2, `slot` is 1 and `1 - slot` is 0, so the first loop goes over
        // camera 1 and the second over camera 2.
        const int slot = proc->flashCamera - 1;
        for (const auto& [id, flash] : proc->flashes[1 - slot])
            if (flash.active)
                rows.append().set(vorn::ItemName, id).set(vorn::ItemState, std::int16_t(0));
        for (const Str& item : items)
            if (const flashdscr* flash = proc->flashes[slot].find(item))
                rows.append().set(vorn::ItemName, item).set(vorn::ItemState, std::int16_t(flash->active));
        // Flash choices are not in `Values`, so the flag is what makes `prep_ewrite` agree to a
        // write. It has to be set before `user_change`, so that a check started by that call
        // already finds it.
        proc->force = true;
        user_change(key);
    }

    // Toggles one flash by the rules of `chooseFlash`, then refreshes the list of firing flashes
    // and the selection list. Unlike the other select handlers it does not call `user_change`
    // itself; `FlashSelIf_onQryState` does so when the states are queried.
    void FlashSelIf_onSelect(PanelKey key, const Str& item) {
        diagn(".FlashSelIf_onSelect\n");
        Proc* proc = procOf(key);
        if (!proc)
            return;
        const int slot = proc->flashCamera - 1;
        chooseFlash(proc->flashes[slot], item);
        // One choice can switch other flashes off, so each flash of the camera is listed as having
        // a changed state, not just the one clicked.
        proc->flashState.clear();
        for (const auto& [id, flash] : proc->flashes[slot])
            edit::appendItem(proc->flashState, id);
        diagn(".etinspproc_flashselect_select cam=%d state=%s\n", proc->flashCamera, proc->flashState);
        // Must come before the list call below, whose handlers answer from `chosen` and
        // `chosenBefore`.
        calcChosen(*proc);
        (slot == 0 ? FlashCam1If : FlashCam2If).list(key);
        FlashSelIf.state(key);
    }

    // Makes `camera`, counted from 1, the one that `FlashSelIf` works on. The number is set before
    // the list call because the list's handlers pick the flashes by it.
    void showFlashes(PanelKey key, int camera) {
        diagn(".Cam%dFlashActIf_onActivate\n", camera);
        if (Proc* proc = procOf(key)) {
            proc->flashCamera = camera;
            FlashSelIf.list(key);
        }
    }

    // Keeps `active` and `intensity` in step, which matters because only the intensity is written
    // to the archive. Switching a flash off and on again replaces a stored intensity such as 0.5
    // with 1.0.
    static void fire(flashdscr& flash, bool on) {
        flash.active = on;
        flash.intensity = on ? 1.0 : 0.0;
    }

    /// The last flash of a camera that fires stays on; a typed flash replaces the others of other types, and at most
    /// three of type 3 or four of type 4 fire together. A type-2 flash fires alone.
    static void chooseFlash(Flashes& flashes, const Str& id) {
        flashdscr* chosen = flashes.find(id);
        if (!chosen)
            return;
        // Choosing a flash that already fires switches it off, provided another one fires too.
        // With two active the count is 2 and it goes off; with one the click has no effect.
        if (chosen->active) {
            const auto active = std::ranges::count_if(flashes, [](const auto& entry) { return entry.second.active; });
            if (active > 1)
                fire(*chosen, false);
            return;
        }
        std::int32_t lastType = 0;
        int typed = 0;
        // Type 0 counts as untyped and is skipped. As long as the active typed flashes share one
        // type, which the rules below preserve, `lastType` is that type and `typed` their number;
        // with no typed flash active both stay 0.
        for (const auto& [key, flash] : flashes)
            if (flash.active && flash.TypId != 0) {
                lastType = flash.TypId;
                ++typed;
            }
        // Leaves type-0 flashes as they are, so they go on firing beside a newly chosen flash of
        // type 1, 3 or 4.
        const auto offTyped = [&] {
            for (auto& [key, flash] : flashes)
                if (flash.TypId != 0)
                    fire(flash, false);
        };
        switch (chosen->TypId) {
        case 0:
            // A type-0 flash joins whatever fires, except a type-2 flash, beside which the click
            // is ignored.
            if (lastType != 2)
                fire(*chosen, true);
            break;
        case 1:
            offTyped();
            fire(*chosen, true);
            break;
        case 2:
            // Unlike `offTyped`, this also switches the type-0 flashes off.
            for (auto& [key, flash] : flashes)
                fire(flash, false);
            fire(*chosen, true);
            break;
        case 3:
        case 4: {
            // The number that may already fire before one more is added, hence one below the
            // limit. For type 3, two active pass `2 <= 2` and the third goes on; with three
            // active, `3 <= 2` fails and the click is ignored. Type 4 allows a fourth in the same
            // way.
            const int most = chosen->TypId == 3 ? 2 : 3;
            if (lastType == chosen->TypId) {
                if (typed <= most)
                    fire(*chosen, true);
            } else {
                // Another type, or none, was active: the typed flashes go off first, so types
                // never mix through a choice. With two type-3 flashes on, choosing a type-4 flash
                // leaves it as the only typed one.
                offTyped();
                fire(*chosen, true);
            }
            break;
        }
        // A flash of a type not handled above cannot be switched on by a click, though the branch
        // for active flashes can still switch it off.
        default: break;
        }
    }

    // Rebuilds the lists of firing flashes for cameras 1 and 2 and keeps the former ones for the
    // list difference. Call it once per change: a second call would copy the new list into
    // `chosenBefore` and the difference would vanish. The camera that did not change gets two
    // equal lists.
    void calcChosen(Proc& proc) {
        for (int slot = 0; slot < 2; ++slot) {
            proc.chosenBefore[slot] = std::exchange(proc.chosen[slot], Str());
            for (const auto& [id, flash] : proc.flashes[slot])
                if (flash.active)
                    edit::appendItem(proc.chosen[slot], id);
        }
        diagn(".etinspproc_calc_selflashes cam1lst=%s cam2lst=%s\n", proc.chosen[0], proc.chosen[1]);
    }

    dbacccont read_qdata(const Str& archive) override {
        diagn(".etinsp_dm_read_qdata() arch=%s\n", archive);
        dbacccont access;
        return tables::queryAll(access, archive, Resol::name, Resol::columns());
    }

    std::int16_t check_qdata(std::int16_t, const dbacccont& answer) override {
        const Mrcrd& rows = answer.result(0);
        // Only the first row counts: with a resolution id in it the data are complete, while no
        // row or an empty id makes them sufficient. `calc_state` applies the same test to the
        // edited values.
        return !rows.empty() && !rows.get(0, Resol::ResolId).empty() ? edit::stateComplete : edit::stateSufficient;
    }

    Mstr watched() const override { return {""}; }

    dbacccont read_edata(const Proc& proc) override {
        diagn(".etinsp_dm_read_edata() tan=%ld arch=%s\n", proc.tan, proc.dbname);
        dbacccont access;
        // The order of these queries fixes the result numbers used in `copy_edata`: 0 the job's
        // resolution, 1 its flashes, 2 the resolution catalogue, 3 the flashes on offer. A query
        // put in between would shift them.
        tables::queryAll(access, proc.dbname, Resol::name, Resol::columns());
        tables::queryAll(access, proc.dbname, Flash::name, Flash::columns());
        tables::queryAll(access, *SelArch, Resolutions::name, Resolutions::columns());
        tables::queryAll(access, *SelArch, Flash::name, Flash::offered());
        tables::queryAll(access, *SysArch, "VlFlashCombi", vorn::Rcrddscr{Id});
        return tables::queryAll(access, *SysArch, "VlFlashCfg", vorn::Rcrddscr{Id, Type});
    }

    // Builds the state in a fixed order: cameras and slots first, then the stored values, then
    // what depends on both. The camera marks need `cameras` and `CamInspect`, `takeResolutions`
    // needs the stored `ResolId`, and `takeFlashes` needs `slotIds`.
    void copy_edata(Proc& proc, const dbacccont& answer) override {
        diagn(".etinsp_cam_item\n");
        cameraList.clear();
        proc.cameras.clear();
        proc.slotIds = {};
        for (const auto row : *CamList) {
            const Str id = row[CamId];
            edit::appendItem(cameraList, id);
            if (camdscr* camera = proc.cameras.create(id))
                camera->name = id;
            const auto slot = std::ranges::find(slotCameras, id);
            // A camera outside the fixed three can still be selected for the inspection; it just
            // gets no slot and therefore no flashes.
            if (slot == slotCameras.end())
                diagn(".etinsp_cam_item CamId not found \n");
            else
                proc.slotIds[std::size_t(slot - slotCameras.begin())] = id;
        }

        diagn(".etinsp_dm_copy_edata : InspDaten \n");
        const Mrcrd& resol = answer.result(0);
        // Remembered for `write_edata`, which hands it to `writeSingle`. Without a row `current`
        // is left untouched, and `takeResolutions` can fill in a default.
        proc.noResol = resol.empty();
        if (!proc.noResol)
            proc.current = {resol.get(0, Resol::ResolId), resol.get(0, Resol::CamInspect),
                            resol.get(0, Resol::ResolVal)};
        for (auto& [name, camera] : proc.cameras)
            camera.selected = proc.current.CamInspect.find(name) != Str::npos;

        diagn(".etinsp_dm_copy_edata : ResolutionDaten \n");
        takeResolutions(proc, answer.result(2));

        diagn(".etinsp_dm_copy_edata : FlashGlobalDaten \n");
        takeFlashes(proc, answer.result(3), answer.result(1));
        diagn(proc.current.ResolId.empty() ? ".stateSufficient\n" : ".stateComplete\n");
    }

    void takeResolutions(Proc& proc, const Mrcrd& catalogue) {
        proc.resolutions.items.clear();
        proc.resolutions.itemList.clear();
        // The catalogue's default applies only when the job names no resolution, so a stored
        // choice keeps its own id and value. It is set before the entries are created, because the
        // comparison with `ResolId` below then marks the default as the selected one.
        if (const auto row = edit::defaultOf(catalogue); row && proc.current.ResolId.empty()) {
            proc.current.ResolId = catalogue.get(*row, Entry::Id);
            proc.current.ResolVal = catalogue.get(*row, Resolutions::Value);
        }
        const edit::Chain chain = edit::chainOf(catalogue);
        for (const std::size_t row : chain.rows) {
            const Str id = catalogue.get(row, Entry::Id);
            proc.resolutions.create(id, catalogue.get(row, Resolutions::Value), id == proc.current.ResolId);
        }
        // A missing entry is only logged; the entries found in the chain stay on offer.
        if (chain.missing)
            diagn(".etinsp_dm_copy_edata() failure - Resolution %s not found\n", *chain.missing);
    }

    /// The flashes on offer for each slot camera; those that the job fires, or the defaults of a camera of which it
    /// fires none.
    static void takeFlashes(Proc& proc, const Mrcrd& offered, const Mrcrd& stored) {
        for (Flashes& flashes : proc.flashes)
            flashes.clear();
        proc.flashLists = {};
        for (const auto row : offered) {
            const Str camera = row[Flash::CamId];
            const auto slot = std::ranges::find(proc.slotIds, camera);
            // The test for an empty camera is needed because absent cameras leave empty strings in
            // `slotIds`, which an offered row without a camera would otherwise match.
            if (camera.empty() || slot == proc.slotIds.end())
                continue;
            const auto index = std::size_t(slot - proc.slotIds.begin());
            const Str id = row[Flash::FlashId];
            if (flashdscr* flash = proc.flashes[index].create(id)) {
                *flash = {id, camera, row[Flash::TypId], 0.0, row[Flash::Default], false};
                // Only cameras 1 and 2 have a list for the panel; index 2 would lie outside
                // `flashLists`.
                if (index < 2)
                    edit::appendItem(proc.flashLists[index], id);
            }
        }
        // Stored rows only adjust flashes that are on offer; one for a flash no longer offered is
        // dropped. The camera is compared as well as the id, since flashes of different cameras
        // may carry the same id.
        for (const auto row : stored) {
            for (std::size_t slot = 0; slot < 3; ++slot) {
                flashdscr* flash = proc.flashes[slot].find(row[Flash::FlashId]);
                if (flash && row[Flash::CamId] == proc.slotIds[slot]) {
                    flash->intensity = row[Flash::FlashIntensity];
                    flash->active = flash->intensity != 0.0;
                }
            }
        }
        for (Flashes& flashes : proc.flashes) {
            // Each flash starts at intensity 0.0, so a value other than that comes from a stored
            // row. One such flash is enough to keep the defaults of that camera out; if its stored
            // rows are all 0.0, the defaults fire as if nothing had been stored.
            if (std::ranges::any_of(flashes, [](const auto& entry) { return entry.second.intensity != 0.0; }))
                continue;
            for (auto& [id, flash] : flashes)
                if (flash.isDefault)
                    fire(flash, true);
        }
    }

    void setup_proc(Proc& proc) override {
        diagn(".etinsp_setup_proc()\n");
        enable_all(proc.sess, !proc.readonly());
        // Comes before the loaded copies are renewed, so a list difference asked for during this
        // call still compares with the previous set-up.
        update_elements(proc.sess);
        cameraListLoaded = cameraList;
        proc.resolutions.loaded = proc.resolutions.itemList;
        // The two lists that follow show its result, so it has to run first.
        calcChosen(proc);
        FlashCam1If.list(proc.sess);
        FlashCam2If.list(proc.sess);
    }

    bool mode_new(const Proc& proc) const override { return proc.newJob(); }

    std::int16_t calc_state(const Proc& proc) const override {
        return proc.current.ResolId.empty() ? edit::stateSufficient : edit::stateComplete;
    }

    // `std::exchange` clears the flag as it is read, so one state query forces one write. When it
    // was set, `isChanged` is not called at all.
    bool prep_ewrite(Proc& proc) override { return std::exchange(proc.force, false) || isChanged(proc); }

    dbacccont write_edata(Proc& proc) override {
        diagn(".etinsp_dm_write_edata() tan=%ld arch=%s\n", proc.tan, proc.dbname);
        Mrcrd resol(Resol::columns(), 1);
        resol[0]
            .set(Resol::ResolId, proc.current.ResolId)
            .set(Resol::CamInspect, proc.current.CamInspect)
            .set(Resol::ResolVal, proc.current.ResolVal);
        Mrcrd flashes(Flash::columns());
        // Writes a row for each flash held, of all three cameras, including those that are off
        // with intensity 0.0. The set passed to `replaceAll` is therefore complete and not just
        // the changes.
        for (const Flashes& slot : proc.flashes)
            for (const auto& [id, flash] : slot)
                flashes.append()
                    .set(Flash::FlashId, flash.FlashId)
                    .set(Flash::CamId, flash.CamId)
                    .set(Flash::FlashIntensity, flash.intensity);
        dbacccont access;
        tables::writeSingle(access, proc.dbname, Resol::name, resol, proc.noResol);
        return tables::replaceAll(access, proc.dbname, Flash::name, flashes);
    }

    // Until this runs, `write_edata` goes on passing `noResol` as it was loaded; afterwards the
    // row counts as existing.
    void write_edata_ok(Proc& proc) override { proc.noResol = false; }

    // `FlashCam1If` and `FlashCam2If` are left out because they only display: they have no select
    // handler and do not start disabled as these three do.
    std::vector<vorn::PanelElement*> editables() override { return {&ResolutionIf, &CamSelectIf, &FlashSelIf}; }

    void update_elements(PanelKey key) override {
        for (vorn::ListBrowser* list : {&ResolutionIf, &CamSelectIf, &FlashSelIf})
            list->list(key);
    }
};

} // namespace

const vorn::ApplClass class_etinsp = vorn::applclass<etinsp>("etinsp");

/*
 * Lets the user toggle a configured set of illuminations for a job from a list on the panel and
 * keeps the result with the job. When a job is read, configuration and stored rows are merged into
 * a registry held by the session. State queries and selections then work on that registry, and a
 * write turns it back into rows. The session's `changed` flag ties the two ends together: a
 * selection raises it and the write decision takes it down again. The item lists in the tool
 * object belong to no single session, so the session carries its own copy.
 */
#include "plugins/jobman_plugin/classes.hpp"
#include "plugins/jobman_plugin/frame/catalogue.hpp"
#include "plugins/jobman_plugin/frame/edittool.hpp"
#include "plugins/jobman_plugin/items/illumdscr.hpp"
#include "plugins/jobman_plugin/tables/job_tables.hpp"

#include <cmath>

namespace {

using vorn::Str;
namespace Illum = tables::IllumDscr;

// State of one session. The registry is the working copy, and a new intensity reaches the table
// only through write_edata, so code that alters one must also set `changed`.
struct etillumproc : edit::editproc {
    bool changed = false; ///< toggled, or read without rows; cleared when a write is decided
    vorn::objctreg<Str, illumdscr> illuminations;
    Str itemList;
};

/// Switches each illumination of `IllumList` on (intensity 1) or off (0) for the job, in `IllumDscr`: one row per
/// illumination, the table replaced at every write. A job without rows has the configured intensities and a new job
/// is written at its start.
class etillum : public edit::edittool<etillumproc> {
public:
    etillum() : edittool("etillum") {}

private:
    using Proc = etillumproc;

    // Decides which illuminations exist. It has the same columns as the stored table, but
    // copy_edata takes identities and names from here and lets stored rows alter nothing but the
    // intensity.
    Attr<Mrcrd> IllumList{this, "IllumList", {.columns = Illum::columns()}};
    // The list starts disabled; setup_proc passes true to enable_all only for a session that is
    // not read-only. Handlers that look up a session by key leave things as they are, or return an
    // empty list, when there is none.
    vorn::ListBrowser IllumSelIf{this,
                                 "IllumSelIf",
                                 {.onQryState = on(&etillum::IllumSelIf_onQryState),
                                  .onQryValue =
                                      [this](const vorn::Mstr&, const Str&, Mrcrd&) {
                                          diagn(".IllumSelIf_onQryValue\n");
                                          return -1;
                                      },
                                  .onSelect = on(&etillum::IllumSelIf_onSelect),
                                  .onSelectAll = [this](bool) { diagn(".IllumSelIf_onSelectAll\n"); },
                                  .onGetItemList =
                                      [this] {
                                          diagn(".IllumSelIf_onGetItemList Itemlist=%s\n", itemList);
                                          return edit::itemsOf(itemList);
                                      },
                                  .onGetListDiff =
                                      [this] {
                                          diagn(".IllumSelIf_onGetListDiff add=%s rem=%s\n", itemList, itemListBefore);
                                          return vorn::ListDiff{edit::itemsOf(itemList), edit::itemsOf(itemListBefore)};
                                      },
                                  .onGetStateDiff =
                                      [this](PanelKey key) {
                                          const Proc* proc = procOf(key);
                                          if (!proc)
                                              return vorn::Mstr();
                                          diagn(".IllumSelIf_onGetStateDiff Itemlist=%s\n", proc->itemList);
                                          // Names the whole item list as changed in state, not
                                          // just the illumination that was toggled.
                                          return edit::itemsOf(proc->itemList);
                                      },
                                  .onGetValueDiff =
                                      [this] {
                                          diagn(".IllumSelIf_onGetValueDiff\n");
                                          return vorn::Mstr();
                                      },
                                  .onAbort = [this] { diagn(".IllumSelIf_onAbort\n"); }},
                                 vorn::startsDisabled};

    Str itemList;       ///< the `Id`s of `IllumList`, joined by ","
    Str itemListBefore; ///< as it was at the last set-up

    /// An unknown item toggles nothing, but the unchanged data are written all the same.
    void IllumSelIf_onSelect(PanelKey key, const Str& item) {
        diagn(".IllumSelIf_onSelect: %s\n", item);
        Proc* proc = procOf(key);
        if (!proc)
            return;
        diagn(".etillumproc_illum_select:%s\n", item);
        // The configured intensity is not remembered across a toggle: 0.4 goes to 0.0, and the
        // next selection gives 1.0, not 0.4.
        if (illumdscr* illumination = proc->illuminations.find(item))
            illumination->intensity = illumination->intensity > 0 ? 0.0 : 1.0;
        proc->changed = true;
        // The registry and the flag are updated before these two calls, so whatever they trigger
        // already finds the new intensity and a pending change.
        IllumSelIf.state(key);
        user_change(key);
    }

    /// A name without an illumination gets an empty row.
    void IllumSelIf_onQryState(PanelKey key, const vorn::Mstr& items, Mrcrd& rows) {
        diagn(".IllumSelIf_onQryState()\n");
        const Proc* proc = procOf(key);
        if (!proc)
            return;
        diagn(".etillumproc_illumselect_state_query\n");
        // Sized up front so that a row has the same index as its item; skipping an unknown name
        // must not shift the rows after it.
        rows.resize(items.size());
        for (std::size_t row = 0; row < items.size(); ++row) {
            const illumdscr* illumination = proc->illuminations.find(items[row]);
            if (!illumination)
                continue;
            // The same threshold as in the toggle, so the list shows as on exactly what a
            // selection would switch off. An intensity of 0.2 is reported as state 1.
            const bool on = illumination->intensity > 0;
            diagn(".etillumproc_valchgselect_state_query Item = '%s' State = %i tmp_d:%f tmp_d2:%f\n", items[row],
                  int(on), illumination->intensity, illumination->intensity);
            rows[row].set(vorn::ItemName, items[row]).set(vorn::ItemState, std::int16_t(on));
        }
    }

    // Queries by archive name alone, without a session; read_edata makes the same query for the
    // archive of a session.
    dbacccont read_qdata(const Str& archive) override {
        diagn(".etillum_dm_read_qdata() tan=%ld arch=%s\n", 0, archive);
        dbacccont access;
        return tables::queryAll(access, archive, Illum::name, Illum::columns());
    }

    std::int16_t check_qdata(std::int16_t, const dbacccont& answer) override { return completeWhenFound(answer); }

    Mstr watched() const override { return {""}; }

    dbacccont read_edata(const Proc& proc) override {
        diagn(".etillum_dm_read_edata() tan=%ld arch=%s\n", proc.tan, proc.dbname);
        dbacccont access;
        return tables::queryAll(access, proc.dbname, Illum::name, Illum::columns());
    }

    /// The configured illuminations, with the intensities that the job's rows give them; rows of other `Id`s are
    /// dropped.
    void copy_edata(Proc& proc, const dbacccont& answer) override {
        // Both containers are rebuilt from the configuration, so copying again neither doubles
        // items nor keeps old intensities.
        itemList.clear();
        proc.illuminations.clear();
        for (const auto row : *IllumList) {
            const Str id = row[Illum::Id];
            edit::appendItem(itemList, id);
            diagn(".etillumproc_create_IllumItem:%s\n", id);
            // If create gives no entry, the configured row is not stored, although its `Id`
            // already stands in the item list.
            if (illumdscr* illumination = proc.illuminations.create(id))
                *illumination = {row[Illum::Name], id, row[Illum::Intensity]};
        }
        proc.itemList = itemList;
        diagn(".etillum_illumtyp_item:%s\n", itemList);
        diagn(".etillum_dm_copy_edata : IllumDscr-Daten \n");
        const Mrcrd& stored = answer.result(0);
        // Runs after the registry is filled, because find must meet the configured entries. With
        // A=1 and B=0 configured and only B=1 stored, the result is A=1 and B=1. A stored `Id`
        // that is no longer configured also vanishes from the table at the next write, which
        // replaces all rows.
        for (const auto row : stored)
            if (illumdscr* illumination = proc.illuminations.find(row[Illum::Id]))
                illumination->intensity = row[Illum::Intensity];
        // Marks the configured intensities as unsaved, so that they can be written without any
        // selection by the user.
        if (stored.empty())
            proc.changed = true;
        diagn(".stateComplete\n");
    }

    void setup_proc(Proc& proc) override {
        diagn(proc.readonly() ? ".etillum_setup_proc() disable\n" : ".etillum_setup_proc() enable\n");
        enable_all(proc.sess, !proc.readonly());
        itemListBefore = itemList;
        IllumSelIf.list(proc.sess);
    }

    bool mode_new(const Proc& proc) const override { return proc.newJob(); }

    std::int16_t calc_state(const Proc&) const override {
        diagn(".stateComplete\n");
        return edit::stateComplete;
    }

    bool isChanged(const Proc& proc) const override { return proc.changed; }
    void copyData(Proc&) override {}
    // Reads and clears the flag in one step, before write_edata runs. A selection made after this
    // point raises it again and so counts as a new change.
    bool prep_ewrite(Proc& proc) override { return std::exchange(proc.changed, false); }

    /// One row for each illumination, in the order of `IllumList`.
    dbacccont write_edata(Proc& proc) override {
        diagn(".etillum_dm_write_edata() tan=%ld arch=%s\n", proc.tan, proc.dbname);
        // Starts with no rows and grows by one per registry entry; an empty configuration
        // therefore replaces the table with an empty set.
        Mrcrd rows(Illum::columns(), 0);
        for (const auto& [id, illumination] : proc.illuminations) {
            diagn(".etillum_dm_write_edata() id:%s val:%f\n", id, illumination.intensity);
            rows.append()
                .set(Illum::Id, illumination.id)
                .set(Illum::Name, illumination.name)
                .set(Illum::Intensity, illumination.intensity);
        }
        dbacccont access;
        return tables::replaceAll(access, proc.dbname, Illum::name, rows);
    }

    void write_edata_ok(Proc&) override { diagn(".etillum_dm_write_edata_ok()\n"); }

    void delete_obj(Proc&) override { diagn(".etillum_disable_all_iacts() disable\n"); }

    std::vector<vorn::PanelElement*> editables() override { return {&IllumSelIf}; }

    void update_elements(PanelKey key) override { IllumSelIf.list(key); }
};

} // namespace

const vorn::ApplClass class_etillum = vorn::applclass<etillum>("etillum");

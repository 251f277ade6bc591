/*
 * Lets the operator pick one named ratio for a job from an offered list and keeps it as a row of
 * the job. read_edata() fetches the job's row and the offered specifications, and copy_edata()
 * turns them into the current value and the list, falling back to the default. A choice passes
 * through select() into current and is announced by user_change(). prep_ewrite() then decides from
 * saved and force whether there is something to write, and write_edata() inserts or updates
 * according to noRow.
 */
#include "plugins/jobman_plugin/classes.hpp"
#include "plugins/jobman_plugin/frame/choice_list.hpp"
#include "plugins/jobman_plugin/frame/edittool.hpp"
#include "plugins/jobman_plugin/items/specidscr.hpp"
#include "plugins/jobman_plugin/tables/job_tables.hpp"

namespace {

using vorn::Str;
namespace Transf = tables::ValueTransf;
namespace Speci = tables::ValueSpecification;

struct etvalchgproc : edit::editproc {
    struct Values {
        Str Value;
        double Numerator = 1.0;
        double Denominator = 1.0;
    };
    // The three parts belong together: select() and copy_edata() replace them as one, so a name is
    // not paired with another specification's ratio. Change detection relies on this, because it
    // looks at the name alone.
    Values current;
    Str saved;          ///< the `Value` as last read or written
    bool noRow = true;  ///< the job has no `ValueTransf` row of the unit yet
    bool force = false; ///< the list's states were queried: the next choice is written even if it repeats
    edit::ChoiceList<specidscr> specifications;
};

/// The job's format value in `ValueTransf`, chosen from the specifications of the unit "format" in
/// `ValueSpecification`. A job without one takes the default specification; a new job is written at its start.
class etvalchg : public edit::edittool<etvalchgproc> {
public:
    etvalchg() : edittool("etvalchg") {}

private:
    using Proc = etvalchgproc;

    vorn::ListBrowser ValueChgSelIf{
        this,
        "ValueChgSelIf",
        {.onQryState = on(&etvalchg::ValueChgSelIf_onQryState),
         .onQryValue = on(&etvalchg::ValueChgSelIf_onQryValue),
         .onSelect = on(&etvalchg::ValueChgSelIf_onSelect),
         .onSelectAll = [this](bool) { diagn(".ValueChgSelIf_onSelectAll\n"); },
         .onGetItemList =
             [this](PanelKey key) {
                 const Proc* proc = procOf(key);
                 if (!proc)
                     return vorn::Mstr();
                 diagn(".ValueChgSelIf_onGetItemList Itemlist=%s\n", proc->specifications.itemList);
                 return edit::itemsOf(proc->specifications.itemList);
             },
         .onGetListDiff =
             [this] {
                 diagn(".ValueChgSelIf_onGetListDiff\n");
                 return vorn::ListDiff();
             },
         .onGetStateDiff =
             [this](PanelKey key) {
                 const Proc* proc = procOf(key);
                 if (!proc)
                     return vorn::Mstr();
                 diagn(".ValueChgSelIf_onGetStateDiff Itemlist=%s\n", proc->specifications.stateDiff);
                 return proc->specifications.changed();
             },
         .onGetValueDiff =
             [this] {
                 diagn(".ValueChgSelIf_onGetValueDiff\n");
                 return vorn::Mstr();
             },
         .onAbort = [this] { diagn(".ValueChgSelIf_onAbort\n"); }},
        vorn::startsDisabled};

    void ValueChgSelIf_onSelect(PanelKey key, const Str& item) {
        diagn(".ValueChgSelIf_onSelect\n");
        Proc* proc = procOf(key);
        if (!proc)
            return;
        select(*proc, item);
        // The state refresh and user_change() also run when select() did not find the item, in
        // which case current is as it was before.
        ValueChgSelIf.state(key);
        user_change(key);
    }

    void ValueChgSelIf_onQryState(PanelKey key, const vorn::Mstr& items, Mrcrd& rows) {
        diagn(".ValueChgSelIf_onQryState()\n");
        Proc* proc = procOf(key);
        if (!proc)
            return;
        diagn(".etvalchgproc_valchgselect_state_query\n");
        vorn::fillItemStates(items, rows, [&](const Str& item) {
            // Whether an item is chosen is judged by comparing its name with current.Value, not by
            // a flag on the list item, so a stored value shows as chosen even though copy_edata()
            // creates the items unselected.
            const bool chosen = item == proc->current.Value;
            diagn(".etvalchgproc_valchgselect_state_query Item = '%s' State = %d \n", item, int(chosen));
            return chosen;
        });
        // Set even if no choice follows; prep_ewrite() consumes it. Thus choosing the value that
        // is already saved still leads to one write after the states were queried.
        proc->force = true;
    }

    /// Every name is its own unit text, also one that the list does not offer.
    void ValueChgSelIf_onQryValue(const vorn::Mstr& items, const Str&, Mrcrd& rows) {
        diagn(".ValueChgSelIf_onQryValue\n");
        for (const Str& item : items)
            rows.append().set(vorn::ItemName, item).set(Transf::Unit, item);
    }

    /// A name that the list does not offer changes nothing.
    void select(Proc& proc, const Str& item) {
        diagn(".etvalchgproc_valchgselect_select\n");
        const specidscr* specification = proc.specifications.select(item);
        if (!specification)
            return;
        diagn(".etvalchgproc_valchgselect_select Item:%s \n", item);
        proc.current = {item, specification->value.numerator, specification->value.denominator};
    }

    dbacccont read_qdata(const Str& archive) override {
        diagn(".etvalchg_dm_read_qdata() tan=%ld arch=%s\n", 0, archive);
        dbacccont access;
        return access.query({archive, Transf::name}, Transf::format, Transf::columns());
    }

    std::int16_t check_qdata(std::int16_t, const dbacccont& answer) override { return completeWhenFound(answer); }

    Mstr watched() const override { return {""}; }

    dbacccont read_edata(const Proc& proc) override {
        diagn(".etvalchg_dm_read_edata() tan=%ld arch=%s\n", proc.tan, proc.dbname);
        dbacccont access;
        // The order of the two queries fixes the result numbers in copy_edata(): 0 is the job's
        // row, 1 the offered specifications. Both go through one access object and use the same
        // format filter, each on its own archive and table.
        access.query({proc.dbname, Transf::name}, Transf::format, Transf::columns());
        return access.query({*SelArch, Speci::name}, Transf::format, Speci::columns());
    }

    void copy_edata(Proc& proc, const dbacccont& answer) override {
        // The list is emptied before the answer is taken, so a repeated read does not mix old
        // specifications with the new ones.
        proc.specifications.items.clear();
        proc.specifications.itemList.clear();
        diagn(".etvalchg_dm_copy_edata : ValueTransfDaten \n");
        const Mrcrd& stored = answer.result(0);
        // Besides choosing between insert and update later, this leaves current untouched when the
        // job has no row; the default below then applies if no name is held yet.
        proc.noRow = stored.empty();
        if (!proc.noRow)
            proc.current = {stored.get(0, Transf::Value), stored.get(0, Transf::Numerator),
                            stored.get(0, Transf::Denominator)};
        diagn(".etvalchg_dm_copy_edata : ValueSpezificationDaten \n");
        const Mrcrd& offered = answer.result(1);
        if (!offered.empty()) {
            Proc::Values defaultValue{{}, 0.0, 0.0};
            for (const auto row : offered) {
                // The specification rows are read through the fields of ValueTransf, so
                // Speci::columns() has to supply Value, Numerator and Denominator under the same
                // names.
                const Proc::Values value{row[Transf::Value], row[Transf::Numerator], row[Transf::Denominator]};
                diagn(".etvalchg_dm_copy_edata reading Value=%s Numerator=%f Denominator=%f\n", value.Value,
                      value.Numerator, value.Denominator);
                diagn(".etvalchgproc_create_SpeciItem\n");
                proc.specifications.create(value.Value, {value.Numerator, value.Denominator}, false);
                // When several rows are marked as default, the last one read wins.
                if (row[Speci::Default])
                    defaultValue = value;
            }
            // The default fills in for a missing name only. A stored value stays current even if
            // the specifications no longer offer it.
            if (proc.current.Value.empty())
                proc.current = defaultValue;
        }
        diagn(".stateComplete\n");
        diagn(".etvalchg_dm_copy_edata(Value=%s)\n", proc.current.Value);
    }

    bool mode_new(const Proc& proc) const override { return proc.newJob(); }

    std::int16_t calc_state(const Proc&) const override {
        diagn(".stateComplete\n");
        return edit::stateComplete;
    }

    bool isChanged(const Proc& proc) const override { return proc.current.Value != proc.saved; }
    void copyData(Proc& proc) override { proc.saved = proc.current.Value; }

    /// A choice after a state query is written once, whether or not the write then succeeds.
    bool prep_ewrite(Proc& proc) override { return std::exchange(proc.force, false) || isChanged(proc); }

    dbacccont write_edata(Proc& proc) override {
        diagn(".etvalchg_dm_write_edata() tan=%ld arch=%s\n", proc.tan, proc.dbname);
        Mrcrd row(Transf::columns(), 1);
        row[0]
            .set(Transf::Unit, Str(Transf::unit))
            .set(Transf::Value, proc.current.Value)
            .set(Transf::Numerator, proc.current.Numerator)
            .set(Transf::Denominator, proc.current.Denominator);
        dbacccont access;
        // A job without a row needs an insert, since an update would find nothing to change. The
        // flag is not cleared here but in write_edata_ok(), so after a failed insert the next
        // attempt inserts again.
        if (proc.noRow)
            return access.insert({proc.dbname, Transf::name}, row);
        return access.update({proc.dbname, Transf::name}, Transf::format, row);
    }

    void write_edata_ok(Proc& proc) override {
        diagn(".etvalchg_dm_write_edata_ok()\n");
        proc.noRow = false;
    }

    std::vector<vorn::PanelElement*> editables() override { return {&ValueChgSelIf}; }

    void update_elements(PanelKey key) override { ValueChgSelIf.list(key); }
};

} // namespace

const vorn::ApplClass class_etvalchg = vorn::applclass<etvalchg>("etvalchg");
